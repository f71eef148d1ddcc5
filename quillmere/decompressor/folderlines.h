#pragma once
// The studio's side of the lines pellwick's folder form prints with
// --progress-lines (their grammar: docs/architecture.md, "The progress
// lines"), read without Qt: the window feeds the decompressor's output in
// and shows what comes out.
//
//   progress DONE TOTAL BYTES_DONE BYTES_TOTAL RESULT NAME
//   Decoded D, copied C, skipped S, failed F of T files; X written in Y s
//   failed: NAME: REASON
//   Interrupted: N files not written
//
// Counts are 64-bit. NAME is the rest of a progress line, spaces at its end
// included; it is escaped ("\\" and "\xHH"), and unescapeName() gives the
// name back. A REASON is shown as printed. A failed line is split after the
// name of a file whose progress line said "failed"; for a name the run
// never counted (an entry that could not be listed) at the first ": ".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::decompressor {

enum class Result { Decoded, Copied, Skipped, Failed };

struct Progress {
    std::uint64_t done = 0, total = 0, bytesDone = 0, bytesTotal = 0;
    Result result = Result::Decoded;
    std::string name; // unescaped
};

struct Failure {
    std::string name; // unescaped
    std::string reason;
};

// "\\" as "\" and "\xHH" as that byte; everything else as it is.
std::string unescapeName(std::string_view escaped);

// One progress line; nothing for any other line or a malformed one.
std::optional<Progress> parseProgress(std::string_view line);

// The "N output file(s) exist" refusal on standard error (status 9): the
// number of outputs that exist; nothing for any other text.
std::optional<std::uint64_t> existingOutputs(std::string_view errors);

// Splits a stream into lines at LF; a CR before the LF is dropped.
class LineSplitter {
  public:
    // The whole lines `bytes` completes.
    std::vector<std::string> feed(std::string_view bytes);
    // What is left at the end (a last line without LF), or nothing.
    std::optional<std::string> finish();

  private:
    std::string pending_;
};

// What a run said, line by line.
class FolderRunLines {
  public:
    void take(std::string_view line);

    // The last progress line, if any came.
    const std::optional<Progress>& last() const { return last_; }
    // Counts of the progress lines by result.
    std::uint64_t count(Result r) const { return counts_[static_cast<int>(r)]; }
    // The failed lines, in the order printed.
    const std::vector<Failure>& failures() const { return failures_; }
    // The failures for names no progress line counted.
    std::uint64_t uncounted() const { return uncounted_; }
    // The "Interrupted: N files not written" count, if the line came.
    std::optional<std::uint64_t> interrupted() const { return interrupted_; }

  private:
    std::optional<Progress> last_;
    std::uint64_t counts_[4] = {0, 0, 0, 0};
    std::set<std::string> failedNames_; // escaped, as printed
    std::vector<Failure> failures_;
    std::uint64_t uncounted_ = 0;
    std::optional<std::uint64_t> interrupted_;
};

// Counts the regular files under `folder` as the decompressor does (links
// to folders not followed); 0 for a folder that cannot be listed.
std::uint64_t countFiles(const std::filesystem::path& folder);

// The part files a run of process `pid` left under `outRoot`, that only it
// can have made: regular files named "NAME.PID.pellwick-part" or
// "NAME.PID-N.pellwick-part" (NAME cut short for a long name) where the
// input folder has a file at the same relative folder whose name is NAME
// or starts with it. Files of other processes, and any file without such
// an input, are not listed.
std::vector<std::filesystem::path> ownPartFiles(const std::filesystem::path& inRoot,
                                                const std::filesystem::path& outRoot,
                                                std::uint64_t pid);

} // namespace quillmere::decompressor
