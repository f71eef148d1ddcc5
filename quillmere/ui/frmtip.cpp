/*
 * Builds a small top-level window that shows fixed, read-only advice above an OK button. The
 * constructor makes the two widgets, lays them out, and then adds the shared keyboard helpers,
 * which need the finished widget tree. OK, Enter on the button and Escape all end in
 * QWidget::close, which also destroys the window.
 */
#include "ui/frmtip.h"

#include "ui/keyboard.h"

#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace quillmere {

frmTip::frmTip(QWidget* parent)
    : QWidget(parent, Qt::Window), RichTextBox1(new QTextEdit), cmdOK(new QPushButton("&OK")) {
    setObjectName(QStringLiteral("frmTip"));
    setWindowTitle(QStringLiteral("Misc"));
    // Closing deletes the object, so it must be created with new, and a pointer kept elsewhere has
    // to be guarded, as the QPointer in Form2 is.
    setAttribute(Qt::WA_DeleteOnClose);

    RichTextBox1->setObjectName(QStringLiteral("RichTextBox1"));
    RichTextBox1->setPlainText(adviceText());
    RichTextBox1->setReadOnly(true);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    connect(cmdOK, &QPushButton::clicked, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RichTextBox1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    // Both widgets were made without a parent. The layouts make them children of this window, and
    // pressButtonsOnEnter finds buttons only among the children.
    layout->addLayout(buttons);
    // Enter and Escape close the tips as OK does.
    pressButtonsOnEnter(this);
    setDefaultButton(this, cmdOK);
    closeOnEscape(this);
    cmdOK->setFocus(Qt::OtherFocusReason);
    resize(460, 320);
}

QString frmTip::adviceText() {
    return QStringLiteral(
        "Tips on the other files of Dunmarrow:\n\n"
        "- Models (.cem): they cannot be edited yet.\n\n"
        "- Database files (.dat): they tell the game which file of the archive to load. They "
        "are useful only inside the game's archive; view them in a hex editor.\n\n"
        "- Civilizations (.civ): the default civilizations of the game. Edit them with the "
        "game's civilization builder.\n\n"
        "- Scenarios (.scn): edit and view them in the game's scenario editor.\n\n"
        "- Sounds (.mp3 and .wav): play them with a sound player and edit them with a sound "
        "editor.\n\n"
        "- Icons and cursors (.tga): view them with paint programs and image viewers.");
}

} // namespace quillmere
