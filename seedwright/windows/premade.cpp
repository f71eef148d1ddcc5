/*
 * Fills a combo box from the table of premade maps, shows the description of the chosen one, and
 * writes a copy of it into one of two folders. The text of the combo entry is the key: both the
 * description and the copy start by looking it up in the table again, so no separate selection is
 * stored. Folders and list reloads come from the host, while the copying itself is left to the
 * core. The outcome is told in a dialog, and the host is asked to mark its lists as refreshed
 * unless the user declined to replace a file.
 */
#include "windows/premade.h"

#include "core/mapfiles.h"
#include "core/premademaps.h"
#include "host/host.h"
#include "platform/dialogs.h"
#include "windows/askreplace.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <optional>

namespace seedwright {

namespace {

// The description box asks for the height of its text and no more, up to a
// few lines (it scrolls beyond), so the path panel's lists keep the room.
class DescriptionBox : public QPlainTextEdit {
  public:
    static constexpr int kMostLines = 5;
    explicit DescriptionBox(QWidget* parent) : QPlainTextEdit(parent) {
        // With Maximum the size hint is also the upper limit of the height, and minimumSizeHint()
        // returns the same height, so the layout can neither stretch nor squeeze the box.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
        // The layout asks for the size hint again only after updateGeometry(); without it a new
        // description would keep the height of the previous one.
        connect(this, &QPlainTextEdit::textChanged, this, [this] { updateGeometry(); });
    }
    QSize sizeHint() const override {
        // Three wrapped lines ask for three line heights; nine are cut to five.
        const int lines = std::clamp(wrappedLines(), 1, kMostLines);
        const QMargins frame = contentsMargins();
        const int height = lines * fontMetrics().lineSpacing() +
                           2 * static_cast<int>(document()->documentMargin()) + frame.top() +
                           frame.bottom();
        return {QPlainTextEdit::sizeHint().width(), height};
    }
    // The zero width lets the layout make the box narrower than its text, which then wraps.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

  private:
    // Lines the text takes at the box's width (one line when it is empty).
    int wrappedLines() const {
        int lines = 0;
        // A block is one paragraph and may wrap into several lines. A block not laid out yet
        // reports zero lines, so it is counted as one.
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
            lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
        return lines;
    }
};

} // namespace

// The host is kept by reference, so it must outlive this widget.
PremadeMaps::PremadeMaps(PremadeMapsHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName(QStringLiteral("PremadeMaps"));
    createControls();
}

void PremadeMaps::createControls() {
    combo2_ = new QComboBox(this);
    combo2_->setObjectName(QStringLiteral("Combo2"));
    combo2_->setEditable(false);
    for (const auto& map : premade::kMaps)
        combo2_->addItem(
            QString::fromUtf8(map.entry.data(), static_cast<qsizetype>(map.entry.size())));
    // Adding the first entry to an empty combo box selects it. Going back to -1 leaves nothing
    // chosen, so the placeholder shows until a pick. The signals are connected further down, so
    // none of this reaches showChosenMap().
    combo2_->setCurrentIndex(-1);

    txtMapInfo_ = new DescriptionBox(this);
    txtMapInfo_->setObjectName(QStringLiteral("txtMapInfo"));
    txtMapInfo_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    txtMapInfo_->setPlaceholderText(QStringLiteral("Choose a map to read about it."));
    txtMapInfo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtMapInfo_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: black; color: rgb(0, 255, 0); }"));

