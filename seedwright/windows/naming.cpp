/*
 * Builds the panel in which a map's player names are typed and keeps a live verdict beside the
 * open boxes. The constructor creates the controls, lays them out and leaves the panel hidden; the
 * boxes start disabled with their default names. openBox() and greyBox() then decide which slots
 * take part. Enabling or disabling a box reaches eventFilter(), and typing reaches
 * refreshVerdicts(); both judge all open names together through checkOpenNames(). The buttons are
 * not connected to any action here: the panel reports edits and focus through its signals and
 * leaves the rest to its owner.
 */
#include "windows/naming.h"

#include "platform/artwork.h"
#include "platform/keyboard.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

namespace seedwright {

namespace {

const QColor kPanelColour(255, 224, 192); // background of the main window's frames
const QColor kOpenColour(255, 255, 255);  // an enabled name box
const QColor kGreyColour(224, 224, 224);  // a disabled name box

// The colour is set for all three groups because Qt picks the group by the box's state. With
// Active alone, a box would change colour when its window lost the focus or when it was disabled.
void setBase(QLineEdit* box, const QColor& colour) {
    QPalette p = box->palette();
    p.setColor(QPalette::Active, QPalette::Base, colour);
    p.setColor(QPalette::Inactive, QPalette::Base, colour);
    p.setColor(QPalette::Disabled, QPalette::Base, colour);
    box->setPalette(p);
}

QLabel* makeLabel(const QString& objectName, const QString& text, QWidget* parent,
                  bool wrap = false) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setWordWrap(wrap);
    return label;
}

QFrame* makeLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* makePicture(QWidget* parent) {
    auto* picture = new QLabel(parent);
    picture->setPixmap(artwork::windowIcon().pixmap(20, 20));
    return picture;
}

} // namespace

NamingPanel::NamingPanel(QWidget* parent) : QGroupBox(QStringLiteral("Set Player names"), parent) {
    setObjectName(QStringLiteral("fraNames"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, kPanelColour);
    setPalette(p);

    // The order matters: the layout, the escape button and the default buttons below all use
    // pointers that createControls() fills.
    createControls();
    layOutControls();
    setEscapeButton(this, cmdCancelName);
    // Enter in a name box runs the naming, once a name was edited.
    for (int slot = 1; slot <= kSlots; ++slot) {
        setDefaultButton(humanBox(slot), cmdRenamed);
        // cpuBox() gives null for slots 1 and 2, which have no computer box.
        if (QLineEdit* cpu = cpuBox(slot)) setDefaultButton(cpu, cmdRenamed);
    }
    // An explicit hide keeps the panel closed when its parent is shown; it opens when someone
    // calls show() on it.
    hide();
}

// With a one-digit slot both tags come to exactly kNameLength characters: "Player 3" is six
// letters, a space and a digit, and so is "CPUpla 3". A tag for slot 10 would have nine and be cut
// by the box's maximum length.
QString NamingPanel::humanTag(int slot) {
    return QStringLiteral("Player %1").arg(slot);
}
QString NamingPanel::cpuTag(int slot) {
    return QStringLiteral("CPUpla %1").arg(slot);
}

// The arrays are indexed by slot number, so element 0 stays unused. A slot outside 1 to 8 gives
// null instead of reading past the array.
QLineEdit* NamingPanel::humanBox(int slot) const {
    return slot >= 1 && slot <= kSlots ? txtNewName[static_cast<std::size_t>(slot)] : nullptr;
}

QLineEdit* NamingPanel::cpuBox(int slot) const {
    return slot >= kFirstCpuSlot && slot <= kSlots ? txtCPUname[static_cast<std::size_t>(slot)]
                                                   : nullptr;
}

// Opening a box discards whatever was typed in it before, since the text goes back to the tag.
// Enabling comes through eventFilter(), which shows the counter; if setText() then changes the
// text, the verdicts are worked out again for the restored name.
void NamingPanel::openBox(QLineEdit* box) {
    clearRefusedMark(box);
    box->setEnabled(true);
    setBase(box, kOpenColour);
    box->setText(box->property("tag").toString());
}

// The text stays in the greyed box. It no longer counts in the naming, because openSlots() passes
// over disabled boxes.
void NamingPanel::greyBox(QLineEdit* box) {
    clearRefusedMark(box);
    box->setEnabled(false);
    setBase(box, kGreyColour);
}

QLineEdit* NamingPanel::makeNameBox(const QString& objectName, const QString& tag) {
    // The tag is given as the first text before textChanged is connected, so building the panel
    // emits no nameEdited().
    auto* box = new QLineEdit(tag, this);
    box->setObjectName(objectName);
    box->setProperty("tag", tag); // the slot's default name; never changes
    box->setMaxLength(kNameLength);
    box->setEnabled(false);
    setBase(box, kGreyColour);
    connect(box, &QLineEdit::textChanged, this, &NamingPanel::nameEdited);
    return box;
}

// A small "n/8" beside a name box with the name rule's verdict: green only
// for a name the run will write.
QLabel* NamingPanel::makeCounter(const QString& objectName, QLineEdit* box) {
    auto* counter = makeLabel(objectName, QString(), this);
    // Room for the widest expected text is reserved, so the columns do not shift while the count
    // changes.
    counter->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("88/8")) + 4);
    // An edit in one box refreshes the counters of all open boxes, because a name is judged among
    // the others and its change can alter their verdicts.
    connect(box, &QLineEdit::textChanged, this, &NamingPanel::refreshVerdicts);
    // Shown only while its box is open for typing; keeps its place meanwhile.
    QSizePolicy policy = counter->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    counter->setSizePolicy(policy);
    counter->setVisible(box->isEnabled());
    // The counter is stored on its box as a QObject pointer; eventFilter() reads it back with the
    // same type and casts it to QLabel.
    box->setProperty("counter", QVariant::fromValue<QObject*>(counter));
    box->installEventFilter(this);
    return counter;
}

