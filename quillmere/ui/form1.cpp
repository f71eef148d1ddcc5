/*
 * Lets the user pick a compressed file and an output path, runs the external decompressor on the
 * pair and judges the result itself. The browse handlers fill two stored paths and their read-only
 * fields; decompress() checks them and hands them to runDecompressor(), which waits for the
 * program, compares the output with the size the input states and then opens a viewer. While that
 * wait lasts waiting_ is set and a close is postponed. Whole folders go another way:
 * decompressFolder() opens a FolderRun window, which does its own work and reporting.
 */
#include "ui/form1.h"

#include "decompressor/decodedsize.h"
#include "platform/filedialogs.h"
#include "platform/host.h"
#include "texture/texture.h"
#include "ui/folderrun.h"
#include "ui/keyboard.h"
#include "ui/screenfit.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmere {

// The two placeholders also mark "nothing chosen": decompress() compares the text of the fields
// with them, so a field must show either its placeholder or a chosen path.
const QString Form1::kInputPlaceholder = QStringLiteral("Input file");
const QString Form1::kOutputPlaceholder = QStringLiteral("Output file");
// Captions and patterns alternate, parted by bars: "TGA files (*.tga)" is followed by its pattern
// "*.tga". A new kind needs both halves, or the pairs after it shift by one.
const QString Form1::kFilter = QStringLiteral(
    "TGA files (*.tga)|*.tga|MP3's (*.mp3)|*.mp3|Scenarios (*.scn)|*.scn|Log files (*.log)|*.log|"
    "Civilizations (*.civ)|*.civ|Models (*.cem)|*.cem|Textures (*.sst)|*.sst|TAI file "
    "(*.tai)|*.tai|Database files (*.dat)|*.dat|Sounds (*.wav)|*.wav");

namespace {

// Read-only, so a path enters only through a browse dialog, and the stored path and the shown text
// stay together.
QLineEdit* pathField(const char* name, const QString& placeholder) {
    auto* field = new QLineEdit(placeholder);
    field->setObjectName(QLatin1String(name));
    field->setReadOnly(true);
    QPalette grey = field->palette();
    grey.setColor(QPalette::Base, QColor(0xE0, 0xE0, 0xE0));
    field->setPalette(grey);
    field->setMinimumWidth(320);
    return field;
}

QPushButton* button(const char* name, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(QLatin1String(name));
    return b;
}

QLabel* note(const char* name, const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(true);
    return l;
}

} // namespace

// Qt::Window makes this a window of its own even when a parent is given. With WA_DeleteOnClose an
// accepted close also deletes the object, so the chosen paths do not outlast it.
Form1::Form1(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("PK01 Uncompresser"));
    setAttribute(Qt::WA_DeleteOnClose);

    Label3 = note("Label3", QStringLiteral("PK01 decompressing utility"));
    QFont big = Label3->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    Label3->setFont(big);
    Te_Input = pathField("Te_Input", kInputPlaceholder);
    Bo_ssainput = button("Bo_ssainput", QStringLiteral("&Browse"));
    Label1 = note("Label1",
                  QStringLiteral("The input file is the file that is compressed that you want to "
                                 "uncompress. It has to be one of the file types supported by "
                                 "Dunmarrow"));
    Te_Output = pathField("Te_Output", kOutputPlaceholder);
    Bo_output = button("Bo_output", QStringLiteral("B&rowse"));
    Label2 = note("Label2",
                  QStringLiteral("The output file is the new file that will be created once the "
                                 "input file is decompressed. It has to be of the same file format "
                                 "as the initial one."));
    Bo_Uncompress = button("Bo_Uncompress", QStringLiteral("&Decompress"));
    Bo_UncompressFolder = button("Bo_UncompressFolder", QStringLiteral("Decompress &Folder"));
    Bo_UncompressFolder->setToolTip(
        QStringLiteral("Decompress every compressed file of a folder and its subfolders into "
                       "another folder; the other files are copied as they are."));
    Command1 = button("Command1", QStringLiteral("&Close"));
    statusLine = note("statusLine", QString());
    statusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* grid = new QGridLayout;
    grid->addWidget(Te_Input, 0, 0);
    grid->addWidget(Bo_ssainput, 0, 1);
    grid->addWidget(Label1, 1, 0, 1, 2);
    grid->addWidget(Te_Output, 2, 0);
    grid->addWidget(Bo_output, 2, 1);
    grid->addWidget(Label2, 3, 0, 1, 2);
    grid->setVerticalSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Bo_Uncompress);
    buttons->addWidget(Bo_UncompressFolder);
    buttons->addWidget(Command1);
    // The controls were created without a parent; they come under this window, which then owns
    // them, when the layouts that hold them are attached to this one.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label3);
    layout->addSpacing(8);
    layout->addLayout(grid);
    layout->addWidget(statusLine);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(Bo_ssainput, &QPushButton::clicked, this, &Form1::browseInput);
    connect(Bo_output, &QPushButton::clicked, this, &Form1::browseOutput);
    connect(Bo_Uncompress, &QPushButton::clicked, this, &Form1::decompress);
    connect(Bo_UncompressFolder, &QPushButton::clicked, this, &Form1::decompressFolder);
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);

    // Enter decompresses (or presses the focused button), Escape closes;
    // Tab as the eye reads, the focus on the next step.
    pressButtonsOnEnter(this);
    setDefaultButton(this, Bo_Uncompress);
    closeOnEscape(this);
    setTabChain({Te_Input, Bo_ssainput, Te_Output, Bo_output, Bo_Uncompress, Bo_UncompressFolder,
                 Command1});
    Bo_ssainput->setFocus(Qt::OtherFocusReason);
    resize(560, 270);
}

