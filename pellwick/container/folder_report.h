// What the folder run tells while it works and at its end: one progress
// line per finished file on standard output (--progress-lines), a progress
// line redrawn in place on standard error when that is a terminal, and the
// summary. Every call is safe from any worker thread.
#pragma once

#include "progress_lines.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace pellwick {

class FolderReport {
  public:
    FolderReport(std::FILE* out, std::FILE* err, bool progressLines, bool errIsTerminal)
        : out_(out), err_(err), progressLines_(progressLines), errIsTerminal_(errIsTerminal) {}

    // A failure found before the run (an entry that cannot be listed or is
    // no regular file); `rel` uses "/".
    void EarlyFailure(const std::string& rel, const std::string& reason);

    // The run's size, before the workers start.
    void Start(std::size_t files, std::uintmax_t bytes);

    // A worker finished one file of `size` input bytes; a decoded or copied
    // one put `outputBytes` in place.
    void Finished(const std::string& rel, std::uintmax_t size, Outcome outcome,
                  const std::string& reason, std::uint64_t outputBytes = 0);

    // Bytes handed to the system so far, counted by the workers (for the
    // terminal's progress line; the summary counts the bytes put in place).
    std::atomic<std::uint64_t>& BytesWritten() { return bytesWritten_; }

    // Redraws the terminal progress line (the last time with its line feed).
    void DrawProgress(bool last);

    // Prints the summary and returns the exit status; `stopped` when a stop
    // was asked for.
    int Summary(bool stopped);

  private:
    struct Failure {
        std::string rel;
        std::string reason;
    };

    std::FILE* out_;
    std::FILE* err_;
    const bool progressLines_;
    const bool errIsTerminal_;
    std::chrono::steady_clock::time_point start_;
    std::atomic<std::uint64_t> bytesWritten_{0};

    std::mutex mutex_; // guards everything below and the output streams
    std::size_t files_ = 0;
    std::uintmax_t totalBytes_ = 0;
    std::size_t done_ = 0;
    std::uintmax_t bytesDone_ = 0;
    std::uint64_t bytesPlaced_ = 0; // output bytes of the files put in place
    std::size_t counts_[5] = {0, 0, 0, 0, 0};
    std::vector<Failure> failures_;
    std::size_t progressWidth_ = 0;
};

} // namespace pellwick
