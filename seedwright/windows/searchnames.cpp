/*
 * Builds the Name Editor window and carries commands one way and results the other. Menu items,
 * buttons and function keys lead to small action methods, which mostly pass the command to the
 * presenter. The presenter was given the engine and this window, and it works back through the
 * EditorView methods, which read the boxes, raise dialogs and draw coloured text in the result
 * area. The boxes themselves hold the state the two sides share, so they count even while their
 * panel is hidden. The result area must exist before the panels, and an open file is closed on
 * exit, on closing and on destruction.
 */
#include "windows/searchnames.h"

#include "core/mapfiles.h"

#include "host/cp1252.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>

namespace seedwright {

namespace {

// A twip is 1/1440 inch, so at 96 dpi 10920 twips come to 10920 * 96 / 1440 = 728 pixels, and the
// height of 7905 to 527.
constexpr int kClientWidth = 10920; // twips
constexpr int kClientHeight = 7905;
constexpr int kMargin = 100; // the left margin of the drawn text, twips
const QColor kLightOrange(255, 224, 192);
const QString kCaption = QStringLiteral("Vostrel Name Editor");
const QString kCredit = QStringLiteral("Vostrel Name Editor for Dunmarrow maps   [ F10 = HELP ]");

// The length is passed explicitly, so a zero byte inside the string does not cut the text short.
QString fromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string toUtf8(const QString& s) {
    return s.toStdString();
}

} // namespace

// The white client area: text drawn at a position in a colour, kept as a
// list of pieces so that it can be repainted. Positions are twips.
class ResultArea : public QWidget {
  public:
    // The pixel size is worked out once here from the dpi at construction. The palette is set on
    // this widget, and the auto fill is what makes Qt paint the white before paintEvent draws.
    explicit ResultArea(QWidget* parent) : QWidget(parent) {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
        setFixedSize(px(kClientWidth), px(kClientHeight));
    }

    // Integer division drops the remainder: at 96 dpi 100 twips give 6 pixels, and 6 pixels give
    // back only 90 twips. Both directions use the horizontal dpi, also for heights, so tops and
    // lefts share one scale.
    int px(int twips) const { return twips * logicalDpiX() / 1440; }
    int twips(int pixels) const { return pixels * 1440 / logicalDpiX(); }

    // Only the drawn pieces go. The position, the colour and the afterCR flag stay, so the next
    // print goes on from the old spot unless setLeft and setTop move it first.
    void wipe() {
        pieces.clear();
        update();
    }
    // Cuts the bytes into runs, each stored as one piece with its own left, top and colour. For
    // "ab\r\ncd" printed at x = 300 the pieces are "ab" at 300 and "cd" at 0, one line lower.
    void print(std::string_view bytes, bool endLine) {
        const QFontMetrics metrics(font());
        QString run;
        int runLeft = x;
        // Stores the run with the top it was gathered at, so it has to be called before y changes.
        // An empty run adds no piece, which makes a repeated call harmless.
        auto flush = [&] {
            if (!run.isEmpty()) pieces.push_back({runLeft, y, colour, run});
            run.clear();
        };
        // Goes to x = 0, not to the margin; only the wrapping below starts at kMargin. A font 13
        // pixels high moves y by 195 twips at 96 dpi.
        auto newLine = [&] {
            flush();
            x = 0;
            y += twips(metrics.height());
            runLeft = x;
        };
        for (char c : bytes) {
            // CR, LF and CR LF each count as one line break, because an LF straight after a CR is
            // skipped. The flag is a member, so a pair split between two print calls still gives
            // one break.
            if (c == '\r' || (c == '\n' && !afterCR)) {
                newLine();
            } else if (c != '\n') {
                // Each byte is one character of code page 1252. Without the cast to unsigned char,
                // bytes from 0x80 up could turn negative where char is signed.
                const QString ch = QString(
                    QChar(static_cast<char16_t>(cp1252::codePoint(static_cast<unsigned char>(c)))));
                // Characters are measured one at a time, so x adds up single widths, while the
                // painter later draws the whole run in one go.
                const int advance = twips(metrics.horizontalAdvance(ch));
                // Text that would run past the right edge goes on at the
                // left margin of the next line.
                if (x > kMargin && x + advance > kClientWidth - kMargin) {
                    // Wrapping starts beyond 10920 - 100 = 10820 twips: at x = 10800 a character
                    // 105 wide would end at 10905, so it moves to the next line. The test x >
                    // kMargin lets a character at the margin stay however wide it is, so no empty
                    // lines pile up. Since newLine sets x and runLeft to 0, both must be set to
                    // the margin afterwards.
                    newLine();
                    x = kMargin;
                    runLeft = x;
                }
                run += ch;
                x += advance;
            }
            afterCR = c == '\r';
        }
        // The flag is cleared because this break belongs to the call, not to the text: an LF that
        // opens the next print is then a break of its own.
        if (endLine) {
            newLine();
            afterCR = false;
        }
        // Stores what is left when no line end was asked for. x stays behind the last character,
        // so the next print, perhaps in another colour, continues on the same line.
        flush();
        update();
    }

