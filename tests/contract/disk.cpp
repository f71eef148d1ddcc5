/*
 * Builds a throwaway ext4 disk in an image file, mounts it through a loop device, and then makes
 * it fail on request: full, read-only, or cut off as by a power loss. The constructor works
 * upwards from an optional tmpfs through image, file system and loop device to the mount, stopping
 * at the first step that fails and leaving the reason in failure_. Nothing throws for a failed
 * tool, so the destructor still runs and undoes whatever had been set up. The mounted_,
 * storeMounted_ and device_ members record how far the set-up got. Each root folder's name carries
 * the process id, which lets a later process find and remove what a dead one left.
 */
#include "disk.h"

#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace contract {
namespace {

// From the kernel's ext4 header: _IOR('X', 125, __u32) and its flag.
constexpr unsigned long kShutdown = 0x8004587DUL;
// With this flag the shutdown does not flush the journal first, so changes not yet committed are
// lost as in a real power cut.
constexpr std::uint32_t kNoLogFlush = 2;

const char* const kPrefix = "contract-disk.";

// Looks in fixed folders instead of PATH, which may lack the sbin ones. An empty path means the
// tool was not found.
fs::path Tool(const char* name) {
    for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
        const fs::path p = fs::path(dir) / name;
        if (::access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
}

Outcome Tool(const std::vector<std::string>& argv) {
    Command c;
    c.argv = argv;
    c.argv[0] = Tool(argv[0].c_str()).string();
    c.folder = "/";
    c.deadline = 60s;
    // A tool that is not installed gives an Outcome with only failure set, and nothing is started.
    if (c.argv[0].empty()) {
        Outcome o;
        o.failure = argv[0] + " is not installed";
        return o;
    }
    return RunCommand(c);
}

// Mount points at or under `folder`, deepest first.
std::vector<std::string> MountsUnder(const fs::path& folder) {
    std::vector<std::string> found;
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    const std::string prefix = folder.string();
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, devno, root, point;
        fields >> id >> parent >> devno >> root >> point;
        // The added slash keeps ".../contract-disk.12.1" from also matching
        // ".../contract-disk.12.10". Sorting by length then puts a nested mount before the one it
        // sits on, since its path is longer.
        if (point == prefix || point.rfind(prefix + "/", 0) == 0) found.push_back(point);
    }
    std::sort(found.begin(), found.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return found;
}

// A busy mount refuses the plain umount; the lazy one takes it out of the tree at once and
// finishes when its last user is gone.
void Unmount(const std::string& point) {
    if (!Tool({"umount", point}).exitedWith(0)) Tool({"umount", "-l", point});
}

void DetachLoops(const fs::path& image) {
    const Outcome o = Tool({"losetup", "-j", image.string()});
    std::istringstream lines(o.out);
    std::string line;
    while (std::getline(lines, line)) {
        // Each line starts with the device and a colon, so "/dev/loop3: ..." gives "/dev/loop3".
        const std::string device = line.substr(0, line.find(':'));
        if (!device.empty()) Tool({"losetup", "-d", device});
    }
}

// Goes from the top layer down: the disk's mount holds the loop device busy, and the loop device
// holds the image and so the tmpfs under it. Both possible image places are tried because the root
// alone does not tell which one was used.
void TearDown(const fs::path& root) {
    for (const std::string& point : MountsUnder(root / "mnt"))
        Unmount(point);
    DetachLoops(root / "store" / "disk.img");
    DetachLoops(root / "disk.img");
    for (const std::string& point : MountsUnder(root))
        Unmount(point);
    std::error_code ec;
    fs::remove_all(root, ec);
}

// Disks whose test process is gone.
void SweepStale() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kPrefix, 0) != 0) continue;
        // "contract-disk.1234.2" gives 1234, as atol stops at the dot. Only ESRCH proves the
        // process gone; EPERM means it lives under another user, and its disk stays.
        const pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + std::strlen(kPrefix)));
        if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH)) TearDown(entry.path());
    }
}

} // namespace

std::string LoopDisk::Unavailable() {
    if (::geteuid() != 0) return "a loop-mounted disk needs root";
    if (::access("/dev/loop-control", R_OK | W_OK) != 0)
        return "there is no loop device here (/dev/loop-control)";
    for (const char* tool : {"mkfs.ext4", "losetup", "mount", "umount"})
        if (Tool(tool).empty())
            return std::string(tool) + " is not installed (scripts/deps.sh installs e2fsprogs "
                                       "and util-linux)";
    return {};
}

