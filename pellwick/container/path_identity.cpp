#include "path_identity.h"

#include <string>
#include <system_error>

#ifdef _WIN32
#include "win32.h"
#else
#include <sys/stat.h>
#endif

namespace pellwick {

#ifdef _WIN32
std::wstring FinalPathOf(void* handle) {
    std::wstring text(512, L'\0');
    DWORD n = GetFinalPathNameByHandleW(handle, text.data(), static_cast<DWORD>(text.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= text.size()) {
        text.resize(n + 1);
        n = GetFinalPathNameByHandleW(handle, text.data(), static_cast<DWORD>(text.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (n == 0 || n >= text.size()) return {};
    text.resize(n);
    return text;
}
#endif

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
struct Identity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
};

// Opens a file or folder (backup semantics) for its attributes only.
HANDLE OpenEntry(const fs::path& p) {
    return CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool Identify(const fs::path& p, Identity& id) {
    const HANDLE h = OpenEntry(p);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return ok;
}

bool Same(const Identity& x, const Identity& y) {
    return x.volume == y.volume && x.indexHigh == y.indexHigh && x.indexLow == y.indexLow;
}

// The system's final path of an existing entry ("\\?\C:\real\place" or
// "\\?\UNC\server\share\..."), links, junctions, 8.3 names and letter case
// resolved; empty when it cannot be had.
std::wstring FinalPath(const fs::path& p) {
    const HANDLE h = OpenEntry(p);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::wstring text = FinalPathOf(h);
    CloseHandle(h);
    return text;
}

// The folder that holds `p`, by cutting its last "\" component; the root
// (or a bare prefix) gives itself. Works on "\\?\" paths, which the
// library's own parent_path and lexically_normal do not always keep intact.
std::wstring Up(const std::wstring& p) {
    std::wstring s = p;
    while (s.size() > 1 && (s.back() == L'\\' || s.back() == L'/'))
        s.pop_back();
    const std::size_t cut = s.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return s;
    std::wstring up = s.substr(0, cut);
    // "C:" alone means the current folder of drive C; keep the root's "\".
    if (up.size() >= 2 && up.back() == L':') up += L'\\';
    if (up.empty() || up == L"\\\\?" || up == L"\\\\?\\UNC" || up == L"\\\\") return s;
    return up;
}

bool IsWithinImpl(const fs::path& inner, const fs::path& outer) {
    Identity target;
    if (!Identify(outer, target)) return false;
    // The nearest existing folder of `inner` (the path itself if it exists).
    std::wstring p = inner.native();
    std::wstring real;
    for (;;) {
        real = FinalPath(p);
        if (!real.empty()) break;
        const std::wstring up = Up(p);
        if (up == p) return false;
        p = up;
    }
    // Its real place and every folder above it.
    for (;;) {
        Identity id;
        if (Identify(real, id) && Same(id, target)) return true;
        const std::wstring up = Up(real);
        if (up == real) return false;
        real = up;
    }
}
#else
bool Identify(const fs::path& p, struct stat& st) {
    return ::stat(p.c_str(), &st) == 0;
}

bool IsWithinImpl(const fs::path& inner, const fs::path& outer) {
    struct stat target {};
    if (!Identify(outer, target)) return false;
    std::error_code ec;
    // The nearest existing folder of `inner` (the path itself if it exists).
    fs::path p = fs::absolute(inner, ec);
    if (ec) return false;
    p = p.lexically_normal();
    fs::path real;
    for (;;) {
        real = fs::canonical(p, ec);
        if (!ec) break;
        if (!p.has_relative_path()) return false;
        p = p.parent_path();
    }
    // Its real place and every folder above it.
    for (;;) {
        struct stat st {};
        if (Identify(real, st) && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
            return true;
        if (!real.has_relative_path()) return false;
        real = real.parent_path();
    }
}
#endif

} // namespace

bool SameEntry(const fs::path& a, const fs::path& b) {
#ifdef _WIN32
    // std::filesystem::equivalent cannot open folders here (it does not ask
    // for backup semantics).
    Identity x;
    Identity y;
    return Identify(a, x) && Identify(b, y) && Same(x, y);
#else
    struct stat x {};
    struct stat y {};
    return Identify(a, x) && Identify(b, y) && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
#endif
}

bool IsWithin(const fs::path& inner, const fs::path& outer) {
    return IsWithinImpl(inner, outer);
}

bool NamesTheInput(const fs::path& input, const fs::path& output) {
    return SameEntry(input, output);
}

} // namespace pellwick
