// The texture browser opened from the Textures panel, on real folders: the
// grid fills with every texture of the folder and its subfolders, a broken
// texture shows as broken without stopping the rest, double-click opens a
// texture in the studio, and the exports write their files.

#include "platform/filedialogs.h"
#include "studio_fixture.h"
#include "ui/texturebrowser.h"
#include "ui/texturelisting.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QThread>

#include <functional>

using namespace quillmere;
using namespace quillmere::testsupport;
namespace fs = std::filesystem;

namespace {

// Writes a file, making its folders first.
void put(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    writeBytes(path, bytes);
}

// Turns the event loop by hand until the condition holds, because timers, repaints and queued
// signals reach the browser only while the test's own thread processes events. It gives false once
// more than ms milliseconds have passed (30 seconds unless told otherwise), so callers that need
// the result assert on it, and those that only want a head start ignore it.
bool waitFor(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        // Handles what is pending for up to 20 ms; the short sleep after it leaves the processor
        // to other threads between turns.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// A 32-bit texture of one colour (blue, green, red, alpha).
Bytes solid(int w, int h, Byte b, Byte g, Byte r) {
    // Callers pass blue first, while QColor takes red first: solid(256, 256, 10, 180, 20) is
    // checked as QColor(20, 180, 10). Every pixel is alike and opaque, so a test can sample
    // wherever it likes.
    Bytes p;
    for (int i = 0; i < w * h; ++i)
        append(p, {b, g, r, 255});
    return makeTexture(w, h, 32, p);
}

// The role and the three states must equal what the grid's model hands out. Every state is
// non-zero, so a row without data, whose toInt() gives 0, matches none of them.
constexpr int kStateRole = Qt::UserRole + 1;
constexpr int kPicture = 1, kCompressed = 2, kBroken = 3;

// The studio with a folder "tex" of 15 textures: twelve units, grass, one cut short and one
// compressed, plus a text file that must not count. The counts 15 and 13 in the tests rest on this
// set, so a texture added here changes them. Each test gets the folder written afresh by SetUp,
// and most go on through open().
class Browser : public StudioTest {
  protected:
    void SetUp() override {
        // The width grows with the number, which lets an export be recognised by its size: u3 is
        // 64 + 3 = 67 pixels wide.
        for (int i = 0; i < 12; ++i)
            put(dir / numbered("tex/units/u", i, ".sst"),
                solid(64 + i, 32, static_cast<Byte>(i), 100, 200));
        put(dir / "tex/terrain/grass.sst", solid(256, 256, 10, 180, 20));
        Bytes cut = solid(40, 40, 1, 2, 3);
        // A row of 40 pixels at 4 bytes takes 160 bytes, so 200 bytes cannot hold two of them.
        // That is why the export test expects "1 of its 40 rows" in the message.
        cut.resize(200);
        put(dir / "tex/terrain/broken.sst", cut);
        // Starts with the letters PK01, which the browser's label names as still compressed; it
        // counts as a texture but never as a picture.
        put(dir / "tex/packed.sst", Bytes{'P', 'K', '0', '1', 0, 1, 0, 0, 0, 0, 0, 0, 0, 6});
        put(dir / "tex/readme.txt", Bytes{'n', 'o'});
    }
    // Opens the browser as a user does, from the Textures panel's button, and returns once all
    // pictures are in. It returns a value, so it can use only the EXPECT macros, which carry on
    // after a failure; each caller therefore asserts that the pointer is not null before using it.
    TextureBrowser* open() {
        click("Bo_SST");
        EXPECT_TRUE(find<QPushButton>("Bo_Browse")->isVisible());
        EXPECT_EQ(shown(find<QPushButton>("Bo_Browse")), "Browse Folder...");
        // The dialog's answer is laid ready before the click, since the click is what asks for the
        // folder.
        host.expectFolder(qs(dir / "tex"));
        click("Bo_Browse");
        TextureBrowser* b = window->textureBrowser();
        EXPECT_NE(b, nullptr);
        if (b) {
            EXPECT_TRUE(waitFor([b] { return b->picturesComplete(); }));
        }
        return b;
    }
    // Finds the first row whose text starts with the name, as the size or state follows the name
    // after a line break. Pass the name with its extension: "units/u1" alone would also fit u10
    // and u11. Gives -1 when no row fits.
    int rowOf(TextureBrowser* b, const QString& name) {
        auto* model = b->grid()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data(Qt::DisplayRole).toString().startsWith(name)) return r;
        return -1;
    }
};

TEST_F(Browser, TheGridShowsEveryTextureWithItsSizeAndBrokenOnesAsBroken) {
    TextureBrowser* b = open();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->textureCount(), 15) << "12 + grass + broken + packed, not the .txt";
    auto* model = b->grid()->model();
    const int grass = rowOf(b, "terrain/grass.sst");
    ASSERT_GE(grass, 0);
    EXPECT_EQ(model->index(grass, 0).data().toString(), "terrain/grass.sst\n256 x 256");
    EXPECT_EQ(model->index(grass, 0).data(kStateRole).toInt(), kPicture);
    // The 256 x 256 texture has to come out scaled to the 128 x 128 asked for, and its middle
    // pixel shows whether red and blue were put in the right places.
    const QImage picture = model->index(grass, 0)
                               .data(Qt::DecorationRole)
                               .value<QIcon>()
                               .pixmap(QSize(128, 128))
                               .toImage();
    ASSERT_EQ(picture.size(), QSize(128, 128));
    EXPECT_EQ(picture.pixelColor(64, 64), QColor(20, 180, 10));

