/*
 * Collects the results of a folder run under one mutex and turns them into progress text and an
 * exit status. Failures met while listing come in before the run starts; Start then sets the
 * totals and the clock, and worker and committing threads add one result per finished file. The
 * terminal line is redrawn from these counters, and the summary, made last, reads them once more
 * to choose the status.
 */
#include "folder_report.h"

#include "command_line.h"
#include "folder_mode.h"

#include <algorithm>

namespace pellwick {
namespace {

// printf's "%llu" for every count: the same on every C runtime.
unsigned long long U(std::uint64_t n) {
    return static_cast<unsigned long long>(n);
}

} // namespace

void FolderReport::EarlyFailure(const std::string& rel, const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.push_back({EscapeName(rel), reason});
}

void FolderReport::Start(std::size_t files, std::uintmax_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_ = files;
    totalBytes_ = bytes;
    start_ = std::chrono::steady_clock::now();
}

void FolderReport::Finished(const std::string& rel, std::uintmax_t size, Outcome outcome,
                            const std::string& reason, std::uint64_t outputBytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An interrupted file stays out of done_, so files_ - done_ in the summary is the number of
    // files left unfinished.
    if (outcome == Outcome::kInterrupted) return;
    ++done_;
    bytesDone_ += size;
    ++counts_[static_cast<int>(outcome)];
    // Callers pass the bytes written for failed outputs too; these must not count as put in place.
    if (outcome == Outcome::kDecoded || outcome == Outcome::kCopied) bytesPlaced_ += outputBytes;
    const std::string name = EscapeName(rel);
    if (outcome == Outcome::kFailed) failures_.push_back({name, reason});
    if (progressLines_) {
        std::fputs(ProgressLine({done_, files_, bytesDone_, totalBytes_, outcome, name}).c_str(),
                   out_);
        std::fflush(out_);
    }
}

void FolderReport::DrawProgress(bool last) {
    if (!errIsTerminal_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double written = static_cast<double>(bytesWritten_.load());
    char line[256];
    std::snprintf(line, sizeof line, "%llu/%llu files, %s of %s read, %s written, %s/s", U(done_),
                  U(files_), HumanBytes(static_cast<double>(bytesDone_)).c_str(),
                  HumanBytes(static_cast<double>(totalBytes_)).c_str(), HumanBytes(written).c_str(),
                  HumanBytes(seconds > 0 ? written / seconds : 0).c_str());
    std::string text = line;
    const std::size_t width = text.size();
    // Spaces cover the tail of a longer line before: after 60 characters, a line of 57 gets 3.
    if (width < progressWidth_) text.append(progressWidth_ - width, ' ');
    progressWidth_ = width;
    std::fprintf(err_, "\r%s%s", text.c_str(), last ? "\n" : "");
    std::fflush(err_);
}

int FolderReport::Summary(bool stopped) {
    std::lock_guard<std::mutex> lock(mutex_);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // With 10 files started, 2 early failures and 1 failed file, failed is 3 and the total becomes
    // 10 + (3 - 1) = 12.
    const std::size_t failed = failures_.size();
    // A stop that comes after the last file was reported leaves nothing undone, so the run counts
    // as complete.
    const bool interrupted = stopped && done_ < files_;
    // Entries that could not even be listed count as failed files too.
    const std::size_t total = files_ + (failed - counts_[static_cast<int>(Outcome::kFailed)]);
    SummaryFields summary;
    summary.decoded = counts_[static_cast<int>(Outcome::kDecoded)];
    summary.copied = counts_[static_cast<int>(Outcome::kCopied)];
    summary.skipped = counts_[static_cast<int>(Outcome::kSkipped)];
    summary.failed = failed;
    summary.files = total;
    summary.bytesWritten = bytesPlaced_;
    summary.seconds = seconds;
    std::fputs(SummaryLine(summary).c_str(), out_);
    // Threads report in no fixed order; sorting by name keeps the list the same from run to run.
    std::sort(failures_.begin(), failures_.end(),
              [](const Failure& a, const Failure& b) { return a.rel < b.rel; });
    for (const Failure& f : failures_)
        std::fputs(FailedLine(f.rel, f.reason).c_str(), out_);
    if (interrupted) std::fputs(InterruptedLine(files_ - done_).c_str(), out_);
    std::fflush(out_);
    // Interruption wins over failures: the status is kExitInterrupted even when some files failed,
    // though they are still listed above.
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

} // namespace pellwick
