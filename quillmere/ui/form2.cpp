/*
 * Runs the main window: a row of panel buttons, a left column of actions, and a display that shows
 * help text, a texture or an editable text. showPanel() decides what is visible and empties the
 * state of a file panel; opening a file fills that state again, and Save works on it. Textures go
 * through session_, which previews, exports and converts them, while scripts and logs are held in
 * document_ and written by saver_. The constructor creates the controls before it lays them out,
 * connects them, sets up the keys and shows the first panel, since each of these steps uses the
 * controls.
 */
#include "ui/form2.h"

#include "platform/filedialogs.h"
#include "platform/host.h"
#include "text/textfile.h"
#include "ui/form1.h"
#include "ui/frmtip.h"
#include "ui/keyboard.h"
#include "ui/pictureview.h"
#include "ui/screenfit.h"
#include "ui/textpanel.h"
#include "ui/texturebrowser.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillmere {

// Stands in filen for "no texture": previewAgain() tests for it and forgetTexture() puts it back.
const QString Form2::kFilenPlaceholder = QStringLiteral("Label17");

namespace {

// These captions are also the keys of the dispatch: showPanel() puts them on the two buttons with
// a leading "&", and openClicked() and saveClicked() strip it and compare. Two equal Open or Save
// captions would send both panels to the first matching branch.
const QString kOpenTexture = QStringLiteral("Open(SST File)");
const QString kOpenScript = QStringLiteral("Open(TAI files)");
const QString kOpenLog = QStringLiteral("Open(Log files)");
const QString kSaveTexture = QStringLiteral("Save(SST to TGA)");
const QString kSaveScript = QStringLiteral("Save(TAI files)");
const QString kSaveLog = QStringLiteral("Save(LOG to text)");

// Caption and pattern alternate between bars; semicolons join several patterns into one entry, as
// in the first entry of the image filter.
const QString kTextureFilter = QStringLiteral("Textures (*.sst)|*.sst");
const QString kTargaFilter = QStringLiteral("Targa (*.tga)|*.tga");
// The images a texture can be built from.
const QString kImageFilter =
    QStringLiteral("Images (*.tga;*.png;*.bmp)|*.tga;*.png;*.bmp|Targa (*.tga)|*.tga|"
                   "PNG (*.png)|*.png|BMP (*.bmp)|*.bmp");

const QString kNoAlphaNote = QStringLiteral("No Alpha Channel Present");

QPushButton* button(const char* name, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(QLatin1String(name));
    return b;
}

QLabel* label(const char* name, const QString& text, bool wrap = true) {
    auto* l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(wrap);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QLabel* heading(const char* name, const QString& text) {
    QLabel* l = label(name, text, false);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

// session_ receives the host's work folder in the initialiser list, so the host must be in place
// before this window is constructed.
Form2::Form2(QWidget* parent) : QWidget(parent), session_(toFsPath(host().workFolder())) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Quillmere"));
    filen = kFilenPlaceholder;
    createControls();
    createLayout();
    connectControls();
    // A save ends after saveText() has returned, so its outcome arrives here. The state of Save is
    // worked out first, then a failure is reported; an empty text means there is nothing to
    // report.
    connect(saver_, &TextSaver::finished, this, [this](const QString& failure) {
        updateButtons();
        if (!failure.isEmpty()) reportFailure(failure.toStdString());
    });
    createKeys();
    showPanel(Panel::Main);
    fitToScreen(this, QSize(960, 640));
}

// tip_ and form1_ are created without a parent, so Qt does not delete them with this window, while
// browser_ is a child and goes with it. Deleting a null pointer does nothing, which covers windows
// that were not opened.
Form2::~Form2() {
    // The secondary windows are top-level windows of their own.
    delete tip_;
    delete form1_;
}

// The controls have no parent yet; createLayout() brings them under this window, which then owns
// them. Open and Save get no caption here, because theirs depends on the panel.
void Form2::createControls() {
    // Each caption carries its accelerator (Alt and the underlined letter),
    // one letter per control of the window.
    Bo_Main = button("Bo_Main", QStringLiteral("&Main"));
    Bo_SST = button("Bo_SST", QStringLiteral("&Textures(SST)"));
    Bo_TAI = button("Bo_TAI", QStringLiteral("&Unit AIs(TAI)"));
    Bo_Log = button("Bo_Log", QStringLiteral("&Log Files"));
    Bo_Misc = button("Bo_Misc", QStringLiteral("M&isc files(Scn,Tga, Civ, Cem, Dat, MP3, Wav)"));

    Bo_SSA = button("Bo_SSA", QStringLiteral("SSA E&xtract"));
    Bo_PK01 = button("Bo_PK01", QStringLiteral("&PK01 Decompresser"));
    Bo_Open = button("Bo_Open", QString());
    Bo_Save = button("Bo_Save", QString());
    Bo_convert = button("Bo_convert", QStringLiteral("&Convert(TGA TO SST)"));
    Bo_Browse = button("Bo_Browse", QStringLiteral("&Browse Folder..."));
    // mask and Option1 exclude each other because they are radio buttons under one parent, the
    // left column; moving one of them elsewhere would let both be on. shmask is a check box and is
    // set independently.
    mask = new QRadioButton(QStringLiteral("Show pictu&re"));
    mask->setObjectName(QStringLiteral("mask"));
    mask->setChecked(true);
    Option1 = new QRadioButton(QStringLiteral("Sho&w mask"));
    Option1->setObjectName(QStringLiteral("Option1"));
    shmask = new QCheckBox(QStringLiteral("Enable mas&k"));
    shmask->setObjectName(QStringLiteral("shmask"));
    Label16 = label("Label16",
                    QStringLiteral("If a file is compressed, use the PK01 decompresser utility to "
                                   "decompress it. You can open the PK01 decompresser by clicking "
                                   "on main and clicking on the button in the left menu."));
    Bo_url = button("Bo_url", QStringLiteral("Tutori&als"));
    Command1 = button("Command1", QStringLiteral("&Exit"));

    Pi_Viewer = new PictureView;
    Pi_Viewer->setObjectName(QStringLiteral("Pi_Viewer"));
    Pi_Viewer->setToolTip(QStringLiteral("If the picture is weird, it is because of how Brassmoor "
                                         "resized the graphics and made the SST's."));
    textureInfo = label("textureInfo", QString());
    RTF_Viewer = new QPlainTextEdit;
    RTF_Viewer->setObjectName(QStringLiteral("RTF_Viewer"));
    RTF_Viewer->setLineWrapMode(QPlainTextEdit::NoWrap);

    Label13 = heading("Label13", QStringLiteral("Description :"));
    Label4 = label(
        "Label4",
        QStringLiteral("Quillmere is a program created to mod(edit) Dunmarrow's files. You must "
                       "first extract the files out of the SSA(either data.ssa or the campaign "
                       "files) using ssaextract. Then, you must uncompress the files you extracted "
                       "since most of them are compressed. You can uncompress using the PK01 "
                       "Uncompresser utility. Then, click on the buttons above to edit or view the "
                       "files you want to view/edit. As simple as that."));
    Label5 = label(
        "Label5",
        QStringLiteral("Note : model files (.cem) and the miscellaneous files cannot be edited "
                       "with Quillmere. Editing models needs the game developer's exporter from "
                       "the 3ds format. Most miscellaneous files can be edited in a hex editor or "
                       "with other programs."));
    Label6 = heading("Label6", QStringLiteral("Credits :"));
    Label7 = label("Label7", QStringLiteral("Texture preview, export and conversion: the Quillmere "
                                            "developers."));
    Label8 = label("Label8", QStringLiteral("Decompressor and its front-end: the Quillmere "
                                            "developers."));
    Label9 = label("Label9", QStringLiteral("Texture and file notes: the players who mod "
                                            "Dunmarrow and share what they find."));
    Label10 =
        label("Label10", QStringLiteral("Testing: everyone who sent in a texture that did not "
                                        "look right."));
    Label11 = label("Label11", QStringLiteral("Dunmarrow and its files belong to their makers; "
                                              "Quillmere only reads and writes copies."));
    Label12 = label("Label12", QStringLiteral("Thanks to all map makers and modders who keep the "
                                              "game alive."));
    Label14 = heading("Label14", QStringLiteral("Contacts :"));
    Label15 = label("Label15", QStringLiteral("Questions and problems: open an issue on the "
                                              "project's issue tracker."));
}

void Form2::createLayout() {
    auto* top = new QHBoxLayout;
    for (QPushButton* b : {Bo_Main, Bo_SST, Bo_TAI, Bo_Log, Bo_Misc})
        top->addWidget(b);
    top->addStretch();

    auto* left = new QVBoxLayout;
    // The list type is spelled out because the entries point to different classes; a bare braced
    // list would need them all to have one type.
    for (QWidget* w : std::initializer_list<QWidget*>{Bo_SSA, Bo_PK01, Bo_Open, Bo_Save, Bo_convert,
                                                      Bo_Browse, mask, Option1, shmask, Label16})
        left->addWidget(w);
    left->addStretch();
    left->addWidget(Bo_url);
    left->addWidget(Command1);
    auto* leftColumn = new QWidget;
    leftColumn->setObjectName(QStringLiteral("leftColumn"));
    leftColumn->setLayout(left);
    leftColumn->setFixedWidth(200);
    left->setContentsMargins(0, 0, 0, 0);

    displayFrame = new QFrame;
    displayFrame->setObjectName(QStringLiteral("displayFrame"));
    displayFrame->setFrameShape(QFrame::StyledPanel);
    auto* display = new QVBoxLayout(displayFrame);
    for (QWidget* w :
         std::initializer_list<QWidget*>{Label13, Label4, Label5, Label6, Label7, Label8, Label9,
                                         Label10, Label11, Label12, Label14, Label15, textureInfo})
        display->addWidget(w);
    // The picture and the editor take the free height and a hidden widget takes none, so the
    // visible one fills the frame. On the information panels both are hidden, and the closing
    // stretch keeps the text at the top.
    display->addWidget(Pi_Viewer, 1);
    display->addWidget(RTF_Viewer, 1);
    display->addStretch();
    Label5->setContentsMargins(0, 8, 0, 8);
    Label14->setContentsMargins(0, 8, 0, 0);

    auto* body = new QHBoxLayout;
    body->addWidget(leftColumn);
    body->addWidget(displayFrame, 1);

    // The window's contents scroll where the screen is smaller than they
    // need (a small screen at a high scaling); otherwise they fill it.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("studioContent"));
    auto* inner = new QVBoxLayout(content);
    inner->addLayout(top);
    inner->addLayout(body, 1);
    scroller = new QScrollArea;
    scroller->setObjectName(QStringLiteral("studioScroller"));
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus); // a frame for the controls, not a control
    scroller->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroller);
}

