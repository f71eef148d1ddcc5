// The texture session and the checked file work under it: every step
// reports success or a reason naming the file, a failed step leaves nothing
// behind that a later export could write, and nothing is written over its
// own input.

#include "texture/files.h"
#include "texture/session.h"
#include "texture_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace quillmere;
using namespace quillmere::testsupport;
using texture::TextureSession;
using texture::View;
namespace fs = std::filesystem;

namespace {

// Builds 33 header bytes plus six pixels of four bytes, 57 in all. The lambda supplies the fourth
// byte of pixel n, its alpha, so two seeds give textures of equal size that differ just in alpha:
// sample(200) has alphas 200 to 205, sample(7) has 7 to 12.
Bytes sample(int seed) {
    return makeTexture(3, 2, 32, numberedPixels32(6, [seed](int n) { return seed + n; }));
}

// The caller must keep from within the size of b, since an iterator beyond end() is undefined. The
// tests pass 15, where the 18-byte TGA header begins inside the 33-byte texture header.
Bytes tail(const Bytes& b, std::size_t from) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.end());
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Member order matters: work is built from dir and session from work, so dir has to be declared
// first. The constructor body runs after all three exist, which means the session is constructed
// before its working folder is there, and the folder is created ahead of the first open.
class Session : public ::testing::Test {
  protected:
    Session() { fs::create_directories(work); }
    TempFolder dir;
    fs::path work = dir / "work";
    TextureSession session{work};
};

} // namespace

TEST_F(Session, ShowsTheWorkingCopyAndExportsExactlyIt) {
    const Bytes tex = sample(200);
    writeBytes(dir / "a.sst", tex);
    ASSERT_TRUE(session.open(dir / "a.sst", View::MaskedPicture));
    EXPECT_TRUE(session.hasTexture());
    // The working copy is byte for byte the source, and the later export reads from it. That is
    // why the source can change on disk without affecting the result.
    EXPECT_EQ(readBytes(work / "tmptga2.sst"), tex);
    EXPECT_EQ(session.bitmap(), texture::buildPreview(tex, View::MaskedPicture).bitmap);
    EXPECT_EQ(session.infoLine(), "3 x 2 pixels, 32 bits per pixel");

    // The original changes on disk after the open: the export still writes
    // what is on screen.
    writeBytes(dir / "a.sst", sample(7));
    // Export takes two calls in this order: prepareExport writes tmpsst.tga from the working copy,
    // then finishExport puts that file at the chosen target. For this texture the result is 57 -
    // 15 = 42 bytes, the 18-byte TGA header and 24 bytes of pixels.
    ASSERT_TRUE(session.prepareExport());
    EXPECT_EQ(readBytes(work / "tmpsst.tga"), tail(tex, 15));
    ASSERT_TRUE(session.finishExport(dir / "out.tga"));
    EXPECT_EQ(readBytes(dir / "out.tga"), tail(tex, 15));
}

