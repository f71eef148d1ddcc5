// Where the browser's exports go, and how many run at once.

#include "texture/exporttarget.h"
#include "texture_fixtures.h"

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::testsupport;
using texture::ExportFormat;
namespace fs = std::filesystem;

// Each row gives a stored name, the export format and the path expected below "out". The ending
// matches in either case ("C.SST" gives "C.tga") and comes off once, so "two.sst.sst" keeps its
// inner ".sst". Any other ending stays, and the new one goes after it.
TEST(ExportTarget, TheSubfoldersStayAndOnlyAnSstEndingIsReplaced) {
    struct Case {
        const char* name;
        ExportFormat format;
        const char* target; // under the target folder
    };
    const Case cases[] = {
        {"a.sst", ExportFormat::Tga, "a.tga"},
        {"units/b.sst", ExportFormat::Png, "units/b.png"},
        {"deep/er/C.SST", ExportFormat::Tga, "deep/er/C.tga"},
        {"two.sst.sst", ExportFormat::Png, "two.sst.png"},
        {".sst", ExportFormat::Tga, ".tga"},
        {"no ending", ExportFormat::Tga, "no ending.tga"},
        {"other.dds", ExportFormat::Png, "other.dds.png"},
        {"m\xC3\xBCnze.sst", ExportFormat::Png, "m\xC3\xBCnze.png"}, // UTF-8
    };
    for (const Case& c : cases) {
        // The table holds UTF-8 bytes. Going through u8string makes the path read them as UTF-8,
        // where a plain char string would be taken in the platform's narrow encoding and could
        // spoil the umlaut.
        const fs::path name = fs::path(std::u8string(reinterpret_cast<const char8_t*>(c.name)));
        const fs::path want =
            fs::path("out") / fs::path(std::u8string(reinterpret_cast<const char8_t*>(c.target)));
        EXPECT_EQ(texture::exportTarget("out", name, c.format).lexically_normal(),
                  want.lexically_normal())
            << c.name;
    }
}

TEST(ExportTarget, FoldersAreMadeOnTheWayOrNamedWhenTheyCannotBe) {
    TempFolder dir;
    ASSERT_TRUE(texture::makeFolderOf(dir / "a" / "b" / "c.tga"));
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
    // A plain file now stands where the next path needs a folder, so "sub" cannot be made below
    // it.
    writeBytes(dir / "file", {1});
    const files::Status s = texture::makeFolderOf(dir / "file" / "sub" / "x.tga");
    EXPECT_FALSE(s);
    EXPECT_NE(s.message.find("Cannot make the folder " + files::displayPath(dir / "file" / "sub")),
              std::string::npos)
        << s.message;
}

TEST(ExportTarget, ExportsRunOneACoreWithinTheMemoryBudget) {
    for (int cores : {1, 2, 4, 15, 64, 256}) {
        const int threads = texture::exportThreads(cores);
        EXPECT_GE(threads, 1);
        EXPECT_LE(threads, cores);
        EXPECT_LE(std::uint64_t(threads) * texture::kExportBytesAtMost,
                  texture::kExportMemoryBudget)
            << cores;
        // Many cores: the memory, not the cores, sets the number.
        if (cores >= 64) {
            // With 64 cores the result must stay under 64, so this also fails if the budget
            // constant grows enough to hold an export for each core.
            EXPECT_LT(threads, cores);
        }
    }
    // A core count can be reported as 0 when it is unknown; one export must still run.
    EXPECT_EQ(texture::exportThreads(0), 1);
}