void Form2::createKeys() {
    pressButtonsOnEnter(this);
    // The row gets a function instead of a button, so that the answer follows panel_ and
    // showPanel() need not tell it about a change.
    panelKeys_ = new ButtonRowKeys(this, {Bo_Main, Bo_SST, Bo_TAI, Bo_Log, Bo_Misc},
                                   [this]() -> QAbstractButton* { return panelButton(); });
    // As the eye reads: the panel row, the left column from the top, the
    // display.
    setTabChain({Bo_Main, Bo_SST, Bo_TAI, Bo_Log, Bo_Misc, Bo_SSA, Bo_PK01, Bo_Open, Bo_Save,
                 Bo_convert, Bo_Browse, mask, Option1, shmask, Bo_url, Command1, Pi_Viewer,
                 RTF_Viewer});
    // A plain text edit takes Tab as input, so the keyboard needs another way out of the editor.
    leaveWithCtrlTab(RTF_Viewer);
}

QAbstractButton* Form2::panelButton() const {
    // There is no default label, so that a compiler that checks enum switches can point out a new
    // panel left out here. The return after the switch is for a value outside the enum.
    switch (panel_) {
    case Panel::Main:
        return Bo_Main;
    case Panel::Misc:
        return Bo_Misc;
    case Panel::Textures:
        return Bo_SST;
    case Panel::UnitAIs:
        return Bo_TAI;
    case Panel::LogFiles:
        return Bo_Log;
    }
    return Bo_Main;
}

