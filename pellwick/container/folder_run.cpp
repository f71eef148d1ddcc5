#include "folder_run.h"

#include "command_line.h"
#include "container.h"
#include "explode.h"
#include "explode_parallel.h"
#include "folder_mode.h"
#include "hostfile.h"
#include "output_file.h"
#include "path_identity.h"
#include "stop.h"
#include "transfer.h"
#include "typed_arguments.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>
#include <unordered_map>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace pellwick {
namespace {

namespace fs = std::filesystem;

// A path as the user typed it, for messages: on Windows without the long-path
// prefix the run adds to every folder it was given.
std::string Utf8(const fs::path& p) {
    const std::u8string u8 = p.u8string();
    std::string text(u8.begin(), u8.end());
#ifdef _WIN32
    if (text.rfind("\\\\?\\UNC\\", 0) == 0) {
        text = "\\\\" + text.substr(8);
    } else if (text.rfind("\\\\?\\", 0) == 0) {
        text = text.substr(4);
    }
#endif
    return text;
}

// Unlike Utf8 this uses forward slashes on every platform, so on Windows a\b is reported as a/b.
std::string RelText(const fs::path& rel) {
    const std::u8string u8 = rel.generic_u8string();
    return std::string(u8.begin(), u8.end());
}

// The committing thread takes a batch once this many files or bytes wait,
// when the oldest has waited this long, or when the workers are done; the
// workers wait while twice as many are queued, which bounds the bytes not
// yet on the disk. Fewer files where the limit of open files is low
// (SizeForOpenFiles). The wait keeps the first progress lines coming soon
// (a file is reported after the flush that follows its own); while a flush
// runs, the next batch grows by itself.
constexpr std::size_t kBatchFiles = 1024;
constexpr std::uint64_t kBatchBytes = std::uint64_t{64} << 20;
constexpr std::uint64_t kQueuedBytesLimit = 2 * kBatchBytes;
constexpr auto kBatchWait = std::chrono::milliseconds(50);

// Open files: what the process has besides the run (standard streams, the
// input watcher, the system's own), what a worker holds at most (its input,
// and its output's file, folder and lock), what a queued output holds, and
// at most how many folders that no output holds stay open (for the outputs
// to come: one sixteenth of the room).
constexpr std::size_t kOtherFiles = 16;
constexpr std::size_t kFilesPerWorker = 4;
constexpr std::size_t kFilesPerQueued = 3;
constexpr std::size_t kKeptFolders = 64;

// Paths hold wide characters on Windows, hence the wide call. Binary mode matters because the
// header and the data must arrive without newline translation.
std::FILE* OpenInput(const fs::path& p) {
#ifdef _WIN32
    return _wfopen(p.c_str(), L"rb");
#else
    return std::fopen(p.c_str(), "rb");
#endif
}

} // namespace

// Walks the tree depth first and appends one Job per regular file. `rel` is the path below the
// input root, empty at the top. What cannot be listed goes to the report and the walk carries on.
void FolderRun::List(const fs::path& dir, const fs::path& rel) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    const std::string here = rel.empty() ? std::string(".") : RelText(rel);
    if (ec) {
        report_.EarlyFailure(here, "cannot list the folder: " + ec.message());
        return;
    }
    std::vector<std::pair<fs::path, bool>> entries; // name, is a folder
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        std::error_code e;
        const fs::path name = entry.path().filename();
        // Links to folders are not followed, so that a loop cannot form;
        // the summary lists them.
        if (entry.is_symlink(e) && entry.is_directory(e)) {
            report_.EarlyFailure(RelText(rel / name), "a link to a folder, not followed");
            continue;
        }
        // is_directory and is_regular_file look through links, so a link to a regular file becomes
        // an ordinary job, while a link that leads nowhere falls to the last branch.
        if (entry.is_directory(e)) {
            entries.emplace_back(name, true);
        } else if (entry.is_regular_file(e)) {
            entries.emplace_back(name, false);
        } else {
            report_.EarlyFailure(RelText(rel / name), "not a regular file");
        }
    }
    // A listing that fails midway is reported once, and the entries read before the failure are
    // still processed.
    if (ec) report_.EarlyFailure(here, "cannot list the folder: " + ec.message());
    // Directory order is up to the system; sorting makes the job order repeatable. Run's stable
    // sort by size later keeps this order among files of equal size.
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, isFolder] : entries) {
        if (isFolder) {
            List(dir / name, rel / name);
        } else {
            std::error_code e;
            const std::uintmax_t size = fs::file_size(dir / name, e);
            // A file whose size cannot be read stays in the list with size 0, so that DoFile still
            // tries it. The size serves for ordering and reporting, not for reading.
            jobs_.push_back({rel / name, e ? 0 : size});
        }
    }
}