TEST_F(Session, EveryFailedOpenClearsItAndThePreviousTextureIsNeverExported) {
    writeBytes(dir / "good.sst", sample(1));
    writeBytes(dir / "short.sst", Bytes{1, 2, 3});
    fs::create_directories(dir / "folder.sst");
    struct Case {
        const char* what;
        fs::path path;
        std::string says;
        // A plain function pointer, so the lambda below may capture nothing and gets the folder as
        // its argument. It also tells the loop which file the message has to name: the working
        // copy when set, the opened path when null.
        void (*prepare)(const fs::path& work);
    };
    const Case cases[] = {
        {"absent", dir / "absent.sst", "it does not exist", nullptr},
        {"a folder", dir / "folder.sst", "it is a folder", nullptr},
        {"shorter than its header", dir / "short.sst",
         "too short to be a texture: it holds 3 bytes", nullptr},
        {"working copy cannot be written", dir / "good.sst", "tmptga2.sst",
         [](const fs::path& w) {
             // The good open has just written this file, and a folder cannot be created while a
             // file holds its name. The child x keeps the folder from being empty, because
             // fs::remove would delete an empty one and clear the obstacle.
             fs::remove(w / "tmptga2.sst");
             fs::create_directories(w / "tmptga2.sst" / "x");
         }},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty working folder. Otherwise files from one case could
        // satisfy or spoil the checks of the next.
        fs::remove_all(work);
        fs::create_directories(work);
        // A successful open comes first so that there is a texture to lose. Without it, the checks
        // for an empty session below would pass even if a failed open left the old state alone.
        ASSERT_TRUE(session.open(dir / "good.sst", View::Picture)) << c.what;
        if (c.prepare) c.prepare(work);
        const texture::Status s = session.open(c.path, View::Picture);
        EXPECT_FALSE(s) << c.what;
        EXPECT_TRUE(contains(s.message, c.says)) << c.what << ": " << s.message;
        EXPECT_TRUE(
            contains(s.message, files::displayPath(c.prepare ? work / "tmptga2.sst" : c.path)))
            << c.what << ": " << s.message;
        EXPECT_FALSE(session.hasTexture()) << c.what;
        EXPECT_TRUE(session.bitmap().empty()) << c.what;
        EXPECT_EQ(session.infoLine(), "") << c.what;
        // Both halves of the export are tried. finishExport must fail by itself too, since a
        // caller might ignore the result of prepareExport, and neither the working TGA nor the
        // target may appear.
        const texture::Status exported = session.prepareExport();
        EXPECT_FALSE(exported) << c.what;
        EXPECT_EQ(exported.message, "No texture is shown. Open a texture first.");
        EXPECT_FALSE(session.finishExport(dir / "x.tga")) << c.what;
        EXPECT_FALSE(fs::exists(work / "tmpsst.tga")) << c.what;
        EXPECT_FALSE(fs::exists(dir / "x.tga")) << c.what;
    }
}

#ifndef _WIN32
// If any of these calls opened the pipe, the test would hang instead of failing. The file type
// therefore has to be looked at before the open, in the compressed check, the session's open and
// convert, and the plain copy alike.
TEST_F(Session, APipeIsRefusedWithoutBeingOpened) {
    const fs::path fifo = dir / "x.sst";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for reading would wait for a writer for ever.
    EXPECT_FALSE(texture::isCompressedFile(fifo));
    const texture::Status s = session.open(fifo, View::Picture);
    EXPECT_FALSE(s);
    EXPECT_TRUE(contains(s.message, "not a regular file")) << s.message;
    EXPECT_FALSE(session.convert(fifo));
    EXPECT_FALSE(files::copyReplacing(fifo, dir / "copy"));
}
#endif

TEST_F(Session, ATextureTooLargeToPreviewIsDescribedAndStillExports) {
    // Whole, 8192 x 4097 pixels: just over the preview's 32 megapixels, so
    // the preview is not built (a file of 128 MiB).
    writeLargeTexture(dir / "big.sst", 8192, 4097, 32);
    // The open succeeds although no bitmap results, so an empty bitmap alone does not mean
    // failure. Callers tell the cases apart by the returned status and tooLargeToPreview().
    ASSERT_TRUE(session.open(dir / "big.sst", View::Picture));
    EXPECT_TRUE(session.tooLargeToPreview());
    EXPECT_TRUE(session.bitmap().empty());
    EXPECT_EQ(session.infoLine(), "8192 x 4097 pixels, 32 bits per pixel: too large to preview "
                                  "(the preview shows at most 32 megapixels). Export to TGA still "
                                  "works.");
    ASSERT_TRUE(session.prepareExport());
    ASSERT_TRUE(session.finishExport(dir / "big.tga"));
    EXPECT_TRUE(holdsTailOf(dir / "big.tga", dir / "big.sst", 15));

    // Just within the limit: previewed.
    Bytes within = makeTexture(8192, 4096, 24, Bytes(8192 * 3 * 2, 9));
    writeBytes(dir / "within.sst", within);
    ASSERT_TRUE(session.open(dir / "within.sst", View::Picture));
    EXPECT_FALSE(session.tooLargeToPreview());
    EXPECT_EQ(session.preview().rows, 2);
}