void Form2::connectControls() {
    connect(Bo_Main, &QPushButton::clicked, this, [this] { showPanel(Panel::Main); });
    connect(Bo_SST, &QPushButton::clicked, this, [this] { showPanel(Panel::Textures); });
    connect(Bo_TAI, &QPushButton::clicked, this, [this] { showPanel(Panel::UnitAIs); });
    connect(Bo_Log, &QPushButton::clicked, this, [this] { showPanel(Panel::LogFiles); });
    connect(Bo_Misc, &QPushButton::clicked, this, [this] {
        showPanel(Panel::Misc);
        showTip();
    });
    connect(Bo_Open, &QPushButton::clicked, this, &Form2::openClicked);
    connect(Bo_Save, &QPushButton::clicked, this, &Form2::saveClicked);
    connect(Bo_convert, &QPushButton::clicked, this, &Form2::convertTexture);
    connect(Bo_Browse, &QPushButton::clicked, this, &Form2::browseTextures);
    // Uses clicked and not toggled: choosing one radio button also switches the other off, and
    // toggled would then load the picture twice. Setting a button from code causes no preview
    // either.
    connect(mask, &QRadioButton::clicked, this, &Form2::previewAgain);
    connect(Option1, &QRadioButton::clicked, this, &Form2::previewAgain);
    connect(shmask, &QCheckBox::clicked, this, &Form2::previewAgain);
    connect(Bo_SSA, &QPushButton::clicked, this, &Form2::startArchiveExtractor);
    connect(Bo_PK01, &QPushButton::clicked, this, &Form2::showDecompressor);
    connect(Bo_url, &QPushButton::clicked, this, &Form2::showTutorials);
    connect(Command1, &QPushButton::clicked, this, &Form2::askToQuit);
}

