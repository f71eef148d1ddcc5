#include "hostfile.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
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

// The name as the system should see it: unchanged while its full path is
// short, else the full path with "\\?\" (or "\\?\UNC\" for a share), which
// lifts the limit of 260 characters.
std::wstring WithLongPathPrefix(const std::wstring& name) {
    if (name.empty() || StartsWith(name, L"\\\\?\\") || StartsWith(name, L"\\\\.\\")) return name;
    const DWORD need = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (need == 0) return name;
    std::wstring full(need, L'\0');
    const DWORD got = GetFullPathNameW(name.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need) return name;
    full.resize(got);
    if (full.size() < kLongPathFrom) return name;
    if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

} // namespace

std::filesystem::path HostPath(const char* name) {
    return std::filesystem::path(WithLongPathPrefix(Widen(name)));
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

std::FILE* OpenHostFile(const char* name, const char* mode) {
    return std::fopen(name, mode);
}

#endif

} // namespace pellwick
