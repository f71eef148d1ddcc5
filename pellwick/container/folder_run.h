// One run of the folder form: lists INDIR, refuses what must be refused
// before anything is written, then decodes or copies every file on a pool of
// worker threads, the largest files first, each through one OutputFile.
//
// A new output goes in place as soon as its part file is written (its data
// reaches the disk with the system's write-back, as a copy's would). The
// workers do not wait for the disk for an output that replaces a file: each
// such finished part file goes to a queue, and one committing thread makes
// the queued files durable together (FlushToDiskTogether: one flush of the
// file system for the batch) and then renames each over its target. A
// target is replaced only after its batch is on the disk; until then it
// keeps its old bytes, and a stop removes the queued part files.
#pragma once

#include "folder_options.h"
#include "folder_report.h"
#include "output_file.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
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
        bool skip = false; // its output exists and --skip-existing keeps it
    };

    // A file whose part file is written and waits to be made durable and
    // put in place.
    struct Finished {
        std::size_t job = 0;
        Outcome outcome = Outcome::kDecoded;
        std::unique_ptr<OutputFile> output;
    };

    void List(const std::filesystem::path& dir, const std::filesystem::path& rel);
    bool Refuse(const std::string& text);
    bool CheckOutputs();
    void Work();
    void MakeFolder(const std::filesystem::path& folder, std::error_code& ec);
    Outcome DoFile(const Job& job, OutputFile& output, std::string& reason);
    void Queue(Finished finished);
    void Commit();
    void CommitBatch(std::vector<Finished>& batch);

    const FolderOptions& options_;
    const std::filesystem::path inRoot_;
    const std::filesystem::path outRoot_;
    std::FILE* out_;
    std::FILE* err_;
    FolderReport report_;

    std::vector<Job> jobs_;
    std::mutex foldersMutex_;
    std::set<std::filesystem::path> madeFolders_; // output folders made by this run
    std::atomic<std::size_t> next_{0};

    std::mutex mutex_; // guards running_
    std::condition_variable changed_;
    std::size_t running_ = 0; // workers and the committing thread still running

    std::mutex queueMutex_; // guards everything below
    std::condition_variable queueChanged_;
    std::vector<Finished> queue_;
    std::uint64_t queuedBytes_ = 0;
    std::size_t workersLeft_ = 0;
};

} // namespace pellwick