// Save acts on what a successful open in the current file panel gave it.
void Form2::updateButtons() {
    // One save at a time: Save waits until the last one is written.
    Bo_Save->setEnabled(fileOpen_ && !saver_->running());
}

// Visibility goes by three groups: information for Main and Misc, the texture controls, and the
// editor for scripts and logs. A file panel starts empty whenever it is shown, even if it was
// already the current one, so a caller that wants to show a file must switch first and load
// afterwards.
void Form2::showPanel(Panel panel) {
    panel_ = panel;
    const bool info = panel == Panel::Main || panel == Panel::Misc;
    const bool textures = panel == Panel::Textures;
    const bool text = panel == Panel::UnitAIs || panel == Panel::LogFiles;

    Bo_SSA->setVisible(info);
    Bo_PK01->setVisible(info);
    for (QLabel* l : {Label4, Label5, Label6, Label7, Label8, Label9, Label10, Label11, Label12,
                      Label13, Label14, Label15})
        l->setVisible(info);
    Bo_Open->setVisible(!info);
    Bo_Save->setVisible(!info);
    Bo_convert->setVisible(textures);
    Bo_Browse->setVisible(textures);
    mask->setVisible(textures);
    Option1->setVisible(textures);
    shmask->setVisible(textures);
    Pi_Viewer->setVisible(textures);
    textureInfo->setVisible(textures);
    RTF_Viewer->setVisible(text);
    // Main and Misc hold no file, so what the last file panel left is not touched until a file
    // panel is shown again.
    if (info) return;

    Label3.clear();
    fileOpen_ = false;
    updateButtons();
    if (textures) {
        Bo_Open->setText(QLatin1Char('&') + kOpenTexture);
        Bo_Save->setText(QLatin1Char('&') + kSaveTexture);
        session_.clear();
        Pi_Viewer->clear();
        textureInfo->clear();
    } else {
        const bool script = panel == Panel::UnitAIs;
        Bo_Open->setText(QLatin1Char('&') + (script ? kOpenScript : kOpenLog));
        Bo_Save->setText(QLatin1Char('&') + (script ? kSaveScript : kSaveLog));
        RTF_Viewer->clear();
        // A new empty document keeps document_ in step with the cleared editor. The old one is let
        // go, not changed.
        document_ = std::make_shared<const text::TextDocument>();
    }
    // The next step: opening a file.
    if (isVisible()) Bo_Open->setFocus(Qt::OtherFocusReason);
}