    // Kept in print order, which is also the painting order, so later text lies over earlier text
    // at the same place.
    std::vector<SearchNames::DrawnText> pieces;
    // Where the next character goes, in twips. SearchNames reads and sets these fields directly.
    int x = 0, y = 0;
    QColor colour = Qt::black;
    bool afterCR = false;

  protected:
    // Draws from the stored pieces alone, so a repaint needs neither the engine nor the presenter.
    // A piece keeps the top of its line while drawText wants the baseline, hence the added ascent.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        for (const auto& piece : pieces) {
            painter.setPen(piece.colour);
            painter.drawText(QPoint(px(piece.left), px(piece.top) + metrics.ascent()), piece.text);
        }
    }
};

// The presenter receives the engine and this window before any control exists, so the view methods
// can be used only once the body has run. The header declares engine_ before presenter_, which
// fixes the order of construction; keep it so.
SearchNames::SearchNames(QWidget* parent)
    : QMainWindow(parent, Qt::Window), presenter_(engine_, *this) {
    setObjectName(QStringLiteral("SearchNames"));
    setWindowTitle(kCaption);
    // Must come before the two panels: they are children of the area and use its px() to place
    // their controls.
    area_ = new ResultArea(this);
    setCentralWidget(area_);
    createMenus();
    createInputPanel();
    createStatusStrip();
    // The default for a program that consists of this window. A host with other windows open needs
    // setExitHandler, or Exit would close those too.
    exitHandler_ = [] {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    };
    // Function keys reach the window whichever of its controls has the focus.
    qApp->installEventFilter(this);
}

// The file is closed without asking about unsaved replacements; that question belongs to
// exitProgram and closeEvent. In this body the controls and members are still alive, so the
// presenter can still call back into the view.
SearchNames::~SearchNames() {
    qApp->removeEventFilter(this);
    // Unloading the window closes its file.
    if (engine_.isOpen()) presenter_.closeFile();
}

