// The studio window driven on the offscreen platform: panels, dispatch by
// caption, the texture operations, the text panels and the launchers.

#include "qt_app.h"
#include "studio_fixture.h"
#include "texture/image/imageexport.h"
#include "texture/image/imageimport.h"
#include "ui/pictureview.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <cstdlib>
#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace quillmere;
using namespace quillmere::testsupport;
using Kind = HostCall::Kind;

// Drives the studio window from panel to panel and checks its widgets, its dialogs and the files
// it writes. Tests click buttons by object name, after queueing the answers the scripted host will
// give to the dialogs and messages that follow. Textures pass through working files in workDir():
// an opened or converted texture is copied to tmptga2.sst for the preview, an export is built as
// tmpsst.tga, and a conversion as tmptga.sst. The opened name, the current texture and the state
// of Save are separate pieces of state, and the tests pin how each reacts to success, refusal and
// a change of panel.
QUILLMERE_QT_APP();

namespace {

// Shared by the texture and the script tests, because both kinds of file must be refused with
// exactly the same words and title.
const QString kCompressedText =
    QStringLiteral("File is compressed. Run PK01 Decompresser to decompress.");
const QString kCompressedTitle = QStringLiteral("The file is compressed !");

// 3 x 2 pixels, stored bottom row first: pixel n has blue 10n, green 20n,
// red 30n and alpha 255 for n < 3, 80 otherwise.
Bytes sampleTexture() {
    Bytes p;
    // Pixel 4, for example, is stored as 40, 80, 120, 80. Different colours for each pixel reveal
    // a wrong row order or swapped channels, and the two alpha values split the picture into an
    // opaque bottom row and a see-through top row.
    for (int n = 0; n < 6; ++n)
        append(p, {10 * n, 20 * n, 30 * n, n < 3 ? 255 : 80});
    return makeTexture(3, 2, 32, p);
}
QRgb shownColour(int n) {
    // qRgb takes red first while the file stores blue first, so the factors appear reversed. It
    // also sets full opacity: the plain preview of pixel 4 must be (120, 80, 40), not blended by
    // its stored alpha of 80.
    return qRgb(30 * n, 20 * n, 10 * n);
}
// Pixel n of the sample sits at x = n % 3 and, bottom-up, y = 1 - n / 3.
QPoint where(int n) {
    // Pixel 0 is at the bottom left, (0, 1), and pixel 4 at the top middle, (1, 0).
    return {n % 3, 1 - n / 3};
}

} // namespace

// Adds short readers for the picture, the text and the Save button to StudioTest, and the steps
// for opening a texture.
class Studio : public StudioTest {
  protected:
    QImage picture() const { return find<PictureView>("Pi_Viewer")->image(); }
    QString textShown() const { return find<QPlainTextEdit>("RTF_Viewer")->toPlainText(); }
    bool saveEnabled() const { return find<QPushButton>("Bo_Save")->isEnabled(); }

    std::filesystem::path writeSample(const char* name, const Bytes& bytes) {
        writeBytes(dir / name, bytes);
        return dir / name;
    }
    // Goes through the texture panel's button each time, which also empties the preview. Tests
    // that need the earlier picture to stay click Bo_Open directly instead.
    void openTexture(const std::filesystem::path& path) {
        click("Bo_SST");
        host.expectOpenFile(qs(path));
        click("Bo_Open");
    }
};

TEST_F(Studio, StartsOnTheMainPanel) {
    EXPECT_EQ(window->windowTitle(), "Quillmere");
    struct Caption {
        const char* name;
        const char* text;
    };
    const Caption captions[] = {
        {"Bo_Main", "Main"},
        {"Bo_SST", "Textures(SST)"},
        {"Bo_TAI", "Unit AIs(TAI)"},
        {"Bo_Log", "Log Files"},
        {"Bo_Misc", "Misc files(Scn,Tga, Civ, Cem, Dat, MP3, Wav)"},
        {"Bo_SSA", "SSA Extract"},
        {"Bo_PK01", "PK01 Decompresser"},
        {"Bo_convert", "Convert(TGA TO SST)"},
        {"mask", "Show picture"},
        {"Option1", "Show mask"},
        {"shmask", "Enable mask"},
        {"Bo_url", "Tutorials"},
        {"Command1", "Exit"},
    };
    // QAbstractButton is the common base of push buttons, radio buttons and check boxes, so one
    // loop can read the captions of all three kinds.
    for (const auto& c : captions)
        EXPECT_EQ(shown(find<QAbstractButton>(c.name)), c.text) << c.name;
    EXPECT_TRUE(find<QRadioButton>("mask")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("shmask")->isChecked());
    EXPECT_TRUE(window->openedName().isEmpty());
    // "Label17" is the value that stands for no texture. It returns after a failed open, so later
    // tests compare with it to prove that the old texture was let go.
    EXPECT_EQ(window->currentTexture(), "Label17");
    EXPECT_EQ(find<QLabel>("Label13")->text(), "Description :");
    EXPECT_TRUE(find<QLabel>("Label4")->text().startsWith(
        "Quillmere is a program created to mod(edit) Dunmarrow's files."));
    EXPECT_TRUE(find<QLabel>("Label16")->text().startsWith(
        "If a file is compressed, use the PK01 decompresser utility"));
    EXPECT_EQ(find("Pi_Viewer")->toolTip(), "If the picture is weird, it is because of how "
                                            "Brassmoor resized the graphics and made the SST's.");
    for (const char* name :
         {"Bo_SSA", "Bo_PK01", "Label4", "Label9", "Label15", "Label16", "Bo_url", "Command1"})
        EXPECT_TRUE(find(name)->isVisible()) << name;
    // isVisible() is true just when the widget and its parents are shown, so these checks need the
    // studio window itself to be open.
    for (const char* name : {"Bo_Open", "Bo_Save", "Bo_convert", "mask", "Option1", "shmask",
                             "Pi_Viewer", "RTF_Viewer"})
        EXPECT_FALSE(find(name)->isVisible()) << name;
}