// Always returns false, so that CheckOutputs can refuse and return in one statement. Flushing out_
// first keeps earlier normal output ahead of the message when both streams share a terminal.
bool FolderRun::Refuse(const std::string& text) {
    std::fflush(out_);
    std::fprintf(err_, "pellwick: %s; nothing was written\n", text.c_str());
    std::fflush(err_);
    return false;
}

// Every check that can refuse the run, before the first file is written.
// It also notes the outputs that have no file in their place: those are
// written as new files without another look (OutputFile::Known::kAbsent).
// A folder that does not exist holds no file, so its outputs need no look
// of their own.
bool FolderRun::CheckOutputs() {
    std::vector<std::string> existing;
    std::unordered_map<fs::path::string_type, bool> folderMissing; // by the folder's path
    for (Job& job : jobs_) {
        const fs::path target = outRoot_ / job.rel;
        // A folder of OUTDIR that is a link into INDIR would put the output
        // over an input.
        const std::string name = EscapeName(Utf8(target));
        const fs::path parent = target.parent_path();
        auto folder = folderMissing.find(parent.native());
        if (folder == folderMissing.end()) {
            if (IsWithin(parent, inRoot_))
                return Refuse("the output " + name + " lies inside the input folder");
            std::error_code e;
            const bool missing = fs::status(parent, e).type() == fs::file_type::not_found;
            folder = folderMissing.emplace(parent.native(), missing).first;
        }
        if (folder->second) {
            job.absent = true;
            continue;
        }
        std::error_code e;
        const fs::file_status st = fs::symlink_status(target, e);
        job.absent = st.type() == fs::file_type::not_found;
        if (e || !fs::exists(st)) continue;
        if (fs::is_directory(st)) return Refuse("the output " + name + " is a folder");
        if (SameEntry(target, inRoot_ / job.rel)) {
            return Refuse("the output " + name + " is the input file itself");
        }
        // A link written through must not lead into the input either.
        if (fs::is_symlink(st) && IsWithin(target, inRoot_)) {
            return Refuse("the output " + name + " lies inside the input folder");
        }
        if (options_.skipExisting) {
            job.skip = true;
            continue;
        }
        // Not even --force replaces a file the user cannot write.
        const std::string refusal = OutputRefusal(target);
        if (!refusal.empty())
            return Refuse("the output " + name + " cannot be replaced: " + refusal);
        existing.push_back(name);
    }
    if (!existing.empty() && !options_.force) {
        std::string text = std::to_string(existing.size()) +
                           (existing.size() == 1 ? " output file exists" : " output files exist") +
                           " (" + existing.front() + (existing.size() > 1 ? ", ..." : "") +
                           "); --force replaces them";
        return Refuse(text);
    }
    return true;
}

// Makes the output folder `folder` unless this run has made it already (its
// files share it: one look at the disk for all of them).
void FolderRun::MakeFolder(const fs::path& folder, std::error_code& ec) {
    ec.clear();
    {
        std::lock_guard<std::mutex> lock(foldersMutex_);
        if (madeFolders_.count(folder.native()) != 0) return;
    }
    fs::create_directories(folder, ec);
    if (ec) return;
    std::lock_guard<std::mutex> lock(foldersMutex_);
    madeFolders_.insert(folder.native());
}