void SearchNames::createMenus() {
    struct Item {
        const char* name;
        const char* caption;
        void (SearchNames::*slot)();
    };
    // Each item pairs an action's object name and caption with the member function it triggers, so
    // a new command needs only a new row.
    auto addMenu = [this](const char* name, const char* caption,
                          std::initializer_list<Item> items) {
        QMenu* menu = menuBar()->addMenu(QString::fromLatin1(caption));
        menu->setObjectName(QString::fromLatin1(name));
        for (const Item& item : items) {
            QAction* action = menu->addAction(QString::fromLatin1(item.caption));
            action->setObjectName(QString::fromLatin1(item.name));
            connect(action, &QAction::triggered, this, item.slot);
        }
    };
    addMenu("mnuFile", "File",
            {{"mnuOpen", "Open", &SearchNames::openFile},
             {"mnuSave", "Save", &SearchNames::save},
             {"mnuSaveAs", "Save As", &SearchNames::saveAs},
             {"mnuClose", "Close", &SearchNames::closeFile},
             {"mnuExit", "Exit", &SearchNames::exitProgram}});
    addMenu("mnuSearch", "Search",
            {{"mnuFind", "Find", &SearchNames::find},
             {"mnuFindNext", "Find Next", &SearchNames::findNext},
             {"mnuReplace", "Replace", &SearchNames::replace},
             {"mnuReplaceAll", "Replace All", &SearchNames::replaceAll}});
    addMenu("mnuHelp", "Help",
            {{"mnuIntroduction", "Introduction", &SearchNames::showIntroduction},
             {"mnuUserGuide", "User Guide", &SearchNames::showUserGuide},
             {"mnuFunctionKeys", "Function Keys", &SearchNames::showFunctionKeys},
             {"mnuAuthor", "Author", &SearchNames::showAuthor}});
}

// Takes twips and converts them once. The panel becomes the parent and so owns the box.
QLineEdit* SearchNames::addBox(QWidget* panel, const char* name, int left, int top, int width,
                               int height) {
    auto* box = new QLineEdit(panel);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(area_->px(left), area_->px(top), area_->px(width), area_->px(height));
    return box;
}

// Builds the controls even when they will not be seen, since the view methods read and write them
// in the hidden editor as well.
void SearchNames::createInputPanel() {
    inputPanel_ = new QFrame(area_);
    inputPanel_->setObjectName(QStringLiteral("fraInput"));
    inputPanel_->setGeometry(area_->px(-30), area_->px(5160), area_->px(7380), area_->px(2385));
    inputPanel_->setAutoFillBackground(true);
    QPalette pal = inputPanel_->palette();
    pal.setColor(QPalette::Window, kLightOrange);
    inputPanel_->setPalette(pal);

    // Does for finished labels and buttons what addBox does for line edits.
    auto place = [this](QWidget* w, const char* name, int left, int top, int width, int height) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(area_->px(left), area_->px(top), area_->px(width), area_->px(height));
    };
    place(new QLabel(QStringLiteral("File Name :"), inputPanel_), "Label1", 120, 120, 1215, 255);
    Text1_ = addBox(inputPanel_, "Text1", 1440, 120, 5775, 360);
    place(new QLabel(QStringLiteral("String :"), inputPanel_), "Label2", 480, 600, 855, 255);
    Text2_ = addBox(inputPanel_, "Text2", 1440, 600, 2895, 360);
    cmdFind_ = new QPushButton(QStringLiteral("Find"), inputPanel_);
    place(cmdFind_, "cmdFind", 4440, 600, 855, 375);
    Command1_ = new QPushButton(QStringLiteral("Open"), inputPanel_);
    place(Command1_, "Command1", 5400, 600, 855, 375);
    Command2_ = new QPushButton(QStringLiteral("Exit"), inputPanel_);
    place(Command2_, "Command2", 6360, 600, 855, 375);
    Check1_ = new QCheckBox(QStringLiteral("Case Sensitive"), inputPanel_);
    place(Check1_, "Check1", 480, 1050, 1695, 255);
    // The engine's marker fields are the window's state, not boxes to type
    // in: they stay hidden. The found counter shows, labelled and read-only.
    txtErr_ = addBox(inputPanel_, "txtErr", 2550, 1080, 975, 285);
    txtErr_->hide();
    txtError_ = addBox(inputPanel_, "txtError", 3660, 1110, 975, 285);
    txtError_->hide();
    txtYY_ = addBox(inputPanel_, "txtYY", 4860, 1080, 1065, 315);
    txtYY_->hide();
    place(new QLabel(QStringLiteral("Found :"), inputPanel_), "lblFound", 5160, 1110, 900, 255);
    // Read-only to the user but still set by setFoundCounter. Its text is the counter itself, read
    // back by foundCounter, so it starts at "0" below.
    txtXX_ = addBox(inputPanel_, "txtXX", 6150, 1110, 735, 285);
    txtXX_->setReadOnly(true);
    place(new QLabel(QStringLiteral("Replace :"), inputPanel_), "lblReplace", 480, 1620, 960, 255);
    txtReplace_ = addBox(inputPanel_, "txtReplace", 1470, 1560, 3765, 465);
    lblReplaced_ = new QLabel(inputPanel_);
    place(lblReplaced_, "lblReplaced", 5400, 1620, 1935, 255);
    Text1_->setText(QString::fromLatin1(maps::kWorkingCopy));
    txtXX_->setText(QStringLiteral("0"));
    Check1_->setChecked(true);

    // Links neighbours pairwise, 11 controls giving 10 links. The hidden marker boxes have a place
    // in the chain, but Tab passes over them while they are hidden.
    QWidget* order[] = {Text1_,    Text2_, Check1_, cmdFind_, Command1_,  Command2_,
                        txtError_, txtYY_, txtXX_,  txtErr_,  txtReplace_};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    connect(cmdFind_, &QPushButton::clicked, this, &SearchNames::find);
    connect(Command1_, &QPushButton::clicked, this, &SearchNames::openFile);
    connect(Command2_, &QPushButton::clicked, this, &SearchNames::exitProgram);
    // Enter opens the name typed in the box, whereas the Open button above goes through the file
    // dialog.
    connect(Text1_, &QLineEdit::returnPressed, this, [this] { presenter_.openByName(); });
    // Enter does not search yet: it moves the focus to Find. Blanks alone count as empty here,
    // though the text in the box is not trimmed.
    connect(Text2_, &QLineEdit::returnPressed, this, [this] {
        if (Text2_->text().trimmed().isEmpty())
            beep();
        else
            cmdFind_->setFocus();
    });
    // Hiding the panel leaves the box texts intact, so operations work the same whether or not
    // setPanelsVisible shows it.
    inputPanel_->hide();
}

