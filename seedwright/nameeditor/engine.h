#pragma once
// The Name Editor's engine: byte-exact search and equal-length replacement of
// a string in any file, always on a temporary copy beside the file until an
// explicit save puts the copy in its place. The copy is named like the file
// with the process id and ".tmp" appended ("map.scn.4711.tmp", cut to fit
// beside the longest name), is created only under a name no file has, and
// is removed only by the engine that made it (tempcopy.h) or by the
// interrupt handling (host/ownfiles.h).
//
// The opened file is resolved once when it is opened (a link at its name is
// followed to its file, whose folder is opened; host/writetarget.h). It is
// locked against the map tool's other runs for each save, from the check
// that no other program changed it to the rename (a console run holds the
// lock from the opening on, setHoldLockWhileOpen); a second run waits up to
// 10 s for the first, then works on what the first one saved, or is refused
// (Busy). A save puts the copy in place through that folder in one rename,
// with the file's permissions; hard links of a replaced file keep the old
// bytes.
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
#include "host/ownfiles.h"
#include "host/writetarget.h"
#include "nameeditor/bytefile.h"
#include "nameeditor/searchcore.h"
#include "nameeditor/tempcopy.h"

#include <cstdint>
#include <functional>
#include <memory>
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
    FileSize,                 // below 2 bytes, or above the size limit (`OpenResult::size`)
    Busy,                     // another run of the map tool held the file for the whole wait
    TempCopyFailed,           // the temporary copy could not be made (`OpenResult::error`)
    CouldNotOpen,             // the file could not be sized, or its copy not opened
    SearchNotInCodePage,      // the search text holds a character outside Windows-1252
    SearchTooLong,            // the search text is longer than search::kMaxSearchLength
    SearchEmpty,              // Replace All with a blank search text: nothing written
    ReplacementEmpty,         // a blank replacement: nothing to write, no fault
    ReplacementTooShort,      // shorter than the search text (or a longer search text)
    ReplacementNotInCodePage, // the replacement holds a character outside Windows-1252
    NotAMatch,                // the bytes at the current match are not the search text (any more)
    TempCopyLost,             // the temporary copy was removed or replaced by another program
    TargetExists,             // the save would replace another existing file: ask first
    ChangedSinceOpened,       // another program changed or removed the file since it was opened
    TargetReadOnly,           // the save target is read-only (`SaveResult::reason`)
    TargetNotAFile,           // the save target is a folder, a FIFO or a device
    SaveFailed,               // the copy could not take the target's place (`SaveResult::error`)
    SaveNotFlushed,           // in place, but the system could not confirm it is on the disk
};

// Opening a file: its temporary copy is made and held open.
struct OpenResult {
    Refusal refusal = Refusal::None;
    std::string file;        // the name as opened (trimmed from the box)
    std::uintmax_t size = 0; // the file's size, for Refusal::FileSize
    std::string temp;        // the temporary copy, once made
    std::error_code error;   // the system's reason, for Refusal::TempCopyFailed
    [[nodiscard]] bool opened() const { return refusal == Refusal::None; }
};

// One scan of the temporary copy.
struct SearchResult {
    Refusal refusal = Refusal::None; // SearchNotInCodePage or SearchTooLong: no scan ran
    std::int64_t match = -1;         // offset of the match; -1 when there is none
    std::size_t length = 0;          // bytes of the prepared search text
    bool readFailed = false;         // the copy could not be read: no match, and not the end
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

// Replace and Replace All. NotAMatch: nothing was written and `verify` is
// the search for the search text again from the current match on.
struct ReplaceResult {
    Refusal refusal = Refusal::None;
    std::int64_t first = -1; // offset of the first match written
    std::int64_t count = 0;  // matches written
    std::int64_t fileSize = 0;
    bool writeFailed = false;  // the temporary copy refused a write; the loop stopped there
    bool readFailed = false;   // the copy could not be read: later matches may be unwritten
    bool searchReread = false; // Replace All read the search box again (its refusals come after)
    // After a write: the search for the text just written (Replace from the
    // match, Replace All from the start of the file), and the search text that
    // was in use before it (Windows-1252 bytes, as prepared).
    SearchResult verify;
    std::string searchText;
};

// Save and Save As.
struct SaveResult {
    Refusal refusal = Refusal::None;    // Precondition, TempCopyLost, TargetExists,
                                        // ChangedSinceOpened, TargetReadOnly, TargetNotAFile,
                                        // Busy, SaveFailed or SaveNotFlushed
    std::string target;                 // the file written, or not
    std::string temp;                   // the temporary copy that keeps the replacements
    std::string reason;                 // why, in a player's words ("it is read-only")
    std::error_code error;              // the system's reason, for SaveFailed
    std::optional<OpenResult> reopened; // after a save: the saved file opened again
    // The file the save put at the target's name, when it was the temporary
    // copy itself (a save beside the opened file): whoever looks at the name
    // later can tell this file from one another program put there.
    std::optional<host::FileIdentity> placed;
    [[nodiscard]] bool saved() const { return refusal == Refusal::None; }
};

// What a save may do beyond writing a new file or the opened file as it was
// opened: each is the user's Yes to a question.
struct SaveConsent {
    bool replaceOther = false;     // replace another existing file
    bool overwriteChanged = false; // replace the opened file that another program changed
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
    // Where a file name comes from: the file-name box (read trimmed), or a
    // file dialog or a command line (used exactly as given).
    enum class NameFrom { Box, AsGiven, Dialog = AsGiven };

