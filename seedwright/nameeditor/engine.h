#pragma once
// The Name Editor's engine: byte-exact search and equal-length replacement of
// a string in any file, always on a temporary copy beside the file (its name
// with ".tmp" appended) until an explicit save puts the copy in its place.
//
// Every operation takes its inputs as arguments and returns a value that
// says what happened: what was found or written (offsets, counts), what was
// refused and why (a Refusal and the details a message needs), whether a
// save reached the file (and, when not, which file and the system's error).
// The engine shows nothing and asks nothing. The Name Editor window turns
// the results into its messages, counters and drawing (presenter.h); the
// naming run and seedwright-names read them directly.
//
// Text arguments are UTF-8. Search and replacement text are turned into
// Windows-1252 bytes, one byte per character; a character outside that code
// page is refused.

#include "host/fileidentity.h"
#include "nameeditor/bytefile.h"
#include "nameeditor/searchcore.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace seedwright {

// Why an operation did nothing, or less than it was asked to.
enum class Refusal {
    None,
    Precondition,             // no file open, no current match, a blank file name: nothing done
    NoFileName,               // Find or Open by name with a blank file name
    AlreadyOpen,              // Open while a file is open
    FileNotFound,             // `OpenResult::file` does not exist
    FileSize,                 // below 2 bytes, or 2 GiB and more (`OpenResult::size`)
    TempCopyFailed,           // the temporary copy could not be made (`OpenResult::error`)
    CouldNotOpen,             // the file could not be sized, or its copy not opened
    SearchNotInCodePage,      // the search text holds a character outside Windows-1252
    SearchTooLong,            // the search text is longer than search::kMaxSearchLength
    SearchEmpty,              // Replace All with a blank search text: nothing written
    ReplacementEmpty,         // a blank replacement: nothing to write, no fault
    ReplacementTooShort,      // shorter than the search text (or a longer search text)
    ReplacementNotInCodePage, // the replacement holds a character outside Windows-1252
    TempCopyLost,             // the temporary copy was removed or replaced by another program
    TargetReadOnly,           // the save target is read-only
    SaveFailed,               // the copy could not take the target's place (`SaveResult::error`)
};

// Opening a file: its temporary copy is made and held open.
struct OpenResult {
    Refusal refusal = Refusal::None;
    std::string file;        // the name as opened (trimmed)
    std::uintmax_t size = 0; // the file's size, for Refusal::FileSize
    std::error_code error;   // the system's reason, for Refusal::TempCopyFailed
    [[nodiscard]] bool opened() const { return refusal == Refusal::None; }
};

// One scan of the temporary copy.
struct SearchResult {
    Refusal refusal = Refusal::None; // SearchNotInCodePage or SearchTooLong: no scan ran
    std::int64_t match = -1;         // offset of the match; -1 when there is none
    std::size_t length = 0;          // bytes of the prepared search text
    [[nodiscard]] bool found() const { return refusal == Refusal::None && match >= 0; }
};

// Closing the open file: the temporary copy is deleted.
struct CloseResult {
    bool closed = false;   // false: no file was open, nothing happened
    std::string temp;      // the temporary copy
    std::error_code error; // it could not be deleted
};

// Find and Find Next.
struct FindResult {
    // Precondition (Find Next without a current match or an open file),
    // NoFileName (Find with a blank name), or why `opened` failed.
    Refusal refusal = Refusal::None;
    std::optional<CloseResult> closed; // Find with a blank name closed the open file first
    std::optional<OpenResult> opened;  // the file this Find opened
    std::int64_t fileSize = 0;         // of the open file
    SearchResult search;               // the scan, when `refusal` is None
};

// Replace and Replace All.
struct ReplaceResult {
    Refusal refusal = Refusal::None;
    std::int64_t first = -1; // offset of the first match written
    std::int64_t count = 0;  // matches written
    std::int64_t fileSize = 0;
    bool writeFailed = false;  // the temporary copy refused a write; the loop stopped there
    bool searchReread = false; // Replace All read the search box again (its refusals come after)
    // After a write: the search for the text just written (Replace from the
    // match, Replace All from the start of the file), and the search text that
    // was in use before it (Windows-1252 bytes, as prepared).
    SearchResult verify;
    std::string searchText;
};