    const int broken = rowOf(b, "terrain/broken.sst");
    EXPECT_EQ(model->index(broken, 0).data(kStateRole).toInt(), kBroken);
    EXPECT_EQ(model->index(broken, 0).data().toString(), "terrain/broken.sst\nbroken");
    // The reason for the failure is only in the tooltip; the text under the picture just says
    // broken.
    EXPECT_TRUE(model->index(broken, 0).data(Qt::ToolTipRole).toString().contains("cut short"));
    const int packed = rowOf(b, "packed.sst");
    EXPECT_EQ(model->index(packed, 0).data(kStateRole).toInt(), kCompressed);
    EXPECT_EQ(b->findChild<QLabel*>("Label_Compressed")->text(),
              "1 texture is still compressed (PK01).");
    EXPECT_TRUE(b->findChild<QPushButton*>("Bo_UncompressFolder")->isVisible());
    // Each comparison adds 1 or 0. The 13 are the twelve units and grass; the broken and the
    // compressed texture have states of their own.
    int pictures = 0;
    for (int r = 0; r < model->rowCount(); ++r)
        pictures += model->index(r, 0).data(kStateRole).toInt() == kPicture;
    EXPECT_EQ(pictures, 13) << "the broken texture does not stop the others";
}

// The grid paints each picture itself (not through the pixmap cache): the
// picture shows in its cell, and tinted like any icon while selected.
TEST_F(Browser, TheGridPaintsEachPictureAndTintsTheSelectedOnes) {
    TextureBrowser* b = open();
    ASSERT_NE(b, nullptr);
    QListView* grid = b->grid();
    const QModelIndex grass = grid->model()->index(rowOf(b, "terrain/grass.sst"), 0);
    // Scrolled into view first, because the cell's rectangle is relative to the viewport and only
    // what is in view gets painted and grabbed.
    grid->scrollTo(grass);
    const QRect cell = grid->visualRect(grass);
    // Taken 40 pixels below the cell's top and not at its centre height, to stay on the picture
    // and away from the name under it.
    const QPoint inPicture(cell.center().x(), cell.top() + 40);
    // Paints the viewport anew at each call, so the same point can be compared before and after
    // the selection.
    const auto shown = [&] { return grid->viewport()->grab().toImage().pixelColor(inPicture); };
    EXPECT_EQ(shown(), QColor(20, 180, 10));
    grid->selectionModel()->select(grass, QItemSelectionModel::ClearAndSelect);
    const QColor selected = shown();
    EXPECT_NE(selected, QColor(20, 180, 10)) << "a selected picture looks like the others";
    // The plain picture has a blue of 10, so a higher value means the highlight colour was mixed
    // in. This counts on a highlight with more blue than that.
    EXPECT_GT(selected.blue(), 10) << "tinted towards the highlight";
}

