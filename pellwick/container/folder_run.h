// One run of the folder form: lists INDIR, refuses what must be refused
// before anything is written, then decodes or copies every file on a pool of
// worker threads, the largest files first, each through one OutputFile.
//
// The workers never wait for the disk: each finished output goes to a
// queue, and one committing thread makes the queued files durable together
// (FlushToDiskTogether: on Linux one flush of the file system for the
// batch) and puts each in place; the next flush, which also serves the next
// batch, puts their names on the disk, and only then are they reported
// done. Until its batch is on the disk a target keeps its old bytes (or
// does not exist), and a stop removes the queued files.
//
// Open files stay bounded: every queued output holds at most three (its
// file, its folder and the lock on the file it replaces; the outputs of one
// folder share that folder, OutputFolders), a few folders stay open for the
// outputs to come, and so the queue, the number of workers and those folders
// are sized from the process's limit of open files (RLIMIT_NOFILE); the run
// works at `ulimit -n 64`.
#pragma once

#include "folder_options.h"
#include "folder_report.h"
#include "output_file.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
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
        bool skip = false;   // its output exists and --skip-existing keeps it
        bool absent = false; // no file was at its output when the run began
    };

    // A file whose output is written and waits to be made durable and put
    // in place.
    struct Finished {
        std::size_t job = 0;
        Outcome outcome = Outcome::kDecoded;
        std::unique_ptr<OutputFile> output;
    };

    // One input file, read whole (a small one) or opened as a stream.
    struct Source;
    // What a worker reads into and writes from, its own for the whole run.
    struct WorkerBuffers;

    void List(const std::filesystem::path& dir, const std::filesystem::path& rel);
    bool Refuse(const std::string& text);
    bool CheckOutputs();
    void Work();
    void SizeForOpenFiles();
    void MakeFolder(const std::filesystem::path& folder, std::error_code& ec);
    Outcome DoFile(const Job& job, WorkerBuffers& buffers, OutputFile& output, std::string& reason);
    bool ReadSource(const Job& job, WorkerBuffers& buffers, Source& source, std::string& reason);
    bool OpenOutput(const Job& job, WorkerBuffers& buffers, OutputFile& output,
                    std::string& reason);
    bool Queue(Finished finished);
    void Commit();
    void CommitBatch(std::vector<Finished>& batch, std::vector<Finished>& placed);

    const FolderOptions& options_;
    const std::filesystem::path inRoot_;
    const std::filesystem::path outRoot_;
    std::FILE* out_;
    std::FILE* err_;
    FolderReport report_;

    std::vector<Job> jobs_;
    OutputFolders outputFolders_{0}; // opened once, shared by their outputs
    std::mutex foldersMutex_;
    // Output folders made by this run, by their paths' characters.
    std::unordered_set<std::filesystem::path::string_type> madeFolders_;
    std::atomic<std::size_t> next_{0};

    std::mutex mutex_; // guards running_
    std::condition_variable changed_;
    std::size_t running_ = 0; // workers and the committing thread still running

    // Sizes set by SizeForOpenFiles.
    unsigned threads_ = 1;             // worker threads
    std::size_t batchFiles_ = 1;       // the committing thread takes a batch at this many files
    std::size_t queuedFilesLimit_ = 2; // the workers wait while this many are queued

    std::mutex queueMutex_; // guards everything below
    std::condition_variable queueChanged_;
    std::vector<Finished> queue_;
    std::uint64_t queuedBytes_ = 0;
    // The batch being committed and the placed files, in queued files' worth
    // of open files.
    std::size_t committing_ = 0;
    std::chrono::steady_clock::time_point firstQueued_; // when the oldest queued file came
    std::size_t workersLeft_ = 0;
};

} // namespace pellwick
