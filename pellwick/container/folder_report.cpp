/*
 * Collects the results of a folder run and turns them into progress output, a summary and the exit
 * status. Early failures and finished files feed the same failure list, but only finished files
 * enter the counts, and Summary relies on that difference. The methods that record or print lock
 * one non-recursive mutex, so none of them may call another. Start has to come before DrawProgress
 * and Summary, which measure time from it.
 */
#include "folder_report.h"

#include "command_line.h"
#include "folder_mode.h"

#include <algorithm>

namespace pellwick {
namespace {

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

// printf's "%llu" for every count: the same on every C runtime.
unsigned long long U(std::uint64_t n) {
    return static_cast<unsigned long long>(n);
}

// Divides by 1024 until the value drops below 1024 or the unit is TiB: 1536 gives "1.5 KiB".
// Rounding comes after the unit is chosen, so 1048575 prints as "1024.0 KiB".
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

} // namespace

std::string EscapeName(const std::string& name) {
    std::string text;
    text.reserve(name.size());
    for (const char c : name) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // characters below 0x20. A line feed, 0x0A, becomes "\x0A".
        const unsigned char b = static_cast<unsigned char>(c);
#ifndef _WIN32
        // Windows names hold no "\" (it separates them), so it stays as it is
        // there, in full paths too.
        if (c == '\\') {
            text += "\\\\";
            continue;
        }
#endif
        if (b < 0x20 || b == 0x7F) {
            const char* hex = "0123456789ABCDEF";
            text += "\\x";
            text += hex[b >> 4];
            text += hex[b & 15];
        } else {
            text += c;
        }
    }
    return text;
}

// Leaves done_ and counts_ alone, because this entry is not one of the files the workers finish.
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
                            const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An interrupted file is not counted as done, so it stays in files_ - done_, which Summary
    // reports as not written.
    if (outcome == Outcome::kInterrupted) return;
    ++done_;
    bytesDone_ += size;
    // The enum value is the index, so counts_ needs a slot for each Outcome.
    ++counts_[static_cast<int>(outcome)];
    const std::string name = EscapeName(rel);
    if (outcome == Outcome::kFailed) failures_.push_back({name, reason});
    if (progressLines_) {
        std::fprintf(out_, "progress %llu %llu %llu %llu %s %s\n", U(done_), U(files_),
                     U(bytesDone_), U(totalBytes_), OutcomeWord(outcome), name.c_str());
        std::fflush(out_);
    }
}

void FolderReport::DrawProgress(bool last) {
    // errIsTerminal_ is const, so it can be read without the lock.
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
    // "\r" only moves the cursor back, so a shorter line must blank the tail of the previous one:
    // 60 characters after 64 get 4 spaces. The width kept for the next call is the one without
    // padding.
    if (width < progressWidth_) text.append(progressWidth_ - width, ' ');
    progressWidth_ = width;
    std::fprintf(err_, "\r%s%s", text.c_str(), last ? "\n" : "");
    std::fflush(err_);
}

int FolderReport::Summary(bool stopped) {
    std::lock_guard<std::mutex> lock(mutex_);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // This includes early failures, while the kFailed count does not; their difference is what the
    // total below adds to files_. With 10 files, 2 failed in the run and 1 early, failed is 3 and
    // the total is 10 + (3 - 2) = 11.
    const std::size_t failed = failures_.size();
    // A stop that arrives after the last file finished changes nothing, as done_ then equals
    // files_.
    const bool interrupted = stopped && done_ < files_;
    // Entries that could not even be listed count as failed files too.
    const std::size_t total = files_ + (failed - counts_[static_cast<int>(Outcome::kFailed)]);
    std::fprintf(out_, "Decoded %llu, copied %llu, skipped %llu, failed %llu of %llu files",
                 U(counts_[static_cast<int>(Outcome::kDecoded)]),
                 U(counts_[static_cast<int>(Outcome::kCopied)]),
                 U(counts_[static_cast<int>(Outcome::kSkipped)]), U(failed), U(total));
    std::fprintf(out_, "; %s written in %.1f s\n",
                 HumanBytes(static_cast<double>(bytesWritten_.load())).c_str(), seconds);
    // Files can finish in any order, so sorting by the escaped name keeps the list steady between
    // runs.
    std::sort(failures_.begin(), failures_.end(),
              [](const Failure& a, const Failure& b) { return a.rel < b.rel; });
    for (const Failure& f : failures_)
        std::fprintf(out_, "failed: %s: %s\n", f.rel.c_str(), f.reason.c_str());
    if (interrupted) {
        std::fprintf(out_, "Interrupted: %llu files not written\n", U(files_ - done_));
    }
    // The list has to be out before the line on err that says "listed above".
    std::fflush(out_);
    // Interruption is tested before failures, so a run with both returns kExitInterrupted.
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