TEST_F(Browser, DoubleClickOpensTheTextureInTheTexturesPanel) {
    TextureBrowser* b = open();
    ASSERT_NE(b, nullptr);
    const int grass = rowOf(b, "terrain/grass.sst");
    QListView* grid = b->grid();
    grid->scrollTo(grid->model()->index(grass, 0));
    const QPoint at = grid->visualRect(grid->model()->index(grass, 0)).center();
    // The single click comes first because a Qt item view reports a double-click only on an item
    // it has already seen pressed.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    // Compares the files themselves and not the spelling of their paths, so separators make no
    // difference.
    EXPECT_TRUE(fs::equivalent(toFsPath(window->currentTexture()), dir / "tex/terrain/grass.sst"));
    EXPECT_EQ(window->panel(), Form2::Panel::Textures);
    EXPECT_TRUE(host.messages().empty());
}

TEST_F(Browser, ExportWritesTheSelectedTexturesAndListsTheOnesThatFailed) {
    TextureBrowser* b = open();
    ASSERT_NE(b, nullptr);
    QListView* grid = b->grid();
    // Replaces the selection: it is cleared once, then each name is added with Select, which keeps
    // the ones before it. ClearAndSelect in the loop would leave only the last name selected.
    auto select = [&](std::initializer_list<const char*> names) {
        grid->clearSelection();
        for (const char* n : names)
            grid->selectionModel()->select(grid->model()->index(rowOf(b, n), 0),
                                           QItemSelectionModel::Select);
    };

    // Two good textures and the broken one in a single export, to show that the failure is
    // reported at the end and does not keep the others from being written.
    select({"terrain/grass.sst", "units/u3.sst", "terrain/broken.sst"});
    host.expectFolder(qs(dir / "png"));
    host.expectMessage();
    b->findChild<QAction*>("actionExportPng")->trigger();
    // Waits for the script as well as the export, because the message about the failed texture is
    // part of what is checked below.
    ASSERT_TRUE(waitFor([&] { return !b->exporting() && host.scriptDone(); }));
    const QImage grass(qs(dir / "png/terrain/grass.png"));
    ASSERT_EQ(grass.size(), QSize(256, 256));
    // A point near the lower left corner, so a picture filled only in its upper rows would not
    // pass.
    EXPECT_EQ(grass.pixelColor(5, 250), QColor(20, 180, 10));
    EXPECT_EQ(QImage(qs(dir / "png/units/u3.png")).size(), QSize(67, 32));
    EXPECT_FALSE(fs::exists(dir / "png/terrain/broken.png"));
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_TRUE(host.messages()[0].text.startsWith("1 of 3 textures could not be exported"));
    EXPECT_TRUE(host.messages()[0].text.contains("broken.sst is cut short"));

    // A texture the TGA export cannot write whole is refused the same way.
    host.clear();
    select({"terrain/broken.sst"});
    host.expectFolder(qs(dir / "tga"));
    host.expectMessage();
    b->findChild<QAction*>("actionExportTga")->trigger();
    ASSERT_TRUE(waitFor([&] { return !b->exporting() && host.scriptDone(); }));
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_TRUE(host.messages()[0].text.contains(
        "broken.sst is cut short: it holds 1 of its 40 rows. It cannot be exported as an image."))
        << host.messages()[0].text.toStdString();
    EXPECT_FALSE(fs::exists(dir / "tga/terrain/broken.tga"));

    host.clear();
    select({"units/u0.sst", "units/u11.sst"});
    host.expectFolder(qs(dir / "tga"));
    b->findChild<QAction*>("actionExportTga")->trigger();
    ASSERT_TRUE(waitFor([&] { return !b->exporting(); }));
    waitFor([] { return true; }, 100);
    // The TGA export is expected to copy, not convert: the file written must equal the texture's
    // bytes from offset 15 to the end, byte for byte.
    for (const char* n : {"u0", "u11"}) {
        const Bytes texture = readBytes(dir / (std::string("tex/units/") + n + ".sst"));
        EXPECT_EQ(readBytes(dir / (std::string("tga/units/") + n + ".tga")),
                  Bytes(texture.begin() + 15, texture.end()))
            << n;
    }
    EXPECT_TRUE(host.messages().empty());
    EXPECT_EQ(b->findChild<QLabel*>("Label_Status")->text(), "Exported 2 of 2 textures.");

    // The same export again: the files there are replaced only after a Yes.
    const Bytes mine = {'m', 'i', 'n', 'e'};
    writeBytes(dir / "tga/units/u0.tga", mine);
    // No comes first, while the marked file is still there to be kept; Yes then replaces it. The
    // selection of u0 and u11 still stands from the export before, and both files exist, hence "2
    // files" in both rounds. host.clear() drops the last round's message so that each round counts
    // exactly one.
    for (Answer answer : {Answer::No, Answer::Yes}) {
        host.clear();
        host.expectFolder(qs(dir / "tga"));
        host.expectMessage(answer);
        b->findChild<QAction*>("actionExportTga")->trigger();
        ASSERT_TRUE(waitFor([&] { return !b->exporting(); }));
        waitFor([] { return true; }, 100);
        ASSERT_EQ(host.messages().size(), 1u);
        EXPECT_TRUE(host.messages()[0].text.startsWith("2 files already exist:\r\n"))
            << host.messages()[0].text.toStdString();
        EXPECT_TRUE(host.messages()[0].text.endsWith("\r\nReplace them?"));
        if (answer == Answer::No) {
            EXPECT_EQ(readBytes(dir / "tga/units/u0.tga"), mine);
        }
    }
    // Checked after the loop, when Yes was the last answer: the marked file must now hold the
    // texture's bytes again.
    const Bytes u0 = readBytes(dir / "tex/units/u0.sst");
    EXPECT_EQ(readBytes(dir / "tga/units/u0.tga"), Bytes(u0.begin() + 15, u0.end()));
}

