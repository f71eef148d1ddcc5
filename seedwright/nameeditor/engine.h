#pragma once
// The Name Editor's engine: byte-exact search and equal-length replacement of
// a string in any file, always on a temporary copy beside the file (its name
// with ".tmp" appended) until an explicit save puts the copy in its place.
//
// Callers fill the fields (Text1, Text2, txtReplace, Check1, txtXX), call an
// operation and read the fields and state afterwards. The engine reports its
// own failures through NameEngineDialogs and shows its results through
// NameEngineDisplay; no operation returns anything.
//
// Text fields are UTF-8. Search and replacement text are turned into
// Windows-1252 bytes, one byte per character; a character outside that code
// page is refused with a message.

#include "host/fileidentity.h"
#include "nameeditor/bytefile.h"
#include "nameeditor/searchcore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace seedwright {

// Message boxes, beeps and the file dialogs of Open and Save As.
class NameEngineDialogs {
  public:
    enum class Icon { None, Information, Warning };
    virtual ~NameEngineDialogs() = default;
    virtual void message(const std::string& text, const std::string& title, Icon icon) = 0;
    virtual void beep() = 0;
    // nullopt when cancelled. `filter` is in "Text (*.a)|*.a|..." form.
    virtual std::optional<std::string> chooseOpenFile(const std::string& title,
                                                      const std::string& filter) = 0;
    virtual std::optional<std::string> chooseSaveFile(const std::string& title,
                                                      const std::string& filter,
                                                      const std::string& initialName) = 0;
};

// The window's result area (text drawn at a position, in twips, in a colour),
// its caption, its status line and the focus of its two name boxes.
class NameEngineDisplay {
  public:
    enum class Colour { Green, Black, DarkRed, DarkBlue };
    enum class Field { Text1, Text2 };
    virtual ~NameEngineDisplay() = default;

    virtual void clear() = 0; // wipes everything drawn
    virtual void setLeft(int twips) = 0;
    virtual void setTop(int twips) = 0;
    virtual int left() const = 0; // current drawing position
    virtual void setColour(Colour colour) = 0;
    // Draws Windows-1252 bytes at the drawing position and moves it past
    // them. A carriage return, or a line feed not right after one, starts a
    // new line at left 0; `endLine` starts a new line after the text.
    virtual void print(std::string_view bytes, bool endLine) = 0;

    virtual void setCaption(const std::string& text) = 0;
    virtual void setStatus(const std::string& text) = 0;
    virtual void focus(Field field) = 0;
    // The engine changed some of its fields (Text1, Text2, txtXX, txtError).
    virtual void fieldsChanged() = 0;
};

class NameEngine {
  public:
    // Either interface may be null; then nothing is shown or asked (and
    // file dialogs answer "cancelled").
    explicit NameEngine(NameEngineDialogs* dialogs = nullptr, NameEngineDisplay* display = nullptr);
    ~NameEngine();
    NameEngine(const NameEngine&) = delete;
    NameEngine& operator=(const NameEngine&) = delete;

    void setDialogs(NameEngineDialogs* dialogs);
    void setDisplay(NameEngineDisplay* display);

    // ---- engine state ----------------------------------------------------
    std::string FileName;        // opened file, as given (path or bare name)
    std::string SaveName;        // target of the current save
    std::int32_t FileSize = 0;   // size of the opened file, taken at opening
    std::int32_t BytePos = 0;    // offset of the next byte a scan reads
    std::int32_t LastFound = 0;  // offset of the last match; -1: none
    std::string SearchText;      // prepared search string (Windows-1252 bytes)
    std::int16_t SearchLen = 0;  // its length
    std::string ReplaceText;     // prepared replacement (Windows-1252 bytes)
    bool FoundFlag = false;      // the last scan ended on a match
    int FileNum = 0;             // 1 while the temporary copy is open; 0: no file open
    std::int32_t FoundCount = 0; // working value of the found counter

    // ---- fields callers set and read -------------------------------------
    std::string Text1 = "tempnames.ini"; // file name (read trimmed)
    std::string Text2;                   // search string
    std::string txtReplace;              // replacement string
    bool Check1 = true;                  // case sensitive
    std::string txtXX = "0";             // found counter, decimal text
    std::string txtError;                // "Err" after a refused replacement
    std::string txtYY;                   // free field for the caller's item number
    std::string txtErr;                  // spare

    // ---- operations --------------------------------------------------------
    void cmdFind1();    // Find: opens Text1 when nothing is open, scans from 0
    void ReplaceAll1(); // Replace All from the current match to the end
    void Save1();       // Save to the name in Text1
    void CloseFile();   // closes and deletes the temporary copy

    void FindNext();
    void Replace();
    void OpenByDialog();
    void OpenByName();
    void SaveAs();
    void Close(); // Close of the window: beeps when nothing is open

    bool isOpen() const { return FileNum != 0; }
    std::string tempName() const { return FileName + ".tmp"; }

    // The fixed texts the window shows.
    static constexpr std::string_view kTitle = "Vostrel Name Editor";
    static constexpr std::string_view kFileFilter =
        "All files (*.*)|*.*|EXE files (*.exe)|*.exe|COM files (*.com)|*.com|"
        "BIN files (*.bin)|*.bin |SYS files (*.sys)|*.sys|DLL files (*.dll)|*.dll";
    static constexpr std::int32_t kMaxSearchLen = 32767;

  private:
    // Steps shared by the operations.
    void OpenTempCopy();
    bool PrepareSearchString();
    bool PrepareReplacement();
    void ScanForMatch();
    void applyScan(const search::ScanResult& result);
    void FindAndShow();
    void ShowMatch();
    void ShowEof();
    void WriteReplacement();
    void SaveTempCopy();
    void VerifyReplacement();

    void newResult();
    void fileSizeLine();
    void drawBytes(std::int64_t offset, std::int64_t count);
    void alert(const std::string& text, std::string_view title, NameEngineDialogs::Icon icon);
    void refuseOpenWhileOpen();
    void refuseShortReplacement();

    // Whether the temporary copy on disk is still the one this engine made
    // (another editor on the same file may have removed or replaced it).
    bool tempCopyIsOurs() const;
    void refuseSaveOfLostCopy();

    NameEngineDialogs* dialogs_;
    NameEngineDisplay* display_;
    ByteFile file_;
    std::optional<host::FileIdentity> tempIdentity_; // the temporary copy this engine made
};

} // namespace seedwright
