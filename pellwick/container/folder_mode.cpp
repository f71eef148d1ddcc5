#include "folder_mode.h"

#include "command_line.h"
#include "container.h"
#include "explode.h"
#include "hostfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cwctype>
#else
#include <unistd.h>
#endif

namespace pellwick {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBanner = "Sorbex v0.4\n"
                                "Dunmarrow(r) file de-compressor\n"
                                "Unpacks the game's PK01 files (implode streams).\n"
                                "Part of the Dunmarrow modding toolkit.\n"
                                "\n";
constexpr const char* kFolderUsage =
    "Usage: pellwick -r [--only-compressed] [--force] [--progress-lines] [--stop-on-input]\n"
    "                   [--jobs N] INDIR OUTDIR\n\n";

// Set by SIGINT/SIGTERM (or the console's control events on Windows); the
// workers look at it between blocks.
std::atomic<bool> gStop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

#ifdef _WIN32
BOOL WINAPI OnConsoleEvent(DWORD) {
    gStop.store(true);
    return TRUE;
}
void CatchStopSignals() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}
unsigned long ProcessId() {
    return GetCurrentProcessId();
}
#else
extern "C" void OnStopSignal(int) {
    gStop.store(true);
}
void CatchStopSignals() {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
}
unsigned long ProcessId() {
    return static_cast<unsigned long>(::getpid());
}
#endif

// --stop-on-input: a program that runs this one asks for a clean stop by
// writing the line "stop" to its standard input, or by closing it (which
// also happens when that program goes away). The reading thread is left
// blocked in the read when the run ends; it touches nothing but gStop.
bool IsStopLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    return line == "stop";
}

void WatchInputForStop() {
    std::thread([] {
        std::string pending;
        char buffer[256];
        for (;;) {
#ifdef _WIN32
            DWORD got = 0;
            if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) ||
                got == 0)
                break;
#else
            const ssize_t got = ::read(0, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
#endif
            pending.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                if (IsStopLine(std::string_view(pending).substr(0, end))) {
                    gStop.store(true);
                    return;
                }
                pending.erase(0, end + 1);
            }
            if (pending.size() > 4096) pending.clear(); // no line that long means anything
        }
        gStop.store(true);
    }).detach();
}

