#include "hostfile.h"

#ifdef _WIN32
#include "win32.h"

#include <string>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string_view>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#if defined(__linux__)
#include <sched.h>
#endif

namespace pellwick {

#ifdef _WIN32
namespace {

// Full paths from this length on get the long-path prefix (248 is the
// shortest of the classic limits, the one for folders).
constexpr std::size_t kLongPathFrom = 248;

std::wstring Widen(const char* utf8) {
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (count <= 1) return {};
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), count);
    wide.resize(static_cast<std::size_t>(count - 1));
    return wide;
}

bool StartsWith(const std::wstring& s, const wchar_t* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// The system's full path of `name`; empty when it has none.
std::wstring FullPath(const std::wstring& name) {
    const DWORD need = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (need == 0) return {};
    std::wstring full(need, L'\0');
    const DWORD got = GetFullPathNameW(name.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need) return {};
    full.resize(got);
    return full;
}

std::wstring Prefixed(const std::wstring& full) {
    if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// The name as the system should see it: unchanged while its full path is
// short, else the full path with "\\?\" (or "\\?\UNC\" for a share), which
// lifts the limit of 260 characters.
std::wstring WithLongPathPrefix(const std::wstring& name) {
    if (name.empty() || StartsWith(name, L"\\\\?\\") || StartsWith(name, L"\\\\.\\")) return name;
    const std::wstring full = FullPath(name);
    if (full.empty() || full.size() < kLongPathFrom) return name;
    return Prefixed(full);
}

} // namespace

std::filesystem::path HostPath(const char* name) {
    return std::filesystem::path(WithLongPathPrefix(Widen(name)));
}

namespace {

// One component of a path: is it a device name?
bool IsDeviceComponent(std::string_view part) {
    // The name before the first dot, without the spaces Windows drops.
    part = part.substr(0, part.find('.'));
    while (!part.empty() && part.back() == ' ')
        part.remove_suffix(1);
    std::string upper;
    for (const char c : part)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" ||
        upper == "CONOUT$")
        return true;
    return upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
           upper[3] >= '1' && upper[3] <= '9';
}

} // namespace

bool IsReservedDeviceName(const char* name) {
    std::string_view rest(name);
    // "\\.\" and "\\?\" name devices and raw paths on purpose: only
    // the parts after such a prefix count.
    if (rest.rfind(R"(\\?\)", 0) == 0 || rest.rfind(R"(\\.\)", 0) == 0) rest.remove_prefix(4);
    while (!rest.empty()) {
        const std::size_t cut = rest.find_first_of("\\/");
        std::string_view part = rest.substr(0, cut);
        // A drive ("C:") is no component; "NUL:" is the device.
        if (!(part.size() == 2 && part[1] == ':')) {
            if (!part.empty() && part.back() == ':') part.remove_suffix(1);
            if (IsDeviceComponent(part)) return true;
        }
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    return false;
}

std::filesystem::path HostFolderPath(const char* name) {
    const std::wstring wide = Widen(name);
    if (StartsWith(wide, L"\\\\?\\")) return std::filesystem::path(wide);
    std::wstring full = FullPath(wide);
    if (full.empty()) return std::filesystem::path(wide);
    while (full.size() > 3 && full.back() == L'\\')
        full.pop_back();
    return std::filesystem::path(Prefixed(full));
}

std::FILE* OpenHostFile(const char* name, const char* mode) {
    const std::wstring wideName = WithLongPathPrefix(Widen(name));
    if (wideName.empty()) return nullptr;
    return _wfopen(wideName.c_str(), Widen(mode).c_str());
}

#else

std::filesystem::path HostPath(const char* name) {
    return std::filesystem::path(name);
}

std::filesystem::path HostFolderPath(const char* name) {
    return std::filesystem::path(name);
}

std::FILE* OpenHostFile(const char* name, const char* mode) {
    return std::fopen(name, mode);
}

bool IsReservedDeviceName(const char*) {
    return false;
}

#endif

std::ptrdiff_t ReadWholeFile(const std::filesystem::path& p, std::size_t expected,
                             std::vector<unsigned char>& buffer, bool& opened) {
#ifdef _WIN32
    const int fd = _wopen(p.c_str(), _O_RDONLY | _O_BINARY);
#else
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    opened = fd >= 0;
    if (fd < 0) return -1;
    const auto closeFile = [fd] {
#ifdef _WIN32
        _close(fd);
#else
        ::close(fd);
#endif
    };
    // One byte more than expected: when it does not come, the file has ended
    // where it was listed to.
    if (buffer.size() < expected + 1) buffer.resize(expected + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == buffer.size()) buffer.resize(2 * buffer.size());
        const std::size_t want = std::min<std::size_t>(buffer.size() - got, std::size_t{1} << 30);
#ifdef _WIN32
        const int n = _read(fd, buffer.data() + got, static_cast<unsigned>(want));
#else
        const ssize_t n = ::read(fd, buffer.data() + got, want);
        if (n < 0 && errno == EINTR) continue;
#endif
        if (n < 0) {
            const int error = errno;
            closeFile();
            errno = error;
            return -1;
        }
        got += static_cast<std::size_t>(n);
        // A short read ends the file when it has come as far as listed;
        // before that it is only believed at 0.
        if (n == 0 || (static_cast<std::size_t>(n) < want && got >= expected)) break;
    }
    closeFile();
    return static_cast<std::ptrdiff_t>(got);
}

unsigned UsableProcessors() {
#if defined(_WIN32)
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        unsigned count = 0;
        for (DWORD_PTR m = process; m != 0; m &= m - 1)
            ++count;
        return count;
    }
#elif defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
#endif
    const unsigned all = std::thread::hardware_concurrency();
    return all != 0 ? all : 1;
}

} // namespace pellwick