// The filter box shows only the textures whose names (with their
// subfolders) hold its text, in any letter case, a moment after the typing
// stops; clearing it shows them all again, and another folder starts
// without it.
TEST_F(Browser, TheFilterBoxShowsOnlyTheNamesThatHoldItsText) {
    TextureBrowser* b = open();
    ASSERT_NE(b, nullptr);
    auto* box = b->findChild<QLineEdit*>("Te_Filter");
    ASSERT_NE(box, nullptr);
    // Takes the part of each row's text before the line break, which leaves out the size or state.
    const auto names = [&] {
        QStringList shown;
        for (int r = 0; r < b->grid()->model()->rowCount(); ++r)
            shown << b->grid()->model()->index(r, 0).data().toString().section('\n', 0, 0);
        return shown;
    };
    struct Case {
        const char* typed;
        QStringList shown;
    };
    // The expected names are in the grid's order, where u1.sst comes before u10.sst because a full
    // stop sorts before a digit. "terrain/" matches on the subfolder alone, and the last case
    // shows that an empty grid is a valid result, with a count of 0 in the status line.
    const Case cases[] = {
        {"U1", {"units/u1.sst", "units/u10.sst", "units/u11.sst"}},
        {"terrain/", {"terrain/broken.sst", "terrain/grass.sst"}},
        {"GRASS.SST", {"terrain/grass.sst"}},
        {"nothing like it", {}},
    };
    for (const Case& c : cases) {
        box->clear();
        QTest::keyClicks(box, QString::fromUtf8(c.typed));
        // Both conditions are needed. The pictures of the previous list may still be complete
        // while the typing delay runs, so only the filter's own text shows that the new list is
        // the one being looked at.
        ASSERT_TRUE(waitFor([&] { return b->filter() == c.typed && b->picturesComplete(); }))
            << c.typed;
        EXPECT_EQ(names(), c.shown) << c.typed;
        EXPECT_EQ(
            b->findChild<QLabel*>("Label_Status")->text(),
            QStringLiteral("%1 textures whose names hold \"%2\"").arg(c.shown.size()).arg(c.typed));
    }
    box->clear();
    ASSERT_TRUE(waitFor([&] { return b->filter().isEmpty() && b->picturesComplete(); }));
    EXPECT_EQ(b->textureCount(), 15);

    // Set directly here, without the box's typing delay, to have a filter in force when the folder
    // changes.
    b->setFilter(QStringLiteral("u1"));
    ASSERT_TRUE(waitFor([&] { return b->picturesComplete(); }));
    EXPECT_EQ(b->textureCount(), 3);
    fs::create_directories(dir / "other");
    // The name x.sst does not hold "u1", so the count of 1 below is possible only if the old
    // filter is gone; with it still in force there would be 0.
    put(dir / "other/x.sst", solid(4, 4, 1, 2, 3));
    b->browse(qs(dir / "other"));
    ASSERT_TRUE(waitFor([&] { return b->picturesComplete(); }));
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(b->textureCount(), 1);
}