void SearchNames::createStatusStrip() {
    statusStrip_ = new QFrame(area_);
    statusStrip_->setObjectName(QStringLiteral("fraStatus"));
    // 7530 + 375 = 7905, so the strip ends at the bottom of the client area. The input panel
    // reaches down to 5160 + 2385 = 7545, and the strip, created later, lies over that small
    // overlap.
    statusStrip_->setGeometry(0, area_->px(7530), area_->px(7335), area_->px(375));
    statusStrip_->setAutoFillBackground(true);
    QPalette pal = statusStrip_->palette();
    pal.setColor(QPalette::Window, kLightOrange);
    statusStrip_->setPalette(pal);
    Label3_ = new QLabel(kCredit, statusStrip_);
    Label3_->setObjectName(QStringLiteral("Label3"));
    Label3_->setGeometry(area_->px(30), area_->px(45), area_->px(7215), area_->px(255));
    statusStrip_->hide();
}

// Hands out the live list, not a copy: the next print or clear changes it and may invalidate
// iterators into it.
const std::vector<SearchNames::DrawnText>& SearchNames::drawnText() const {
    return area_->pieces;
}

void SearchNames::setPanelsVisible(bool visible) {
    inputPanel_->setVisible(visible);
    statusStrip_->setVisible(visible);
}

// ---- actions ---------------------------------------------------------------

void SearchNames::openFile() {
    presenter_.openByDialog();
}
void SearchNames::save() {
    presenter_.save();
}
void SearchNames::saveAs() {
    presenter_.saveAs();
}
void SearchNames::closeFile() {
    presenter_.close();
}
void SearchNames::find() {
    presenter_.find();
}
void SearchNames::findNext() {
    presenter_.findNext();
}
void SearchNames::replace() {
    presenter_.replace();
}
// A refused run leaves the label as it was, so it may still show the count of an earlier run.
// Results shown through showResultsInNameEditor do not pass here and leave the label alone.
void SearchNames::replaceAll() {
    const ReplaceResult result = presenter_.replaceAll();
    if (result.refusal == Refusal::None)
        lblReplaced_->setText(QStringLiteral("Replaced : %1").arg(result.count));
}

