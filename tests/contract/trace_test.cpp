// The trace reader that the order checks rely on, against small traces in
// strace's own format: a check that passed a wrong order would hide the
// fault it is there to find.
#include "trace.h"

#include <gtest/gtest.h>

namespace contract {
namespace {

// One row of the order table: a label printed only when the row fails, a trace as strace would
// print it, and the verdict expected of the checker. The rows are filled by position, so a new
// field belongs at the end or every row has to change.
struct OrderCase {
    const char* what;
    const char* trace;
    bool holds; // the flush -> rename -> folder flush order is kept
};

// Every trace writes /d/out.bin; "P" is its part file.
const OrderCase kOrders[] = {
    {"flush, rename, folder flush",
     "7 execve(\"/bin/p\", [...], 0x1 /* 1 vars */) = 0\n"
     "7 openat(AT_FDCWD</d>, \"out.bin.7.p-part\", O_WRONLY|O_CREAT|O_EXCL, 0666) = "
     "3</d/out.bin.7.p-part>\n"
     "7 write(3</d/out.bin.7.p-part>, \"\"..., 10) = 10\n"
     "7 fsync(3</d/out.bin.7.p-part>) = 0\n"
     "7 renameat2(4</d>, \"out.bin.7.p-part\", 4</d>, \"out.bin\", 0) = 0\n"
     "7 fsync(4</d>) = 0\n"
     "7 +++ exited with 0 +++\n",
     true},
    {"renamed before its flush",
     "7 execve(\"/bin/p\", [...], 0x1 /* 1 vars */) = 0\n"
     "7 openat(AT_FDCWD</d>, \"out.bin.7.p-part\", O_WRONLY|O_CREAT|O_EXCL, 0666) = "
     "3</d/out.bin.7.p-part>\n"
     "7 write(3</d/out.bin.7.p-part>, \"\"..., 10) = 10\n"
     "7 rename(\"out.bin.7.p-part\", \"out.bin\") = 0\n"
     "7 fsync(3</d/out.bin>) = 0\n"
     "7 fsync(4</d>) = 0\n"
     "7 +++ exited with 0 +++\n",
     false},
    {"flushed before its last write",
     "7 execve(\"/bin/p\", [...], 0x1 /* 1 vars */) = 0\n"
     "7 openat(AT_FDCWD</d>, \"P\", O_WRONLY|O_CREAT|O_EXCL, 0666) = 3</d/P>\n"
     "7 fsync(3</d/P>) = 0\n"
     "7 write(3</d/P>, \"\"..., 10) = 10\n"
     "7 rename(\"P\", \"out.bin\") = 0\n"
     "7 fsync(4</d>) = 0\n"
     "7 +++ exited with 0 +++\n",
     false},
    {"the folder never flushed",
     "7 execve(\"/bin/p\", [...], 0x1 /* 1 vars */) = 0\n"
     "7 openat(AT_FDCWD</d>, \"P\", O_WRONLY|O_CREAT|O_EXCL, 0666) = 3</d/P>\n"
     "7 write(3</d/P>, \"\"..., 10) = 10\n"
     "7 fsync(3</d/P>) = 0\n"
     "7 rename(\"P\", \"out.bin\") = 0\n"
     "7 fsync(5</e>) = 0\n"
     "7 +++ exited with 0 +++\n",
     false},
    {"a flush that failed does not count",
     "7 execve(\"/bin/p\", [...], 0x1 /* 1 vars */) = 0\n"
     "7 openat(AT_FDCWD</d>, \"P\", O_WRONLY|O_CREAT|O_EXCL, 0666) = 3</d/P>\n"
     "7 write(3</d/P>, \"\"..., 10) = 10\n"
     "7 fsync(3</d/P>) = -1 EIO (Input/output error)\n"
     "7 rename(\"P\", \"out.bin\") = 0\n"
     "7 fsync(4</d>) = 0\n"
     "7 +++ exited with 0 +++\n",
     false},
    {"the folder flushed by another thread after the process exited",
     "7 execve(\"/bin/p\", [...], 0x1 /* 1 vars */) = 0\n"
     "7 openat(AT_FDCWD</d>, \"P\", O_WRONLY|O_CREAT|O_EXCL, 0666) = 3</d/P>\n"
     "7 write(3</d/P>, \"\"..., 10) = 10\n"
     "7 fsync(3</d/P>) = 0\n"
     "7 rename(\"P\", \"out.bin\") = 0\n"
     "7 +++ exited with 0 +++\n"
     "8 fsync(4</d>) = 0\n",
     false},
    {"a file without a name, linked through /proc/self/fd, threads interleaved",
     "7 execve(\"/bin/p\", [...], 0x1 /* 1 vars */) = 0\n"
     "8 openat(AT_FDCWD</d>, \".\", O_WRONLY|O_CLOEXEC|O_TMPFILE, 0666) = 4</d/#12>(deleted)\n"
     "8 write(4</d/#12>(deleted), \"\"..., 40960 <unfinished ...>\n"
     "9 write(5</d/#13>(deleted), \"\"..., 10) = 10\n"
     "8 <... write resumed>) = 40960\n"
     "8 fdatasync(4</d/#12>(deleted)) = 0\n"
     "8 linkat(AT_FDCWD</d>, \"/proc/self/fd/4\", AT_FDCWD</d>, \"out.bin\", "
     "AT_SYMLINK_FOLLOW) = 0\n"
     "8 fsync(6</d>) = 0\n"
     "7 +++ exited with 0 +++\n",
     true},
    {"a batch made durable by one syncfs before the renames and one after",
     "7 execve(\"/bin/p\", [...], 0x1 /* 1 vars */) = 0\n"
     "7 openat(AT_FDCWD</d>, \"P\", O_WRONLY|O_CREAT|O_EXCL, 0666) = 3</d/P>\n"
     "7 write(3</d/P>, \"\"..., 10) = 10\n"
     "7 syncfs(5</d>) = 0\n"
     "7 renameat(5</d>, \"P\", 5</d>, \"out.bin\") = 0\n"
     "7 syncfs(5</d>) = 0\n"
     "7 +++ exited with 0 +++\n",
     true},
    {"a syncfs begun before the last write ended is too early",
     "7 execve(\"/bin/p\", [...], 0x1 /* 1 vars */) = 0\n"
     "7 openat(AT_FDCWD</d>, \"P\", O_WRONLY|O_CREAT|O_EXCL, 0666) = 3</d/P>\n"
     "8 write(3</d/P>, \"\"..., 10 <unfinished ...>\n"
     "7 syncfs(5</d>) = 0\n"
     "8 <... write resumed>) = 10\n"
     "7 renameat(5</d>, \"P\", 5</d>, \"out.bin\") = 0\n"
     "7 fsync(5</d>) = 0\n"
     "7 +++ exited with 0 +++\n",
     false},
};

// Carries no state of its own: each row is parsed from scratch, so no case depends on another or
// on the order they run in.
class FlushOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(FlushOrder, IsJudgedRight) {
    // The working folder matters here: rows that call plain rename("P", "out.bin") give no folder
    // descriptor, and only "/d" turns those names into /d/P and /d/out.bin, the target asked for
    // below.
    const Trace t = ParseTrace(GetParam().trace, "/d");
    const std::string missing = CheckFlushOrder(t, "/d/out.bin");
    // Only the verdict is compared, not the wording of what is missing. It fails both ways: on a
    // wrong order that passes and on a right order that is refused. The text is streamed out so
    // that a false alarm says what the checker thought was missing.
    EXPECT_EQ(missing.empty(), GetParam().holds) << GetParam().what << ": " << missing;
}

// Makes one test per row, numbered by its place in the table, so a row added in the middle shifts
// the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Traces, FlushOrder, testing::ValuesIn(kOrders));

// The folder name holds the hard cases: \303\251 is one UTF-8 letter in octal, \" a quote, and \76
// a '>' that would look like the end of the descriptor's path if it were decoded too early.
TEST(TraceReader, DecodesEscapedPathsAndFindsWritesByName) {
    const Trace t = ParseTrace(
        "7 execve(\"/bin/p\", [...], 0x1 /* 1 vars */) = 0\n"
        "7 openat(AT_FDCWD</d/\\303\\251 x\\\"y\\76z>, \"out.bin\", O_WRONLY|O_CREAT|O_TRUNC, "
        "0666) = 3</d/\\303\\251 x\\\"y\\76z/out.bin>\n"
        "7 openat(AT_FDCWD</d/\\303\\251 x\\\"y\\76z>, \"in.bin\", O_RDONLY) = 4</d/in.bin>\n"
        "7 +++ exited with 3 +++\n",
        "/d");
    // The execve and the two openat calls; the exit line is not a call. An assert, since the
    // checks below mean little if the parse went wrong.
    ASSERT_EQ(t.calls.size(), 3u);
    EXPECT_EQ(t.exitStatus, 3);
    // The same folder written in C++ escapes. A hex escape takes in all the hex digits that follow
    // it, so \xa9 ends properly only because a space comes next.
    const std::string folder = "/d/\xc3\xa9 x\"y>z";
    // The program opened out.bin under its final name with O_WRONLY, O_CREAT and O_TRUNC, so the
    // one call must be reported. The name is relative in the trace and is found only if it is
    // joined to the decoded folder.
    const std::vector<std::string> direct = DirectWrites(t, folder + "/out.bin");
    EXPECT_EQ(direct.size(), 1u);
    // An open with O_RDONLY leaves the bytes alone and must not count as a write.
    EXPECT_TRUE(DirectWrites(t, folder + "/in.bin").empty());
    // Only the open with O_CREAT makes a file, so in.bin is missing from the list.
    EXPECT_EQ(CreatedFiles(t), std::vector<std::string>{folder + "/out.bin"});
}

} // namespace
} // namespace contract