void Form1::browseInput() {
    const auto path = chooseOpenFile(filekind::kCompressed,
                                     QStringLiteral("Choose the compressed file"), kFilter);
    // No value means a cancelled dialog, and the earlier choice stays. An empty value clears the
    // choice and brings the placeholder back.
    if (!path) return;
    RichTextBox2 = *path;
    Te_Input->setText(path->isEmpty() ? kInputPlaceholder : *path);
    Bo_output->setFocus(Qt::OtherFocusReason);
}

// The output dialog starts with the input's name, so that its filter is the
// input's kind: in the last output folder, or beside the input with
// "-decoded" before the extension.
QString Form1::outputStart() const {
    if (RichTextBox2.isEmpty()) return dialogFolder(filekind::kDecompressed);
    const QFileInfo input(RichTextBox2);
    const QString folder = dialogFolder(filekind::kDecompressed, input.absolutePath());
    // Compared as locations, not as text. For /mods/wall.v2.sst with /out as the last output
    // folder the start is /out/wall.v2.sst; if the folder is /mods itself it is
    // /mods/wall.v2-decoded.sst, so that the input is not suggested as its own output.
    if (QFileInfo(folder) != QFileInfo(input.absolutePath()))
        return joinPath(folder, input.fileName());
    const QString extension =
        input.suffix().isEmpty() ? QString() : QLatin1Char('.') + input.suffix();
    return joinPath(folder, input.completeBaseName() + QStringLiteral("-decoded") + extension);
}

void Form1::browseOutput() {
    const auto path = chooseSaveFile(
        filekind::kDecompressed, QStringLiteral("Choose the output file"), kFilter, outputStart());
    if (!path) return;
    RichTextBox3 = *path;
    Te_Output->setText(path->isEmpty() ? kOutputPlaceholder : *path);
    Bo_Uncompress->setFocus(Qt::OtherFocusReason);
}

void Form1::warn(const QString& text) {
    host().beep();
    host().message(text, QString(), Icon::Warning, Buttons::Ok);
}

void Form1::decompress() {
    if (Te_Input->text() == kInputPlaceholder || Te_Output->text() == kOutputPlaceholder) {
        host().beep();
        host().message(QStringLiteral("You need to set an input file and an output file"),
                       QStringLiteral("Error !"), Icon::Critical, Buttons::Ok);
        return;
    }
    const QString input = RichTextBox2;
    const QString output = RichTextBox3;
    if (!texture::isCompressedFile(toFsPath(input))) {
        host().message(QStringLiteral("File is not compressed !"), QString(), Icon::None,
                       Buttons::Ok);
        return;
    }
    // Writing the output over the input would destroy the compressed file
    // while it is being read.
    const QFileInfo in(input), out(output);
    // Canonical paths follow links and drop "." and "..", so two spellings of one file compare
    // equal. A missing file has an empty canonical path, hence the test for existence first.
    if (out.exists() && in.canonicalFilePath() == out.canonicalFilePath()) {
        warn(QStringLiteral("The output file must not be the input file."));
        return;
    }

    if (!mayReplace(output)) return;

    const QString program = decompressorProgram();
    // decompressorProgram() has already told the user why, so an empty answer needs no second
    // message.
    if (program.isEmpty()) return;
    runDecompressor(program, input, output);
}

// The decompressor beside the studio, or empty after saying where it was
// looked for.
QString Form1::decompressorProgram() {
    const QString program = joinPath(host().programFolder(), executableName("pellwick"));
    if (QFileInfo::exists(program)) return program;
    warn(QStringLiteral("The decompressor was not found. It is looked for beside "
                        "Quillmere:\r\n%1")
             .arg(program));
    return {};
}