TEST_F(Studio, PanelButtonsFollowTheVisibilityTable) {
    struct Row {
        const char* button;
        bool launchers, fileButtons, textureControls, text;
        const char* open;
        const char* save;
    };
    // The rows are walked in this order on one window, so each also tests the change from the
    // panel before it. The last row returns to Main and must undo what the others showed.
    const Row rows[] = {
        {"Bo_SST", false, true, true, false, "Open(SST File)", "Save(SST to TGA)"},
        {"Bo_TAI", false, true, false, true, "Open(TAI files)", "Save(TAI files)"},
        {"Bo_Log", false, true, false, true, "Open(Log files)", "Save(LOG to text)"},
        {"Bo_Main", true, false, false, false, nullptr, nullptr},
    };
    for (const auto& r : rows) {
        click(r.button);
        for (const char* name : {"Bo_SSA", "Bo_PK01", "Label4", "Label5", "Label12", "Label15"})
            EXPECT_EQ(find(name)->isVisible(), r.launchers) << r.button << " " << name;
        for (const char* name : {"Bo_Open", "Bo_Save"})
            EXPECT_EQ(find(name)->isVisible(), r.fileButtons) << r.button << " " << name;
        for (const char* name : {"Bo_convert", "mask", "Option1", "shmask", "Pi_Viewer"})
            EXPECT_EQ(find(name)->isVisible(), r.textureControls) << r.button << " " << name;
        EXPECT_EQ(find("RTF_Viewer")->isVisible(), r.text) << r.button;
        for (const char* name : {"Label16", "Bo_url", "Command1", "Bo_Main", "Bo_Misc"})
            EXPECT_TRUE(find(name)->isVisible()) << r.button << " " << name;
        // Main has no Open and Save captions, marked by null pointers in its row, so the caption
        // and state checks are skipped for it.
        if (r.open) {
            EXPECT_EQ(shown(find<QPushButton>("Bo_Open")), r.open);
            EXPECT_EQ(shown(find<QPushButton>("Bo_Save")), r.save);
            EXPECT_FALSE(saveEnabled()) << r.button;
            EXPECT_TRUE(window->openedName().isEmpty());
        }
    }
    // Changing panels must not bring up a dialog, start a program or show a message.
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(Studio, OpeningATexturePreviewsItAndTheViewOptionsRebuildIt) {
    const auto path = writeSample("banner.sst", sampleTexture());
    openTexture(path);
    ASSERT_EQ(host.of(Kind::OpenFile).size(), 1u);
    EXPECT_EQ(host.of(Kind::OpenFile)[0].text, "Textures (*.sst)|*.sst");
    EXPECT_EQ(window->openedName(), qs(path));
    EXPECT_EQ(window->currentTexture(), qs(path));
    EXPECT_TRUE(saveEnabled());
    // The preview works from a copy in the work folder, byte for byte the same as the chosen file.
    EXPECT_EQ(readBytes(workDir() / "tmptga2.sst"), sampleTexture());
    ASSERT_EQ(picture().size(), QSize(3, 2));
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(picture().pixel(where(n)), shownColour(n)) << n;
    EXPECT_EQ(find<QLabel>("textureInfo")->text(), "3 x 2 pixels, 32 bits per pixel");

    // Pixels 0 to 2 have alpha 255 and keep their colours; 3 to 5 have alpha 80 and turn pure
    // green. Nothing is blended: below full opacity the colour is replaced entirely.
    click("shmask"); // mask selected, Enable mask ticked: green where not opaque
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(picture().pixel(where(n)), n < 3 ? shownColour(n) : qRgb(0, 255, 0)) << n;
    // Selecting Show mask while Enable mask is still ticked checks that the first wins: alpha 80
    // must come out as grey 80, not as green.
    click("Option1"); // Show mask: alpha as grey, whatever Enable mask says
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(picture().pixel(where(n)), n < 3 ? qRgb(255, 255, 255) : qRgb(80, 80, 80)) << n;
    // Enable mask is now off, which must not change the mask view. Going back to Show picture then
    // gives the plain colour again, so the check box state was read anew at that preview.
    click("shmask");
    EXPECT_EQ(picture().pixel(where(4)), qRgb(80, 80, 80));
    click("mask");
    EXPECT_EQ(picture().pixel(where(4)), shownColour(4));
    EXPECT_TRUE(host.messages().empty());

    // Entering the panel again empties the preview but keeps the texture.
    click("Bo_SST");
    // Picture and texture are separate state: entering the panel drops the first and keeps the
    // second. A view option clicked now would still have a texture to work on.
    EXPECT_TRUE(picture().isNull());
    EXPECT_EQ(window->currentTexture(), qs(path));
}

TEST_F(Studio, ExportWritesThePreviewedTextureFromOffsetFifteen) {
    const auto path = writeSample("banner.sst", sampleTexture());
    openTexture(path);
    const auto out = dir / "out.tga";
    host.expectSaveFile(qs(out));
    click("Bo_Save");
    ASSERT_EQ(host.of(Kind::SaveFile).size(), 1u);
    EXPECT_EQ(host.of(Kind::SaveFile)[0].text, "Targa (*.tga)|*.tga");
    const Bytes texture = sampleTexture();
    // A TGA header is 18 bytes and the texture header 33, so skipping 15 leaves exactly a TGA
    // header followed by the pixels. The sample has 33 + 24 = 57 bytes, and the export 42.
    const Bytes expected(texture.begin() + 15, texture.end());
    EXPECT_EQ(readBytes(out), expected);
    EXPECT_EQ(readBytes(workDir() / "tmpsst.tga"), expected);

    // A cancelled save dialog still leaves the new working TGA.
    std::filesystem::remove(workDir() / "tmpsst.tga");
    host.expectSaveFile(std::nullopt);
    click("Bo_Save");
    EXPECT_EQ(readBytes(workDir() / "tmpsst.tga"), expected);
}

TEST_F(Studio, ALargeTextureScrollsAndACutShortOneSaysSo) {
    // 3000 pixels of 3 bytes over 4 rows make 36000 bytes, a whole texture. It must keep its full
    // size and get a scroll range instead of being shrunk to fit.
    const auto wide = writeSample("wide.sst", makeTexture(3000, 4, 24, Bytes(3000 * 3 * 4, 0x20)));
    openTexture(wide);
    auto* view = find<PictureView>("Pi_Viewer");
    EXPECT_EQ(picture().size(), QSize(3000, 4));
    EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);

    // A row is 4 pixels of 4 bytes, so 16 bytes. The 53 bytes supplied hold three rows and 5 bytes
    // of a fourth; the incomplete row is left out, and the picture is 4 x 3 although the header
    // says ten rows.
    const auto cut = writeSample("cut.sst", makeTexture(4, 10, 32, Bytes(4 * 4 * 3 + 5, 0x20)));
    host.expectOpenFile(qs(cut));
    click("Bo_Open");
    EXPECT_EQ(picture().size(), QSize(4, 3));
    EXPECT_EQ(find<QLabel>("textureInfo")->text(),
              "4 x 10 pixels, 32 bits per pixel (the file holds 3 whole rows)");
}