// --- Textures -----------------------------------------------------------

// Where the save of a file made from `source` starts: the last folder of
// `kind`, else the source's own, with the source's name and `extension`.
QString Form2::besideAs(const QString& kind, const QString& source, const char* extension) {
    // Only the last extension is exchanged: /mods/wall.v2.sst with "tga" gives the name
    // wall.v2.tga.
    const QFileInfo info(source);
    const QString name = info.completeBaseName() + QLatin1Char('.') + QLatin1String(extension);
    return joinPath(dialogFolder(kind, info.absolutePath()), name);
}

// True means that the file was refused and the user has been told, so the caller just stops.
bool Form2::refuseCompressed(const QString& path) {
    if (!texture::isCompressedFile(toFsPath(path))) return false;
    host().beep();
    host().message(QStringLiteral("File is compressed. Run PK01 Decompresser to decompress."),
                   QStringLiteral("The file is compressed !"), Icon::Critical, Buttons::Ok);
    return true;
}

void Form2::reportFailure(const std::string& message) {
    host().beep();
    host().message(QString::fromStdString(message), QString(), Icon::Warning, Buttons::Ok);
}

// Runs after a failed open as well, so that the display follows what the session holds then.
// Without a bitmap the picture stays a null image, and the viewer is handed that.
void Form2::showSessionPicture() {
    QImage picture;
    const quillmere::Bytes& bitmap = session_.bitmap();
    if (!bitmap.empty())
        picture.loadFromData(bitmap.data(), static_cast<int>(bitmap.size()), "BMP");
    Pi_Viewer->setImage(picture);
    textureInfo->setText(QString::fromStdString(session_.infoLine()));
}

// Loads the file from disk in the view that Option1 and shmask ask for and shows it. Opening, the
// folder browser, a conversion and a changed view all come through here. A failure has been
// reported by the time this returns false, so callers only tidy up.
bool Form2::PreviewSST(const QString& path) {
    // A call that comes in while another is loading leaves the session alone and answers whether
    // it holds a texture.
    if (previewBusy_) return session_.hasTexture();
    previewBusy_ = true;
    const auto view = texture::viewFor(Option1->isChecked(), shmask->isChecked());
    const texture::Status status = session_.open(toFsPath(path), view);
    showSessionPicture();
    // The note is added behind whatever Label3 holds, so Label3 need not be a plain path on this
    // panel. The texture code takes its paths from filen instead.
    if (status && !session_.preview().hasAlpha) Label3 += kNoAlphaNote;
    previewBusy_ = false;
    // Reported after previewBusy_ is cleared, so that a preview asked for while the message is up
    // is not turned away.
    if (!status) reportFailure(status.message);
    return status.ok;
}

// A texture that could not be shown leaves nothing behind that refers to it.
void Form2::forgetTexture() {
    // With the placeholder back, a click on the mask controls does not try the failed file again.
    filen = kFilenPlaceholder;
    Label3.clear();
    fileOpen_ = false;
    updateButtons();
}

