// The studio's dialogs: the filters Qt is given, the extension of a typed
// name, the folders the dialogs start in, and, through the real host with
// Qt's own dialogs answered by the test, the window a dialog opens over.

#include "platform/filedialogs.h"
#include "platform/qthost.h"
#include "studio_fixture.h"
#include "ui/form1.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

using namespace quillmere;
using namespace quillmere::testsupport;
using Kind = HostCall::Kind;

// The executable's QApplication comes from form2_test.cpp.

namespace {

const QString kImageFilter =
    QStringLiteral("Images (*.tga;*.png;*.bmp)|*.tga;*.png;*.bmp|Targa (*.tga)|*.tga|"
                   "PNG (*.png)|*.png|BMP (*.bmp)|*.bmp");

// Paths of names written in UTF-8 here, the same on every system.
std::filesystem::path u8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

QString nat(const std::filesystem::path& p) {
    return QDir::toNativeSeparators(fromFsPath(p));
}

void touch(const std::filesystem::path& p) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

// The names a file dialog of Qt's own lists in `folder` under `qtFilter`.
QStringList listed(const std::filesystem::path& folder, const QString& qtFilter) {
    QFileDialog dialog(nullptr, QString(), qs(folder), qtFilter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (model == nullptr) return {QStringLiteral("<no model>")};
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    dialog.setDirectory(qs(folder));
    // The model reads folders on a thread of its own and reports each folder
    // it has read, the folders above this one as well: wait for this one.
    const QFileInfo wanted(qs(folder));
    const auto folderRead = [&] {
        for (const QList<QVariant>& call : loaded)
            if (QFileInfo(call.value(0).toString()) == wanted) return true;
        return false;
    };
    for (int waited = 0; !folderRead() && waited < 10000; waited += 50)
        loaded.wait(50);
    QCoreApplication::processEvents();
    const QModelIndex root = model->index(qs(folder));
    QStringList names;
    for (int i = 0; i < model->rowCount(root); ++i)
        names << model->index(i, 0, root).data().toString();
    names.sort(Qt::CaseInsensitive);
    return names;
}

} // namespace

// --- Filters and extensions --------------------------------------------------

TEST(StudioFilters, EveryPatternOfAnEntryIsOneQtPattern) {
#ifdef _WIN32
    const bool upper = false; // Windows matches names in any case
#else
    const bool upper = true;
#endif
    struct Case {
        const char* system;
        QStringList windows; // the entries on Windows
        QStringList other;   // elsewhere, where names are case-sensitive
    };
    const Case cases[] = {
        {"Images (*.tga;*.png;*.bmp)|*.tga;*.png;*.bmp|Targa (*.tga)|*.tga",
         {"Images (*.tga *.png *.bmp)", "Targa (*.tga)"},
         {"Images (*.tga *.TGA *.png *.PNG *.bmp *.BMP)", "Targa (*.tga *.TGA)"}},
        {"TAI file (*.tai)|*.tai", {"TAI file (*.tai)"}, {"TAI file (*.tai *.TAI)"}},
        // A description without its patterns gets them.
        {"Unit AI scripts|*.tai", {"Unit AI scripts (*.tai)"}, {"Unit AI scripts (*.tai *.TAI)"}},
        {"All files (*.*)|*.*", {"All files (*.*)"}, {"All files (*.*)"}},
        {"MP3's (*.mp3)|*.mp3", {"MP3's (*.mp3)"}, {"MP3's (*.mp3 *.MP3)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qtFilterEntries(QString::fromLatin1(c.system)), upper ? c.other : c.windows)
            << c.system;
    EXPECT_EQ(toQtFilter(QStringLiteral("Text (*.txt)|*.txt|All (*.*)|*.*")),
              upper ? "Text (*.txt *.TXT);;All (*.*)" : "Text (*.txt);;All (*.*)");
}

// The Convert dialog's first entry lists every image, in either case, and
// nothing else (as given before, "*.tga;*.png;*.bmp" was one pattern that
// no name matched).
TEST(StudioFilters, TheImageFilterListsTheImagesOfAFolder) {
    TempFolder dir;
    for (const char* name : {"a.tga", "B.TGA", "c.png", "D.PNG", "e.bmp", "notes.txt", "f.sst"})
        touch(dir / name);
    const QString entry = qtFilterEntries(kImageFilter).front();
    EXPECT_EQ(listed(dir.path(), entry),
              (QStringList{"a.tga", "B.TGA", "c.png", "D.PNG", "e.bmp"}));
    EXPECT_EQ(listed(dir.path(), qtFilterEntries(kImageFilter)[1]),
              (QStringList{"a.tga", "B.TGA"}));
}

TEST(StudioFilters, ATypedExtensionIsKeptAndAMissingOneIsTheFilters) {
    struct Case {
        const char* path;
        const char* entry;
        const char* result;
    };
    const Case cases[] = {
        {"/maps/archer", "Targa (*.tga *.TGA)", "/maps/archer.tga"},
        {"/maps/archer.TGA", "Targa (*.tga *.TGA)", "/maps/archer.TGA"},
        {"/maps/Bogenschütze entpackt.tai", "TGA files (*.tga)", "/maps/Bogenschütze entpackt.tai"},
        {"/maps/Bogenschütze entpackt", "TAI file (*.tai)", "/maps/Bogenschütze entpackt.tai"},
        {"/maps.d/archer", "Text (*.txt)", "/maps.d/archer.txt"},
        {"/maps/archer", "All files (*.*)", "/maps/archer"},
        {"/maps/archer", "Images (*.tga *.png)", "/maps/archer.tga"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withFilterExtension(QString::fromUtf8(c.path), QString::fromUtf8(c.entry)),
                  QString::fromUtf8(c.result))
            << c.path << " with " << c.entry;
    const QStringList frontEnd = qtFilterEntries(Form1::kFilter);
    EXPECT_TRUE(filterEntryFor(frontEnd, QStringLiteral("/x/Bogenschütze.tai"))
                    .startsWith(QStringLiteral("TAI file (*.tai")));
    EXPECT_TRUE(filterEntryFor(frontEnd, QStringLiteral("SOUND.WAV"))
                    .startsWith(QStringLiteral("Sounds (*.wav")));
    EXPECT_EQ(filterEntryFor(frontEnd, QStringLiteral("/x/readme")), QString());
}

// --- Where the windows' dialogs start ----------------------------------------

class DialogStart : public StudioTest {
  protected:
    // Writes a file of `bytes` (text when empty) and returns its path.
    std::filesystem::path file(const std::string& rel, const Bytes& bytes = {}) {
        const auto p = dir.path() / u8(rel);
        std::filesystem::create_directories(p.parent_path());
        if (bytes.empty())
            std::ofstream(p) << "text\r\n";
        else
            writeBytes(p, bytes);
        return p;
    }
    HostCall lastDialog() const {
        for (auto it = host.calls.rbegin(); it != host.calls.rend(); ++it)
            if (it->kind == Kind::OpenFile || it->kind == Kind::SaveFile ||
                it->kind == Kind::Folder)
                return *it;
        return {};
    }
    static Bytes texture() {
        Bytes pixels;
        for (int i = 0; i < 4; ++i)
            append(pixels, {10 * i, 20, 30, 255});
        return makeTexture(2, 2, 32, pixels);
    }
};

// Each dialog starts in the folder its kind of file was last used in, or
// beside the file it is about with that file's name; none starts in the
// folder of the working files or the program's.
TEST_F(DialogStart, EachKindStartsWhereItWasLastUsedOrBesideItsFile) {
    const auto sst = file("game/textures/banner.sst", texture());
    click("Bo_SST");
    host.expectOpenFile(qs(sst));
    click("Bo_Open");
    const QString first = lastDialog().initial;
    EXPECT_TRUE(QFileInfo(first).isDir()) << first.toStdString();
    for (const auto& own : {programDir(), workDir()})
        EXPECT_NE(QDir::cleanPath(first), QDir::cleanPath(qs(own)));

    // The export of the texture: beside it with its name, until a TGA was
    // saved elsewhere.
    host.expectSaveFile(qs(dir / "exports/banner.tga"));
    std::filesystem::create_directories(dir / "exports");
    click("Bo_Save");
    EXPECT_EQ(lastDialog().initial, nat(dir / "game/textures/banner.tga"));
    host.expectSaveFile(std::nullopt);
    click("Bo_Save");
    EXPECT_EQ(lastDialog().initial, nat(dir / "exports/banner.tga"));

    // The next texture opens where the last one was.
    host.expectOpenFile(std::nullopt);
    click("Bo_Open");
    EXPECT_EQ(lastDialog().initial, nat(dir / "game/textures"));

    // A unit AI script is saved where it was opened, under its own name; a
    // log becomes a text file beside it.
    struct TextCase {
        const char* panel;
        std::string file;
        std::string saveStart;
    };
    const TextCase texts[] = {
        {"Bo_TAI", "game/ai/Bogenschütze.tai", "game/ai/Bogenschütze.tai"},
        {"Bo_Log", "game/logs/session.log", "game/logs/session.txt"},
    };
    for (const TextCase& t : texts) {
        click(t.panel);
        host.expectOpenFile(fromFsPath(file(t.file)));
        click("Bo_Open");
        host.expectSaveFile(std::nullopt);
        click("Bo_Save");
        EXPECT_EQ(lastDialog().initial, nat(dir.path() / u8(t.saveStart))) << t.panel;
    }

    // The kinds were kept apart.
    EXPECT_EQ(host.folders[filekind::kTextures], nat(dir / "game/textures"));
    EXPECT_EQ(host.folders[filekind::kImages], nat(dir / "exports"));
    EXPECT_EQ(host.folders[filekind::kScripts], nat(dir / "game/ai"));
    EXPECT_EQ(host.folders[filekind::kLogs], nat(dir / "game/logs"));
}

// A remembered folder that is the working files' folder, or that is gone,
// is passed over.
TEST_F(DialogStart, TheWorkingFilesFolderAndVanishedFoldersArePassedOver) {
    std::filesystem::create_directories(dir / "older");
    host.folders[filekind::kTextures] = qs(workDir());
    host.folders[filekind::kAny] = qs(dir / "older");
    EXPECT_EQ(QDir::cleanPath(dialogFolder(filekind::kTextures)),
              QDir::cleanPath(qs(dir / "older")));
    host.folders[filekind::kTextures] = qs(dir / "gone");
    EXPECT_EQ(QDir::cleanPath(dialogFolder(filekind::kTextures)),
              QDir::cleanPath(qs(dir / "older")));
    host.folders[filekind::kAny] = qs(workDir());
    const QString fallback = dialogFolder(filekind::kTextures);
    EXPECT_FALSE(fallback.isEmpty());
    EXPECT_NE(QDir::cleanPath(fallback), QDir::cleanPath(qs(workDir())));
}

// Convert: the image from the images' folder, the texture saved beside the
// image under its name (or in the textures' folder).
TEST_F(DialogStart, ConvertSavesTheTextureUnderTheImagesName) {
    Bytes tga(18, 0);
    tga[2] = 2;
    put16(tga, 12, 1);
    put16(tga, 14, 1);
    tga[16] = 24;
    append(tga, {1, 2, 3});
    const auto image = file("art/Wappen.tga", tga);
    click("Bo_SST");
    host.expectOpenFile(qs(image));
    host.expectSaveFile(std::nullopt);
    click("Bo_convert");
    EXPECT_EQ(lastDialog().initial, nat(dir / "art/Wappen.sst"));
    std::filesystem::create_directories(dir / "mod/textures");
    host.folders[filekind::kTextures] = qs(dir / "mod/textures");
    host.expectOpenFile(qs(image));
    host.expectSaveFile(std::nullopt);
    click("Bo_convert");
    EXPECT_EQ(lastDialog().initial, nat(dir / "mod/textures/Wappen.sst"));
}

// The front-end's output starts with the input's name, so its filter is the
// input's kind: beside the input as "-decoded", or in the last output folder.
TEST_F(DialogStart, TheFrontEndsOutputStartsWithTheInputsName) {
    click("Bo_PK01");
    Form1* form1 = window->decompressorWindow();
    ASSERT_NE(form1, nullptr);
    const auto input = file("extract/units/Bogenschütze.tai");
    // Answers with "/", as Qt's own dialogs give paths on Windows too.
    host.expectOpenFile(QDir::fromNativeSeparators(fromFsPath(input)));
    form1->findChild<QPushButton*>("Bo_ssainput")->click();
    host.expectSaveFile(std::nullopt);
    form1->findChild<QPushButton*>("Bo_output")->click();
    EXPECT_EQ(lastDialog().initial, nat(dir.path() / u8("extract/units/Bogenschütze-decoded.tai")));
    std::filesystem::create_directories(dir / "decoded");
    host.folders[filekind::kDecompressed] = qs(dir / "decoded");
    host.expectSaveFile(std::nullopt);
    form1->findChild<QPushButton*>("Bo_output")->click();
    EXPECT_EQ(lastDialog().initial, nat(dir.path() / u8("decoded/Bogenschütze.tai")));
    // Paths are shown with the system's separators.
    host.expectSaveFile(QDir::fromNativeSeparators(
        fromFsPath(dir.path() / u8("decoded/Bogenschütze entpackt.tai"))));
    form1->findChild<QPushButton*>("Bo_output")->click();
    EXPECT_EQ(form1->findChild<QLineEdit*>("Te_Input")->text(), nat(input));
    EXPECT_EQ(form1->findChild<QLineEdit*>("Te_Output")->text(),
              nat(dir.path() / u8("decoded/Bogenschütze entpackt.tai")));
}

// --- The real host's dialogs -------------------------------------------------

namespace {

// Acts on the next modal dialog once it is shown (Qt's own dialogs, as the
// offscreen platform has no system ones).
class DialogAnswer {
  public:
    explicit DialogAnswer(std::function<void(QWidget*)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || !modal->isVisible()) return;
            timer_.stop();
            answered_ = true;
            act_(modal);
        });
        timer_.start(10);
    }
    bool answered() const { return answered_; }

  private:
    std::function<void(QWidget*)> act_;
    QTimer timer_;
    bool answered_ = false;
};

// The real host with its folders in a test folder.
class FolderedQtHost : public QtHost {
  public:
    FolderedQtHost(QString program, QString work)
        : program_(std::move(program)), work_(std::move(work)) {
        installHost(this);
    }
    ~FolderedQtHost() override { installHost(nullptr); }
    QString programFolder() override { return program_; }
    QString workFolder() override { return work_; }

  private:
    QString program_;
    QString work_;
};

void typeAndAccept(QWidget* dialog, const QString& name) {
    auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(fileDialog, nullptr);
    auto* edit = fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
    QMetaObject::invokeMethod(fileDialog, "accept");
}

} // namespace

class RealDialogs : public ::testing::Test {
  protected:
    RealDialogs() {
        std::filesystem::create_directories(dir / "settings");
        std::filesystem::create_directories(dir / "work");
        std::filesystem::create_directories(dir / "program");
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, qs(dir / "settings"));
    }
    TempFolder dir;
};

// A message box right after another window of the program was closed (a
// system file dialog, whose activation Windows gives back later) opens over
// the window that was active, not alone in the middle of the screen; so does
// the save dialog that follows an open dialog.
TEST_F(RealDialogs, DialogsOpenOverTheWindowTheyBelongTo) {
    FolderedQtHost real(qs(dir / "program"), qs(dir / "work"));
    QWidget studio;
    studio.setWindowTitle(QStringLiteral("studio"));
    studio.show();
    studio.activateWindow();
    QApplication::processEvents();
    {
        QWidget passing;
        passing.show();
        passing.activateWindow();
        QApplication::processEvents();
    }
    QApplication::processEvents();
    // The situation of the test: the studio is not the active window.
    ASSERT_NE(QApplication::activeWindow(), &studio);
    QWidget* parent = nullptr;
    {
        DialogAnswer answer([&](QWidget* box) {
            parent = box->parentWidget();
            qobject_cast<QMessageBox*>(box)->accept();
        });
        real.message(QStringLiteral("Nothing here yet"), QString(), Icon::None, Buttons::Ok);
        ASSERT_TRUE(answer.answered());
    }
    EXPECT_EQ(parent, &studio);

    touch(dir / "art/pic.tga");
    real.rememberFolder(filekind::kAny, qs(dir / "art"));
    {
        DialogAnswer answer([&](QWidget* d) {
            parent = d->parentWidget();
            typeAndAccept(d, QStringLiteral("pic.tga"));
        });
        const auto chosen = chooseOpenFile(filekind::kImages, QStringLiteral("Open image"),
                                           QStringLiteral("Targa (*.tga)|*.tga"));
        ASSERT_TRUE(answer.answered());
        EXPECT_FALSE(chosen.has_value() && chosen->isEmpty());
    }
    EXPECT_EQ(parent, &studio);
    {
        DialogAnswer answer([&](QWidget* d) {
            parent = d->parentWidget();
            static_cast<QFileDialog*>(d)->reject();
        });
        chooseSaveFile(filekind::kTextures, QStringLiteral("Save texture"),
                       QStringLiteral("Textures (*.sst)|*.sst"), QStringLiteral("pic.sst"));
        ASSERT_TRUE(answer.answered());
    }
    EXPECT_EQ(parent, &studio);
}

// The save dialog starts in the given folder with the given name and the
// filter entry of that name selected; a name typed without an extension gets
// the selected entry's, a typed one is kept; the folder is remembered for the
// next run of the program, the working files' folder never.
TEST_F(RealDialogs, SaveDialogsStartWithTheNameAndKeepTheTypedExtension) {
    std::filesystem::create_directories(dir / "out");
    struct Case {
        QString typed;
        QString written;
    };
    const Case cases[] = {
        {QStringLiteral("Bogenschütze entpackt.tai"), QStringLiteral("Bogenschütze entpackt.tai")},
        {QStringLiteral("Bogenschütze entpackt"), QStringLiteral("Bogenschütze entpackt.tai")},
        {QStringLiteral("sound.WAV"), QStringLiteral("sound.WAV")},
    };
    for (const Case& c : cases) {
        FolderedQtHost real(qs(dir / "program"), qs(dir / "work"));
        QString folder, selected;
        QStringList files;
        DialogAnswer answer([&](QWidget* d) {
            auto* fd = static_cast<QFileDialog*>(d);
            folder = fd->directory().absolutePath();
            files = fd->selectedFiles();
            selected = fd->selectedNameFilter();
            typeAndAccept(d, c.typed);
        });
        const auto chosen =
            chooseSaveFile(filekind::kDecompressed, QStringLiteral("Choose the output file"),
                           Form1::kFilter, fromFsPath(dir.path() / u8("out/Bogenschütze.tai")));
        ASSERT_TRUE(answer.answered());
        EXPECT_EQ(QDir::cleanPath(folder), QDir::cleanPath(qs(dir / "out")));
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(QFileInfo(files.front()).fileName(), QStringLiteral("Bogenschütze.tai"));
        EXPECT_TRUE(selected.startsWith(QStringLiteral("TAI file (*.tai")))
            << selected.toStdString();
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(*chosen, nat(dir / "out") + QDir::separator() + c.written)
            << c.typed.toStdString();
    }
    // Another run of the program: the same folder for that kind, none for
    // the working files' folder.
    FolderedQtHost next(qs(dir / "program"), qs(dir / "work"));
    EXPECT_EQ(QDir::cleanPath(next.lastFolder(filekind::kDecompressed)),
              QDir::cleanPath(qs(dir / "out")));
    next.rememberFolder(filekind::kTextures, qs(dir / "work"));
    EXPECT_EQ(next.lastFolder(filekind::kTextures), QString());
}