// Names under the pictures are shown whole: broken into lines at the cell's
// width (at word boundaries, or anywhere in a name without spaces); only a
// name longer than the lines allowed loses its middle, on the last line.
TEST(BrowserNames, NamesAreShownWholeUpToTheirLines) {
    const QFont font;
    // Must stay the width the cells use when drawing, or the test would measure other line breaks
    // than the grid shows.
    const int width = TextureBrowser::kCellWidth - 10; // as the cells draw their names
    const int lines = TextureBrowser::kNameLines;
    // 316 characters with no space in them: more than the lines can take, and with an ending that
    // can be recognised after the middle is cut out.
    const QString longest =
        QStringLiteral("terrain/") + QString(300, QLatin1Char('w')) + QStringLiteral("_end.sst");
    struct Case {
        QString name;
        bool whole;
    };
    const Case cases[] = {
        {QStringLiteral("bottom_left.sst"), true},
        {QStringLiteral("units/a_long_name_without_spaces.sst"), true},
        {QStringLiteral("a name with spaces that wraps at them.sst"), true},
        {longest, false},
    };
    for (const Case& c : cases) {
        const QStringList got = nameLines(c.name, font, width, lines);
        ASSERT_FALSE(got.isEmpty()) << c.name.toStdString();
        EXPECT_LE(got.size(), lines) << c.name.toStdString();
        for (const QString& line : got)
            EXPECT_LE(QFontMetrics(font).horizontalAdvance(line), width) << line.toStdString();
        if (c.whole) {
            // Joined with nothing between them, the lines must give back the name exactly, so a
            // space at a line break has to stay on one of the lines.
            EXPECT_EQ(got.join(QString()), c.name);
        } else {
            // A shortened name uses all its lines. Those before the last hold the unbroken
            // beginning of the name, and only the last has the ellipsis, followed by the name's
            // ending.
            EXPECT_EQ(got.size(), lines);
            EXPECT_TRUE(c.name.startsWith(got.mid(0, lines - 1).join(QString())));
            EXPECT_TRUE(got.last().contains(QChar(0x2026))) << got.last().toStdString();
            EXPECT_TRUE(got.last().endsWith(QStringLiteral("_end.sst")));
        }
    }
    // The name the report saw cut short fits the cell on one line.
    EXPECT_EQ(nameLines(QStringLiteral("bottom_left.sst"), font, width, lines),
              QStringList{QStringLiteral("bottom_left.sst")});
}

// The export's and the decompression's folder dialogs start where a folder
// of their own kind was last chosen, not wherever any dialog was answered.
TEST_F(Browser, ItsFolderDialogsStartWhereTheirKindWasLastChosen) {
    TextureBrowser* b = open();
    ASSERT_NE(b, nullptr);
    for (const char* folder : {"images before", "decoded before", "png"})
        fs::create_directories(dir / folder);
    // Two different remembered folders, so a dialog that started from the wrong kind's folder
    // would show up in the comparison.
    host.folders[filekind::kImages] = qs(dir / "images before");
    host.folders[filekind::kDecompressed] = qs(dir / "decoded before");
    // Where the latest folder dialog started. It looks at the last one because open() has already
    // shown a dialog of its own; without any dialog it gives an empty string, which fails the
    // comparison. Paths are cleaned on both sides so that only real differences count.
    const auto lastStart = [&] {
        const auto dialogs = host.of(HostCall::Kind::Folder);
        return dialogs.empty() ? QString() : QDir::cleanPath(dialogs.back().initial);
    };
    QListView* grid = b->grid();
    grid->selectionModel()->select(grid->model()->index(rowOf(b, "units/u3.sst"), 0),
                                   QItemSelectionModel::Select);

    // Answered with no folder: the test needs only the place where the dialog started, and nothing
    // is exported.
    host.expectFolder(std::nullopt);
    b->findChild<QAction*>("actionExportPng")->trigger();
    EXPECT_EQ(lastStart(), QDir::cleanPath(qs(dir / "images before")));
    host.expectFolder(std::nullopt);
    b->findChild<QPushButton*>("Bo_UncompressFolder")->click();
    EXPECT_EQ(lastStart(), QDir::cleanPath(qs(dir / "decoded before")));

    // The folder an export goes to is the next export's start.
    host.expectFolder(qs(dir / "png"));
    b->findChild<QAction*>("actionExportPng")->trigger();
    ASSERT_TRUE(waitFor([&] { return !b->exporting() && host.scriptDone(); }));
    host.expectFolder(std::nullopt);
    b->findChild<QAction*>("actionExportTga")->trigger();
    EXPECT_EQ(lastStart(), QDir::cleanPath(qs(dir / "png")));
    // The export to "png" must have changed the folder remembered for images alone, not the one
    // for decompressed files.
    EXPECT_EQ(QDir::cleanPath(qs(dir / "decoded before")),
              QDir::cleanPath(host.folders[filekind::kDecompressed]));
}

