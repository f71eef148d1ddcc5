#pragma once
// The Name Editor window's side of the engine, without Qt: it reads the
// window's boxes, calls the engine with them, and turns each result into
// exactly what the window shows: message boxes and beeps, the caption, the
// status line, the drawing of the result area (positions in twips, colours,
// the matched bytes and the 512 after them, "[EOF]"), the found counter,
// the error marker and the focus. SearchNames is its view; the naming
// windows, which run the engine hidden, show their results through the same
// presenter, and seedwright-names turns its messages into lines.

#include "nameeditor/engine.h"

#include <optional>
#include <string>
#include <string_view>

namespace seedwright {

// What the presenter needs of the window: its dialogs, its result area and
// caption, and its boxes (named as the window's controls).
class EditorView {
  public:
    enum class Icon { None, Information, Warning };
    enum class Colour { Green, Black, DarkRed, DarkBlue };
    enum class Field { Text1, Text2 };
    enum class Choice { YesNo, YesNoCancel };
    enum class Answer { Yes, No, Cancel };
    virtual ~EditorView() = default;

    // ---- dialogs ---------------------------------------------------------
    virtual void message(const std::string& text, const std::string& title, Icon icon) = 0;
    // A question (question icon). Yes/No defaults to No; closing the box
    // answers No, or Cancel where there is one.
    virtual Answer ask(const std::string& text, const std::string& title, Choice choice) = 0;
    virtual void beep() = 0;
    // nullopt when cancelled. `filter` is in "Text (*.a)|*.a|..." form.
    virtual std::optional<std::string> chooseOpenFile(const std::string& title,
                                                      const std::string& filter) = 0;
    virtual std::optional<std::string> chooseSaveFile(const std::string& title,
                                                      const std::string& filter,
                                                      const std::string& initialName) = 0;

    // ---- the result area, caption, status line, focus ---------------------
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

    // ---- the boxes (UTF-8) -------------------------------------------------
    virtual std::string fileNameBox() const = 0; // Text1
    virtual void setFileNameBox(const std::string& text) = 0;
    virtual std::string searchBox() const = 0; // Text2
    virtual void setSearchBox(const std::string& text) = 0;
    virtual std::string replacementBox() const = 0; // txtReplace
    virtual bool caseSensitive() const = 0;         // Check1
    virtual std::string foundCounter() const = 0;   // txtXX
    virtual void setFoundCounter(const std::string& text) = 0;
    virtual void setErrorMarker(const std::string& text) = 0; // txtError
};

class EditorPresenter {
  public:
    EditorPresenter(NameEngine& engine, EditorView& view) : engine_(engine), view_(view) {}

    // ---- the window's actions: read the boxes, run, show -----------------
    void find(); // Find (cmdFind1)
    void findNext();
    void replace();
    // Replace All (ReplaceAll1); returns what it did, for a window that also
    // shows how many strings it replaced.
    ReplaceResult replaceAll();
    void save(); // Save (Save1), to the name in the file-name box
    void saveAs();
    void openByDialog();
    void openByName();
    void closeFile(); // CloseFile: closes and deletes the temporary copy
    void close();     // Close of the window: beeps when nothing is open; asks first
                      // when replacements have not been saved

    // Before the open file is closed or the window goes (Close, Exit,
    // closing the window): with unsaved replacements asks whether to save
    // them (Yes saves, No drops them, Cancel keeps the file open). True
    // when the file may be closed.
    bool mayDropReplacements();

    // ---- results of operations run elsewhere (the hidden naming runs) ------
    void showFind(const FindResult& result);
    void showReplaceAll(const ReplaceResult& result);
    void showSave(const SaveResult& result);
    void showClose(const CloseResult& result);

    // The found counter after one more match: the counter as a number plus
    // one; text that is not a plain decimal integer counts as 0.
    static std::string nextCount(std::string_view counter);

    // The fixed texts the window shows.
    static constexpr std::string_view kTitle = "Vostrel Name Editor";
    // The map tool's question before another existing file is replaced.
    static std::string replaceQuestion(const std::string& target);
    static std::string changedQuestion(const std::string& target);
    static std::string unsavedQuestion(const std::string& file);
    static constexpr std::string_view kFileFilter =
        "All files (*.*)|*.*|EXE files (*.exe)|*.exe|COM files (*.com)|*.com|"
        "BIN files (*.bin)|*.bin |SYS files (*.sys)|*.sys|DLL files (*.dll)|*.dll";

  private:
    ProgressSink captions(); // shows a running operation in the caption
    void alert(const std::string& text, std::string_view title);
    void newResult();
    void fileSizeLine(std::int64_t fileSize);
    void drawBytes(std::int64_t offset, std::int64_t count);
    void showMatch(const SearchResult& search, std::int64_t fileSize);
    void showEof();
    void showSearch(const SearchResult& search, std::int64_t fileSize);
    void showVerification(const ReplaceResult& result);
    void showOpening(const OpenResult& result);
    void showReplace(const ReplaceResult& result);
    void showSaving(const SaveResult& result);
    // Saves to `target`, asking before another existing file or a file
    // changed since it was opened is replaced.
    void saveAsking(const std::string& target, NameEngine::NameFrom from,
                    NameEngine::SaveConsent consent = {});
    void refuseShortReplacement();
    void refuseReplacementOutsideCodePage();

    NameEngine& engine_;
    EditorView& view_;
};

} // namespace seedwright
