#pragma once
// The search-and-replace core under the Name Editor: finds a byte string in
// a byte source from an offset and overwrites matches with a string of the
// same length. It knows nothing of windows, fields or messages; every
// result is a value.
//
// The scan is not a plain substring search. It is one forward pass made of
// attempts: an attempt starts at the scan position and compares the string
// byte by byte; when it fails at its k-th byte, the next attempt starts
// right after that byte, so bytes a failed attempt read never start a match
// ("ab" is not found in "aab"). Attempts start only where there is room for
// the whole string.
//
// The core finds the same matches as that byte-by-byte pass, but fast: it
// looks for two of the string's rarest bytes at their offsets with vector
// instructions, checks each candidate in full, and then works out locally
// whether the byte-by-byte pass would start an attempt there.
//
// Plain C++20; SSE2 on x86-64, AVX2 where the processor has it (chosen at
// run time), a scalar loop elsewhere.

#include "host/bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace seedwright::search {

using seedwright::Byte;

// Case-sensitive, or both cases of a letter alike by the upper-casing rules
// of Windows-1252 (a-z, the accented letters, s/z/oe with caron or ligature,
// y with diaeresis).
enum class CaseMode { Sensitive, IgnoreCase };

// Where the bytes come from.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    [[nodiscard]] virtual std::int64_t size() const = 0;
    // The bytes from `offset` on, as many as the source has in one piece (at
    // least one). Valid until the next call on the source. Empty when the
    // byte at `offset` cannot be read.
    [[nodiscard]] virtual std::span<const Byte> view(std::int64_t offset) = 0;
    // Overwrites bytes in place (the size never changes); false when the
    // source refuses or the bytes lie outside it.
    [[nodiscard]] virtual bool write(std::int64_t offset, std::span<const Byte> bytes);
};

// Bytes in memory; writable when made from a mutable span.
class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::span<const Byte> bytes) : bytes_(bytes) {}
    explicit MemorySource(std::span<Byte> bytes) : bytes_(bytes), writable_(bytes.data()) {}
    explicit MemorySource(std::string_view bytes)
        : bytes_(reinterpret_cast<const Byte*>(bytes.data()), bytes.size()) {}

    [[nodiscard]] std::int64_t size() const override {
        return static_cast<std::int64_t>(bytes_.size());
    }
    [[nodiscard]] std::span<const Byte> view(std::int64_t offset) override;
    [[nodiscard]] bool write(std::int64_t offset, std::span<const Byte> bytes) override;

  private:
    std::span<const Byte> bytes_;
    Byte* writable_ = nullptr;
};

// A file, read-only (the console front's find), read in large pieces for
// one forward pass; going back reads again. (Reading pieces into one buffer
// that stays in the cache scans faster than a memory mapping of the file,
// whose pages lie scattered in memory.)
class FileSource final : public ByteSource {
  public:
    static constexpr std::size_t kPiece = std::size_t{256} << 10;

    FileSource() = default;
    // False when the file cannot be opened or sized.
    [[nodiscard]] bool open(const std::string& utf8Path);
    [[nodiscard]] bool open(const std::filesystem::path& path);
    [[nodiscard]] std::int64_t size() const override { return size_; }
    [[nodiscard]] std::span<const Byte> view(std::int64_t offset) override;

  private:
    std::ifstream in_;
    std::vector<Byte> buffer_;
    std::int64_t size_ = 0;
    std::int64_t start_ = 0;  // file offset of buffer_[0]
    std::int64_t length_ = 0; // valid bytes in buffer_
    std::int64_t streamAt_ = -1;
};

// A prepared search string: its bytes as compared (upper-cased when case is
// ignored), the comparison table and the two probes the vector scan looks
// for.
class Needle {
  public:
    // One probe: an offset into the string and the (at most two) file bytes
    // that compare equal to the string's byte there.
    struct Probe {
        std::size_t offset = 0;
        Byte first = 0, second = 0; // equal when only one byte matches
    };

    Needle(std::string_view bytes, CaseMode mode);

    [[nodiscard]] std::size_t size() const { return bytes_.size(); }
    [[nodiscard]] std::string_view bytes() const {
        return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
    }
    [[nodiscard]] CaseMode mode() const { return mode_; }
    // The file byte as compared: itself, or upper-cased.
    [[nodiscard]] Byte fold(Byte b) const { return fold_[b]; }
    // True when an attempt can start at a file byte of this value.
    [[nodiscard]] bool startsAttempt(Byte b) const { return starts_[b] != 0; }
    // Probes in offset order; both the same for a string of one byte.
    [[nodiscard]] const std::array<Probe, 2>& probes() const { return probes_; }