// A subfolder of the export that cannot be made (a link that leads nowhere
// has its name) fails those textures with the reason; the others are
// written.
TEST_F(Browser, ExportNamesTheFolderThatCouldNotBeMade) {
    TextureBrowser* b = open();
    ASSERT_NE(b, nullptr);
    fs::create_directories(dir / "out");
    std::error_code ec;
    // The link's target is never created, so the name out/units is taken although there is no
    // folder behind it. Where the system refuses to make links the test is skipped, as the case
    // cannot be set up.
    fs::create_directory_symlink(dir / "nowhere", dir / "out/units", ec);
    if (ec) GTEST_SKIP() << "links cannot be made here: " << ec.message();
    QListView* grid = b->grid();
    // One texture for each subfolder: terrain can be made and its file must arrive, while units
    // cannot, which gives "1 of 2".
    for (const char* n : {"terrain/grass.sst", "units/u3.sst"})
        grid->selectionModel()->select(grid->model()->index(rowOf(b, n), 0),
                                       QItemSelectionModel::Select);
    host.expectFolder(qs(dir / "out"));
    host.expectMessage();
    b->findChild<QAction*>("actionExportTga")->trigger();
    ASSERT_TRUE(waitFor([&] { return !b->exporting() && host.scriptDone(); }));
    EXPECT_TRUE(fs::exists(dir / "out/terrain/grass.tga"));
    ASSERT_EQ(host.messages().size(), 1u);
    const QString text = host.messages()[0].text;
    EXPECT_TRUE(text.startsWith("1 of 2 textures could not be exported:\r\n")) << qPrintable(text);
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\nCannot make the folder %1: something that is "
                                             "not a folder has that name.")
                                  .arg(QDir::toNativeSeparators(qs(dir / "out/units")))))
        << qPrintable(text);
}

// The walk: each folder's textures and subfolders by name ignoring case,
// a subfolder's textures in its place, names relative to the folder; other
// files and linked folders are left out.
TEST(BrowserOrder, TheWalkListsTexturesByNameWithSubfoldersInPlace) {
    TempFolder dir;
    const Bytes texture = solid(4, 4, 1, 2, 3);
    // Every file gets the same valid texture, notes.txt too, so it is the extension and not the
    // contents that leaves it out. z.SST shows that the extension's letter case does not matter.
    for (const char* name :
         {"B.sst", "a.sst", "c/z.SST", "c/Y.sst", "D.sst", "_e.sst", "c/deep/x.sst", "notes.txt"})
        put(dir / "root" / name, texture);
    std::error_code ec; // where links cannot be made, the rest is still checked
    fs::create_directory_symlink(dir / "root/c", dir / "root/link", ec);
    std::vector<QString> names;
    int batches = 0;
    // The second argument is asked whether to stop, the third receives the names in batches. True
    // means the walk reached its end; how many batches it took is left open, so the test asks only
    // for at least one.
    ASSERT_TRUE(listTextures(
        qs(dir / "root"), [] { return false; },
        [&](std::vector<QString>& batch) {
            ++batches;
            names.insert(names.end(), batch.begin(), batch.end());
        }));
    // "_e.sst" comes first because the underscore sorts before small letters but after capitals,
    // which pins the comparison to lower case. The folder c stands between B and D, and inside it
    // "deep" comes before Y and z. Nothing from "link" appears, or c's textures would be listed
    // twice.
    const std::vector<QString> expected = {"_e.sst",  "a.sst",   "B.sst", "c/deep/x.sst",
                                           "c/Y.sst", "c/z.SST", "D.sst"};
    EXPECT_EQ(names, expected);
    EXPECT_GE(batches, 1);

    names.clear();
    // Told to stop from the very start, the walk reports false and hands over no names.
    EXPECT_FALSE(listTextures(
        qs(dir / "root"), [] { return true; },
        [&](std::vector<QString>& batch) {
            names.insert(names.end(), batch.begin(), batch.end());
        }));
    EXPECT_TRUE(names.empty()) << "a stopped walk hands over nothing more";
}