TEST_F(Session, ExportNeverWritesOverItsSourceOrAWorkingFile) {
    const Bytes tex = sample(3);
    writeBytes(dir / "a.sst", tex);
    ASSERT_TRUE(session.open(dir / "a.sst", View::Picture));
    ASSERT_TRUE(session.prepareExport());
    // The second target is the source spelled differently, so comparing path text would not catch
    // it. The last two are the session's own files: the copy that was opened and the TGA waiting
    // to be exported.
    for (const fs::path& target :
         {dir / "a.sst", dir / "." / "a.sst", work / "tmptga2.sst", work / "tmpsst.tga"}) {
        const texture::Status s = session.finishExport(target);
        EXPECT_FALSE(s) << target;
        EXPECT_TRUE(contains(s.message, "Cannot write")) << s.message;
    }
    // Comparing contents matters as much as the returned failure: a target opened for writing and
    // then refused would already have been emptied.
    EXPECT_EQ(readBytes(dir / "a.sst"), tex);
    EXPECT_EQ(readBytes(work / "tmpsst.tga"), tail(tex, 15));

    // The export's working file cannot be written: said so, and nothing is
    // copied to the target afterwards.
    fs::remove(work / "tmpsst.tga");
    // A folder that is not empty stands where the working TGA belongs, so it can neither be opened
    // as a file nor deleted by a simple remove.
    fs::create_directories(work / "tmpsst.tga" / "x");
    const texture::Status blocked = session.prepareExport();
    EXPECT_FALSE(blocked);
    EXPECT_EQ(blocked.message,
              "Cannot write " + files::displayPath(work / "tmpsst.tga") + ": it is a folder.");
    // An earlier prepareExport in this test succeeded. After the failed one, finishExport has
    // nothing it may deliver and must not create the target.
    EXPECT_FALSE(session.finishExport(dir / "b.tga"));
    EXPECT_FALSE(fs::exists(dir / "b.tga"));
    // The obstacle goes first, so that the next prepareExport can fail just because of the changed
    // working copy.
    fs::remove_all(work / "tmpsst.tga");

    // The working copy changed behind the session's back: refused.
    writeBytes(work / "tmptga2.sst", Bytes(40, 1));
    const texture::Status s = session.prepareExport();
    EXPECT_FALSE(s);
    EXPECT_TRUE(contains(s.message, "was changed by another program")) << s.message;
}