void Form1::decompressFolder() {
    // One folder run at a time: an active one is brought to the front instead of asking for
    // folders again.
    if (folderRun_ && folderRun_->isRunning()) {
        folderRun_->raise();
        folderRun_->activateWindow();
        return;
    }
    const auto input =
        chooseFolderFor(filekind::kCompressed, QStringLiteral("Choose the folder to decompress"));
    if (!input || input->isEmpty()) return;
    const auto output = chooseFolderFor(
        filekind::kDecompressed, QStringLiteral("Choose the folder for the decompressed files"));
    if (!output || output->isEmpty()) return;
    const QString program = decompressorProgram();
    if (program.isEmpty()) return;
    // The window of an ended run goes only now, when both folders and the program are settled; a
    // dialog cancelled above leaves its summary on the screen.
    if (folderRun_) folderRun_->close();
    folderRun_ = new FolderRun(this);
    fitToScreen(folderRun_, folderRun_->size(), this);
    closeOnEscape(folderRun_);
    folderRun_->show();
    folderRun_->start(program, *input, *output);
}

void Form1::closeEvent(QCloseEvent* event) {
    // The close is only noted here. runDecompressor() is still on the stack and goes on using this
    // object, which an accepted close would mark for deletion; it calls close() itself once the
    // program has ended.
    if (waiting_) {
        closeRequested_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

namespace {

QString byteCount(qint64 bytes) {
    return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

void Form1::runDecompressor(const QString& program, const QString& input, const QString& output) {
    statusLine->clear();
    // The state of the output is taken into locals before the program starts, to be compared after
    // a failure. -1 and the null date stand for a file that did not exist.
    const QFileInfo before(output);
    const bool existed = before.exists();
    const qint64 sizeBefore = existed ? before.size() : -1;
    const QDateTime changedBefore = existed ? before.lastModified() : QDateTime();
    // What the decoded file must hold; the decoder can end without an error
    // on a damaged stream.
    const auto stated = decompressor::statedSize(toFsPath(input));

    waiting_ = true;
    const ProcessResult result = host().runProgram(program, {input, output});
    // Must be false before close() is called below, or closeEvent() would ignore that close too.
    waiting_ = false;
    if (closeRequested_) {
        close();
        return;
    }

    const QString shownOutput = QDir::toNativeSeparators(output);
    if (!result.started) {
        // The arg() with two strings fills both places in one pass, so a "%2" inside the path is
        // left as it is.
        warn(QStringLiteral("The decompressor could not be started:\r\n%1\r\n%2")
                 .arg(program, result.failure));
        return;
    }
    const QFileInfo after(output);
    if (!result.succeeded()) {
        QString reason = result.errorOutput;
        // The program's own error text comes first. Without one, a crash gives the host's
        // description and another end its exit status, such as "It ended with status 3."
        if (reason.isEmpty())
            reason = result.crashed
                         ? result.failure
                         : QStringLiteral("It ended with status %1.").arg(result.exitCode);
        QString text = QStringLiteral("The file could not be decompressed:\r\n%1").arg(reason);
        // Only an output that this run changed is called partial. An old file of 2048 bytes with
        // the same size and time goes unmentioned; a new file, or the old one now at 512 bytes, is
        // reported.
        const bool touched = after.exists() && (!existed || after.size() != sizeBefore ||
                                                after.lastModified() != changedBefore);
        if (touched)
            text += QStringLiteral("\r\nA partial output was left: %1 (%2).")
                        .arg(shownOutput, byteCount(after.size()));
        statusLine->setText(QStringLiteral("Decompression failed."));
        warn(text);
        return;
    }
    // An end without an error is not yet a success. sizeMismatch() gives an empty string for a
    // match, otherwise the reason; in that case the output is kept but no viewer opens. If the
    // input states no size, this check is left out.
    if (stated) {
        if (const std::string why = decompressor::sizeMismatch(*stated, toFsPath(output));
            !why.empty()) {
            const QString reason = QString::fromStdString(why);
            statusLine->setText(QStringLiteral("Decompression failed: %1.").arg(reason));
            warn(QStringLiteral("The file was not decompressed whole: %1.\r\nWhat was decoded is "
                                "kept in %2.")
                     .arg(reason, shownOutput));
            return;
        }
    }
    statusLine->setText(QStringLiteral("Decompressed: %1 written (%2).")
                            .arg(shownOutput, byteCount(after.exists() ? after.size() : 0)));
    startViewers(output);
}

void Form1::startViewers(const QString& output) {
    // The rules look at the path of the input, in lower case so that THEME.WAV counts as .wav,
    // while the file that is opened is the output.
    const QString name = RichTextBox2.toLower();
    struct Rule {
        const char* extension;
        Viewer viewer;
        const char* what;
    };
    static const Rule rules[] = {
        {".wav", Viewer::MediaPlayer, "The media player"},
        {".mp3", Viewer::MediaPlayer, "The media player"},
        {".tai", Viewer::TextEditor, "The text editor"},
    };
    for (const Rule& rule : rules) {
        if (!name.contains(QLatin1String(rule.extension))) continue;
        QString failure;
        // A viewer that does not start only gives a warning; the decompressed file and the status
        // line stay as they are.
        if (!host().openViewer(rule.viewer, output, &failure))
            warn(QStringLiteral("%1 could not be started on:\r\n%2\r\n%3")
                     .arg(QLatin1String(rule.what), QDir::toNativeSeparators(output), failure));
    }
}

} // namespace quillmere