TEST(BrowserOrder, TheRowsInViewGetTheirPicturesFirst) {
    // One worker and many textures: while it is still busy with the first
    // rows, the grid is scrolled to the end; the rows shown there are built
    // next, long before the rows in between.
    TempFolder dir;
    const Bytes texture = solid(64, 64, 40, 90, 140);
    constexpr int kCount = 3000;
    for (int i = 0; i < kCount; ++i)
        put(dir / numbered("many/t", i, ".sst"), texture);

    TextureBrowser browser;
    // With a single worker the pictures are built one after another, so the count of finished ones
    // tells which rows were served first. It is set before the browsing begins.
    browser.setPictureWorkers(1);
    browser.resize(700, 500);
    browser.show();
    browser.browse(qs(dir / "many"));
    // Waits for the names only; waiting for the pictures as well would leave nothing to put in
    // order.
    ASSERT_TRUE(waitFor([&] { return !browser.listing(); }));
    ASSERT_EQ(browser.textureCount(), kCount);
    QListView* grid = browser.grid();
    auto* model = grid->model();
    const QModelIndex lastRow = model->index(kCount - 1, 0);
    // The grid lays its rows out in batches: scroll once the last one has
    // its place.
    ASSERT_TRUE(waitFor([&] { return grid->visualRect(lastRow).isValid(); }));
    grid->scrollTo(lastRow);
    const int doneAtScroll = browser.picturesDone();
    // The test proves something only while most rows are still waiting, so it requires fewer than
    // 1500 of the 3000 to be done at this point.
    ASSERT_LT(doneAtScroll, kCount / 2) << "the worker was too quick for this test";
    ASSERT_TRUE(waitFor([&] { return lastRow.data(kStateRole).toInt() == kPicture; }));
    // The last row must be ready before half of the remaining rows are. With 200 done at the
    // scroll, the limit is 200 + 2800 / 2 = 1600; taken in plain row order, the last row would
    // come at 3000.
    EXPECT_LT(browser.picturesDone(), doneAtScroll + (kCount - doneAtScroll) / 2)
        << "the rows in view waited for the rows before them";
    EXPECT_TRUE(grid->viewport()->rect().intersects(grid->visualRect(lastRow)))
        << "the last row is the one in view";
    ASSERT_TRUE(waitFor([&] { return browser.picturesComplete(); }));
    EXPECT_EQ(browser.picturesDone(), kCount);
}

TEST(BrowserOrder, AnotherFolderReplacesTheOneStillComingIn) {
    TempFolder dir;
    const Bytes texture = solid(64, 64, 1, 2, 3);
    for (int i = 0; i < 2000; ++i)
        put(dir / numbered("big/t", i, ".sst"), texture);
    for (int i = 0; i < 3; ++i)
        put(dir / numbered("small/s", i, ".sst"), solid(8, 8, 9, 9, 9));

    // Held by pointer so that the test can destroy it in the middle of a folder. The temporary
    // folder is declared earlier and so outlives it.
    auto browser = std::make_unique<TextureBrowser>();
    browser->show();
    browser->browse(qs(dir / "big"));
    // Only gives the big folder time to get going; its result is ignored, since the switch below
    // must work however far the browser has come.
    waitFor([&] { return browser->picturesDone() > 0; }, 5000);
    browser->browse(qs(dir / "small"));
    ASSERT_TRUE(waitFor([&] { return browser->picturesComplete(); }));
    // Exactly 3 in both counts: a row or picture of the big folder that arrived late would raise
    // them. The names tell the folders apart, "s" for small and "t" for big.
    EXPECT_EQ(browser->textureCount(), 3);
    EXPECT_EQ(browser->picturesDone(), 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(browser->grid()->model()->index(r, 0).data().toString().startsWith("s"));

    // A window closed in the middle of a folder stops its workers and goes.
    browser->browse(qs(dir / "big"));
    waitFor([&] { return browser->picturesDone() > 10; }, 5000);
    browser.reset();
}

// The studio opened with a folder to browse (quillmere --browse FOLDER):
// the browser shows that folder without asking for one.
TEST_F(Browser, BrowseFolderOpensTheBrowserOnThatFolder) {
    window->browseFolder(qs(dir / "tex"));
    TextureBrowser* b = window->textureBrowser();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->folder(), qs(dir / "tex"));
    ASSERT_TRUE(waitFor([b] { return b->picturesComplete(); }));
    EXPECT_EQ(b->textureCount(), 15);
    // The call was given its folder, so the record of folder dialogs must stay empty.
    EXPECT_TRUE(host.of(HostCall::Kind::Folder).empty()) << "no folder was asked for";
}