// The question comes first, because a refusal must leave file and window untouched. The file is
// closed before the handler runs, as the handler may end the program. With an empty handler the
// window simply stays, its file closed.
void SearchNames::exitProgram() {
    if (!presenter_.mayDropReplacements()) return;
    if (engine_.isOpen()) presenter_.closeFile();
    if (exitHandler_) exitHandler_();
}

QString SearchNames::introductionText() {
    return QStringLiteral(
        "Vostrel v.1.0.2 Name Editor makes it easier to find and replace names, paths and other "
        "type strings "
        "in binary files like windows registry files (SYSTEM.DAT, USER.DAT) and others.\r\r"
        "Without SIFTWELL program, user would spend more time while replacing a repetitive string "
        "in a binary "
        "file (via Registy editor and other binary file editors). Also, text editors are not "
        "proper for "
        "replacing strings in a binary file.\r\r"
        "SIFTWELL program does not destroy structure of a binary file except replaced strings. "
        "Also, it uses a "
        "temporary file as copy of requested file without opening  it. It is required to use "
        "'save' or "
        "'save as' commands for saving replacements which are made by SIFTWELL program.");
}

QString SearchNames::userGuideText() {
    return QStringLiteral(
        "TO START SCANNING OF FILE FOR REQUESTED STRING:\r"
        "Open the file which you want to scan or modify; then, write the string which you want to "
        "find "
        "and/or replace. After that, you can continue to search the string for next in the file by "
        "using "
        "'find next' command.\r\r"
        "TO REPLACE A STRING or ALL SAME STRINGS:\r"
        "Use 'replace' command for replacing string at the last (current) byte position in file. "
        "Use "
        "'find next' after replacing if you want to replace the next. If you want to replace all "
        "same "
        "strings in the file (from current/last byte position), use 'replace all' command.\r\r"
        "TO SAVE REPLACEMENTS:\r"
        "Replacement will be lost unless you save them; because of program makes replacements in a "
        "temporary "
        "file instead of the open file. For saving modifications or replacements, use 'save' or "
        "'save as' "
        "command. So, program saves the open file.");
}

// Describes the keys that handleKey binds; change the two together.
QString SearchNames::functionKeysText() {
    return QStringLiteral(
        "F1= Open a file\rF2= Save file\rF3= Save file as\rF4= Close file\rF5= Find string\r"
        "F6= Find next string\rF7= Replace string\rF8= Replace all strings\rF9= Introduction\r"
        "F10= Function keys\rF11= How to use this program\rF12= Author\r\rESC= Exit");
}

void SearchNames::showIntroduction() {
    dialogs().message(introductionText(), QStringLiteral("INTRODUCTION"));
}
void SearchNames::showUserGuide() {
    dialogs().message(userGuideText(), QStringLiteral("HOW TO USE THIS PROGRAM"));
}
void SearchNames::showFunctionKeys() {
    dialogs().message(functionKeysText(), QStringLiteral("FUNCTION KEYS"));
}
void SearchNames::showAuthor() {
    dialogs().message(QStringLiteral("Vostrel Name Editor, written for the Dunmarrow map tool."),
                      QStringLiteral("Info"), seedwright::Icon::Information);
}