TEST_F(Studio, ViewOptionsBeforeAnyTextureDoNothing) {
    // Without a texture the view options must neither write the working copy nor show a message,
    // so both the folder and the host's record are checked.
    click("Bo_SST");
    click("Option1");
    click("shmask");
    click("mask");
    EXPECT_TRUE(picture().isNull());
    EXPECT_FALSE(std::filesystem::exists(workDir() / "tmptga2.sst"));
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(Studio, ACompressedTextureIsRefusedAndNothingChanges) {
    const auto good = writeSample("banner.sst", sampleTexture());
    const auto packed = writeSample("packed.sst", {'P', 'K', '0', '1', 9, 9, 9, 9});
    const auto tiny = writeSample("tiny.sst", {'P', 'K', '0'});
    openTexture(good);
    // Bo_Open is clicked without entering the panel again, so the good picture is still on show
    // when the packed file is refused.
    host.expectOpenFile(qs(packed));
    host.expectMessage();
    click("Bo_Open");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, kCompressedText);
    EXPECT_EQ(host.messages()[0].title, kCompressedTitle);
    EXPECT_EQ(host.messages()[0].icon, Icon::Critical);
    EXPECT_EQ(host.messages()[0].buttons, Buttons::Ok);
    // The refusal empties the opened name but leaves the current texture, the picture, Save and
    // the working copy as they were, so the earlier texture can still be exported.
    EXPECT_TRUE(window->openedName().isEmpty());
    EXPECT_EQ(window->currentTexture(), qs(good));
    EXPECT_EQ(picture().size(), QSize(3, 2));
    EXPECT_TRUE(saveEnabled());
    EXPECT_EQ(readBytes(workDir() / "tmptga2.sst"), sampleTexture());

    // Three bytes are not a container, and too short to be a texture.
    host.clear();
    // Unlike a compressed file, one that is too short is an attempt at a texture that failed, and
    // it does clear the earlier one: the current texture falls back to "Label17", the picture goes
    // and Save is disabled.
    host.expectOpenFile(qs(tiny));
    host.expectMessage();
    click("Bo_Open");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text,
              qs(tiny) + " is too short to be a texture: it holds 3 bytes, its header alone "
                         "needs 33.");
    EXPECT_EQ(window->currentTexture(), "Label17");
    EXPECT_TRUE(picture().isNull());
    EXPECT_FALSE(saveEnabled());
}

// Opening a texture that cannot be shown leaves no trace of the texture
// shown before: no picture, no information line, nothing for Save to write.
TEST_F(Studio, AFailedOpenClearsThePictureAndTheOldTextureIsNotExported) {
    const auto good = writeSample("narrow5.sst", sampleTexture());
    std::filesystem::create_directories(dir / "folder.sst");
    struct Case {
        const char* what;
        std::filesystem::path path;
        QString says;
        bool blockWorkingCopy;
    };
    // Expected endings are compared, not whole messages, because the start of the sentence differs
    // between reading and writing. The last case opens a readable texture, so the one thing that
    // can fail is writing the working copy.
    const Case cases[] = {
        {"absent", dir / "gone.sst", qs(dir / "gone.sst") + ": it does not exist.", false},
        {"a folder", dir / "folder.sst", qs(dir / "folder.sst") + ": it is a folder.", false},
        {"working copy cannot be written", good,
         qs(workDir() / "tmptga2.sst") + ": it is a folder.", true},
    };
    for (const auto& c : cases) {
        host.clear();
        // Undoes what the case before left behind, including the blocking folder, so that the good
        // texture can be opened and previewed first. Without that earlier picture the checks for
        // an empty view would prove nothing.
        std::filesystem::remove_all(workDir() / "tmptga2.sst");
        std::filesystem::remove_all(workDir() / "tmpsst.tga");
        openTexture(good);
        ASSERT_EQ(picture().size(), QSize(3, 2)) << c.what;
        if (c.blockWorkingCopy) {
            std::filesystem::remove(workDir() / "tmptga2.sst");
            // A folder takes the place of the working copy. The subfolder "x" keeps it from being
            // empty, so it cannot be cleared away by a simple remove either.
            std::filesystem::create_directories(workDir() / "tmptga2.sst" / "x");
        }
        host.expectOpenFile(qs(c.path));
        host.expectMessage();
        click("Bo_Open");
        ASSERT_EQ(host.messages().size(), 1u) << c.what;
        EXPECT_TRUE(host.messages()[0].text.endsWith(c.says))
            << host.messages()[0].text.toStdString();
        EXPECT_EQ(host.messages()[0].icon, Icon::Warning);
        EXPECT_TRUE(picture().isNull()) << c.what;
        EXPECT_EQ(find<QLabel>("textureInfo")->text(), "") << c.what;
        EXPECT_TRUE(window->openedName().isEmpty()) << c.what;
        EXPECT_EQ(window->currentTexture(), "Label17") << c.what;
        EXPECT_FALSE(saveEnabled()) << c.what;
        // Save is disabled, so click() has no effect.
        click("Bo_Save"); // no save dialog: the script holds none
        // This click also flips Enable mask from one case to the next. It does no harm to the
        // following round, which checks just the size of the good picture and not its colours.
        click("shmask");  // nothing to preview again
        EXPECT_FALSE(std::filesystem::exists(workDir() / "tmpsst.tga")) << c.what;
        EXPECT_EQ(host.messages().size(), 1u) << c.what;
    }
}