// Whether the row holds its picture: a 16 x 16 texture's picture is
// 16 x 16, the placeholder of a row without one is a whole cell.
bool holdsPicture(const QModelIndex& row) {
    // An icon's actual size may be smaller than the size asked for but not larger, so asking for a
    // whole cell brings out the picture's own size. This works only for tests whose textures are
    // 16 x 16.
    return row.data(Qt::DecorationRole).value<QIcon>().actualSize(QSize(128, 128)) == QSize(16, 16);
}

TEST(BrowserMemory, PicturesFarFromTheViewAreDroppedAndBuiltAgainWhenScrolledBack) {
    TempFolder dir;
    constexpr int kCount = 400;
    const Bytes texture = solid(16, 16, 5, 6, 7);
    for (int i = 0; i < kCount; ++i)
        put(dir / numbered("many/t", i, ".sst"), texture);
    TextureBrowser browser;
    browser.resize(500, 400);
    browser.show();
    browser.browse(qs(dir / "many"));
    ASSERT_TRUE(waitFor([&] { return browser.picturesComplete(); }));
    QListView* grid = browser.grid();
    auto* model = grid->model();
    const QModelIndex first = model->index(0, 0), last = model->index(kCount - 1, 0);
    // All 400 pictures have been built by now, yet the last row, far below the view, holds none.
    // Complete means that each row had its turn, not that its picture is still in memory.
    EXPECT_TRUE(holdsPicture(first));
    EXPECT_FALSE(holdsPicture(last));
    EXPECT_LT(browser.picturesHeld(), kCount / 4) << "pictures far from the view are held";

    // The last row needs its place in the layout first; scrolling to it earlier could stop short
    // of it.
    ASSERT_TRUE(waitFor([&] { return grid->visualRect(last).isValid(); }));
    grid->scrollTo(last);
    ASSERT_TRUE(waitFor([&] { return holdsPicture(last); }));
    EXPECT_FALSE(holdsPicture(first)) << "the first row kept its picture far from the view";
    EXPECT_LT(browser.picturesHeld(), kCount / 4);

    // Noted before scrolling back, so the difference counts only pictures built a second time. It
    // must be at least the first row's and under 100, a quarter of the rows.
    const int builtBefore = browser.picturesBuilt();
    grid->scrollTo(first);
    ASSERT_TRUE(waitFor([&] { return holdsPicture(first); }));
    const int builtAgain = browser.picturesBuilt() - builtBefore;
    EXPECT_GE(builtAgain, 1) << "the first row's picture was not built again";
    EXPECT_LT(builtAgain, kCount / 4) << "more than the rows near the view were built again";
    EXPECT_FALSE(holdsPicture(last));
    // Rows done and pictures built are separate counts: building a row again raises the second but
    // leaves the first at 400.
    EXPECT_EQ(browser.picturesDone(), kCount);
    EXPECT_EQ(first.data().toString(), "t0.sst\n16 x 16") << "a dropped picture keeps its row";
}

TEST(BrowserMemory, NoMorePicturesAreHeldThanTheLimit) {
    TempFolder dir;
    constexpr int kCount = 200, kLimit = 10;
    const Bytes texture = solid(16, 16, 1, 2, 3);
    for (int i = 0; i < kCount; ++i)
        put(dir / numbered("many/t", i, ".sst"), texture);
    TextureBrowser browser;
    // Set before browsing so that it holds from the first picture on.
    browser.setHeldPictureLimit(kLimit);
    browser.resize(1200, 900); // many more rows in view than the limit
    browser.show();
    browser.browse(qs(dir / "many"));
    int most = 0;
    // The condition also serves as a probe: waitFor calls it on every turn, so the highest number
    // held while the folder loads is recorded, not just the number at the end.
    ASSERT_TRUE(waitFor([&] {
        most = std::max(most, browser.picturesHeld());
        return browser.picturesComplete();
    }));
    EXPECT_LE(most, kLimit);
    // Exactly the limit, not merely below it: with far more than 10 rows in view, the browser
    // should use all it is allowed.
    EXPECT_EQ(browser.picturesHeld(), kLimit);
    EXPECT_TRUE(holdsPicture(browser.grid()->model()->index(0, 0))) << "the view comes first";
}

} // namespace