TEST_F(Session, ConversionRefusesImagesItCannotRead) {
    // Makes a TGA and then overwrites its first three bytes: identifier length, colour map type
    // and image type. The number of pixel bytes is independent of the size in the header, which is
    // how the truncated cases are made. The colour map's own fields stay zero.
    auto tga = [](int idLength, int mapType, int type, int w, int h, int bits, std::size_t pixels) {
        Bytes t = makeTga(w, h, bits, 0, Bytes(pixels, 0x55));
        t[0] = static_cast<Byte>(idLength);
        t[1] = static_cast<Byte>(mapType);
        t[2] = static_cast<Byte>(type);
        return t;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        std::string says;
    };
    const Case cases[] = {
        {"run-length packed, cut short", tga(0, 0, 10, 2, 2, 32, 16),
         "is cut short: its packed pixels end after 2 pixels of 4."},
        {"a palette of 0-bit entries", tga(0, 1, 1, 2, 2, 8, 4 + 768),
         "is a colour-mapped TGA image (8 bits per pixel) whose colour map has 0-bit entries"},
        {"an unknown image type", tga(0, 0, 5, 2, 2, 24, 12),
         "is a TGA file of an unknown kind (image type 5), which cannot be converted."},
        {"no pixels", tga(0, 0, 2, 0, 2, 24, 0), "holds no picture (0 x 2 pixels)"},
        {"cut short", tga(0, 0, 2, 2, 2, 32, 15),
         "is cut short: its header promises 2 x 2 pixels of 4 bytes (16 bytes), the file holds 15"},
        // 300 rows: the height's high byte counts (300 = 0x012C; without it, 44 rows).
        {"300 rows cut short", tga(0, 0, 2, 2, 300, 24, 2 * 3 * 100),
         "is cut short: its header promises 2 x 300 pixels of 3 bytes (1800 bytes), the file "
         "holds 600"},
        {"shorter than its header", Bytes(17, 0),
         "too short to be a TGA image: it holds 17 bytes, its header alone needs 18"},
    };
    // A recognisable working file from before. Each refused conversion must leave these three
    // bytes in place, so the input has to be checked before the working file is written.
    writeBytes(work / "tmptga.sst", Bytes{1, 2, 3});
    for (const auto& c : cases) {
        writeBytes(dir / "in.tga", c.bytes);
        const texture::Status s = session.convert(dir / "in.tga");
        EXPECT_FALSE(s) << c.what;
        EXPECT_TRUE(contains(s.message, c.says)) << c.what << ": " << s.message;
        EXPECT_TRUE(contains(s.message, files::displayPath(dir / "in.tga"))) << s.message;
        EXPECT_EQ(readBytes(work / "tmptga.sst"), (Bytes{1, 2, 3})) << c.what;
    }
    // Kinds that were refused before and are read now.
    const Case read[] = {
        {"24 bits", tga(0, 0, 2, 2, 2, 24, 12), ""},
        {"32 bits", tga(0, 0, 2, 2, 2, 32, 16), ""},
        {"16 bits", tga(0, 0, 2, 2, 2, 16, 8), ""},
        {"grey", tga(0, 0, 3, 2, 2, 8, 4), ""},
        {"true colour with an empty colour map", tga(0, 1, 2, 2, 2, 24, 12), ""},
    };
    for (const auto& c : read) {
        writeBytes(dir / "in.tga", c.bytes);
        const texture::Status s = session.convert(dir / "in.tga");
        EXPECT_TRUE(s) << c.what << ": " << s.message;
        EXPECT_EQ(session.lastImport().width, 2) << c.what;
    }
}

TEST_F(Session, ConversionSkipsTheImageIdentifierAndNeverWritesOverTheTga) {
    Bytes tga = makeTga(1, 1, 24, 0, {});
    // An identifier of three bytes sits between the header and the pixels. The single pixel is
    // therefore 7, 8, 9; a reader that ignored the length would take a, b, c instead.
    tga[0] = 3;
    append(tga, {'a', 'b', 'c', 7, 8, 9});
    writeBytes(dir / "in.tga", tga);
    ASSERT_TRUE(session.convert(dir / "in.tga"));
    const Bytes built = readBytes(work / "tmptga.sst");
    // 33 header bytes and one pixel of three bytes. The identifier is not carried over into the
    // texture.
    ASSERT_EQ(built.size(), 36u);
    EXPECT_EQ(tail(built, 33), (Bytes{7, 8, 9}));

    // saveConverted is told the original TGA so that it can refuse it as a target, here under
    // another spelling. The second call aims at the working file it would copy from.
    EXPECT_FALSE(session.saveConverted(dir / "in.tga", dir / "." / "in.tga"));
    EXPECT_FALSE(session.saveConverted(dir / "in.tga", work / "tmptga.sst"));
    EXPECT_EQ(readBytes(dir / "in.tga"), tga);
    ASSERT_TRUE(session.saveConverted(dir / "in.tga", dir / "out.sst"));
    EXPECT_EQ(readBytes(dir / "out.sst"), built);
}

