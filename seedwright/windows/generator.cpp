#include "windows/generator.h"

#include "core/mapfiles.h"
#include "host/host.h"
#include "platform/controls.h"
#include "platform/keyboard.h"
#include "windows/askreplace.h"
#include "windows/naming.h"
#include "windows/searchnames.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

#include <cmath>
#include <optional>

namespace seedwright {

const QString Generator::kDefaultMapName = QStringLiteral("My_New_Map");
const QString Generator::kWorkingCopy = QString::fromLatin1(maps::kWorkingCopy);

namespace {

const QString kLineBreak = QStringLiteral("\r\n");
const QString kRefreshList = QStringLiteral("Refresh List");
const QString kWhereSeedMapsComeFrom = QStringLiteral(
    "Seed maps are blank scenarios saved with Dunmarrow's scenario editor, one for each number of "
    "human and computer players, often shared by other players as a map pack. Bring them into "
    "this folder with Settings, Import Seed Maps.");

// The numeric value of a count as typed: surrounding spaces are allowed, an
// empty text or anything else that is not a finite number is not a number.
std::optional<double> numberOf(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string workingFolder() {
    return host::utf8FromPath(host::workingFolder());
}

// A count box takes only the counts its list offers: an entry, the start of
// one while it is being typed, or an empty text (which the count check puts
// back to the first entry).
class ListEntryValidator : public QValidator {
  public:
    explicit ListEntryValidator(QComboBox* box) : QValidator(box), box_(box) {}
    State validate(QString& input, int&) const override {
        if (input.isEmpty()) return Intermediate;
        bool prefix = false;
        for (int i = 0; i < box_->count(); ++i) {
            const QString entry = box_->itemText(i);
            if (entry == input) return Acceptable;
            if (entry.startsWith(input)) prefix = true;
        }
        return prefix ? Intermediate : Invalid;
    }

  private:
    QComboBox* box_;
};

QLabel* makeCaption(const QString& objectName, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    return label;
}

} // namespace

Generator::Generator(MainWindowServices services, QWidget* frame, QWidget* panelArea)
    : QWidget(frame), services_(std::move(services)) {
    setObjectName(QStringLiteral("generatorControls"));
    if (frame) {
        auto* holder = frame->layout() ? frame->layout() : new QVBoxLayout(frame);
        holder->setContentsMargins(4, 2, 4, 4);
        holder->addWidget(this);
    }

    fraNames = new NamingPanel(panelArea);
    fraNames->setProperty("fillsPanelArea", true);
    createControls();
    connectControls();
    setState(State::Idle);
}

Generator::~Generator() {
    closeNameEditor();
}

void Generator::createControls() {
    lblHumanCount = makeCaption(QStringLiteral("lblHumanCount"),
                                QStringLiteral("Number of &Human Player slots to Unlock:"), this);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setCompleter(nullptr); // a typed count is taken as typed
    for (int h = 2; h <= 8; ++h)
        Combo1->addItem(QString::number(h));

    lblComputerCount = makeCaption(QStringLiteral("lblComputerCount"),
                                   QStringLiteral("Number of Comp&uter Players to include:"), this);
    Combo3 = new QComboBox(this);
    Combo3->setObjectName(QStringLiteral("Combo3"));
    Combo3->setEditable(true);
    Combo3->setInsertPolicy(QComboBox::NoInsert);
    Combo3->setCompleter(nullptr);
    for (int c = 0; c <= 15; ++c)
        Combo3->addItem(QString::number(c));

    lblMapName = makeCaption(QStringLiteral("lblMapName"),
                             QStringLiteral("Ne&w Multiplayer Map Name:"), this);
    txtFileName = new QLineEdit(kDefaultMapName, this);
    txtFileName->setObjectName(QStringLiteral("txtFileName"));
    // The reason a name is refused has room of its own below the box: it
    // never moves the buttons, nor the frames below.
    lblMapNameRule = new ReasonLabel(3, this);
    lblMapNameRule->setObjectName(QStringLiteral("lblMapNameRule"));
    QPalette red = lblMapNameRule->palette();
    red.setColor(QPalette::WindowText, QColor(192, 0, 0));
    lblMapNameRule->setPalette(red);
    lblMapNameRule->hide();

    cmdSetNames = new QPushButton(QStringLiteral("Set Player &Names"), this);
    cmdSetNames->setObjectName(QStringLiteral("cmdSetNames"));
    cmdGenerate = new QPushButton(QStringLiteral("&Generate Blank Seed Map"), this);
    cmdGenerate->setObjectName(QStringLiteral("cmdGenerate"));
    lblHumanCount->setBuddy(Combo1);
    lblComputerCount->setBuddy(Combo3);
    lblMapName->setBuddy(txtFileName);

    // Each count beside its caption; the name and the two buttons below.
    Combo1->setFixedWidth(46);
    Combo3->setFixedWidth(46);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    grid->addWidget(lblHumanCount, 0, 0);
    grid->addWidget(Combo1, 0, 1);
    grid->addWidget(lblComputerCount, 1, 0);
    grid->addWidget(Combo3, 1, 1);
    grid->addWidget(lblMapName, 2, 0, 1, 2);
    grid->addWidget(txtFileName, 3, 0, 1, 2);
    grid->addWidget(lblMapNameRule, 4, 0, 1, 2);
    grid->addWidget(cmdSetNames, 5, 0, 1, 2);
    grid->addWidget(cmdGenerate, 6, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(7, 1);
}

void Generator::connectControls() {
    // Typing, picking and setting a text all change the edit text.
    connect(Combo1, &QComboBox::editTextChanged, this,
            [this] { countChanged(Count::Humans, true); });
    connect(Combo3, &QComboBox::editTextChanged, this,
            [this] { countChanged(Count::Computers, true); });
    // A pick of the entry already shown changes no text but is still a pick.
    connect(Combo1, &QComboBox::activated, this, [this] { countChanged(Count::Humans, false); });
    connect(Combo3, &QComboBox::activated, this, [this] { countChanged(Count::Computers, false); });
    // A key the count box does not take beeps and leaves the count as it was.
    for (QComboBox* box : {Combo1, Combo3}) {
        box->setValidator(new ListEntryValidator(box));
        connect(box->lineEdit(), &QLineEdit::inputRejected, this, [] { dialogs().beep(); });
    }
    Combo1->installEventFilter(this);
    if (Combo1->lineEdit()) Combo1->lineEdit()->installEventFilter(this);

    connect(txtFileName, &QLineEdit::textChanged, this, &Generator::mapNameTouched);
    connect(txtFileName, &QLineEdit::textChanged, this, &Generator::showMapNameVerdict);
    txtFileName->installEventFilter(this);

    connect(cmdSetNames, &QPushButton::clicked, this, &Generator::setPlayerNames);
    connect(cmdGenerate, &QPushButton::clicked, this, &Generator::generate);
    // Enter in the counts or the name presses the button that takes the
    // next step: "Set Player Names", or "Generate Blank Seed Map" when the
    // name box is open again in Ready.
    for (QLineEdit* box : {Combo1->lineEdit(), Combo3->lineEdit(), txtFileName}) {
        setDefaultButton(box, cmdSetNames);
        setDefaultButton(box, cmdGenerate);
    }

    connect(fraNames, &NamingPanel::nameEdited, this,
            [this] { fraNames->renameButton()->setEnabled(true); });
    connect(fraNames, &NamingPanel::humanBoxEntered, this,
            [this] { call(services_.hideHelpPanel); });
    connect(fraNames->cancelButton(), &QPushButton::clicked, this, &Generator::cancelNaming);
    connect(fraNames->exitButton(), &QPushButton::clicked, this, &Generator::exitUseDefaultNames);
    connect(fraNames->renameButton(), &QPushButton::clicked, this, &Generator::runNaming);
}

bool Generator::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && (watched == Combo1 || watched == Combo1->lineEdit())) {
        // Leaving the human count for another control checks the computer
        // count against it again; a message box or another window taking
        // the focus is not leaving it, nor the program moving the focus to
        // the next step (the path box of the path panel just opened, which
        // the check would close again).
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            reason != Qt::OtherFocusReason)
            countChanged(Count::Humans, false);
    } else if (event->type() == QEvent::MouseButtonPress && watched == txtFileName) {
        mapNameTouched();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- state -----------------------------------------------------------------

void Generator::setState(State state) {
    const bool inputs = state == State::Idle;
    Combo1->setEnabled(inputs);
    Combo3->setEnabled(inputs);
    txtFileName->setEnabled(inputs);
    cmdSetNames->setEnabled(state == State::Idle || state == State::Locked);
    cmdGenerate->setEnabled(state == State::Ready);
    // The run button waits for the first edit of a name after every opening;
    // in the other states the panel is hidden.
    fraNames->renameButton()->setEnabled(false);
    fraNames->setVisible(state == State::Naming);
    if (state == State::Naming) fraNames->raise(); // over the path panel, which shares its place
}

void Generator::focusOn(QWidget* next) {
    if (next && next->isVisible() && next->isEnabled()) next->setFocus(Qt::OtherFocusReason);
}

bool Generator::inputsEnabled() const {
    return Combo1->isEnabled();
}

void Generator::aboutShown() {
    setState(inputsEnabled() ? State::Idle : State::Locked);
}

void Generator::pathPanelOpened() {
    setState(State::Idle);
}

// ---- counts and map name ---------------------------------------------------

void Generator::setCountText(QComboBox* box, const QString& text) {
    // Either way the edit text changes and the check runs again.
    const int index = box->findText(text);
    if (index >= 0 && index != box->currentIndex()) {
        box->setCurrentIndex(index);
        if (box->currentText() == text) return;
    }
    box->setEditText(text);
}

void Generator::countChanged(Count which, bool typed) {
    if (warning_) return;
    call(services_.hidePathPanel);
    QComboBox* box = which == Count::Humans ? Combo1 : Combo3;
    if (typed && !numberOf(box->currentText())) {
        dialogs().beep();
        setCountText(box, box->itemText(0)); // runs this check again
        // The next digit typed replaces the restored count.
        box->lineEdit()->selectAll();
        return;
    }

    // Only a supported human count (2 to 8) sets a limit; "Set Player Names"
    // refuses any other, so no limit below eight is ever offered.
    const QString humans = Combo1->currentText();
    const std::optional<double> h = numberOf(humans);
    Text10 = Combo3->currentText();
    if (!h || *h < 2 || *h > NamingPanel::kSlots) return;
    const double limit = 16 - *h;
    Text9 = QString::number(limit, 'g', 15);
    if (numberOf(Combo3->currentText()).value_or(0) <= limit) return;

    dialogs().beep();
    warning_ = true; // count events while the warning is up wait for its correction
    dialogs().message(QStringLiteral("Sorry, you can only pick up to ") + Text9 +
                          QStringLiteral(" CPU Players when you have ") + humans +
                          QStringLiteral(" Human Players."),
                      QString(), Icon::Warning);
    warning_ = false;
    // The largest entry within the limit, which always passes the check.
    const int last = Combo3->count() - 1;
    const int index = limit >= last ? last : static_cast<int>(std::floor(limit));
    const QString corrected = Combo3->itemText(index);
    if (corrected != Combo3->currentText()) setCountText(Combo3, corrected);
}

void Generator::mapNameTouched() {
    call(services_.hideAboutPanel);
    call(services_.hideHelpPanel);
    call(services_.hidePathPanel);
}

maps::NameCheck Generator::checkMapName() const {
    const QString folder = services_.scenariosFolder ? services_.scenariosFolder() : QString();
    return maps::checkName(txtFileName->text().toStdString(), folder.toStdString(), ".scn");
}

void Generator::showMapNameVerdict() {
    const maps::NameCheck check = checkMapName();
    lblMapNameRule->setReason(QString::fromStdString(check.message));
    lblMapNameRule->setVisible(!check);
    // In Ready with the name box open again, Generate waits for a name the
    // policy accepts.
    if (txtFileName->isEnabled() && !Combo1->isEnabled()) cmdGenerate->setEnabled(bool(check));
}

// "Set Player Names" with a refused map name: the reason, and the name box
// open to fix it; nothing is copied.
bool Generator::refuseMapName() {
    const maps::NameCheck check = checkMapName();
    if (check) return false;
    dialogs().beep();
    dialogs().message(QString::fromStdString(check.message), QString(), Icon::Warning);
    setState(State::Idle);
    showMapNameVerdict();
    txtFileName->setFocus();
    return true;
}

void Generator::reopenMapName() {
    txtFileName->setEnabled(true);
    showMapNameVerdict();
    txtFileName->setFocus();
    txtFileName->selectAll();
}

// ---- Set Player Names ------------------------------------------------------

// The error message of both operations; its third line names what went
// wrong.
void Generator::reportFault(const QString& cause) {
    dialogs().beep();
    dialogs().message(QStringLiteral("An Error occurred while generating the file.") + kLineBreak +
                          QStringLiteral("Please check your settings and try again.") + kLineBreak +
                          cause,
                      QString(), Icon::Critical);
    copyFailed_ = 1;
}

// Why the seed file could not become the working copy, in the player's words.
QString Generator::seedCopyCause(const maps::Result& failure, const QString& seedName) const {
    if (failure.problem == maps::Problem::SourceMissing)
        return QStringLiteral("The seed file ") + seedName +
               QStringLiteral(" for these counts is missing from the folder ") +
               QDir::toNativeSeparators(QDir::currentPath()) + QStringLiteral(".") + kLineBreak +
               kLineBreak + kWhereSeedMapsComeFrom;
    return QStringLiteral("The seed file ") + seedName +
           QStringLiteral(" could not be copied to ") + kWorkingCopy + QStringLiteral(": ") +
           describeFailure(failure);
}

void Generator::setPlayerNames() {
    fraNames->progress()->setValue(0);
    call(services_.loadRecord);

    const QString humans = Combo1->currentText();
    const double h = numberOf(humans).value_or(0);
    if (h < 2 || h > 8) {
        dialogs().beep();
        dialogs().message(QStringLiteral("Sorry, ") + humans +
                              QStringLiteral(" player file is not supported."),
                          QString(), Icon::Warning);
        return;
    }
    if (Combo3->currentText().isEmpty()) setCountText(Combo3, Combo3->itemText(0));
    if (refuseMapName()) return;

    const std::string seed =
        maps::seedFileName(humans.toStdString(), Combo3->currentText().toStdString());
    const maps::Result copied = maps::makeWorkingCopy(workingFolder(), seed, workingCopyMark_);
    if (!copied) {
        reportFault(seedCopyCause(copied, QString::fromStdString(seed)));
        if (copied.problem == maps::Problem::SourceMissing && services_.seedMapMissing)
            services_.seedMapMissing(QString::fromStdString(seed));
    }

    call(services_.loadRecord);
    if (services_.setCommand7Caption) services_.setCommand7Caption(kRefreshList);

    if (copyFailed_ != 1) {
        openNamingPanel();
        return;
    }
    copyFailed_ = 0;
    txtFileName->setText(kDefaultMapName);
}

// ---- Generate Blank Seed Map -----------------------------------------------

void Generator::generate() {
    call(services_.loadRecord);
    if (Combo3->currentText().isEmpty()) setCountText(Combo3, Combo3->itemText(0));

    const QString folder = services_.scenariosFolder ? services_.scenariosFolder() : QString();
    const QString mapName = txtFileName->text();
    // Another map of that name is replaced only when the user says so; No
    // changes nothing and the generator stays Ready.
    const std::optional<maps::Result> asked = writeAskingBeforeReplace([&](maps::Replace replace) {
        return maps::generateMap(workingFolder(), folder.toStdString(), mapName.toStdString(),
                                 replace, workingCopyMark_);
    });
    if (!asked) {
        // No: nothing was written. The generator stays Ready and the name
        // box is open again, for another name or the same one.
        reopenMapName();
        return;
    }
    const maps::Result& made = *asked;
    if (made.problem == maps::Problem::WorkingCopyChanged) {
        workingCopyLost(made.workingCopy);
        return;
    }
    if (made.status == maps::Status::NameRefused) {
        // The name itself is at fault (the folder may have changed since it
        // was typed): its rule is told, the name stays as typed, and
        // Generate waits until it is fixed.
        dialogs().beep();
        dialogs().message(QString::fromStdString(made.reason), QString(), Icon::Warning);
        reopenMapName();
        return;
    }
    if (!made) {
        // The third line of the message names the cause.
        QString cause;
        if (made.problem == maps::Problem::FolderNotSet)
            cause = QStringLiteral("The Scenarios folder is not set: choose it with Settings, Set "
                                   "Scenario Directory Path.");
        else if (made.problem == maps::Problem::FolderMissing)
            cause = QStringLiteral("The Scenarios folder ") + QDir::toNativeSeparators(folder) +
                    QStringLiteral(" does not exist.");
        else
            cause = QStringLiteral("The map could not be written: ") + describeFailure(made);
        reportFault(cause);
    }

    call(services_.loadRecord);
    if (services_.setCommand7Caption) services_.setCommand7Caption(kRefreshList);

    if (copyFailed_ == 1) {
        copyFailed_ = 0;
        txtFileName->setText(kDefaultMapName);
        return;
    }

    const QString humans = Combo1->currentText();
    dialogs().message(
        QStringLiteral("Blank ") + humans + QStringLiteral(" Player Map ") + mapName +
            QStringLiteral(".scn Generated.") + kLineBreak +
            QStringLiteral("You can now Open your Dunmarrow Scenario Editor.") + kLineBreak +
            QStringLiteral("Load the file ") + mapName +
            QStringLiteral(".scn and start editing it.") + kLineBreak + kLineBreak +
            QStringLiteral("Once you're done editing, save the scenario and exit Dunmarrow.") +
            kLineBreak +
            QStringLiteral("Use this tool to convert and transfer the scenario for use as a saved "
                           "Custom Multiplayer file.") +
            kLineBreak + QStringLiteral("Distribute your map to your friends and have a fun!") +
            kLineBreak + kLineBreak + QStringLiteral("Thank you for using Vostrel v.1.0"),
        QString(), Icon::Information);

    txtFileName->setText(kDefaultMapName);
    setState(State::Idle);
    closeEditorFile();
    hideNameEditor();
    focusOn(cmdSetNames);
}

// The map name and the counts stay as they are: Set Player Names makes the
// working copy anew from them.
void Generator::workingCopyLost(maps::WorkingCopyState state) {
    workingCopyMark_.clear();
    warnWorkingCopyChanged(state, QStringLiteral("Set Player Names"));
    fraNames->progress()->setValue(0);
    setState(State::Idle);
    closeEditorFile();
    hideNameEditor();
    showMapNameVerdict();
    focusOn(cmdSetNames);
}

} // namespace seedwright