#ifndef _WIN32
TEST_F(Studio, APipeNamedLikeATextureIsRefusedWithoutWaitingOnIt) {
    const auto fifo = dir / "x.sst";
    // Opening a pipe for reading normally blocks until someone writes to it, and nobody does here.
    // The window therefore has to look at the kind of file before opening it, or this test would
    // hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    click("Bo_SST");
    host.expectOpenFile(qs(fifo));
    host.expectMessage();
    click("Bo_Open");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text,
              "Cannot read " + qs(fifo) + ": it is not a regular file (a device or a pipe).");
    EXPECT_TRUE(picture().isNull());
}
#endif

TEST_F(Studio, ImagesThatCannotBeReadAreRefusedWithTheReason) {
    Bytes rle = makeTga(2, 2, 32, 8, Bytes(16, 1));
    // Image type 10 is run-length packed true colour. The data is all 1s: a packet byte of 1
    // announces two raw pixels of 4 bytes, so the first packet uses 9 of the 16 bytes. The second
    // also announces two but finds 6 bytes, so the count stays at 2 of 4.
    rle[2] = 10;
    Bytes palette = makeTga(2, 2, 8, 0, Bytes(4 + 768, 1));
    // Byte 1 says that a colour map is present and byte 2 that the pixels are indices into it. The
    // entry size in the header stays 0, and that is what the message complains about, although
    // bytes for a map follow.
    palette[1] = 1;
    palette[2] = 1;
    const Byte rgba[] = {1, 2, 3, 4};
    Bytes cutPng = texture::image::encodePng(rgba, 1, 1, 4);
    // The PNG signature takes 8 bytes and the header chunk 25: length, type, 13 bytes of data and
    // checksum.
    cutPng.resize(33); // the signature and the header chunk only
    struct Case {
        const char* name;
        Bytes bytes;
        const char* problem;
    };
    const Case cases[] = {
        {"rle.tga", rle, "is cut short: its packed pixels end after 2 pixels of 4."},
        {"palette.tga", palette,
         "is a colour-mapped TGA image (8 bits per pixel) whose colour map has 0-bit entries (15, "
         "16, 24 or 32 expected)."},
        {"cut.png", cutPng, "is cut short: it ends before its closing \"IEND\" chunk."},
    };
    click("Bo_SST");
    // Three marker bytes stand in for an earlier conversion. They must survive each refusal, which
    // shows that the image is checked before the working texture is replaced.
    writeBytes(workDir() / "tmptga.sst", Bytes{4, 5, 6});
    for (const auto& c : cases) {
        host.clear();
        const auto image = writeSample(c.name, c.bytes);
        host.expectOpenFile(qs(image));
        host.expectMessage();
        click("Bo_convert"); // no save dialog follows
        ASSERT_EQ(host.messages().size(), 1u) << c.name;
        EXPECT_EQ(host.messages()[0].text, qs(image) + " " + c.problem);
        EXPECT_EQ(readBytes(workDir() / "tmptga.sst"), (Bytes{4, 5, 6})) << c.name;
    }
}

TEST_F(Studio, ATextureTooLargeToPreviewSaysSoAndStillExports) {
    // Whole, just over the preview's 32 megapixels (about 100 MB).
    const auto path = dir / "huge.sst";
    // 8193 x 4096 is 33,558,528 pixels, a single column more than 8192 x 4096, which is 32 times
    // 1024 x 1024. At 3 bytes a pixel that makes 100,675,584 bytes of pixel data.
    writeLargeTexture(path, 8193, 4096, 24);
    openTexture(path);
    // Being too large to preview is told in the information line and not by a message, because the
    // open itself succeeded and Save has to stay usable.
    EXPECT_TRUE(host.messages().empty());
    EXPECT_TRUE(picture().isNull());
    EXPECT_EQ(find<QLabel>("textureInfo")->text(),
              "8193 x 4096 pixels, 24 bits per pixel: too large to preview (the preview shows at "
              "most 32 megapixels). Export to TGA still works.");
    EXPECT_TRUE(saveEnabled());
    host.expectSaveFile(qs(dir / "huge.tga"));
    click("Bo_Save");
    // The file is large, so it is compared with the source from offset 15 by a helper instead of
    // through two more byte arrays in the test.
    EXPECT_TRUE(holdsTailOf(dir / "huge.tga", path, 15));
}

TEST_F(Studio, ExportOverTheOpenedTextureIsRefused) {
    const auto path = writeSample("banner.sst", sampleTexture());
    openTexture(path);
    // The extra "." spells the path differently while it still names the opened file, so comparing
    // the two names as plain text would not be enough to notice the clash.
    host.expectSaveFile(qs(dir / "." / "banner.sst"));
    host.expectMessage();
    click("Bo_Save");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_TRUE(host.messages()[0].text.endsWith(": it is the texture being exported."))
        << host.messages()[0].text.toStdString();
    EXPECT_EQ(readBytes(path), sampleTexture());
}

// Save(SST to TGA) of a texture with fewer rows than its header says: the
// preview shows the rows there are, the export is refused with the reason
// before any file is asked for, and nothing is written.
TEST_F(Studio, ExportOfATextureThatIsNotWholeIsRefusedWithTheReason) {
    // A row is 2 pixels of 3 bytes, so the 12 bytes supplied fill two rows of the three stated. No
    // save dialog answer is queued, since the refusal has to come first.
    const auto path = writeSample("cut.sst", makeTexture(2, 3, 24, Bytes(2 * 3 * 2, 0x50)));
    openTexture(path);
    EXPECT_EQ(picture().size(), QSize(2, 2));
    host.expectMessage();
    click("Bo_Save");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text,
              qs(path) + " is cut short: it holds 2 of its 3 rows. It cannot be exported as an "
                         "image.");
    EXPECT_FALSE(std::filesystem::exists(workDir() / "tmpsst.tga"));
}

