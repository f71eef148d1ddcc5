// The contract's fault cases on a real disk (disk.h): every write path run
// with its files on a small loop-mounted ext4 that is full, that fails its
// writes, that is read-only, or that loses power right after a success.
// Needs root and a loop device; without them each case is skipped and says
// why.
#include "disk.h"
#include "fixtures.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace contract {
namespace {

std::string PathName(const testing::TestParamInfo<WritePath>& info) {
    return info.param.name;
}

class DiskContract : public testing::TestWithParam<WritePath> {
  protected:
    void SetUp() override {
        if (const std::string why = LoopDisk::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    }
    const WritePath& path() const { return GetParam(); }
    // The run's files in a folder on the disk; folder runs take `files` inputs.
    Layout LayOutOn(const LoopDisk& disk, int files) const {
        const fs::path folder = disk.mountPoint() / "run";
        fs::create_directories(folder);
        return path().layOut(folder, Many(files));
    }
    static std::size_t SmallestNew(const Layout& l) {
        std::size_t smallest = SIZE_MAX;
        for (const Target& t : l.targets)
            smallest = std::min(smallest, t.newSize);
        return smallest;
    }
};

// Full to the last block but for half of the smallest new file: the write
// fails with ENOSPC in the middle, which is reported, and nothing is left.
TEST_P(DiskContract, FullDiskIsAWriteFailure) {
    LoopDisk disk({});
    ASSERT_EQ(disk.failure(), "");
    const Layout l = LayOutOn(disk, 20);
    disk.FillLeaving(SmallestNew(l) / 2);
    ASSERT_EQ(disk.failure(), "");
    const Outcome o = RunCommand(l.command);
    ExpectWriteFailure(o, l, path(), "on a full disk");
    ExpectAllOld(l, "on a full disk");
    ExpectNothingElse(l, path(), o.pid, "on a full disk");
}

// The disk's file lies on a full tmpfs: every block not yet stored fails at
// write-back. The program learns it only from its flush, and must not
// report success.
TEST_P(DiskContract, DiskThatFailsItsWritesIsAWriteFailure) {
    LoopDisk disk({64, 24});
    ASSERT_EQ(disk.failure(), "");
    const Layout l = LayOutOn(disk, 20);
    disk.FillBackingStore();
    ASSERT_EQ(disk.failure(), "");
    const Outcome o = RunCommand(l.command);
    ExpectWriteFailure(o, l, path(), "on a disk that fails its writes");
    ExpectAllOld(l, "on a disk that fails its writes");
    // Write errors at write-back can make the kernel abort the journal and
    // turn the file system read-only; then the run's own temporary files
    // cannot be removed any more, and only they may stay.
    const bool readOnly = disk.ReadOnlyNow();
    if (readOnly) std::printf("the kernel made the file system read-only during the run\n");
    ExpectNothingElse(
        l, path(), o.pid, "on a disk that fails its writes",
        [&](const std::string& name) { return readOnly && path().ownTemporary(name, o.pid); });
}

TEST_P(DiskContract, ReadOnlyDiskIsRefused) {
    LoopDisk disk({});
    ASSERT_EQ(disk.failure(), "");
    const Layout l = LayOutOn(disk, 3);
    disk.RemountReadOnly();
    ASSERT_EQ(disk.failure(), "");
    const Outcome o = RunCommand(l.command);
    EXPECT_TRUE(o.exitedWith(path().status.refused) || o.exitedWith(path().status.writeFailure))
        << "documented: " << path().status.refused << " or " << path().status.writeFailure << "; "
        << o.describe();
    EXPECT_TRUE(NamesARunFile(o, l, path())) << "no message names the file: " << o.describe();
    ExpectAllOld(l, "on a read-only disk");
    ExpectNothingElse(l, path(), o.pid, "on a read-only disk");
}

// Power lost right after the success status (the file system stopped
// without writing its journal, then mounted again): the new bytes are
// there, and no part file.
TEST_P(DiskContract, PowerCutAfterSuccessKeepsTheNewBytes) {
    LoopDisk disk({});
    ASSERT_EQ(disk.failure(), "");
    const Layout l = LayOutOn(disk, 50);
    disk.Sync();
    const Outcome o = RunCommand(l.command);
    ASSERT_TRUE(o.exitedWith(path().status.success)) << o.describe();
    disk.PowerCut();
    ASSERT_EQ(disk.failure(), "");
    ExpectAllNew(l, "after the power cut");
    ExpectNothingElse(l, path(), o.pid, "after the power cut");
}

INSTANTIATE_TEST_SUITE_P(Paths, DiskContract, testing::ValuesIn(AllWritePaths()), PathName);

// `seedwright-names rename FILE ... -o OUT` with FILE on a read-only disk:
// its temporary copy is made beside OUT, so the run works.
TEST(DiskNames, OutIsWrittenWhenTheFilesFolderIsReadOnly) {
    if (const std::string why = LoopDisk::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    LoopDisk disk({});
    ASSERT_EQ(disk.failure(), "");
    TestFolder out;
    const Layout l = FindWritePath("NamesOutNew").layOut(out.path(), {});
    fs::copy_file(out.path() / "map.scn", disk.mountPoint() / "map.scn");
    fs::remove(out.path() / "map.scn");
    disk.RemountReadOnly();
    ASSERT_EQ(disk.failure(), "");
    Command c = l.command;
    std::replace(c.argv.begin(), c.argv.end(), std::string("map.scn"),
                 (disk.mountPoint() / "map.scn").string());
    const Outcome o = RunCommand(c);
    EXPECT_TRUE(o.exitedWith(0)) << o.describe();
    ExpectAllNew(l, "beside a read-only FILE", o.exitedWith(0));
    EXPECT_EQ(ReadFile(disk.mountPoint() / "map.scn"), l.keep.at("map.scn"));
    EXPECT_EQ(Entries(disk.mountPoint()).size(), 2u) << "something was written beside FILE";
}

} // namespace
} // namespace contract