    using SaveConsent = seedwright::SaveConsent;

    // The window's rule: files of 2 GiB and more are not opened.
    static constexpr std::int64_t kWindowSizeLimit = 0x7FFFFFFF;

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
    // Without consent it refuses to replace another existing file
    // (TargetExists) and a file changed since it was opened
    // (ChangedSinceOpened); it never replaces a folder, FIFO, device or
    // read-only file. A link is written through to its file.
    SaveResult save(const std::string& target, NameFrom from = NameFrom::Box,
                    SaveConsent consent = {});
    CloseResult close();

    // The largest file opened, in bytes (the window's rule by default).
    void setSizeLimit(std::int64_t bytes) { sizeLimit_ = bytes; }
    // Whether a save opens the saved file again (the window's rule, by
    // default) or closes it: a caller that saves once and ends makes no
    // second copy.
    void setReopenAfterSave(bool reopen) { reopenAfterSave_ = reopen; }
    // The next file opened will be saved into `name` (UTF-8, as given),
    // which the caller resolved (and locked) when its run began: the
    // temporary copy is made beside that file, and the opened file, which
    // the run only reads, is not locked.
    void setSaveTarget(const std::string& name, std::unique_ptr<host::WriteTarget> target);
    // Whether the lock against the map tool's other runs is held from the
    // opening of a file to its save (a console run, which is short: a second
    // run waits and works on its result), or taken for each save only (the
    // window's rule, by default: two windows may have one file open, and the
    // second to save is asked before it replaces the first one's save).
    void setHoldLockWhileOpen(bool hold) { holdLock_ = hold; }
    // The opened file as resolved when it was opened (null while none is).
    const host::WriteTarget* openedTarget() const { return target_.get(); }
    // The opened file as it was copied: identity, size, time and a hash of
    // the bytes the engine works on (null while no file is open).
    const nameeditor::FileStamp* openedStamp() const { return isOpen() ? &opened_ : nullptr; }

    // ---- what the engine holds ------------------------------------------
    bool isOpen() const { return FileNum != 0; }
    // The temporary copy of the open file (empty while none was made).
    const std::string& tempName() const { return tempName_; }
    // Replacements were written into the copy since it was made or saved.
    bool hasUnsavedChanges() const { return isOpen() && unsaved_; }
    // Up to `count` bytes of the open file from `offset` (fewer at its end).
    std::string read(std::int64_t offset, std::int64_t count);

    std::string FileName;       // opened file, as given (path or bare name)
    std::string SaveName;       // target of the current save
    std::int64_t FileSize = 0;  // size of the opened file, taken at opening
    std::int64_t BytePos = 0;   // offset of the next byte a scan reads
    std::int64_t LastFound = 0; // offset of the last match; -1: none
    std::string SearchText;     // prepared search string (Windows-1252 bytes)
    std::int16_t SearchLen = 0; // its length
    std::string ReplaceText;    // prepared replacement (Windows-1252 bytes)
    bool FoundFlag = false;     // the last scan ended on a match
    bool ReadFailed = false;    // the last scan met a byte it could not read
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
    bool RealMatch(bool caseSensitive, ReplaceResult& result, const ProgressSink& progress);
    void WriteReplacement();
    SaveResult SaveTempCopy(SaveConsent consent);
    host::WriteTarget* SaveTargetFor(SaveResult& result);
    bool TargetMayBeReplaced(host::WriteTarget& target, SaveConsent consent, SaveResult& result,
                             nameeditor::FileStamp& now);
    void PutCopyInPlace(host::WriteTarget& target, const nameeditor::FileStamp& expected,
                        SaveResult& result);
    void KeepCopyAfterFailedSave();
    std::error_code EndRun();
    SearchResult VerifyReplacement(bool caseSensitive, const ProgressSink& progress);

    // Whether the temporary copy on disk is still the one this engine made
    // (another program may have removed or replaced it), or the host could
    // not say (`error`).
    enum class CopyState { Ours, Gone, Other, Unknown };
    CopyState tempCopyState(std::error_code& error) const;

    // Declared so that they go in this order: the window buffer, the
    // temporary copy, the folders it and the targets lie in.
    std::unique_ptr<host::WriteTarget> target_;      // the opened file, locked while open
    std::unique_ptr<host::WriteTarget> saveTarget_;  // the run's save target, if given ahead
    std::unique_ptr<host::WriteTarget> otherTarget_; // a save target resolved at the save
    std::string saveTargetName_;                     // the name it was given as
    host::TempFile temp_;                            // the temporary copy this engine made
    ByteFile file_;                                  // and its window buffer
    std::string tempName_;                           // its name, as messages give it
    std::optional<host::FileIdentity> tempIdentity_; // and which file it is
    nameeditor::FileStamp opened_;                   // the opened file as it was copied
    bool unsaved_ = false;                           // replacements written since then
    std::int64_t sizeLimit_ = kWindowSizeLimit;
    bool reopenAfterSave_ = true;
    bool holdLock_ = false;
};

} // namespace seedwright