TEST_F(Studio, ATextureWithoutAlphaAddsItsNoteAtEachPreview) {
    const auto path = writeSample("stone.sst", makeTexture(2, 2, 24, Bytes(12, 0x40)));
    openTexture(path);
    // The note is joined straight onto the opened name, without a space. Each further preview adds
    // it once more, so after one click on Enable mask it stands there twice; comparing this name
    // with a path fails for such textures.
    EXPECT_EQ(window->openedName(), qs(path) + "No Alpha Channel Present");
    EXPECT_EQ(picture().pixel(0, 0), qRgb(0x40, 0x40, 0x40));
    click("shmask");
    EXPECT_EQ(window->openedName(), qs(path) + "No Alpha Channel PresentNo Alpha Channel Present");
    EXPECT_TRUE(find<QLabel>("textureInfo")->text().contains("No Alpha Channel Present"));
}

TEST_F(Studio, ConversionBuildsTheTextureThroughTheWorkingFile) {
    Bytes pixels;
    for (int n = 0; n < 4; ++n)
        append(pixels, {n, 100, 200, 255});
    const auto tga = writeSample("emblem.tga", makeTga(2, 2, 32, 8, pixels));
    const auto out = dir / "emblem.sst";
    // The result is 49 bytes long, so an old file of 500 bytes shows whether the rest of it is cut
    // off. As the file exists, the replace question appears and is answered with Yes.
    writeBytes(out, Bytes(500, 1)); // an older, longer file of the chosen name
    click("Bo_SST");
    host.expectOpenFile(qs(tga));
    host.expectSaveFile(qs(out));
    host.expectMessage(Answer::Yes);
    click("Bo_convert");
    ASSERT_EQ(host.of(Kind::OpenFile).size(), 1u);
    EXPECT_EQ(host.of(Kind::OpenFile)[0].text,
              "Images (*.tga;*.png;*.bmp)|*.tga;*.png;*.bmp|Targa (*.tga)|*.tga|PNG (*.png)|*.png|"
              "BMP (*.bmp)|*.bmp");
    EXPECT_EQ(host.of(Kind::SaveFile)[0].text, "Textures (*.sst)|*.sst");
    EXPECT_EQ(find<QLabel>("textureInfo")->text(),
              "2 x 2 pixels, 32 bits per pixel\nBuilt from a true-colour TGA image (32 bits per "
              "pixel) of 2 x 2 pixels, kept as stored: a 32-bit texture.");
    const Bytes built = readBytes(workDir() / "tmptga.sst");
    // 33 bytes of header and 4 pixels of 4 bytes. The working file, the chosen file and the
    // preview copy must all hold these same 49 bytes.
    ASSERT_EQ(built.size(), 33u + 16);
    EXPECT_EQ(readBytes(out), built);
    EXPECT_EQ(readBytes(workDir() / "tmptga2.sst"), built) << "the conversion was previewed";
    EXPECT_EQ(picture().size(), QSize(2, 2));
    // Pixel 0 is stored as blue 0, green 100, red 200 and lands at the bottom left of the 2 x 2
    // picture.
    EXPECT_EQ(picture().pixel(0, 1), qRgb(200, 100, 0));
    EXPECT_EQ(window->currentTexture(), qs(out));
    // A conversion sets the current texture but not the opened name, and it leaves Save disabled.
    // Here nothing was opened through Bo_Open, so the result is shown but not offered for export.
    EXPECT_TRUE(window->openedName().isEmpty());
    EXPECT_FALSE(saveEnabled());

    // A cancelled save dialog leaves the new working file and nothing else.
    writeBytes(tga, makeTga(1, 1, 24, 0, {7, 8, 9}));
    host.expectOpenFile(qs(tga));
    host.expectSaveFile(std::nullopt);
    click("Bo_convert");
    EXPECT_EQ(readBytes(workDir() / "tmptga.sst").size(), 33u + 3);
    EXPECT_EQ(readBytes(out), built);
    EXPECT_EQ(window->currentTexture(), qs(out));

    // A PNG with a half-transparent pixel becomes a 32-bit texture, and the
    // window says so.
    const Byte rgba[] = {10, 20, 30, 255, 40, 50, 60, 128};
    const auto png = writeSample("badge.png", texture::image::encodePng(rgba, 2, 1, 4));
    host.clear();
    host.expectOpenFile(qs(png));
    host.expectSaveFile(qs(dir / "badge.sst"));
    click("Bo_convert");
    EXPECT_TRUE(host.messages().empty());
    // The expected bytes come from calling the converter directly with default options, so this
    // checks that the window passes the image on unchanged, not the converter's own output.
    EXPECT_EQ(readBytes(dir / "badge.sst"),
              texture::image::buildTexture(readBytes(png), {}).texture);
    // The pixel has alpha 128, but with Enable mask off it is shown in its full colour, neither
    // blended nor turned green.
    EXPECT_EQ(picture().pixel(1, 0), qRgb(40, 50, 60));
    EXPECT_EQ(find<QLabel>("textureInfo")->text(),
              "2 x 1 pixels, 32 bits per pixel\nBuilt from an 8-bit colour-and-alpha PNG image of "
              "2 x 1 pixels with transparency: a 32-bit texture.");
}

TEST_F(Studio, TextPanelsOpenAndSwitchingEmptiesThem) {
    const auto script = writeSample("archer.tai", Bytes{'a', 'b', '\r', '\n', 'c'});
    click("Bo_TAI");
    host.expectOpenFile(qs(script));
    click("Bo_Open");
    EXPECT_EQ(host.of(Kind::OpenFile)[0].text, "Unit AI files (*.tai)|*.tai");
    // The editor holds line ends as a single "\n", so the "\r" is gone from the view.
    // TextFilesRoundTripByteForByte checks that it comes back on saving.
    EXPECT_EQ(textShown(), "ab\nc");
    EXPECT_TRUE(saveEnabled());
    EXPECT_EQ(window->openedName(), qs(script));

    // Changing to the other text panel drops the text, so a script cannot be saved by mistake as a
    // log.
    click("Bo_Log");
    EXPECT_EQ(textShown(), "");
    EXPECT_FALSE(saveEnabled());
    click("Bo_Save"); // disabled, and nothing is open: no dialog
    EXPECT_EQ(host.of(Kind::SaveFile).size(), 0u);
}

