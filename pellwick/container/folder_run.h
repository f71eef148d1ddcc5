// One run of the folder form: lists INDIR, refuses what must be refused
// before anything is written, then decodes or copies every file on a pool of
// worker threads, the largest files first, each through one OutputFile.
#pragma once

#include "folder_options.h"
#include "folder_report.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace pellwick {

class FolderRun {
  public:
    FolderRun(const FolderOptions& options, std::filesystem::path inRoot,
              std::filesystem::path outRoot, std::FILE* out, std::FILE* err, bool errIsTerminal)
        : options_(options), inRoot_(std::move(inRoot)), outRoot_(std::move(outRoot)), out_(out),
          err_(err), report_(out, err, options.progressLines, errIsTerminal) {}

    // Returns the exit status.
    int Run();

  private:
    struct Job {
        std::filesystem::path rel;
        std::uintmax_t size = 0;
    };

    void List(const std::filesystem::path& dir, const std::filesystem::path& rel);
    bool Refuse(const std::string& text);
    bool CheckOutputs();
    void Work();
    Outcome DoFile(const Job& job, std::string& reason);

    const FolderOptions& options_;
    const std::filesystem::path inRoot_;
    const std::filesystem::path outRoot_;
    std::FILE* out_;
    std::FILE* err_;
    FolderReport report_;

    std::vector<Job> jobs_;
    std::atomic<std::size_t> next_{0};

    std::mutex mutex_; // guards running_
    std::condition_variable changed_;
    std::size_t running_ = 0;
};

} // namespace pellwick