void Form2::openTexture() {
    const auto path =
        chooseOpenFile(filekind::kTextures, QStringLiteral("Open texture"), kTextureFilter);
    if (!path) return;
    showTextureFile(*path);
}

// Both the open dialog and the folder browser end here, so a texture is checked and shown the same
// way from either.
void Form2::showTextureFile(const QString& path) {
    Label3.clear();
    if (refuseCompressed(path)) return;
    filen = path;
    Label3 = filen;
    if (!PreviewSST(path)) {
        forgetTexture();
        return;
    }
    fileOpen_ = true;
    updateButtons();
    Bo_Save->setFocus(Qt::OtherFocusReason); // the next step: the export
}

void Form2::browseTextures() {
    const auto folder =
        chooseFolderFor(filekind::kFolders, QStringLiteral("Browse the textures of a folder"));
    if (!folder || folder->isEmpty()) return;
    browseFolder(*folder);
}

void Form2::browseFolder(const QString& folder) {
    // The browser is kept between calls, so its signal is connected once for each window made, and
    // a later call only gives it another folder.
    if (!browser_) {
        browser_ = new TextureBrowser(this);
        fitToScreen(browser_, browser_->size(), this);
        closeOnEscape(browser_);
        connect(browser_, &TextureBrowser::openRequested, this, [this](const QString& path) {
            // The switch must come before the load: showPanel() clears the session, Label3 and
            // fileOpen_, and would wipe a texture that was just opened.
            if (panel_ != Panel::Textures) showPanel(Panel::Textures);
            showTextureFile(path);
            raise();
            activateWindow();
        });
    }
    browser_->show();
    browser_->raise();
    browser_->browse(folder);
}

// The export is prepared before the user is asked for a name, the target is checked before the
// question about replacing it, and the hold is taken just before the write. A step that fails ends
// the export with its own message; a cancelled dialog ends it without one.
void Form2::exportTexture() {
    if (texture::Status s = session_.prepareExport(); !s) {
        reportFailure(s.message);
        return;
    }
    // The start name comes from filen, as Label3 may carry the alpha note: wall.sst starts the
    // dialog at wall.tga.
    const auto target = chooseSaveFile(filekind::kImages, QStringLiteral("Save texture as TGA"),
                                       kTargaFilter, besideAs(filekind::kImages, filen, "tga"));
    if (!target) return;
    if (texture::Status s = session_.checkExportTarget(toFsPath(*target)); !s) {
        reportFailure(s.message);
        return;
    }
    if (!mayReplace(*target)) return;
    // The chosen file is resolved and locked from here to its write.
    files::TargetHold hold;
    if (texture::Status s = hold.take(toFsPath(*target)); !s) {
        reportFailure(s.message);
        return;
    }
    // hold is a local variable that lasts until the function returns, so it still covers this
    // write.
    if (texture::Status s = session_.finishExport(toFsPath(*target)); !s) reportFailure(s.message);
}