TEST_F(Studio, ACompressedScriptIsRefusedAndTheTextStays) {
    const auto script = writeSample("archer.tai", Bytes{'k', 'e', 'e', 'p'});
    const auto packed = writeSample("packed.tai", {'P', 'K', '0', '1', 0, 0});
    click("Bo_TAI");
    host.expectOpenFile(qs(script));
    click("Bo_Open");
    host.expectOpenFile(qs(packed));
    host.expectMessage();
    click("Bo_Open");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, kCompressedText);
    EXPECT_EQ(host.messages()[0].title, kCompressedTitle);
    // The text stays but the opened name moves on to the refused file, so the two no longer belong
    // together. Textures behave differently: there a compressed file empties the name.
    EXPECT_EQ(textShown(), "keep");
    EXPECT_EQ(window->openedName(), qs(packed)) << "the refused name stays in the holder";
    EXPECT_TRUE(saveEnabled());

    // The log panel differs from the script panel: after the same refusal its opened name is
    // empty. The message count is 2 because the record was not cleared in between.
    click("Bo_Log");
    host.expectOpenFile(qs(packed));
    host.expectMessage();
    click("Bo_Open");
    EXPECT_EQ(host.messages().size(), 2u);
    EXPECT_TRUE(window->openedName().isEmpty());
    EXPECT_FALSE(saveEnabled());
}

TEST_F(Studio, TextFilesRoundTripByteForByte) {
    struct Case {
        const char* what;
        const char* panel;
        QByteArray bytes;
    };
    // The Windows-1252 bytes E9, 80, 93 and 94 do not form valid UTF-8 here, which is what tells
    // that case from the first. Mixed line ends are the hard case: the editor shows them all
    // alike, so an unedited text needs more than one remembered style to be saved exactly.
    const Case cases[] = {
        {"UTF-8, CR LF", "Bo_TAI", QByteArray("caf\xC3\xA9\r\nline 2\r\n")},
        {"Windows-1252", "Bo_TAI", QByteArray("caf\xE9 \x80 \x93quoted\x94\r\n")},
        {"LF only", "Bo_Log", QByteArray("one\ntwo\n\nthree")},
        {"UTF-8 with BOM", "Bo_Log", QByteArray("\xEF\xBB\xBFhello\r\n")},
        {"mixed line endings", "Bo_TAI", QByteArray("a\r\nb\nc\r\n")},
        {"empty", "Bo_Log", QByteArray()},
    };
    int i = 0;
    for (const auto& c : cases) {
        // The panel is compared as a std::string, because == on two char pointers would compare
        // addresses. `i` is raised in the line after this one, so both names of a case carry the
        // same number.
        const auto in = dir / numbered("in", i, c.panel == std::string("Bo_TAI") ? ".tai" : ".log");
        const auto out = dir / numbered("out", i++, "");
        writeBytes(in, Bytes(c.bytes.begin(), c.bytes.end()));
        click(c.panel);
        host.expectOpenFile(qs(in));
        click("Bo_Open");
        host.expectSaveFile(qs(out));
        click("Bo_Save");
        const Bytes saved = readBytes(out);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(saved.data()), saved.size()), c.bytes)
            << c.what;
    }
    const auto saves = host.of(Kind::SaveFile);
    // The record runs over the whole loop, so the index is the number of the case: 0 is the first
    // script and 2 the first log. Logs are offered as .txt on saving although they are opened as
    // .log.
    EXPECT_EQ(saves[0].text, "Unit AI scripts (*.tai)|*.tai");
    EXPECT_EQ(saves[2].text, "Text (*.txt)|*.txt");
}

TEST_F(Studio, EditedTextKeepsEncodingAndLineEndings) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QString typed;
        QByteArray expected;
    };
    // Typed text must be written in the file's own encoding: the two characters typed into the
    // Windows-1252 file become the single bytes FC and 80, while U+0416 in the UTF-8 file becomes
    // D0 96. The existing line ends must stay as they were even though the text has changed.
    const Case cases[] = {
        {"Windows-1252", QByteArray("caf\xE9\r\n"), QStringLiteral("\u00FC\u20AC"),
         QByteArray("caf\xE9\r\n\xFC\x80")},
        {"UTF-8", QByteArray("caf\xC3\xA9\r\n"), QStringLiteral("\u0416"),
         QByteArray("caf\xC3\xA9\r\n\xD0\x96")},
        {"LF", QByteArray("x\n"), QStringLiteral("y"), QByteArray("x\ny")},
    };
    int i = 0;
    for (const auto& c : cases) {
        const auto in = dir / numbered("e", i, ".tai");
        const auto out = dir / numbered("eo", i++, ".tai");
        writeBytes(in, Bytes(c.bytes.begin(), c.bytes.end()));
        click("Bo_TAI");
        host.expectOpenFile(qs(in));
        click("Bo_Open");
        auto* editor = find<QPlainTextEdit>("RTF_Viewer");
        // Typing at the end leaves the loaded bytes in front as they were, so the expected value
        // is simply the original followed by the new characters.
        editor->moveCursor(QTextCursor::End);
        editor->insertPlainText(c.typed);
        host.expectSaveFile(qs(out));
        click("Bo_Save");
        const Bytes saved = readBytes(out);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(saved.data()), saved.size()), c.expected)
            << c.what;
    }

    // A character Windows-1252 cannot hold: a message, and nothing is written.
    const auto in = dir / "w.tai";
    // E9 as the last byte is not valid UTF-8, so the file is taken as Windows-1252, which has no
    // Cyrillic letters. Writing a replacement character instead would lose the user's text without
    // a word.
    writeBytes(in, Bytes{'c', 'a', 'f', 0xE9});
    click("Bo_TAI");
    host.expectOpenFile(qs(in));
    click("Bo_Open");
    find<QPlainTextEdit>("RTF_Viewer")->moveCursor(QTextCursor::End);
    find<QPlainTextEdit>("RTF_Viewer")->insertPlainText(QStringLiteral("\u0416"));
    host.expectSaveFile(qs(dir / "w-out.tai"));
    host.expectMessage();
    click("Bo_Save");
    EXPECT_FALSE(std::filesystem::exists(dir / "w-out.tai"));
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].icon, Icon::Warning);
}