// Save and Save As.
struct SaveResult {
    Refusal refusal = Refusal::None;    // Precondition, TempCopyLost, TargetReadOnly or SaveFailed
    std::string target;                 // the file written, or not
    std::string temp;                   // the temporary copy that keeps the replacements
    std::error_code error;              // the system's reason
    std::optional<OpenResult> reopened; // after a save: the saved file opened again
    [[nodiscard]] bool saved() const { return refusal == Refusal::None; }
};

// What a long operation is doing, for a window that shows it while it runs.
struct Progress {
    enum class Kind {
        Scanning,     // a scan starts
        ReplacingAll, // Replace All starts writing
        FurtherMatch, // Replace All found another match at `offset`
    };
    Kind kind;
    std::int64_t offset = 0;
};
using ProgressSink = std::function<void(const Progress&)>;

class NameEngine {
  public:
    // Where a file name comes from: the file-name box (read trimmed) or a
    // file dialog (used as it is).
    enum class NameFrom { Box, Dialog };

    NameEngine() = default;
    ~NameEngine(); // deletes the temporary copy of a file still open
    NameEngine(const NameEngine&) = delete;
    NameEngine& operator=(const NameEngine&) = delete;

    // ---- operations ----------------------------------------------------
    // `fileName` is the file-name box as typed (read trimmed); `text` and
    // `replacement` the search and replacement boxes.

    // Opens `fileName` when no file is open (a file already open is searched
    // again, whatever `fileName` says), then scans from offset 0. A blank
    // `fileName` closes the open file and refuses.
    FindResult find(const std::string& fileName, const std::string& text, bool caseSensitive,
                    const ProgressSink& progress = {});
    // Scans on from right after the current match for `text`.
    FindResult findNext(const std::string& text, bool caseSensitive,
                        const ProgressSink& progress = {});
    // Overwrites the current match with `replacement`, then searches for it.
    ReplaceResult replace(const std::string& fileName, const std::string& replacement,
                          bool caseSensitive, const ProgressSink& progress = {});
    // Overwrites the current match and every later match of `text`, then
    // searches for the new text from the start.
    ReplaceResult replaceAll(const std::string& fileName, const std::string& text,
                             const std::string& replacement, bool caseSensitive,
                             const ProgressSink& progress = {});
    // Opens a file: the name in the file-name box (read trimmed), or one
    // chosen in a dialog (used as it is).
    OpenResult open(const std::string& fileName, NameFrom from = NameFrom::Box);
    // Puts the temporary copy in the place of `target` (a blank one refuses)
    // and opens the saved file again; from then on the engine works on it.
    SaveResult save(const std::string& target, NameFrom from = NameFrom::Box);
    CloseResult close();

    // ---- what the engine holds ------------------------------------------
    bool isOpen() const { return FileNum != 0; }
    std::string tempName() const { return FileName + ".tmp"; }
    // Up to `count` bytes of the open file from `offset` (fewer at its end).
    std::string read(std::int64_t offset, std::int64_t count);

    std::string FileName;       // opened file, as given (path or bare name)
    std::string SaveName;       // target of the current save
    std::int32_t FileSize = 0;  // size of the opened file, taken at opening
    std::int32_t BytePos = 0;   // offset of the next byte a scan reads
    std::int32_t LastFound = 0; // offset of the last match; -1: none
    std::string SearchText;     // prepared search string (Windows-1252 bytes)
    std::int16_t SearchLen = 0; // its length
    std::string ReplaceText;    // prepared replacement (Windows-1252 bytes)
    bool FoundFlag = false;     // the last scan ended on a match
    int FileNum = 0;            // 1 while the temporary copy is open; 0: no file open

    static constexpr std::int32_t kMaxSearchLen = 32767;

  private:
    // Steps shared by the operations.
    OpenResult OpenTempCopy();
    SearchResult PrepareSearchString(const std::string& text, bool caseSensitive);
    Refusal PrepareReplacement(const std::string& replacement);
    void ScanForMatch(bool caseSensitive);
    void applyScan(const search::ScanResult& result);
    SearchResult FindAndShow(const std::string& text, bool caseSensitive,
                             const ProgressSink& progress);
    bool MatchToReplace(const std::string& fileName, ReplaceResult& result);
    void WriteReplacement();
    SaveResult SaveTempCopy();
    SearchResult VerifyReplacement(bool caseSensitive, const ProgressSink& progress);

    // Whether the temporary copy on disk is still the one this engine made
    // (another editor on the same file may have removed or replaced it).
    bool tempCopyIsOurs() const;

    ByteFile file_;
    std::optional<host::FileIdentity> tempIdentity_; // the temporary copy this engine made
};

} // namespace seedwright