// The order is that of the run. With human slots 1 and 2 and computer slot 5 open, the list is
// "Player 1", "Player 2", "Computer player 5". isEnabled() is also false while the whole panel is
// disabled, so the list is empty then.
std::vector<NameSlotBox> NamingPanel::openSlots() const {
    std::vector<NameSlotBox> boxes;
    for (int slot = 1; slot <= kSlots; ++slot) {
        const auto i = static_cast<std::size_t>(slot);
        if (txtNewName[i] && txtNewName[i]->isEnabled())
            boxes.push_back({txtNewName[i], nameCount[i], QStringLiteral("Player %1").arg(slot),
                             humanTag(slot)});
    }
    for (int slot = kFirstCpuSlot; slot <= kSlots; ++slot) {
        const auto i = static_cast<std::size_t>(slot);
        if (txtCPUname[i] && txtCPUname[i]->isEnabled())
            boxes.push_back({txtCPUname[i], cpuCount[i],
                             QStringLiteral("Computer player %1").arg(slot), cpuTag(slot)});
    }
    return boxes;
}

void NamingPanel::refreshVerdicts() {
    showVerdicts(checkOpenNames());
}

void NamingPanel::createControls() {
    Label9 = makeLabel(QStringLiteral("Label9"), QStringLiteral("Set Human Player Names:"), this);
    Label10 = makeLabel(QStringLiteral("Label10"), QStringLiteral("Set CPU Player Names:"), this);
    for (int slot = 1; slot <= kSlots; ++slot) {
        const auto i = static_cast<std::size_t>(slot);
        txtNewName[i] = makeNameBox(QStringLiteral("txtNewName_%1").arg(slot), humanTag(slot));
        // The box must exist before its counter, which connects to it and takes its first
        // visibility from it.
        nameCount[i] = makeCounter(QStringLiteral("lblNameCount_%1").arg(slot), txtNewName[i]);
        // Arrows point to the boxes beside the caption: slots 1 and 2 have a human box on the
        // left, later slots also a computer box on the right.
        const QString caption = slot < kFirstCpuSlot
                                    ? QStringLiteral("<<    PLAYER %1").arg(slot)
                                    : QStringLiteral("<<    PLAYER %1    >>").arg(slot);
        slotLabel[i] = makeLabel(QStringLiteral("Label%1").arg(10 + slot), caption, this);
        slotLabel[i]->setAlignment(Qt::AlignCenter);
        if (slot >= kFirstCpuSlot) {
            txtCPUname[i] = makeNameBox(QStringLiteral("txtCPUname_%1").arg(slot), cpuTag(slot));
            cpuCount[i] = makeCounter(QStringLiteral("lblCPUCount_%1").arg(slot), txtCPUname[i]);
        }
    }
    Label8 =
        makeLabel(QStringLiteral("Label8"),
                  QStringLiteral(
                      "Note:    Due to technical limitations, this tool can only create names that "
                      "are 8 characters long. The name must have 8 characters. A space behind a "
                      "name may cause problems. Do not leave any empty spaces behind a name. Add a "
                      "number or other characters."),
                  this, true);
    Label27 = makeLabel(
        QStringLiteral("Label27"),
        QStringLiteral("Tip:    Be aware that adding computer oponents will slow down game play. "
                       "Even if you can have up to sixteen players, it is often not wise to use "
                       "more than two. "),
        this, true);
    Label29 = makeLabel(
        QStringLiteral("Label29"),
        QStringLiteral("Quick Name Maps - Generate a map with default player names. When you "
                       "finished editing the customized map, save it as a Quick Name Map. From "
                       "the Quick Name Feature of Vostrel v.1.0.2 you can rename the player names "
                       "whenever you want."),
        this, true);
    Label28 = makeLabel(QStringLiteral("Label28"), QStringLiteral("Rename Process:"), this);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    cmdRenamed = new QPushButton(QStringLiteral("D&one (Rename) Ready to Generate"), this);
    cmdRenamed->setObjectName(QStringLiteral("cmdRenamed"));
    cmdCancelName = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancelName->setObjectName(QStringLiteral("cmdCancelName"));
    cmdExitRename = new QPushButton(QStringLiteral("E&xit (Use Default Names)"), this);
    cmdExitRename->setObjectName(QStringLiteral("cmdExitRename"));
}