// The image is converted before a target is asked for, so one that cannot be used is reported at
// once. The result is first a working file of the session, which PreviewSST() shows;
// saveConverted() then brings it to the chosen target. An image castle.png starts that dialog at
// castle.sst.
void Form2::convertTexture() {
    const auto source =
        chooseOpenFile(filekind::kImages, QStringLiteral("Open image"), kImageFilter);
    if (!source) return;
    if (texture::Status s = session_.convert(toFsPath(*source)); !s) {
        reportFailure(s.message);
        return;
    }
    const auto target =
        chooseSaveFile(filekind::kTextures, QStringLiteral("Save texture"), kTextureFilter,
                       besideAs(filekind::kTextures, *source, "sst"));
    if (!target) return;
    // Source and target are checked as a pair, and before the question about replacing, so the
    // user is not asked to replace a file that is refused anyway.
    if (texture::Status s = session_.checkConvertTarget(toFsPath(*source), toFsPath(*target)); !s) {
        reportFailure(s.message);
        return;
    }
    if (!mayReplace(*target)) return;
    // The chosen file is resolved and locked from here to its write: the
    // working files written meanwhile cannot lead the save anywhere else.
    files::TargetHold hold;
    if (texture::Status s = hold.take(toFsPath(*target)); !s) {
        reportFailure(s.message);
        return;
    }
    // The working texture is shown, and so becomes the source of the next export.
    if (!PreviewSST(fromFsPath(session_.convertFile()))) {
        // PreviewSST() has already reported the failure, and the target has not been saved at this
        // point.
        forgetTexture();
        return;
    }
    if (texture::Status s = session_.saveConverted(toFsPath(*source), toFsPath(*target)); !s) {
        reportFailure(s.message);
        return;
    }
    // From here on previewAgain() and the next export's start name go by the saved texture, not by
    // the working file.
    filen = *target;
    // Say what was read and which texture it became.
    textureInfo->setText(textureInfo->text() + QStringLiteral("\nBuilt from ") +
                         QString::fromStdString(session_.lastImport().summary()) +
                         QLatin1Char('.'));
}

void Form2::previewAgain() {
    // Before any texture was opened or converted there is nothing to show.
    if (filen == kFilenPlaceholder) return;
    // The file is read again for each change of view. If it has gone or can no longer be read, the
    // texture is forgotten and Save is disabled.
    if (!PreviewSST(filen)) forgetTexture();
}

// --- Text panels ----------------------------------------------------------

bool Form2::loadText(const QString& path) {
    // Opened into a local pointer first: after a failure document_ and the editor still hold the
    // earlier text together. On success the pointer is exchanged and the old document itself is
    // not altered.
    std::shared_ptr<const text::TextDocument> opened;
    if (files::Status s = text::openTextFile(toFsPath(path), opened); !s) {
        reportFailure(s.message);
        return false;
    }
    document_ = std::move(opened);
    showDocument(RTF_Viewer, *document_);
    return true;
}

void Form2::openScript() {
    Label3.clear();
    const auto path = chooseOpenFile(filekind::kScripts, QStringLiteral("Open unit AI script"),
                                     QStringLiteral("Unit AI files (*.tai)|*.tai"));
    if (!path) return;
    Label3 = *path;
    if (refuseCompressed(*path)) return;
    if (!loadText(*path)) return;
    fileOpen_ = true;
    updateButtons();
    RTF_Viewer->setFocus(Qt::OtherFocusReason); // the next step: the text
}

// Label3 is set only after the load, so a cancelled, refused or failed open leaves the earlier
// log, its name and the Save button as they were.
void Form2::openLog() {
    const auto path = chooseOpenFile(filekind::kLogs, QStringLiteral("Open log file"),
                                     QStringLiteral("Log files (*.log)|*.log"));
    if (!path) return;
    if (refuseCompressed(*path)) return;
    if (!loadText(*path)) return;
    Label3 = *path;
    fileOpen_ = true;
    updateButtons();
    RTF_Viewer->setFocus(Qt::OtherFocusReason);
}

// The text is handed over before the dialog opens, so what is saved is the text as it was when
// Save was pressed. The end of the write is told by the finished signal connected in the
// constructor; a return from here does not mean that the file is written.
void Form2::saveText(const QString& kind, const QString& title, const QString& filter,
                     const QString& start) {
    if (saver_->running()) return;
    // Unchanged lines keep their bytes; only what the user edited is encoded
    // anew, beside the window while the save dialog is open.
    saver_->start(document_, editorText(RTF_Viewer));
    updateButtons();
    const auto target = chooseSaveFile(kind, title, filter, start);
    if (!target || !mayReplace(*target)) {
        // cancel() comes before updateButtons(), which asks saver_->running() whether Save may be
        // used again. A refused replacement ends the save in the same way as a cancelled dialog.
        saver_->cancel();
        updateButtons();
        return;
    }
    // Save is not enabled here, since the write is still to end; the handler of the finished
    // signal does that.
    saver_->writeTo(toFsPath(*target));
}