std::string Utf8(const fs::path& p) {
    const std::u8string u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

std::string RelText(const fs::path& rel) {
    const std::u8string u8 = rel.generic_u8string();
    return std::string(u8.begin(), u8.end());
}

std::FILE* OpenPath(const fs::path& p, bool write) {
#ifdef _WIN32
    return _wfopen(p.c_str(), write ? L"wb" : L"rb");
#else
    return std::fopen(p.c_str(), write ? "wb" : "rb");
#endif
}

// Replaces `to` by `from` in one step.
bool Replace(const fs::path& from, const fs::path& to, std::string& why) {
#ifdef _WIN32
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    why = std::system_category().message(static_cast<int>(GetLastError()));
    return false;
#else
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return true;
    why = ec.message();
    return false;
#endif
}

// True when both names lead to the same existing file or folder.
#ifdef _WIN32
// std::filesystem::equivalent cannot open folders here (it does not ask for
// backup semantics), so folders are compared by volume and file index.
bool SameEntry(const fs::path& a, const fs::path& b) {
    const auto identify = [](const fs::path& p, BY_HANDLE_FILE_INFORMATION& info) {
        HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const bool ok = GetFileInformationByHandle(h, &info) != 0;
        CloseHandle(h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION x{};
    BY_HANDLE_FILE_INFORMATION y{};
    return identify(a, x) && identify(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}
#else
bool SameEntry(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec) && !ec;
}
#endif

// True when `inner` is `outer` or lies inside it, by the file system's own
// idea of the same folder (other spellings, links and letter case included).
bool IsWithin(const fs::path& inner, const fs::path& outer) {
    std::error_code ec;
#ifdef _WIN32
    // The roots are absolute already, with the long-path prefix, which the
    // library's absolute() would take for a relative path.
    fs::path p = inner.lexically_normal();
#else
    fs::path p = fs::absolute(inner, ec);
    if (ec) return false;
    p = p.lexically_normal();
#endif
#ifdef _WIN32
    // The same spelling, letter case aside, needs no look at the disk.
    const auto folded = [](const fs::path& x) {
        std::wstring w = x.lexically_normal().generic_wstring();
        for (wchar_t& c : w)
            c = static_cast<wchar_t>(towlower(c));
        while (w.size() > 1 && w.back() == L'/')
            w.pop_back();
        return w;
    };
    const std::wstring a = folded(p);
    const std::wstring b = folded(outer);
    if (a == b || (a.size() > b.size() && a.compare(0, b.size(), b) == 0 && a[b.size()] == L'/'))
        return true;
#endif
    while (true) {
        if (SameEntry(p, outer)) return true;
        if (!p.has_relative_path()) return false;
        fs::path parent = p.parent_path();
        if (parent == p) return false;
        p = parent;
    }
}

enum class Outcome { kDecoded, kCopied, kSkipped, kFailed, kInterrupted };

const char* OutcomeWord(Outcome o) {
    switch (o) {
    case Outcome::kDecoded:
        return "decoded";
    case Outcome::kCopied:
        return "copied";
    case Outcome::kSkipped:
        return "skipped";
    case Outcome::kFailed:
        return "failed";
    case Outcome::kInterrupted:
        return "interrupted";
    }
    return "failed";
}

struct Job {
    fs::path rel;
    std::uintmax_t size = 0;
};

struct Options {
    bool onlyCompressed = false;
    bool force = false;
    bool progressLines = false;
    bool stopOnInput = false;
    unsigned jobs = 0;
    std::string inDir;
    std::string outDir;
};

// The decoder's callbacks for one file.
struct Transfer {
    std::FILE* input = nullptr;
    std::FILE* output = nullptr;
    std::uint64_t written = 0;
    int readError = 0;
    int writeError = 0;
    std::atomic<std::uint64_t>* bytesWritten = nullptr;
};

unsigned ReadBlock(unsigned char* buffer, unsigned capacity, void* param) {
    Transfer& t = *static_cast<Transfer*>(param);
    if (t.readError != 0 || t.writeError != 0 || gStop.load()) return 0;
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, capacity, t.input);
    if (got < capacity && std::ferror(t.input)) t.readError = errno != 0 ? errno : EIO;
    return static_cast<unsigned>(got);
}

void WriteBlock(const unsigned char* buffer, unsigned count, void* param) {
    Transfer& t = *static_cast<Transfer*>(param);
    if (t.writeError != 0 || count == 0) return;
    errno = 0;
    const std::size_t put = std::fwrite(buffer, 1, count, t.output);
    t.written += put;
    t.bytesWritten->fetch_add(put, std::memory_order_relaxed);
    if (put < count) t.writeError = errno != 0 ? errno : EIO;
}

// printf's "%llu" for every count: the same on every C runtime.
unsigned long long U(std::uint64_t n) {
    return static_cast<unsigned long long>(n);
}

std::string HumanBytes(double bytes) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int u = 0;
    while (bytes >= 1024.0 && u < 4) {
        bytes /= 1024.0;
        ++u;
    }
    char text[64];
    std::snprintf(text, sizeof text, u == 0 ? "%.0f %s" : "%.1f %s", bytes, units[u]);
    return text;
}

class FolderRun {
  public:
    FolderRun(const Options& options, fs::path inRoot, fs::path outRoot, std::FILE* out,
              std::FILE* err, bool errIsTerminal)
        : options_(options), inRoot_(std::move(inRoot)), outRoot_(std::move(outRoot)), out_(out),
          err_(err), errIsTerminal_(errIsTerminal) {}

    int Run();

  private:
    struct Failure {
        std::string rel;
        std::string reason;
    };

    void List(const fs::path& dir, const fs::path& rel);
    bool Refuse(const std::string& text);
    bool CheckOutputs();
    void Work();
    Outcome DoFile(const Job& job, std::string& reason);
    Outcome Decode(std::FILE* input, const fs::path& part, std::string& reason);
    Outcome Copy(std::FILE* input, const fs::path& part, std::string& reason);
    void Finished(const Job& job, Outcome outcome, const std::string& reason);
    void DrawProgress(bool last);

    const Options& options_;
    const fs::path inRoot_;
    const fs::path outRoot_;
    std::FILE* out_;
    std::FILE* err_;
    const bool errIsTerminal_;
    const std::string partTail_ = "." + std::to_string(ProcessId()) + "." + kPartSuffix;

    std::vector<Job> jobs_;
    std::uintmax_t totalBytes_ = 0;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::uint64_t> bytesWritten_{0};
    std::chrono::steady_clock::time_point start_;

    std::mutex mutex_; // guards everything below and the output streams
    std::condition_variable changed_;
    std::size_t done_ = 0;
    std::uintmax_t bytesDone_ = 0;
    std::size_t counts_[5] = {0, 0, 0, 0, 0};
    std::vector<Failure> failures_;
    std::size_t running_ = 0;
    std::size_t progressWidth_ = 0;
};

void FolderRun::List(const fs::path& dir, const fs::path& rel) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        failures_.push_back({rel.empty() ? std::string(".") : RelText(rel),
                             "cannot list the folder: " + ec.message()});
        return;
    }
    std::vector<std::pair<fs::path, bool>> entries; // name, is a folder
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        std::error_code e;
        const fs::path name = entry.path().filename();
        // Links to folders are not followed, so that a loop cannot form.
        if (entry.is_symlink(e) && entry.is_directory(e)) continue;
        if (entry.is_directory(e)) {
            entries.emplace_back(name, true);
        } else if (entry.is_regular_file(e)) {
            entries.emplace_back(name, false);
        } else {
            failures_.push_back({RelText(rel / name), "not a regular file"});
        }
    }
    if (ec) {
        failures_.push_back({rel.empty() ? std::string(".") : RelText(rel),
                             "cannot list the folder: " + ec.message()});
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, isFolder] : entries) {
        if (isFolder) {
            List(dir / name, rel / name);
        } else {
            std::error_code e;
            const std::uintmax_t size = fs::file_size(dir / name, e);
            jobs_.push_back({rel / name, e ? 0 : size});
        }
    }
}