// Files up to this size are read whole into memory with one read call and
// decoded from there straight into a buffer of their own; bigger ones are
// read and decoded as a stream.
constexpr std::uintmax_t kWholeFileLimit = std::uintmax_t{1} << 20;
// The C library's buffer for a big input read as a stream.
constexpr std::size_t kInputBufferSize = std::size_t{1} << 16;

struct FolderRun::Source {
    std::vector<unsigned char>* whole = nullptr; // the file, when read whole
    std::size_t wholeSize = 0;
    std::FILE* stream = nullptr; // the file, when read as a stream
    unsigned char header[kHeaderSize] = {};
    std::size_t headerCount = 0;

    Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source() {
        if (stream != nullptr) std::fclose(stream);
    }
};

// A worker's buffers are members of an object that lives in the worker's
// own function, not thread_local objects: the thread_local objects of a
// thread that ends are taken down by the thread library on some systems
// after the storage they live in has been given back.
struct FolderRun::WorkerBuffers {
    std::vector<unsigned char> whole; // a small input, read whole
    std::unique_ptr<char[]> in{new char[kInputBufferSize]};
    std::unique_ptr<unsigned char[]> out{new unsigned char[kOutputBufferSize]};
    ExplodeOutputBuffer decoded;
};

// Reads a small file whole, or opens a big one and reads its header.
bool FolderRun::ReadSource(const Job& job, WorkerBuffers& buffers, Source& source,
                           std::string& reason) {
    const fs::path path = inRoot_ / job.rel;
    if (job.size <= kWholeFileLimit) {
        std::vector<unsigned char>& whole = buffers.whole;
        bool opened = false;
        const std::ptrdiff_t got =
            ReadWholeFile(path, static_cast<std::size_t>(job.size), whole, opened);
        if (got < 0) {
            reason = opened ? std::string("cannot read: ") + std::strerror(errno)
                            : "cannot open: " + WhyInputCannotOpen(path, errno);
            return false;
        }
        source.whole = &whole;
        source.wholeSize = static_cast<std::size_t>(got);
        source.headerCount = std::min(source.wholeSize, kHeaderSize);
        std::memcpy(source.header, whole.data(), source.headerCount);
        return true;
    }
    source.stream = OpenInput(path);
    if (source.stream == nullptr) {
        reason = "cannot open: " + WhyInputCannotOpen(path, errno);
        return false;
    }
    std::setvbuf(source.stream, buffers.in.get(), _IOFBF, kInputBufferSize);
    errno = 0;
    source.headerCount = std::fread(source.header, 1, kHeaderSize, source.stream);
    if (source.headerCount < kHeaderSize && std::ferror(source.stream)) {
        reason = std::string("cannot read: ") + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

// Makes the output's folder and opens the output.
bool FolderRun::OpenOutput(const Job& job, WorkerBuffers& buffers, OutputFile& output,
                           std::string& reason) {
    const fs::path target = outRoot_ / job.rel;
    std::error_code ec;
    MakeFolder(target.parent_path(), ec);
    if (ec) {
        reason = "cannot create the folder " + EscapeName(Utf8(target.parent_path())) + ": " +
                 ec.message();
        return false;
    }
    std::string why;
    if (!output.Open(target, why, buffers.out.get(), kOutputBufferSize, &outputFolders_,
                     job.absent ? OutputFile::Known::kAbsent : OutputFile::Known::kNothing)) {
        reason = "cannot create the output: " + why;
        return false;
    }
    return true;
}

// Decodes or copies one file into `output`. A decoded or copied file comes
// back finished (OutputFile::Finish) but not yet in place: its output is
// still open unless it is a FIFO or device, which is done.
Outcome FolderRun::DoFile(const Job& job, WorkerBuffers& buffers, OutputFile& output,
                          std::string& reason) {
    Source source;
    if (!ReadSource(job, buffers, source, reason)) return Outcome::kFailed;
    ContainerHeader header;
    const HeaderCheck check = ParseHeader(source.header, source.headerCount, header);
    if (check == HeaderCheck::kTooShort) {
        reason = "too short: it has " + std::to_string(source.headerCount) +
                 " bytes, but the PK01 header alone has " + std::to_string(kHeaderSize);
        return Outcome::kFailed;
    }
    if (check == HeaderCheck::kNotCompressed && options_.onlyCompressed) return Outcome::kSkipped;
    if (check == HeaderCheck::kNotCompressed && source.stream != nullptr &&
        std::fseek(source.stream, 0, SEEK_SET) != 0) {
        reason = std::string("cannot read: ") + std::strerror(errno);
        return Outcome::kFailed;
    }
    if (!OpenOutput(job, buffers, output, reason))
        return StopRequested() ? Outcome::kInterrupted : Outcome::kFailed;

    Transfer t;
    t.input = source.stream;
    t.output = &output;
    t.progress = &report_.BytesWritten();
    int result = kExplodeOk;
    const bool compressed = check == HeaderCheck::kCompressed;
    if (source.whole != nullptr) {
        if (compressed) {
            result = DecodeMemory(t, source.whole->data() + kHeaderSize,
                                  source.wholeSize - kHeaderSize, buffers.decoded);
        } else {
            CopyMemory(t, source.whole->data(), source.wholeSize);
        }
    } else if (compressed) {
        result = DecodeStream(t);
    } else {
        CopyStream(t);
    }
    if (StopRequested()) return Outcome::kInterrupted; // the caller discards `output`
    if (t.writeError != 0) {
        reason = std::string("cannot write the output: ") + std::strerror(t.writeError.load());
        return Outcome::kFailed;
    }
    if (t.readError != 0) {
        reason = std::string("cannot read: ") + std::strerror(t.readError.load());
        return Outcome::kFailed;
    }
    if (result != kExplodeOk) {
        reason = "damaged or cut short after " + std::to_string(t.written) +
                 " bytes: decoder result " + std::to_string(result) + ", " +
                 ExplodeResultText(result);
        return Outcome::kFailed;
    }
    std::string why;
    if (!output.Finish(why)) {
        reason = "cannot write the output: " + why;
        return Outcome::kFailed;
    }
    return compressed ? Outcome::kDecoded : Outcome::kCopied;
}

void FolderRun::Work() {
    WorkerBuffers buffers;
    while (!StopRequested()) {
        const std::size_t i = next_.fetch_add(1);
        if (i >= jobs_.size()) break;
        if (jobs_[i].skip) {
            report_.Finished(RelText(jobs_[i].rel), jobs_[i].size, Outcome::kSkipped, {});
            continue;
        }
        std::string reason;
        auto output = std::make_unique<OutputFile>();
        Outcome outcome = DoFile(jobs_[i], buffers, *output, reason);
        // A written output is made durable with its batch before it is put
        // in place; a FIFO or device is done already.
        if (outcome != Outcome::kFailed && outcome != Outcome::kInterrupted && output->IsOpen()) {
            if (Queue(Finished{i, outcome, std::move(output)})) continue;
            outcome = Outcome::kInterrupted; // a stop came while it waited; it was discarded
        }
        const std::uint64_t written = output ? output->Written() : 0;
        if (output) output->Discard();
        report_.Finished(RelText(jobs_[i].rel), jobs_[i].size, outcome, reason, written);
        changed_.notify_one();
    }
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        --workersLeft_;
    }
    queueChanged_.notify_all();
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    changed_.notify_one();
}

// Queues a finished output; false (the output discarded) when a stop came
// while the queue was full.
bool FolderRun::Queue(Finished finished) {
    std::unique_lock<std::mutex> lock(queueMutex_);
    queueChanged_.wait(lock, [this] {
        return (queue_.size() + committing_ < queuedFilesLimit_ &&
                queuedBytes_ < kQueuedBytesLimit) ||
               StopRequested();
    });
    if (StopRequested()) {
        finished.output->Discard();
        return false;
    }
    if (queue_.empty()) firstQueued_ = std::chrono::steady_clock::now();
    queuedBytes_ += finished.output->Written();
    queue_.push_back(std::move(finished));
    if (queue_.size() >= batchFiles_ || queuedBytes_ >= kBatchBytes) queueChanged_.notify_all();
    return true;
}

// The committing thread: takes the queued files in batches until the
// workers are done and the queue is empty. After a stop it removes what
// is queued instead.
void FolderRun::Commit() {
    std::vector<Finished> placed; // in place; reported once their folders are flushed
    std::chrono::steady_clock::time_point placedAt;
    for (;;) {
        std::vector<Finished> batch;
        bool last = false;
        {
            std::unique_lock<std::mutex> lock(queueMutex_);
            const auto waiting = [this, &placed, &placedAt] {
                if (StopRequested()) return queue_.empty();
                // The workers wait for the files held here: no waiting for more.
                if (queue_.size() + committing_ >= queuedFilesLimit_) return false;
                const auto now = std::chrono::steady_clock::now();
                if (queue_.empty()) return placed.empty() || now - placedAt < kBatchWait;
                return queue_.size() < batchFiles_ && queuedBytes_ < kBatchBytes &&
                       now - firstQueued_ < kBatchWait;
            };
            // A stop comes by a flag, so it is looked for now and then.
            while (workersLeft_ > 0 && waiting())
                queueChanged_.wait_for(lock, std::chrono::milliseconds(20));
            batch.swap(queue_);
            queuedBytes_ = 0;
            // Their files stay open until they are done (a placed file holds
            // only its folder, a third of a queued file's share).
            committing_ = batch.size() + (placed.size() + 2) / 3;
            last = workersLeft_ == 0; // nothing is queued after the workers are done
        }
        queueChanged_.notify_all();
        CommitBatch(batch, placed);
        if (last) CommitBatch(batch, placed); // the last folders' flush
        placedAt = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            committing_ = (placed.size() + 2) / 3;
        }
        queueChanged_.notify_all();
        if (last) break;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    changed_.notify_one();
}

// One flush of the disk serves two batches: it puts `batch`'s files on the
// disk and the names of `placed` (the batch before, already in place). The
// placed files are then reported, and the batch's files are put in place,
// to be reported after the next flush.
void FolderRun::CommitBatch(std::vector<Finished>& batch, std::vector<Finished>& placed) {
    if (batch.empty() && placed.empty()) return;
    std::vector<OutputFile*> outputs;
    outputs.reserve(placed.size() + batch.size());
    for (Finished& f : placed)
        outputs.push_back(f.output.get());
    for (Finished& f : batch)
        outputs.push_back(f.output.get());
    std::vector<std::string> reasons = FlushToDiskTogether(outputs);
    const auto report = [this](Finished& f, const std::string& failure) {
        const Job& job = jobs_[f.job];
        f.output->Close();
        if (!failure.empty()) f.outcome = Outcome::kFailed;
        report_.Finished(RelText(job.rel), job.size, f.outcome, failure, f.output->Written());
    };
    for (std::size_t i = 0; i < placed.size(); ++i) {
        report(placed[i], reasons[i].empty() ? std::string()
                                             : "written, but its folder could not be flushed "
                                               "to the disk: " +
                                                   reasons[i]);
    }
    const std::size_t first = placed.size();
    placed.clear();
    for (std::size_t i = 0; i < batch.size(); ++i) {
        Finished& f = batch[i];
        std::string& why = reasons[first + i];
        // A stop removes what is not yet in place.
        if (StopRequested()) {
            f.output->Discard();
            continue;
        }
        if (why.empty() && f.output->Place(why, false)) {
            placed.push_back(std::move(f));
            continue;
        }
        f.output->Discard();
        report(f, "cannot write the output: " + why);
    }
    batch.clear();
    changed_.notify_one();
}

// Sizes the pool and the queue so that the files they hold open stay within
// the process's limit (RLIMIT_NOFILE), leaving room for the rest.
void FolderRun::SizeForOpenFiles() {
    std::size_t openFiles = 1024; // Windows has no such limit that matters here
#ifndef _WIN32
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        openFiles = static_cast<std::size_t>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
    else
        openFiles = std::size_t{1} << 20;
#endif
    std::size_t room = openFiles > kOtherFiles ? openFiles - kOtherFiles : 0;
    const std::size_t keptFolders = std::min(kKeptFolders, room / 16);
    outputFolders_.Keep(keptFolders);
    room -= keptFolders;
    // Half the room at most for the workers, the rest for the queue.
    const std::size_t maxWorkers = std::max<std::size_t>(1, room / 2 / kFilesPerWorker);
    unsigned threads = options_.jobs != 0 ? options_.jobs : UsableProcessors();
    threads = static_cast<unsigned>(std::min<std::size_t>(
        {std::size_t{threads}, maxWorkers, std::max<std::size_t>(jobs_.size(), 1)}));
    threads_ = std::max(threads, 1u);
    const std::size_t forQueue =
        room > threads_ * kFilesPerWorker ? room - threads_ * kFilesPerWorker : 0;
    queuedFilesLimit_ = std::clamp<std::size_t>(forQueue / kFilesPerQueued, 2, 2 * kBatchFiles);
    batchFiles_ = queuedFilesLimit_ / 2;
}

int FolderRun::Run() {
    std::error_code ec;
    if (!fs::is_directory(inRoot_, ec)) {
        Refuse("the input folder " + EscapeName(options_.inDir) +
               " does not exist or is not a folder");
        return kExitFolderRefused;
    }
    if (fs::exists(outRoot_, ec) && !fs::is_directory(outRoot_, ec)) {
        Refuse("the output " + EscapeName(options_.outDir) + " exists and is not a folder");
        return kExitFolderRefused;
    }
    if (IsWithin(outRoot_, inRoot_)) {
        Refuse("the output folder " + EscapeName(options_.outDir) +
               " lies inside the input folder " + EscapeName(options_.inDir));
        return kExitFolderRefused;
    }
    if (IsWithin(inRoot_, outRoot_)) {
        Refuse("the input folder " + EscapeName(options_.inDir) +
               " lies inside the output folder " + EscapeName(options_.outDir));
        return kExitFolderRefused;
    }
    List(inRoot_, fs::path());
    if (!CheckOutputs()) return kExitFolderRefused;
    fs::create_directories(outRoot_, ec);
    if (ec) {
        Refuse("cannot create the output folder " + EscapeName(options_.outDir) + ": " +
               ec.message());
        return kExitFolderRefused;
    }
    std::uintmax_t totalBytes = 0;
    for (const Job& job : jobs_)
        totalBytes += job.size;

    // The largest files first, so that no core is left with a big one at the end.
    std::stable_sort(jobs_.begin(), jobs_.end(),
                     [](const Job& a, const Job& b) { return a.size > b.size; });

    SizeForOpenFiles();
    const unsigned threads = threads_;
    const StopScope stopScope;
    if (options_.stopOnInput) WatchInputForStop();
    report_.Start(jobs_.size(), totalBytes);
    running_ = threads + 1;
    workersLeft_ = threads;
    std::vector<std::thread> workers;
    workers.reserve(threads + 1);
    for (unsigned i = 0; i < threads; ++i)
        workers.emplace_back([this] { Work(); });
    workers.emplace_back([this] { Commit(); });
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (running_ > 0) {
            changed_.wait_for(lock, std::chrono::milliseconds(200));
            report_.DrawProgress(false);
        }
    }
    report_.DrawProgress(true);
    for (std::thread& t : workers)
        t.join();
    return report_.Summary(StopRequested());
}

} // namespace pellwick
