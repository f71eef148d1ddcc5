#pragma once
// SearchNames, the Name Editor window: the boxes the engine's operations
// read (Text1, Text2, txtReplace, Check1) and the counter and marker its
// results set (txtXX, txtError) as controls, the operations on a menu bar,
// buttons and function keys, each result drawn as coloured text, and four
// help boxes. Its presenter (nameeditor/presenter.h) turns the engine's
// results into what the window shows. The naming windows keep it hidden,
// run the engine themselves and show the results through present...();
// runNameEditorStandalone() shows it on its own.

#include "core/namingrun.h"
#include "nameeditor/engine.h"
#include "nameeditor/presenter.h"

#include <QColor>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QApplication;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace seedwright {

class ResultArea;

class SearchNames : public QMainWindow, private EditorView {
    Q_OBJECT

  public:
    explicit SearchNames(QWidget* parent = nullptr);
    ~SearchNames() override;

    NameEngine& engine() { return engine_; }
    EditorPresenter& presenter() { return presenter_; }

    // One piece of text drawn in the result area, positions in twips.
    struct DrawnText {
        int left;
        int top;
        QColor colour;
        QString text;
    };
    const std::vector<DrawnText>& drawnText() const;

    // The input panel and the status strip are hidden by design; the
    // stand-alone editor shows them.
    void setPanelsVisible(bool visible);

    // What Exit does after closing the file: by default it closes every
    // window and ends the program.
    void setExitHandler(std::function<void()> handler) { exitHandler_ = std::move(handler); }

    // The window's actions (menus, buttons and function keys lead here).
    void openFile();
    void save();
    void saveAs();
    void closeFile();
    void exitProgram();
    void find();
    void findNext();
    void replace();
    void replaceAll();
    // Opens `file` by name, as Enter in the file name box does.
    void openNamed(const QString& file);
    void showIntroduction();
    void showUserGuide();
    void showFunctionKeys();
    void showAuthor();

    // Help box texts, as shown.
    static QString introductionText();
    static QString userGuideText();
    static QString functionKeysText();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void createMenus();
    void createInputPanel();
    void createStatusStrip();
    bool handleKey(int key); // Esc and F1-F12
    QLineEdit* addBox(QWidget* panel, const char* name, int left, int top, int width, int height);

    // EditorView: dialogs
    void message(const std::string& text, const std::string& title, Icon icon) override;
    Answer ask(const std::string& text, const std::string& title, Choice choice) override;
    void beep() override;
    std::optional<std::string> chooseOpenFile(const std::string& title,
                                              const std::string& filter) override;
    std::optional<std::string> chooseSaveFile(const std::string& title, const std::string& filter,
                                              const std::string& initialName) override;
    // EditorView: result area, caption, status line, focus
    void clear() override;
    void setLeft(int twips) override;
    void setTop(int twips) override;
    int left() const override;
    void setColour(Colour colour) override;
    void print(std::string_view bytes, bool endLine) override;
    void setCaption(const std::string& text) override;
    void setStatus(const std::string& text) override;
    void focus(Field field) override;
    // EditorView: the boxes
    std::string fileNameBox() const override;
    void setFileNameBox(const std::string& text) override;
    std::string searchBox() const override;
    void setSearchBox(const std::string& text) override;
    std::string replacementBox() const override;
    bool caseSensitive() const override;
    std::string foundCounter() const override;
    void setFoundCounter(const std::string& text) override;
    void setErrorMarker(const std::string& text) override;

    NameEngine engine_;
    EditorPresenter presenter_;
    ResultArea* area_ = nullptr;
    QFrame* inputPanel_ = nullptr;
    QFrame* statusStrip_ = nullptr;
    QLineEdit* Text1_ = nullptr;
    QLineEdit* Text2_ = nullptr;
    QLineEdit* txtReplace_ = nullptr;
    QLineEdit* txtErr_ = nullptr;
    QLineEdit* txtError_ = nullptr;
    QLineEdit* txtYY_ = nullptr;
    QLineEdit* txtXX_ = nullptr;
    QCheckBox* Check1_ = nullptr;
    QPushButton* cmdFind_ = nullptr;
    QPushButton* Command1_ = nullptr;
    QPushButton* Command2_ = nullptr;
    QLabel* Label3_ = nullptr;
    QLabel* lblReplaced_ = nullptr; // how many strings the last Replace All replaced
    std::function<void()> exitHandler_;
};

// Has the hidden Name Editor show each result of a naming run as it comes
// (nothing once the editor has been unloaded).
void showResultsInNameEditor(maps::NamingHooks& hooks, const QPointer<SearchNames>& editor);

// Shows the Name Editor on its own, with its input panel and status strip,
// `file` open when one is given, and runs the program until Exit or the
// window is closed.
int runNameEditorStandalone(QApplication& app, const QString& file = QString());

} // namespace seedwright