TEST(Files, ReasonsAreTheSystemsInAFewWords) {
    struct Case {
        std::errc error;
        const char* says;
    };
    // The codes come from the portable generic category, so the wording can be compared on every
    // platform.
    const Case cases[] = {
        {std::errc::no_space_on_device, "the disk is full"},
        {std::errc::permission_denied, "access denied"},
        {std::errc::no_such_file_or_directory, "it does not exist"},
        {std::errc::read_only_file_system, "the disk is write-protected"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files::reason(std::make_error_code(c.error)), c.says);
    // describe puts the verb after "Cannot", then the path, then the reason and a full stop. A
    // relative path is shown as it was given.
    EXPECT_EQ(files::describe("write", fs::path("out.tga"),
                              std::make_error_code(std::errc::no_space_on_device)),
              "Cannot write out.tga: the disk is full.");
}

TEST(Files, SameFileSeesOtherSpellingsAndLinks) {
    TempFolder dir;
    writeBytes(dir / "a", Bytes{1});
    // Same content as a, so a comparison by content would wrongly call the two files the same.
    writeBytes(dir / "b", Bytes{1});
    fs::create_directories(dir / "sub");
    EXPECT_TRUE(files::sameFile(dir / "a", dir / "sub" / ".." / "a"));
    EXPECT_TRUE(files::sameFile(dir / "a", dir / "." / "a"));
    EXPECT_FALSE(files::sameFile(dir / "a", dir / "b"));
    // Neither path exists, so there is no file identity to compare and the answer must come from
    // the resolved paths. The check is needed before a target is created.
    EXPECT_TRUE(files::sameFile(dir / "new", dir / "sub" / ".." / "new")) << "not there yet";
    std::error_code ec;
    fs::create_hard_link(dir / "a", dir / "hard", ec);
    // Creating links can fail on some file systems or for lack of rights, and the check is then
    // skipped. A successful call clears ec, so a failed hard link does not suppress the symbolic
    // link check.
    if (!ec) {
        EXPECT_TRUE(files::sameFile(dir / "a", dir / "hard"));
    }
    fs::create_symlink(dir / "a", dir / "soft", ec);
    if (!ec) {
        EXPECT_TRUE(files::sameFile(dir / "soft", dir / "a"));
    }
}

TEST(Files, TheSafeWriteTouchesOnlyTheNamedFile) {
    TempFolder dir;
    const Bytes mine = {'m', 'i', 'n', 'e'}, fresh = {1, 2, 3};
    // A file named like a part file is the user's: neither used nor removed.
    writeBytes(dir / "out.part", mine);
    writeBytes(dir / "out", mine);
    ASSERT_TRUE(files::writeAll(dir / "out", fresh));
    EXPECT_EQ(readBytes(dir / "out"), fresh);
    EXPECT_EQ(readBytes(dir / "out.part"), mine);

    struct Case {
        const char* name;
        std::string says; // empty: written
    };
    fs::create_directories(dir / "folder");
    std::vector<Case> cases = {{"folder", "it is a folder"}};
#ifndef _WIN32
    writeBytes(dir / "ro", mine);
    // On POSIX, renaming a new file over a read-only one needs write access to the folder and not
    // to the file. A write that replaces by renaming therefore has to check the permission itself
    // to give this refusal.
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::group_read);
    // Link targets are relative to the folder of the link, so both stay inside dir. The first gets
    // its target on the next line; the second has none until the write creates it.
    fs::create_symlink("linked", dir / "link");
    writeBytes(dir / "linked", mine);
    fs::create_symlink("nowhere", dir / "dangling");
    cases.push_back({"ro", "the file is read-only"});
    cases.push_back({"link", ""});
    cases.push_back({"dangling", ""});
#endif
    for (const auto& c : cases) {
        const files::Status s = files::writeAll(dir / c.name, fresh);
        if (c.says.empty()) {
            EXPECT_TRUE(s) << c.name << ": " << s.message;
        } else {
            EXPECT_EQ(s.message,
                      "Cannot write " + files::displayPath(dir / c.name) + ": " + c.says + ".")
                << c.name;
        }
    }
#ifndef _WIN32
    EXPECT_EQ(readBytes(dir / "ro"), mine);
    // The data has to land in the file a link points to, with the link itself kept. Renaming a
    // finished file over the link would turn it into an ordinary file and leave the target old.
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(readBytes(dir / "linked"), fresh);
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(readBytes(dir / "nowhere"), fresh);
#endif
    // The whole folder is listed to show that no temporary file of any name remains. The names are
    // sorted because directory_iterator gives no fixed order.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
#ifdef _WIN32
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "out", "out.part"}));
#else
    EXPECT_EQ(names, (std::vector<std::string>{"dangling", "folder", "link", "linked", "nowhere",
                                               "out", "out.part", "ro"}));
#endif
}