void NamingPanel::layOutControls() {
    auto* names = new QGridLayout;
    names->setHorizontalSpacing(6);
    names->setVerticalSpacing(3);
    names->addWidget(Label9, 0, 0, 1, 2);
    names->addWidget(Label10, 0, 3, 1, 2);
    // Grid row 0 holds the headings, so a slot's row equals its number. Columns 0 and 1 hold the
    // human box and counter, 2 the caption, 3 and 4 the computer box and counter.
    for (int slot = 1; slot <= kSlots; ++slot) {
        const auto i = static_cast<std::size_t>(slot);
        names->addWidget(txtNewName[i], slot, 0);
        names->addWidget(nameCount[i], slot, 1);
        names->addWidget(slotLabel[i], slot, 2);
        if (txtCPUname[i]) {
            names->addWidget(txtCPUname[i], slot, 3);
            names->addWidget(cpuCount[i], slot, 4);
        }
    }
    // The columns keep together when the panel is wider than they need:
    // the room left over goes to the sides, so no box drifts from its label.
    for (int column = 0; column < 5; ++column)
        names->setColumnStretch(column, 0);
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addLayout(names);
    centred->addStretch(1);

    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(Label28);
    progressRow->addWidget(ProgressBar1, 1);

    auto* buttons = new QHBoxLayout;
    // The stretch factors share the width 2 : 1 : 2, about 200, 100 and 200 of 500 pixels if the
    // captions fit.
    buttons->addWidget(cmdRenamed, 2);
    buttons->addWidget(cmdCancelName, 1);
    buttons->addWidget(cmdExitRename, 2);

    // Two small pictures frame the heading of the panel.
    auto* heading = new QHBoxLayout;
    heading->addWidget(makePicture(this));
    heading->addWidget(makeLine(this), 1);
    heading->addWidget(makePicture(this));

    auto* column = new QVBoxLayout(this);
    column->addLayout(heading);
    column->addLayout(centred);
    column->addWidget(makeLine(this));
    column->addWidget(Label8);
    column->addWidget(Label27);
    column->addWidget(makeLine(this));
    column->addWidget(Label29);
    // Spare height gathers here, which keeps the progress row and the buttons at the bottom.
    column->addStretch(1);
    column->addWidget(makeLine(this));
    column->addLayout(progressRow);
    column->addLayout(buttons);
}

// The filter watches the name boxes and swallows nothing: the event goes on to the base class, so
// the boxes behave as usual.
bool NamingPanel::eventFilter(QObject* watched, QEvent* event) {
    // This event also arrives when the panel as a whole is enabled or disabled, so the counters
    // follow that too.
    if (event->type() == QEvent::EnabledChange) {
        auto* box = qobject_cast<QLineEdit*>(watched);
        if (auto* counter = qobject_cast<QLabel*>(watched->property("counter").value<QObject*>());
            box && counter) {
            counter->setVisible(box->isEnabled());
            // The set of open boxes changed: every verdict may change with it.
            refreshVerdicts();
        }
    } else if (event->type() == QEvent::FocusIn &&
               watched->objectName().startsWith(QLatin1String("txtNewName_"))) {
        // The name prefix limits this to human boxes; a computer box takes the focus without a
        // signal.
        emit humanBoxEntered();
    }
    return QGroupBox::eventFilter(watched, event);
}

} // namespace seedwright