// --- Dispatch and launchers -----------------------------------------------

void Form2::openClicked() {
    // The caption decides, not panel_: "&Open(TAI files)" loses its "&" and equals kOpenScript. A
    // caption that equals none of the three does nothing.
    const QString caption = withoutAccelerator(Bo_Open->text());
    if (caption == kOpenTexture)
        openTexture();
    else if (caption == kOpenScript)
        openScript();
    else if (caption == kOpenLog)
        openLog();
}

void Form2::saveClicked() {
    if (Label3.isEmpty()) return;
    // A script is offered under its own path, so saving it again means replacing it. A log goes
    // out as text under another extension: fights.log is offered as fights.txt.
    const QString caption = withoutAccelerator(Bo_Save->text());
    if (caption == kSaveTexture)
        exportTexture();
    else if (caption == kSaveScript)
        // The opened script's own folder and name.
        saveText(filekind::kScripts, QStringLiteral("Save unit AI script"),
                 QStringLiteral("Unit AI scripts (*.tai)|*.tai"), Label3);
    else if (caption == kSaveLog)
        saveText(filekind::kTexts, QStringLiteral("Save log as text"),
                 QStringLiteral("Text (*.txt)|*.txt"), besideAs(filekind::kTexts, Label3, "txt"));
}

// Both ways to fail fill failure and share the one message at the end; a successful start returns
// before it.
void Form2::startArchiveExtractor() {
    const QString program = joinPath(host().programFolder(), executableName("ssaextract"));
    QString failure;
    if (!QFileInfo::exists(program)) {
        failure = QStringLiteral("The archive extractor was not found. It is looked for "
                                 "beside Quillmere:\r\n%1")
                      .arg(program);
    } else if (!host().startProgram(program, {}, &failure)) {
        // The right side is built in full before the assignment, so failure can supply the host's
        // reason and then take the whole message.
        failure = QStringLiteral("The archive extractor could not be started:\r\n%1\r\n%2")
                      .arg(program, failure);
    } else {
        return;
    }
    host().beep();
    host().message(failure, QString(), Icon::Warning, Buttons::Ok);
}

// Form1 gets no parent and so is a separate top-level window, which deletes itself when closed. It
// is fitted to the screen only when created, so showing it again keeps the size and place the user
// gave it.
void Form2::showDecompressor() {
    if (!form1_) {
        form1_ = new Form1;
        fitToScreen(form1_, form1_->size(), this);
    }
    form1_->show();
    form1_->raise();
    form1_->activateWindow();
}

void Form2::showTip() {
    if (!tip_) {
        tip_ = new frmTip;
        fitToScreen(tip_, tip_->size(), this);
    }
    tip_->show();
    tip_->raise();
}

void Form2::showTutorials() {
    host().message(QStringLiteral("Nothing here yet"), QString(), Icon::None, Buttons::Ok);
}

// tip_ and form1_ have no parent, so closing this window would leave them open, and an application
// that ends with its last window would go on running.
void Form2::closeEvent(QCloseEvent* event) {
    if (tip_) tip_->close();
    if (form1_) form1_->close();
    if (browser_) browser_->close();
    QWidget::closeEvent(event);
}

// Exit asks first; closing the window by its frame goes straight to closeEvent(), which does not
// ask.
void Form2::askToQuit() {
    if (host().message(QStringLiteral("Are you sure you want to quit ?"), QStringLiteral("Quit ?"),
                       Icon::Question, Buttons::YesNo) != Answer::Yes)
        return;
    // close() comes first, so that closeEvent() closes the secondary windows before the event loop
    // is told to end.
    close();
    QCoreApplication::quit();
}

} // namespace quillmere