// True means the key was used, and eventFilter then keeps it from the control. That holds for Esc
// even when the user decides not to exit. Modifiers are not looked at, so Shift+F5 finds just as
// F5 does.
bool SearchNames::handleKey(int key) {
    switch (key) {
    case Qt::Key_Escape:
        exitProgram();
        return true;
    case Qt::Key_F1:
        openFile();
        return true;
    case Qt::Key_F2:
        save();
        return true;
    case Qt::Key_F3:
        saveAs();
        return true;
    case Qt::Key_F4:
        closeFile();
        return true;
    case Qt::Key_F5:
        find();
        return true;
    case Qt::Key_F6:
        findNext();
        return true;
    case Qt::Key_F7:
        replace();
        return true;
    case Qt::Key_F8:
        replaceAll();
        return true;
    case Qt::Key_F9:
        showIntroduction();
        return true;
    case Qt::Key_F10:
        showFunctionKeys();
        return true;
    case Qt::Key_F11:
        showUserGuide();
        return true;
    case Qt::Key_F12:
        showAuthor();
        return true;
    default:
        return false;
    }
}

// Installed on the application, the filter sees events of all its objects. The widget test makes
// the cast valid and skips the native window object, which gets a key press before the widget
// does. isAncestorOf covers only widgets in the same window, so keys pressed in a separate dialog
// are left alone.
bool SearchNames::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget == this || isAncestorOf(widget)) {
            if (handleKey(static_cast<QKeyEvent*>(event)->key())) return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Ignoring the event keeps the window and its file open. This is the path of the window's close
// button; unlike exitProgram it does not call the exit handler.
void SearchNames::closeEvent(QCloseEvent* event) {
    if (!presenter_.mayDropReplacements()) {
        event->ignore();
        return;
    }
    if (engine_.isOpen()) presenter_.closeFile();
    QMainWindow::closeEvent(event);
}

// ---- EditorView: dialogs ---------------------------------------------------

void SearchNames::message(const std::string& text, const std::string& title,
                          EditorView::Icon icon) {
    // Inside the class plain Icon means EditorView's type, so the dialog's type of the same name
    // has to be qualified. Icons other than the two mapped here are shown as none.
    seedwright::Icon shown = seedwright::Icon::None;
    if (icon == EditorView::Icon::Warning) shown = seedwright::Icon::Warning;
    if (icon == EditorView::Icon::Information) shown = seedwright::Icon::Information;
    dialogs().message(fromUtf8(text), fromUtf8(title), shown, Buttons::Ok);
}

// The map tool's questions: question icon, No (or Cancel) when the box is
// closed without an answer.
EditorView::Answer SearchNames::ask(const std::string& text, const std::string& title,
                                    Choice choice) {
    const Buttons buttons = choice == Choice::YesNo ? Buttons::YesNo : Buttons::YesNoCancel;
    switch (
        dialogs().message(fromUtf8(text), fromUtf8(title), seedwright::Icon::Question, buttons)) {
    case seedwright::Answer::Yes:
        return Answer::Yes;
    case seedwright::Answer::No:
        return Answer::No;
    // Everything except Yes and No ends here. A YesNo caller therefore gets only Yes or No and
    // need not handle Cancel.
    default:
        return choice == Choice::YesNo ? Answer::No : Answer::Cancel;
    }
}

void SearchNames::beep() {
    dialogs().beep();
}

std::optional<std::string> SearchNames::chooseOpenFile(const std::string& title,
                                                       const std::string& filter) {
    const auto chosen = dialogs().openFile(fromUtf8(title), fromUtf8(filter));
    // No choice is passed on as nullopt, which keeps it distinct from an empty name.
    if (!chosen) return std::nullopt;
    return toUtf8(*chosen);
}

std::optional<std::string> SearchNames::chooseSaveFile(const std::string& title,
                                                       const std::string& filter,
                                                       const std::string& initialName) {
    const auto chosen =
        dialogs().saveFile(fromUtf8(title), fromUtf8(filter), fromUtf8(initialName));
    if (!chosen) return std::nullopt;
    return toUtf8(*chosen);
}

// ---- EditorView: result area, caption, status line, focus -----------------

void SearchNames::clear() {
    area_->wipe();
}
void SearchNames::setLeft(int twips) {
    area_->x = twips;
}
void SearchNames::setTop(int twips) {
    area_->y = twips;
}
// After a print without a line end this is where the text stopped, so a caller can go on from
// there or line up with it. After one with a line end it is 0.
int SearchNames::left() const {
    return area_->x;
}

// Applies to later prints only, as each stored piece keeps the colour it was printed in.
void SearchNames::setColour(Colour colour) {
    switch (colour) {
    case Colour::Green:
        area_->colour = QColor(0, 128, 0);
        break;
    case Colour::Black:
        area_->colour = QColor(0, 0, 0);
        break;
    case Colour::DarkRed:
        area_->colour = QColor(128, 0, 0);
        break;
    case Colour::DarkBlue:
        area_->colour = QColor(0, 0, 128);
        break;
    }
}

void SearchNames::print(std::string_view bytes, bool endLine) {
    area_->print(bytes, endLine);
}
void SearchNames::setCaption(const std::string& text) {
    setWindowTitle(fromUtf8(text));
}
void SearchNames::setStatus(const std::string& text) {
    Label3_->setText(fromUtf8(text));
}

void SearchNames::focus(Field field) {
    (field == Field::Text1 ? Text1_ : Text2_)->setFocus();
}

// ---- EditorView: the boxes ---------------------------------------------------

std::string SearchNames::fileNameBox() const {
    return toUtf8(Text1_->text());
}
void SearchNames::setFileNameBox(const std::string& text) {
    Text1_->setText(fromUtf8(text));
}
// Returned as typed, without trimming, so leading and trailing blanks remain part of the string.
std::string SearchNames::searchBox() const {
    return toUtf8(Text2_->text());
}
void SearchNames::setSearchBox(const std::string& text) {
    Text2_->setText(fromUtf8(text));
}
std::string SearchNames::replacementBox() const {
    return toUtf8(txtReplace_->text());
}
bool SearchNames::caseSensitive() const {
    return Check1_->isChecked();
}
std::string SearchNames::foundCounter() const {
    return toUtf8(txtXX_->text());
}
void SearchNames::setFoundCounter(const std::string& text) {
    txtXX_->setText(fromUtf8(text));
}
// Goes into a hidden box: the marker is kept as window state and the user does not see it.
void SearchNames::setErrorMarker(const std::string& text) {
    txtError_->setText(fromUtf8(text));
}

void showResultsInNameEditor(maps::NamingHooks& hooks, const QPointer<SearchNames>& editor) {
    // The hooks hold a reference to the caller's QPointer, not a copy, so that QPointer must
    // outlive them; a temporary made from a plain pointer would be gone too soon. It is tested at
    // each call, because the editor may be unloaded between two results.
    hooks.found = [&editor](const FindResult& r) {
        if (editor) editor->presenter().showFind(r);
    };
    hooks.replaced = [&editor](const ReplaceResult& r) {
        if (editor) editor->presenter().showReplaceAll(r);
    };
    hooks.saved = [&editor](const SaveResult& r) {
        if (editor) editor->presenter().showSave(r);
    };
}

int runNameEditorStandalone(QApplication& app, const QString& file) {
    SearchNames window;
    // The owner is set before anything can raise a dialog and cleared after the event loop ends,
    // while the window still exists, so no dialog is left with a destroyed owner. The window's
    // destructor then closes a file that is still open.
    setDialogOwner(&window);
    window.setPanelsVisible(true);
    window.show();
    if (!file.isEmpty()) window.openNamed(file);
    const int status = app.exec();
    setDialogOwner(nullptr);
    return status;
}

// The name travels through the box because openByName takes no argument, so the window also shows
// which file was asked for. On Windows "maps/a.ees" becomes "maps\a.ees"; elsewhere it stays as it
// is.
void SearchNames::openNamed(const QString& file) {
    Text1_->setText(QDir::toNativeSeparators(file));
    presenter_.openByName();
}

} // namespace seedwright