bool FolderRun::Refuse(const std::string& text) {
    std::fflush(out_);
    std::fprintf(err_, "pellwick: %s; nothing was written\n", text.c_str());
    std::fflush(err_);
    return false;
}

// Every check that can refuse the run, before the first file is written.
bool FolderRun::CheckOutputs() {
    std::error_code ec;
    const fs::path inCanonical = fs::canonical(inRoot_, ec);
    std::vector<std::string> existing;
    std::set<fs::path> parentsSeen;
    for (const Job& job : jobs_) {
        const fs::path target = outRoot_ / job.rel;
        const fs::path parent = target.parent_path();
        if (parentsSeen.insert(parent).second && !inCanonical.empty()) {
            // A folder of OUTDIR that is a link into INDIR would put the
            // output over an input.
            std::error_code e;
            const fs::path where = fs::weakly_canonical(parent, e);
            if (!e) {
                const fs::path r = where.lexically_relative(inCanonical);
                if (!r.empty() && *r.begin() != "..") {
                    return Refuse("the output " + Utf8(target) + " lies inside the input folder");
                }
            }
        }
        std::error_code e;
        const fs::file_status st = fs::symlink_status(target, e);
        if (e || !fs::exists(st)) continue;
        if (fs::is_directory(st)) {
            return Refuse("the output " + Utf8(target) + " is a folder");
        }
        if (SameEntry(target, inRoot_ / job.rel)) {
            return Refuse("the output " + Utf8(target) + " is the input file itself");
        }
        existing.push_back(Utf8(target));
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

Outcome FolderRun::Decode(std::FILE* input, const fs::path& part, std::string& reason) {
    std::FILE* output = OpenPath(part, true);
    if (output == nullptr) {
        reason = std::string("cannot create the output: ") + std::strerror(errno);
        return Outcome::kFailed;
    }
    static thread_local char outBuffer[1 << 16];
    std::setvbuf(output, outBuffer, _IOFBF, sizeof outBuffer);
    Transfer t;
    t.input = input;
    t.output = output;
    t.bytesWritten = &bytesWritten_;
    const int result = Explode(ReadBlock, WriteBlock, &t);
    errno = 0;
    if (std::fclose(output) != 0 && t.writeError == 0) t.writeError = errno != 0 ? errno : EIO;
    if (gStop.load()) return Outcome::kInterrupted;
    if (t.writeError != 0) {
        reason = std::string("cannot write the output: ") + std::strerror(t.writeError);
        return Outcome::kFailed;
    }
    if (t.readError != 0) {
        reason = std::string("cannot read: ") + std::strerror(t.readError);
        return Outcome::kFailed;
    }
    if (result != kExplodeOk) {
        reason = "damaged or cut short after " + std::to_string(t.written) +
                 " bytes: decoder result " + std::to_string(result) + ", " +
                 ExplodeResultText(result);
        return Outcome::kFailed;
    }
    return Outcome::kDecoded;
}

Outcome FolderRun::Copy(std::FILE* input, const fs::path& part, std::string& reason) {
    std::FILE* output = OpenPath(part, true);
    if (output == nullptr) {
        reason = std::string("cannot create the output: ") + std::strerror(errno);
        return Outcome::kFailed;
    }
    std::vector<unsigned char> buffer(1 << 16);
    int writeError = 0;
    int readError = 0;
    while (!gStop.load()) {
        errno = 0;
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), input);
        if (got < buffer.size() && std::ferror(input)) readError = errno != 0 ? errno : EIO;
        if (got > 0) {
            errno = 0;
            const std::size_t put = std::fwrite(buffer.data(), 1, got, output);
            bytesWritten_.fetch_add(put, std::memory_order_relaxed);
            if (put < got) {
                writeError = errno != 0 ? errno : EIO;
                break;
            }
        }
        if (got < buffer.size()) break;
    }
    errno = 0;
    if (std::fclose(output) != 0 && writeError == 0) writeError = errno != 0 ? errno : EIO;
    if (gStop.load()) return Outcome::kInterrupted;
    if (writeError != 0) {
        reason = std::string("cannot write the output: ") + std::strerror(writeError);
        return Outcome::kFailed;
    }
    if (readError != 0) {
        reason = std::string("cannot read: ") + std::strerror(readError);
        return Outcome::kFailed;
    }
    return Outcome::kCopied;
}

