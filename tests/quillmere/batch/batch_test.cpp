// The batch commands: same bytes as the core, clear messages and exit
// statuses on failure, and the real program's exit status.

#include "batch.h"
#include "texture_fixtures.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::testsupport;

namespace {

QString qs(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}

struct Outcome {
    int status;
    QString out;
    QString err;
};

// Runs the commands inside the test process through runBatch, with a folder and a work subfolder
// new for each test, as gtest builds a fixture per test.
class Batch : public ::testing::Test {
  protected:
    Outcome run(const QStringList& args) {
        Outcome r;
        QTextStream out(&r.out), err(&r.err);
        r.status = runBatch(args, out, err, qs(dir / "work"));
        out.flush();
        err.flush();
        return r;
    }
    // dir is declared further down but is built before this body runs, so the folder exists when
    // work is made in it.
    Batch() { std::filesystem::create_directories(dir / "work"); }
    TempFolder dir;
    const Bytes tex = makeTexture(5, 2, 32, numberedPixels32(10, [](int n) { return n * 25; }));
};

} // namespace

TEST_F(Batch, WritesTheSameBytesAsTheCore) {
    writeBytes(dir / "a.sst", tex);
    EXPECT_EQ(run({"--export-tga", qs(dir / "a.sst"), qs(dir / "a.tga")}).status, 0);
    // A texture is 15 bytes of its own followed by a TGA image, so the export is the texture
    // without its first 15 bytes.
    EXPECT_EQ(readBytes(dir / "a.tga"), Bytes(tex.begin() + 15, tex.end()));

    struct Option {
        const char* flag;
        texture::View view;
    };
    // A null flag stands for a command without an option, which gives the plain picture.
    const Option options[] = {{nullptr, texture::View::Picture},
                              {"--enable-mask", texture::View::MaskedPicture},
                              {"--show-mask", texture::View::AlphaMask}};
    for (const auto& o : options) {
        QStringList args = {"--preview-bmp", qs(dir / "a.sst"), qs(dir / "a.bmp")};
        if (o.flag) args << o.flag;
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(readBytes(dir / "a.bmp"), texture::buildPreview(tex, o.view).bitmap)
            << (o.flag ? o.flag : "default");
    }

    writeBytes(dir / "b.tga", makeTga(2, 1, 24, 0, {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(run({"--to-sst", qs(dir / "b.tga"), qs(dir / "b.sst")}).status, 0);
    const Bytes built = readBytes(dir / "b.sst");
    // 15 bytes, the 18-byte TGA header and 2 x 1 pixels of 3 bytes: 33 + 6 = 39.
    EXPECT_EQ(built.size(), 33u + 6);
    EXPECT_EQ(readBytes(dir / "work" / "tmptga.sst"), built) << "through the working file";
}

TEST_F(Batch, FailuresGiveAMessageAndANonZeroStatus) {
    writeBytes(dir / "a.sst", tex);
    writeBytes(dir / "packed.sst", {'P', 'K', '0', '1', 1, 2, 3});
    // Zero by 4 pixels, yet with 64 bytes behind the header: the pixel bytes alone do not make it
    // a picture.
    writeBytes(dir / "empty.sst", makeTexture(0, 4, 32, Bytes(64, 1)));
    // Shorter than the 18 bytes of a TGA header.
    writeBytes(dir / "tiny.tga", Bytes(10, 0));
    struct Case {
        QStringList args;
        const char* says;
    };
    // Each text is only a part of the message it is looked for in, so the wording around it may
    // change freely.
    const Case cases[] = {
        {{"--export-tga", qs(dir / "absent.sst"), qs(dir / "x.tga")}, "cannot read"},
        {{"--export-tga", qs(dir / "packed.sst"), qs(dir / "x.tga")}, "compressed"},
        {{"--export-tga", qs(dir / "a.sst")}, "wrong number of arguments"},
        {{"--export-tga", qs(dir / "a.sst"), qs(dir / "no-such-folder" / "x.tga")}, "cannot write"},
        {{"--preview-bmp", qs(dir / "empty.sst"), qs(dir / "x.bmp")}, "holds no picture"},
        {{"--preview-bmp", qs(dir / "a.sst"), qs(dir / "x.bmp"), "--sepia"}, "unknown option"},
        {{"--preview-bmp", qs(dir / "a.sst"), qs(dir / "x.bmp"), "--show-mask", "--enable-mask"},
         "wrong number"},
        {{"--to-sst", qs(dir / "tiny.tga"), qs(dir / "x.sst")}, "too short"},
        {{"--to-sst", qs(dir / "absent.tga"), qs(dir / "x.sst")}, "cannot read"},
        {{"--rotate", "a", "b"}, "unknown command"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_NE(r.status, 0) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
    }
    // The failing cases share these output names, so one look after the loop covers them all: a
    // refused command must not leave an output behind.
    for (const char* name : {"x.tga", "x.bmp", "x.sst"})
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
}

TEST_F(Batch, HelpForEachCommand) {
    for (const char* command : {"--export-tga", "--preview-bmp", "--to-sst"}) {
        const Outcome r = run({command, "--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out.contains(QLatin1String(command))) << command;
    }
    EXPECT_TRUE(run({"--help"}).out.contains("--to-sst"));
    // Without arguments there is no batch command to run.
    EXPECT_TRUE(isBatchCommand({"--to-sst", "a", "b"}));
    EXPECT_FALSE(isBatchCommand({}));
}

TEST_F(Batch, TheProgramReportsThroughItsExitStatus) {
    const QString bin = QProcessEnvironment::systemEnvironment().value("BIN_DIR");
    // Without BIN_DIR there is no program to start, so the test is skipped rather than failed.
    if (bin.isEmpty()) GTEST_SKIP() << "BIN_DIR is not set";
    writeBytes(dir / "a.sst", tex);
    QProcess ok;
    ok.start(bin + "/quillmere",
             {"--preview-bmp", qs(dir / "a.sst"), qs(dir / "a.bmp"), "--show-mask"});
    // False also when the program could not be started, and then the checks below would say
    // nothing useful, hence ASSERT.
    ASSERT_TRUE(ok.waitForFinished(30000));
    EXPECT_EQ(ok.exitCode(), 0) << ok.readAllStandardError().toStdString();
    EXPECT_EQ(readBytes(dir / "a.bmp"),
              texture::buildPreview(tex, texture::View::AlphaMask).bitmap);

    // The reason must reach standard error too, so that a caller sees more than the status.
    QProcess bad;
    bad.start(bin + "/quillmere", {"--export-tga", qs(dir / "absent.sst"), qs(dir / "x.tga")});
    ASSERT_TRUE(bad.waitForFinished(30000));
    EXPECT_NE(bad.exitCode(), 0);
    EXPECT_TRUE(bad.readAllStandardError().contains("cannot read"));
}