LoopDisk::LoopDisk(const Options& options) {
    static std::once_flag swept;
    std::call_once(swept, SweepStale);
    static int disks = 0;
    root_ = fs::temp_directory_path() /
            (kPrefix + std::to_string(::getpid()) + "." + std::to_string(++disks));
    // A dead process with this same id may have left the same root, which SweepStale passes over
    // because the id is alive again.
    TearDown(root_);
    fs::create_directories(root_ / "mnt");
    mount_ = root_ / "mnt";
    image_ = root_ / "disk.img";
    if (options.storeMegabytes > 0) {
        store_ = root_ / "store";
        fs::create_directories(store_);
        if (!Step("mount the tmpfs", {"mount", "-t", "tmpfs", "-o",
                                      "size=" + std::to_string(options.storeMegabytes) + "m",
                                      "tmpfs", store_.string()}))
            return;
        storeMounted_ = true;
        image_ = store_ / "disk.img";
    }
    { std::ofstream make(image_, std::ios::binary); }
    std::error_code ec;
    // The file grows without data being written, so it takes up store space only as blocks are
    // used and may be larger than the tmpfs holding it.
    fs::resize_file(image_, options.megabytes << 20, ec);
    if (ec) {
        failure_ = "cannot size the disk's file: " + ec.message();
        return;
    }
    // No blocks kept for root (the fill must reach the last one); the
    // journal and inode tables are not written ahead, so a store that is
    // full fails their writes too.
    if (!Step("make the file system", {"mkfs.ext4", "-q", "-F", "-m", "0", "-E",
                                       "lazy_itable_init=1,lazy_journal_init=1", image_.string()}))
        return;
    // Another process can take the free loop device between the search and the attach, so a
    // failure is tried again, five attempts in all.
    for (int attempt = 0; attempt < 5 && device_.empty(); ++attempt) {
        const Outcome o = Tool({"losetup", "--find", "--show", image_.string()});
        if (o.exitedWith(0)) device_ = o.out.substr(0, o.out.find('\n'));
        if (device_.empty()) {
            failure_ = "losetup: " + o.describe();
            std::this_thread::sleep_for(100ms);
        }
    }
    if (device_.empty()) return;
    // Earlier failed attempts left their text here, and Step would keep it in place of a later,
    // real failure.
    failure_.clear();
    if (!Step("mount the disk", {"mount", "-t", "ext4", device_, mount_.string()})) return;
    mounted_ = true;
}

LoopDisk::~LoopDisk() {
    Undo();
}

void LoopDisk::Undo() {
    if (mounted_) Unmount(mount_.string());
    mounted_ = false;
    if (!device_.empty()) Tool({"losetup", "-d", device_});
    device_.clear();
    if (storeMounted_) Unmount(store_.string());
    storeMounted_ = false;
    TearDown(root_);
}

bool LoopDisk::Step(const std::string& what, const std::vector<std::string>& argv) {
    const Outcome o = Tool(argv);
    if (o.exitedWith(0)) return true;
    // The first failure is kept, as later ones usually follow from it.
    if (failure_.empty()) failure_ = what + ": " + o.describe();
    return false;
}

void LoopDisk::Sync() {
    const int fd = ::open(mount_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || ::syncfs(fd) != 0)
        if (failure_.empty()) failure_ = std::string("syncfs: ") + std::strerror(errno);
    if (fd >= 0) ::close(fd);
}

namespace {

// Writes zeros into `path` until the file system says no more.
std::string FillFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return std::string("cannot make the filler: ") + std::strerror(errno);
    const std::vector<char> zeros(1 << 16, '\0');
    std::size_t chunk = zeros.size();
    while (chunk > 0) {
        const ssize_t n = ::write(fd, zeros.data(), chunk);
        if (n < 0 && errno == ENOSPC) {
            // Halving the chunk uses up the last small gap: from 65536 bytes down to 1, then 0
            // ends the loop. A short write just goes round again.
            chunk /= 2;
            continue;
        }
        if (n < 0) {
            ::close(fd);
            return std::string("filler: ") + std::strerror(errno);
        }
    }
    ::fsync(fd);
    ::close(fd);
    return {};
}

} // namespace

void LoopDisk::FillLeaving(std::size_t freeBytes) {
    const fs::path filler = mount_ / "filler";
    if (std::string why = FillFile(filler); !why.empty()) {
        failure_ = why;
        return;
    }
    std::error_code ec;
    const auto size = fs::file_size(filler, ec);
    // Gives back the tail of the filler: 1000000 bytes with 4096 to leave free becomes 995904. The
    // sync afterwards matters because ext4 reuses freed blocks only once the journal has committed
    // their release.
    fs::resize_file(filler, size > freeBytes ? size - freeBytes : 0, ec);
    Sync();
}

// Needs a disk built with storeMegabytes above zero, as store_ is set only then. Syncing first
// gives the data written so far its room in the store, so the shortage hits later writes.
void LoopDisk::FillBackingStore() {
    Sync();
    if (std::string why = FillFile(store_ / "filler"); !why.empty()) failure_ = why;
}

void LoopDisk::RemountReadOnly() {
    Sync();
    Step("remount read-only", {"mount", "-o", "remount,ro", mount_.string()});
}

bool LoopDisk::ReadOnlyNow() const {
    struct statvfs st {};
    if (::statvfs(mount_.c_str(), &st) == 0 && (st.f_flag & ST_RDONLY) != 0) return true;
    // An aborted journal refuses every change with EROFS while the mount
    // still says read-write: try one.
    const fs::path probe = mount_ / "probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    // Other errors, such as ENOSPC on a filled disk, do not count as read-only.
    if (fd < 0) return errno == EROFS;
    ::close(fd);
    // The journal can abort between the create and this unlink, so its error is checked too.
    return ::unlink(probe.c_str()) != 0 && errno == EROFS;
}

void LoopDisk::PowerCut() {
    const int fd = ::open(mount_.c_str(), O_RDONLY | O_DIRECTORY);
    std::uint32_t flags = kNoLogFlush;
    if (fd < 0 || ::ioctl(fd, kShutdown, &flags) != 0) {
        failure_ = std::string("the shutdown ioctl: ") + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return;
    }
    ::close(fd);
    // Uses plain umount, not Unmount: a lazy detach could keep the old file system alive with its
    // cached data, and the new mount would show that instead of what reached the device. The
    // folder's descriptor must be closed by now, or the umount finds the mount busy.
    if (!Step("unmount after the cut", {"umount", mount_.string()})) return;
    mounted_ = false;
    if (!Step("mount again", {"mount", "-t", "ext4", device_, mount_.string()})) return;
    mounted_ = true;
}

} // namespace contract