Outcome FolderRun::DoFile(const Job& job, std::string& reason) {
    const fs::path source = inRoot_ / job.rel;
    std::FILE* input = OpenPath(source, false);
    if (input == nullptr) {
        reason = std::string("cannot open: ") + std::strerror(errno);
        return Outcome::kFailed;
    }
    static thread_local char inBuffer[1 << 16];
    std::setvbuf(input, inBuffer, _IOFBF, sizeof inBuffer);
    unsigned char headerBytes[kHeaderSize];
    errno = 0;
    const std::size_t headerCount = std::fread(headerBytes, 1, kHeaderSize, input);
    if (headerCount < kHeaderSize && std::ferror(input)) {
        reason = std::string("cannot read: ") + std::strerror(errno != 0 ? errno : EIO);
        std::fclose(input);
        return Outcome::kFailed;
    }
    ContainerHeader header;
    const HeaderCheck check = ParseHeader(headerBytes, headerCount, header);
    if (check == HeaderCheck::kTooShort) {
        std::fclose(input);
        reason = "too short: it has " + std::to_string(headerCount) +
                 " bytes, but the PK01 header alone has " + std::to_string(kHeaderSize);
        return Outcome::kFailed;
    }
    if (check == HeaderCheck::kNotCompressed && options_.onlyCompressed) {
        std::fclose(input);
        return Outcome::kSkipped;
    }
    if (check == HeaderCheck::kNotCompressed && std::fseek(input, 0, SEEK_SET) != 0) {
        reason = std::string("cannot read: ") + std::strerror(errno);
        std::fclose(input);
        return Outcome::kFailed;
    }

    const fs::path target = outRoot_ / job.rel;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
        std::fclose(input);
        reason = "cannot create the folder " + Utf8(target.parent_path()) + ": " + ec.message();
        return Outcome::kFailed;
    }
    fs::path part = target;
    part += partTail_;
    const Outcome outcome =
        check == HeaderCheck::kCompressed ? Decode(input, part, reason) : Copy(input, part, reason);
    std::fclose(input);
    if (outcome == Outcome::kDecoded || outcome == Outcome::kCopied) {
        std::string why;
        if (Replace(part, target, why)) return outcome;
        reason = "cannot put the output in place: " + why;
    }
    std::error_code e;
    fs::remove(part, e);
    return outcome == Outcome::kInterrupted ? outcome : Outcome::kFailed;
}