  private:
    std::vector<Byte> bytes_;
    CaseMode mode_;
    std::array<Byte, 256> fold_{};
    std::array<Byte, 256> starts_{};
    std::array<Probe, 2> probes_{};
};

// How common a byte is in map files and text, 0 (rare) to 255 (everywhere).
[[nodiscard]] int byteCommonness(Byte b);

struct ScanResult {
    std::int64_t match = -1; // offset of the match; -1 when there is none
    // Where the pass stopped: the match's offset, or without a match the
    // first attempt position past the last offset with room for the string
    // (the scan position `from` itself when there was no room at all).
    std::int64_t next = 0;
    bool readFailed = false; // a byte could not be read; counts as no match
    [[nodiscard]] bool found() const { return match >= 0; }
};

// Scans one source; reuse it for many scans over the same source (it keeps
// a small buffer for the pieces where a match could cross two views).
class Searcher {
  public:
    explicit Searcher(ByteSource& source) : source_(source) {}

    // One forward pass from `from`. An empty string matches at `from` when
    // `from` is not past the end.
    [[nodiscard]] ScanResult scan(const Needle& needle, std::int64_t from);

    // Writes through to the source.
    [[nodiscard]] bool write(std::int64_t offset, std::string_view bytes);

    ByteSource& source() { return source_; }

  private:
    ByteSource& source_;
    std::vector<Byte> stitch_;
};

// Find, then Find Next after each match (resuming right after it): every
// match in order.
[[nodiscard]] std::vector<std::int64_t> findAll(ByteSource& source, const Needle& needle);

struct ReplaceAllResult {
    std::int64_t replaced = 0; // matches overwritten
    ScanResult end;            // the scan that found no further match
    bool writeFailed = false;  // the source refused a write; the loop stopped there
};

// Overwrites the match at `first` (which the caller's last scan found) and
// every later match: after each write the scan resumes right after the
// written bytes, so a replacement that holds the string cannot loop.
// `replacement` must have the needle's length. `onMatch` sees each further
// match before it is written.
[[nodiscard]] ReplaceAllResult replaceAll(Searcher& searcher, const Needle& needle,
                                          std::string_view replacement, std::int64_t first,
                                          const std::function<void(std::int64_t)>& onMatch = {});

// ---- the text rules of the search and replacement boxes ------------------

constexpr std::size_t kMaxSearchLength = 32767;

enum class SearchProblem { None, NotInCodePage, TooLong };
struct PreparedSearch {
    std::string bytes; // Windows-1252 bytes, upper-cased when case is ignored
    SearchProblem problem = SearchProblem::None;
};
// The search box (UTF-8): trimmed of spaces; a string that begins and ends
// with a double quote and is longer than two loses both quotes.
[[nodiscard]] PreparedSearch prepareSearch(std::string_view box, CaseMode mode);

enum class ReplacementStatus {
    Ready,         // `bytes` has the search string's length
    Empty,         // blank box or empty search string: nothing to write, no fault
    TooShort,      // refused: shorter than the search string
    NotInCodePage, // refused: a character outside Windows-1252
};
struct PreparedReplacement {
    std::string bytes; // empty unless Ready
    ReplacementStatus status = ReplacementStatus::Empty;
    bool truncated = false; // a longer replacement was cut to the search length
};
// The replacement box (UTF-8): trimmed and unquoted like the search box,
// cut to `searchLength` when longer, refused when shorter; never upper-cased.
[[nodiscard]] PreparedReplacement prepareReplacement(std::string_view box,
                                                     std::size_t searchLength);

// The candidate scan in use: the best this processor has, unless a test
// asked for a lower one.
enum class VectorLevel { Scalar, Sse2, Avx2 };
[[nodiscard]] VectorLevel vectorLevel();
[[nodiscard]] VectorLevel bestVectorLevel();
// Uses `level` when this build and processor have it; returns the level in use.
VectorLevel useVectorLevel(VectorLevel level);
[[nodiscard]] const char* vectorLevelName(VectorLevel level);

} // namespace seedwright::search