TEST_F(Studio, MiscShowsTheTipWindowOnce) {
    click("Bo_Misc");
    click("Bo_Misc");
    int tips = 0;
    // Looks through the application's top-level windows and not just at tipWindow(), since a
    // second window would otherwise go unnoticed. Hidden ones are not counted.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmTip" && w->isVisible()) ++tips;
    EXPECT_EQ(tips, 1);
    frmTip* tip = window->tipWindow();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->windowTitle(), "Misc");
    auto* ok = tip->findChild<QPushButton*>("cmdOK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(shown(ok), "OK");
    QTest::mouseClick(ok, Qt::LeftButton);
    // OK closes the tip but does not leave the panel: Misc stays current, and it shows the
    // launchers just as Main does.
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(window->panel(), Form2::Panel::Misc);
    EXPECT_TRUE(find("Bo_SSA")->isVisible());
}

TEST_F(Studio, ExitAsksAndNoKeepsEverythingOpen) {
    click("Bo_Misc");
    // The tip is opened first so that a No can be seen to spare the other windows too, not just
    // the studio.
    host.expectMessage(Answer::No);
    click("Command1");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, "Are you sure you want to quit ?");
    EXPECT_EQ(host.messages()[0].title, "Quit ?");
    EXPECT_EQ(host.messages()[0].icon, Icon::Question);
    EXPECT_EQ(host.messages()[0].buttons, Buttons::YesNo);
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(window->tipWindow(), nullptr);
    EXPECT_TRUE(window->tipWindow()->isVisible());

    // Opens the front-end as a second extra window, so that the Yes has both to close. The
    // deletions are deferred, so they have to be sent before the pointers can be null.
    click("Bo_PK01");
    host.expectMessage(Answer::Yes);
    click("Command1");
    EXPECT_FALSE(window->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->tipWindow(), nullptr);
    EXPECT_EQ(window->decompressorWindow(), nullptr);
}

TEST_F(Studio, ClosingTheStudioClosesItsOtherWindows) {
    click("Bo_Misc");
    click("Bo_PK01");
    // Closing the window itself takes the other windows with it, as Exit does, but no question is
    // expected here: no answer is queued for one.
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->tipWindow(), nullptr);
    EXPECT_EQ(window->decompressorWindow(), nullptr);
}

TEST_F(Studio, TutorialsSaysNothingHereYet) {
    host.expectMessage();
    click("Bo_url");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, "Nothing here yet");
    EXPECT_TRUE(host.messages()[0].title.isEmpty()) << "the program title";
    EXPECT_EQ(host.messages()[0].buttons, Buttons::Ok);
}

TEST_F(Studio, ArchiveExtractorIsStartedFromTheProgramFolderOrExplained) {
    // At this point the program folder holds no extractor. The user must be told the full path
    // that was looked for, and no start may be attempted.
    host.expectMessage();
    click("Bo_SSA");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_TRUE(host.messages()[0].text.contains(
        qs(programDir() / executableName("ssaextract").toStdString())));
    EXPECT_TRUE(host.of(Kind::Start).empty());

    host.clear();
    // One byte is enough: the host records the start instead of carrying it out, so the file just
    // has to exist.
    writeBytes(programDir() / executableName("ssaextract").toStdString(), Bytes{1});
    click("Bo_SSA");
    ASSERT_EQ(host.of(Kind::Start).size(), 1u);
    EXPECT_EQ(host.of(Kind::Start)[0].text,
              qs(programDir() / executableName("ssaextract").toStdString()));
    EXPECT_TRUE(host.of(Kind::Start)[0].arguments.isEmpty());
    EXPECT_TRUE(host.messages().empty());

    host.clear();
    // The file is still there, so this reaches the other failure, a program that was found but
    // would not start; it has a wording of its own.
    host.startSucceeds = false;
    host.expectMessage();
    click("Bo_SSA");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_TRUE(host.messages()[0].text.contains("could not be started"));
}

TEST_F(Studio, DecompresserButtonShowsTheFrontEndWithoutBlocking) {
    click("Bo_PK01");
    Form1* front = window->decompressorWindow();
    ASSERT_NE(front, nullptr);
    EXPECT_TRUE(front->isVisible());
    // A modal front-end would block the studio, which the last two lines of this test check in
    // practice by changing the panel.
    EXPECT_FALSE(front->isModal());
    EXPECT_EQ(front->windowTitle(), "PK01 Uncompresser");
    click("Bo_PK01");
    EXPECT_EQ(window->decompressorWindow(), front) << "one front-end at a time";
    click("Bo_SST"); // the studio still answers
    EXPECT_TRUE(find("Bo_convert")->isVisible());
}