void FolderRun::DrawProgress(bool last) {
    if (!errIsTerminal_) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double written = static_cast<double>(bytesWritten_.load());
    char line[256];
    std::snprintf(line, sizeof line, "%llu/%llu files, %s of %s read, %s written, %s/s", U(done_),
                  U(jobs_.size()), HumanBytes(static_cast<double>(bytesDone_)).c_str(),
                  HumanBytes(static_cast<double>(totalBytes_)).c_str(), HumanBytes(written).c_str(),
                  HumanBytes(seconds > 0 ? written / seconds : 0).c_str());
    std::string text = line;
    const std::size_t width = text.size();
    if (width < progressWidth_) text.append(progressWidth_ - width, ' ');
    progressWidth_ = width;
    std::fprintf(err_, "\r%s%s", text.c_str(), last ? "\n" : "");
    std::fflush(err_);
}

void FolderRun::Finished(const Job& job, Outcome outcome, const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (outcome == Outcome::kInterrupted) return;
    ++done_;
    bytesDone_ += job.size;
    ++counts_[static_cast<int>(outcome)];
    if (outcome == Outcome::kFailed) failures_.push_back({RelText(job.rel), reason});
    if (options_.progressLines) {
        std::fprintf(out_, "progress %llu %llu %llu %llu %s %s\n", U(done_), U(jobs_.size()),
                     U(bytesDone_), U(totalBytes_), OutcomeWord(outcome), RelText(job.rel).c_str());
        std::fflush(out_);
    }
}

void FolderRun::Work() {
    while (!gStop.load()) {
        const std::size_t i = next_.fetch_add(1);
        if (i >= jobs_.size()) break;
        std::string reason;
        const Outcome outcome = DoFile(jobs_[i], reason);
        Finished(jobs_[i], outcome, reason);
        changed_.notify_one();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    changed_.notify_one();
}

int FolderRun::Run() {
    std::error_code ec;
    if (!fs::is_directory(inRoot_, ec)) {
        Refuse("the input folder " + options_.inDir + " does not exist or is not a folder");
        return kExitFolderRefused;
    }
    if (fs::exists(outRoot_, ec) && !fs::is_directory(outRoot_, ec)) {
        Refuse("the output " + options_.outDir + " exists and is not a folder");
        return kExitFolderRefused;
    }
    if (IsWithin(outRoot_, inRoot_)) {
        Refuse("the output folder " + options_.outDir + " lies inside the input folder " +
               options_.inDir);
        return kExitFolderRefused;
    }
    if (IsWithin(inRoot_, outRoot_)) {
        Refuse("the input folder " + options_.inDir + " lies inside the output folder " +
               options_.outDir);
        return kExitFolderRefused;
    }
    List(inRoot_, fs::path());
    if (!CheckOutputs()) return kExitFolderRefused;
    fs::create_directories(outRoot_, ec);
    if (ec) {
        Refuse("cannot create the output folder " + options_.outDir + ": " + ec.message());
        return kExitFolderRefused;
    }
    for (const Job& job : jobs_)
        totalBytes_ += job.size;

    // The largest files first, so that no core is left with a big one at the end.
    std::vector<Job> order = jobs_;
    std::stable_sort(order.begin(), order.end(),
                     [](const Job& a, const Job& b) { return a.size > b.size; });
    jobs_ = std::move(order);

    unsigned threads = options_.jobs != 0 ? options_.jobs : std::thread::hardware_concurrency();
    if (threads == 0) threads = 2;
    threads = static_cast<unsigned>(
        std::min<std::size_t>(threads, std::max<std::size_t>(jobs_.size(), 1)));
    CatchStopSignals();
    if (options_.stopOnInput) WatchInputForStop();
    start_ = std::chrono::steady_clock::now();
    running_ = threads;
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        workers.emplace_back([this] { Work(); });
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (running_ > 0) {
            changed_.wait_for(lock, std::chrono::milliseconds(200));
            DrawProgress(false);
        }
        DrawProgress(true);
    }
    for (std::thread& t : workers)
        t.join();

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const std::size_t failed = failures_.size();
    const bool interrupted = gStop.load() && done_ < jobs_.size();
    // Entries that could not even be listed count as failed files too.
    const std::size_t total = jobs_.size() + (failed - counts_[static_cast<int>(Outcome::kFailed)]);
    std::fprintf(out_, "Decoded %llu, copied %llu, skipped %llu, failed %llu of %llu files",
                 U(counts_[static_cast<int>(Outcome::kDecoded)]),
                 U(counts_[static_cast<int>(Outcome::kCopied)]),
                 U(counts_[static_cast<int>(Outcome::kSkipped)]), U(failed), U(total));
    std::fprintf(out_, "; %s written in %.1f s\n",
                 HumanBytes(static_cast<double>(bytesWritten_.load())).c_str(), seconds);
    std::sort(failures_.begin(), failures_.end(),
              [](const Failure& a, const Failure& b) { return a.rel < b.rel; });
    for (const Failure& f : failures_)
        std::fprintf(out_, "failed: %s: %s\n", f.rel.c_str(), f.reason.c_str());
    if (interrupted) {
        std::fprintf(out_, "Interrupted: %llu files not written\n", U(jobs_.size() - done_));
    }
    std::fflush(out_);
    if (interrupted) {
        std::fprintf(err_, "pellwick: interrupted; the files finished before stay\n");
        std::fflush(err_);
        return kExitInterrupted;
    }
    if (failed > 0) {
        std::fprintf(err_, "pellwick: %llu of %llu files failed (listed above)\n", U(failed),
                     U(total));
        std::fflush(err_);
        return kExitSomeFailed;
    }
    return kExitOk;
}