    auto* generate = new QLabel(QStringLiteral("Generate:"), this);
    playable_ = new QPushButton(QStringLiteral("Playa&ble"), this);
    playable_->setObjectName(QStringLiteral("Playable"));
    editable_ = new QPushButton(QStringLiteral("Ed&itable"), this);
    editable_->setObjectName(QStringLiteral("Editable"));

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setVerticalSpacing(4);
    layout->addWidget(combo2_, 0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(generate);
    buttons->addWidget(playable_);
    buttons->addWidget(editable_);
    layout->addLayout(buttons, 0, 1);
    layout->addWidget(txtMapInfo_, 1, 0, 1, 2);
    layout->setColumnStretch(0, 1);

    // A pick from the list and a change of the chosen entry both show it.
    connect(combo2_, &QComboBox::activated, this, [this](int) { showChosenMap(); });
    // A new pick emits both signals and sets the same text twice, which does no harm; picking the
    // current entry again emits activated alone.
    connect(combo2_, &QComboBox::currentIndexChanged, this, [this](int) { showChosenMap(); });
    connect(editable_, &QPushButton::clicked, this, [this] { place(Target::Scenarios); });
    connect(playable_, &QPushButton::clicked, this, [this] { place(Target::SavedGames); });
}

void PremadeMaps::showChosenMap() {
    // The view given to the lookup points into this array, so the array must stay alive during the
    // call. An entry that is not found leaves the old description standing.
    const QByteArray entry = combo2_->currentText().toUtf8();
    if (const auto* map = premade::findByEntry(
            std::string_view(entry.constData(), static_cast<std::size_t>(entry.size()))))
        txtMapInfo_->setPlainText(QString::fromStdString(premade::description(*map)));
}

void PremadeMaps::place(Target target) {
    // Reload first, so a folder changed in the settings takes effect at once.
    host_.reloadRecord();

    const QByteArray entry = combo2_->currentText().toUtf8();
    const auto* map = premade::findByEntry(
        std::string_view(entry.constData(), static_cast<std::size_t>(entry.size())));
    if (map) {
        const bool toScenarios = target == Target::Scenarios;
        const QString folder = toScenarios ? host_.scenariosFolder() : host_.savedGamesFolder();
        // Used in the failure message only; placePremade() gets the extension by itself.
        const std::string fileName = std::string(map->stem) + (toScenarios ? ".scn" : ".ees");

        // An empty setting never stands for the root of a drive: the core
        // refuses it. A file of that name (the player's own edited copy,
        // perhaps) is replaced only after a Yes; No leaves all as it was.
        const std::optional<maps::Result> asked =
            writeAskingBeforeReplace([&](maps::Replace replace) {
                return maps::placePremade(host::utf8FromPath(host::workingFolder()), *map,
                                          folder.toStdString(), toScenarios ? ".scn" : ".ees",
                                          replace);
            });
        // No value means the user declined: no message, no second reload and no refreshed mark.
        if (!asked) return;
        const maps::Result& copied = *asked;
        // Runs after a failure too, and before the message, so the lists are already current while
        // the dialog is open.
        host_.reloadRecord();
        if (copied) {
            const std::string text =
                toScenarios ? premade::editableMessage(*map) : premade::playableMessage(*map);
            dialogs().message(QString::fromStdString(text), QString(), Icon::Information);
        } else {
            dialogs().beep();
            // One arg() call with all four texts fills the places in a single pass, so a percent
            // sign and digit inside a file name or reason is not taken for a place.
            dialogs().message(
                QStringLiteral("%1 could not be written.\r\n%2\r\n\r\nCheck that \"%3\" is in the "
                               "working folder and that the %4 folder exists and can be written.")
                    .arg(QString::fromStdString(fileName), describeFailure(copied),
                         QString::fromUtf8(map->dataFile.data(),
                                           static_cast<qsizetype>(map->dataFile.size())),
                         toScenarios ? QStringLiteral("Scenarios") : QStringLiteral("Saved Games")),
                QString(), Icon::Warning);
        }
    } else {
        dialogs().beep();
        dialogs().message(QStringLiteral("No premade map is chosen.\r\nChoose one of the maps in "
                                         "the list, then press Playable or Editable."),
                          QString(), Icon::Warning);
    }
    // Reached after a success, a failure and a missing choice alike, since the record was reloaded
    // in each case.
    host_.markListsRefreshed();
}

} // namespace seedwright