// Every window path that writes a file the user chose: an existing file is
// replaced only after a Yes to the one question, default No; a read-only
// file or a folder is refused without a question; a new file is written
// without one.
TEST_F(Studio, AnExistingFileIsReplacedOnlyAfterAYes) {
    const auto texture = writeSample("banner.sst", sampleTexture());
    const auto tga = writeSample("emblem.tga", makeTga(1, 1, 24, 0, {7, 8, 9}));
    const auto script = writeSample("archer.tai", Bytes{'a', '\r', '\n', 'b'});
    // One way of writing a file: the steps that lead up to the save dialog, the button that shows
    // it, and whether an open dialog comes first.
    struct Path {
        const char* what;
        std::function<void()> prepare; // up to the button that shows the save dialog
        const char* button;
        bool opens; // the button shows an open dialog first
    };
    // The lambdas keep references to the fixture and to the local paths above, so the table must
    // not outlive this test.
    const Path paths[] = {
        {"export", [&] { openTexture(texture); }, "Bo_Save", false},
        {"conversion", [&] { click("Bo_SST"); }, "Bo_convert", true},
        {"text save",
         [&] {
             click("Bo_TAI");
             host.expectOpenFile(qs(script));
             click("Bo_Open");
         },
         "Bo_Save", false},
    };
    const Bytes mine = {'m', 'i', 'n', 'e'};
    int n = 0;
    for (const Path& p : paths) {
        // Runs the path onto `target`; `answers` are the messages expected.
        const auto run = [&](const std::filesystem::path& target,
                             std::initializer_list<Answer> answers) {
            host.clear();
            p.prepare();
            if (p.opens) host.expectOpenFile(qs(tga));
            host.expectSaveFile(qs(target));
            for (Answer a : answers)
                host.expectMessage(a);
            click(p.button);
        };
        // `n` is raised here and the folder further down uses the raised number: target 0 goes
        // with folder 1. The prefixes differ, so the names never collide.
        const auto target = dir / numbered("target", n++, ".out");
        const QString question = qs(target) + " already exists. Replace it?";
        writeBytes(target, mine);
        run(target, {Answer::No});
        ASSERT_EQ(host.messages().size(), 1u) << p.what;
        EXPECT_EQ(host.messages()[0].text, question) << p.what;
        EXPECT_EQ(host.messages()[0].icon, Icon::Question) << p.what;
        EXPECT_EQ(host.messages()[0].buttons, Buttons::YesNo) << p.what;
        EXPECT_EQ(readBytes(target), mine) << p.what << ": No keeps the file";

        run(target, {Answer::Yes});
        EXPECT_EQ(host.messages().size(), 1u) << p.what;
        // Checks just that the content changed. The saved script is four bytes long like `mine`,
        // so comparing sizes would not be enough; what each path writes is covered by its own
        // test.
        EXPECT_NE(readBytes(target), mine) << p.what << ": Yes replaces it";

        std::filesystem::remove(target);
        run(target, {});
        EXPECT_TRUE(host.messages().empty()) << p.what << ": a new file needs no question";
        EXPECT_TRUE(std::filesystem::exists(target)) << p.what;

        // A folder is refused with the reason, and nothing is asked.
        const auto folder = dir / numbered("folder", n, ".out");
        std::filesystem::create_directories(folder);
        // Answer::Ok belongs to a plain notice, not to a question. The text is checked to be the
        // refusal and not the replace question.
        run(folder, {Answer::Ok});
        ASSERT_EQ(host.messages().size(), 1u) << p.what;
        EXPECT_EQ(host.messages()[0].text, "Cannot write " + qs(folder) + ": it is a folder.");
#ifndef _WIN32
        // The file exists and is read-only at once, so this also fixes the order of the checks:
        // the refusal comes instead of the question, never after it.
        writeBytes(target, mine);
        ::chmod(target.c_str(), 0444);
        run(target, {Answer::Ok});
        ASSERT_EQ(host.messages().size(), 1u) << p.what;
        EXPECT_EQ(host.messages()[0].text,
                  "Cannot write " + qs(target) + ": the file is read-only.")
            << p.what;
        EXPECT_EQ(readBytes(target), mine) << p.what;
#endif
    }
}

#ifndef _WIN32
// A batch conversion that runs while the window's Convert has its Save
// dialog open (both with the same working folder) goes through working
// files of its own: the window saves and shows the picture it converted,
// and the batch's texture holds the batch's picture.
TEST_F(Studio, AConversionWhileABatchRunsSavesItsOwnPicture) {
    const char* bin = std::getenv("BIN_DIR");
    if (!bin) GTEST_SKIP() << "BIN_DIR is not set";
    // The batch program's per-user data folder is this window's work folder
    // (and so is its program folder, where programs once kept them).
    std::filesystem::create_directories(dir / "xdg");
    // The link makes the batch program's data folder the very folder in which this window keeps
    // its working files, so fixed file names shared by both would collide.
    std::filesystem::create_directory_symlink(workDir(), dir / "xdg" / "Quillmere");
    // Copied and not linked, so that the program's own location is the work folder as well.
    // copy_file carries the permissions over, which keeps the copy executable.
    std::filesystem::copy_file(std::filesystem::path(bin) / "quillmere-cli",
                               workDir() / "quillmere-cli");
    // The pictures differ in width and in each byte, so a mix-up shows both in the files and in
    // the size of the preview.
    const Bytes mine = makeTga(2, 1, 24, 0, {1, 2, 3, 4, 5, 6});
    const Bytes theirs = makeTga(3, 1, 24, 0, {9, 8, 7, 6, 5, 4, 3, 2, 1});
    const auto tga = writeSample("mine.tga", mine);
    const auto batchTga = writeSample("batch.tga", theirs);
    // Starts at -1 so that the check for 0 also fails if the hook is never called.
    int batchStatus = -1;
    // Called while the window's save dialog is open, which is after the window has built its own
    // texture and before it copies that to the chosen name. A working file overwritten in this gap
    // would put the batch's picture into mine.sst.
    host.whileSaveDialogOpen = [&] {
        const std::string command = "XDG_DATA_HOME='" + (dir / "xdg").string() + "' '" +
                                    (workDir() / "quillmere-cli").string() + "' --to-sst '" +
                                    batchTga.string() + "' '" + (dir / "batch.sst").string() +
                                    "' >/dev/null 2>&1 </dev/null";
        // Blocks until the batch program is done, so its whole run falls inside the dialog. Its
        // input comes from /dev/null, so it cannot sit waiting for an answer.
        batchStatus = std::system(command.c_str());
    };
    click("Bo_SST");
    host.expectOpenFile(qs(tga));
    host.expectSaveFile(qs(dir / "mine.sst"));
    click("Bo_convert");
    // The hook refers to local variables of this test, so it is taken away before they go out of
    // scope.
    host.whileSaveDialogOpen = nullptr;
    EXPECT_EQ(batchStatus, 0);
    const auto built = [](const Bytes& image) {
        return texture::image::buildTexture(image, {}).texture;
    };
    EXPECT_EQ(readBytes(dir / "mine.sst"), built(mine));
    EXPECT_EQ(readBytes(dir / "batch.sst"), built(theirs));
    EXPECT_EQ(picture().size(), QSize(2, 1)) << "the window shows its own picture";
    EXPECT_TRUE(host.messages().empty());
}
#endif