bool ParseOptions(int argc, const char* const argv[], Options& options, std::string& problem) {
    bool recursive = false;
    std::vector<std::string> plain;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (optionsEnd || a.empty() || a[0] != '-') {
            plain.emplace_back(a);
        } else if (a == "--") {
            optionsEnd = true;
        } else if (a == "-r" || a == "--recursive") {
            recursive = true;
        } else if (a == "--only-compressed") {
            options.onlyCompressed = true;
        } else if (a == "--force") {
            options.force = true;
        } else if (a == "--progress-lines") {
            options.progressLines = true;
        } else if (a == "--stop-on-input") {
            options.stopOnInput = true;
        } else if (a == "--jobs" || a == "-j") {
            if (i + 1 >= argc) {
                problem = "--jobs needs a number";
                return false;
            }
            const std::string n = argv[++i];
            char* end = nullptr;
            const unsigned long value = std::strtoul(n.c_str(), &end, 10);
            if (n.empty() || *end != '\0' || value == 0 || value > 256) {
                problem = "--jobs needs a number from 1 to 256, not " + n;
                return false;
            }
            options.jobs = static_cast<unsigned>(value);
        } else {
            problem = "unknown option " + std::string(a);
            return false;
        }
    }
    if (!recursive) {
        problem = "the folder options need -r";
        return false;
    }
    if (plain.size() != 2) {
        problem =
            "expected 2 folders, the input and the output, but got " + std::to_string(plain.size());
        return false;
    }
    options.inDir = plain[0];
    options.outDir = plain[1];
    return true;
}

#ifdef _WIN32
// The absolute form with the long-path prefix, so that files deep in the tree
// open past the classic limit of 260 characters.
fs::path RootPath(const std::string& name) {
    fs::path p = HostPath(name.c_str());
    const std::wstring& w = p.native();
    if (w.rfind(L"\\\\?\\", 0) == 0) return p;
    std::error_code ec;
    fs::path full = fs::absolute(p, ec);
    if (ec) return p;
    full = full.lexically_normal().make_preferred();
    std::wstring text = full.native();
    while (text.size() > 3 && text.back() == L'\\')
        text.pop_back();
    if (text.rfind(L"\\\\", 0) == 0) return fs::path(L"\\\\?\\UNC\\" + text.substr(2));
    return fs::path(L"\\\\?\\" + text);
}
#else
fs::path RootPath(const std::string& name) {
    return HostPath(name.c_str());
}
#endif

} // namespace

bool IsFolderCommand(int argc, const char* const argv[]) {
    return argc > 3 && argv[1] != nullptr && argv[1][0] == '-' && argv[1][1] != '\0';
}

int RunFolderCommand(int argc, const char* const argv[], std::FILE* out, std::FILE* err,
                     bool errIsTerminal) {
    std::fputs(kBanner, out);
    Options options;
    std::string problem;
    if (!ParseOptions(argc, argv, options, problem)) {
        std::fputs(kFolderUsage, out);
        std::fflush(out);
        std::fprintf(err, "pellwick: %s\n", problem.c_str());
        std::fflush(err);
        return kExitUsage;
    }
    std::fprintf(out, "Decoding the folder %s into %s\n\n", options.inDir.c_str(),
                 options.outDir.c_str());
    std::fflush(out);
    FolderRun run(options, RootPath(options.inDir), RootPath(options.outDir), out, err,
                  errIsTerminal);
    return run.Run();
}

} // namespace pellwick
