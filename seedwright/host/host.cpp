/*
 * Puts the host's file system behind UTF-8 names and plain results. The file system is asked with
 * error codes instead of exceptions, and failures come back as false, an empty value, a FileResult
 * or a FolderCheck, with reasonInWords supplying text for the player. Listing and pattern matching
 * share one folding and one matcher, so they agree on which names fit. canWriteIn relies on
 * isSystemFolder before it tries a write.
 */
#include "host/host.h"
#include "host/safewrite.h"

#include "host/cp1252.h"
#include "host/utf8.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include "host/win32.h"
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace seedwright::host {

namespace {

#ifdef _WIN32
std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call only counts the UTF-16 units and the second fills the buffer. The length is
    // passed explicitly, so no terminator is counted. A failed count gives 0 and so an empty
    // string.
    const int count =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(count, 0)), L'\0');
    if (count > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                            count);
    return wide;
}
#endif

} // namespace

std::string reasonInWords(const std::error_code& ec) {
    if (!ec) return "no error";
#ifdef _WIN32
    // Windows codes are tried first, by their own numbers; those without a case here go on to the
    // portable conditions below.
    if (ec.category() == std::system_category()) {
        switch (ec.value()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return "it does not exist";
        case ERROR_ACCESS_DENIED:
            return "access is denied";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return "it is in use by another program";
        case ERROR_WRITE_PROTECT:
            return "the disk is write-protected";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "the disk is full";
        case ERROR_FILENAME_EXCED_RANGE:
            return "the name is too long";
        case ERROR_DIRECTORY:
            return "it is a folder";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return "a file of that name exists already";
        case ERROR_INVALID_NAME:
            return "the name is not valid";
        default:
            break;
        }
    }
#endif
    // Translates a host code into its portable condition where one exists: ENOENT on Linux becomes
    // no_such_file_or_directory. A code with no such counterpart, or without a case below, ends at
    // the library's own message.
    const std::error_condition c = ec.default_error_condition();
    if (c.category() == std::generic_category()) {
        switch (static_cast<std::errc>(c.value())) {
        case std::errc::no_such_file_or_directory:
            return "it does not exist";
        case std::errc::permission_denied:
        case std::errc::operation_not_permitted:
            return "access is denied";
        case std::errc::read_only_file_system:
            return "the disk is read-only";
        case std::errc::no_space_on_device:
            return "the disk is full";
        case std::errc::is_a_directory:
            return "it is a folder";
        case std::errc::not_a_directory:
            return "a part of its path is not a folder";
        case std::errc::file_exists:
            return "a file of that name exists already";
        case std::errc::device_or_resource_busy:
        case std::errc::text_file_busy:
            return "it is in use by another program";
        case std::errc::filename_too_long:
            return "the name is too long";
        case std::errc::io_error:
            return "the disk could not be read or written (input/output error)";
        case std::errc::too_many_files_open:
        case std::errc::too_many_files_open_in_system:
            return "too many files are open";
        case std::errc::file_too_large:
            return "the file is too large";
        default:
            break;
        }
    }
    return ec.message();
}

fs::path pathFromUtf8(const std::string& utf8) {
    // The char8_t string tells the path that its bytes are UTF-8. On Windows a path built from a
    // plain std::string would be read in the active code page, and accented names would come out
    // wrong.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8FromPath(const fs::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

#ifdef _WIN32
fs::path longPathFromUtf8(const std::string& utf8) {
    constexpr std::size_t kLongFrom = 248;
    std::wstring name = widen(utf8);
    // A name that already has one of these prefixes is passed on as it is, since a second prefix
    // would make it invalid. An empty name, also the result of a failed conversion, stays empty.
    if (name.empty() || name.rfind(L"\\\\?\\", 0) == 0 || name.rfind(L"\\\\.\\", 0) == 0)
        return fs::path(name);
    // With no buffer the call returns the size needed including the terminator; the second call
    // returns the length without it. So `got` is below `need` on success, and a larger value means
    // the full path grew in between, for example because the current folder changed.
    const DWORD need = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (need == 0) return fs::path(name);
    std::wstring full(need, L'\0');
    const DWORD got = GetFullPathNameW(name.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need) return fs::path(name);
    full.resize(got);
    // The length of the full path decides, but a short one returns the name as given, so a
    // relative name stays relative.
    if (full.size() < kLongFrom) return fs::path(name);
    // The "\\?\" prefix switches off the host's own path parsing, which is why the path had to be
    // made full first. A share "\\server\maps" loses its two leading backslashes and becomes
    // "\\?\UNC\server\maps"; "C:\maps" becomes "\\?\C:\maps".
    if (full.rfind(L"\\\\", 0) == 0) return fs::path(L"\\\\?\\UNC\\" + full.substr(2));
    return fs::path(L"\\\\?\\" + full);
}
#else
fs::path longPathFromUtf8(const std::string& utf8) {
    return fs::path(utf8);
}
#endif

char pathSeparator() {
#ifdef _WIN32
    return '\\';
#else
    return '/';
#endif
}

std::string joinPath(const std::string& folder, const std::string& name) {
    // The separator is added unconditionally. An empty folder would give "/name", a file in the
    // root, so a caller has to rule that out beforehand.
    return folder + pathSeparator() + name;
}

fs::path workingFolder() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? fs::path() : p;
}

namespace {
std::string gameDataFolder(const char* leaf) {
#ifdef _WIN32
    return std::string("C:\\Halvane\\Dunmarrow\\Data\\") + leaf;
#else
    const char* home = std::getenv("HOME");
    std::string base = home && *home ? home : "";
    return base + "/.wine/drive_c/Halvane/Dunmarrow/Data/" + leaf;
#endif
}
} // namespace

std::string defaultScenariosFolder() {
    return gameDataFolder("Scenarios");
}
std::string defaultSavedGamesFolder() {
    return gameDataFolder("Saved Games");
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (!fs::exists(a, ec) || !fs::exists(b, ec)) return false;
    // Compares the files themselves, not the spelling of the paths, so two names that reach one
    // file through a link count as the same.
    const bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}

std::optional<std::uintmax_t> fileSize(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    const auto size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return size;
}

FileResult deleteFile(const fs::path& path) {
    std::error_code ec;
    // Does not follow a link, so a link whose target is gone can still be deleted, and a link to a
    // folder is removed as a link instead of being refused as a folder.
    const auto status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status))
        return FileResult::failure(utf8FromPath(path) + ": it does not exist");
    if (fs::is_directory(status))
        return FileResult::failure(utf8FromPath(path) + ": it is a folder");
    // remove returns false without an error when the file vanished after the check above; "not
    // deleted" covers that case.
    if (!fs::remove(path, ec) || ec)
        return FileResult::failure(utf8FromPath(path) + ": " +
                                   (ec ? reasonInWords(ec) : std::string("not deleted")));
    return FileResult::success();
}

namespace {

// Code points of a UTF-8 name, folded to lower case for comparison. Invalid
// bytes are kept as themselves so that no name is ever dropped.
std::u32string foldedCodePoints(const std::string& s) {
    std::u32string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const utf8::Character decoded = utf8::decodeAt(s, i);
        char32_t c = decoded.valid ? decoded.code : static_cast<unsigned char>(s[i]);
        i += decoded.valid ? decoded.size : 1;
        // Capitals lie 0x20 below their small letters in both ranges: 'A' 0x41 becomes 0x61, and
        // 0xC0 becomes 0xE0. 0xD7 is the multiplication sign and has no small form. Letters beyond
        // these ranges keep their case, so they match only when spelled alike.
        if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 0x20;
        out += c;
    }
    return out;
}

bool matchFolded(const std::u32string& name, const std::u32string& pattern) {
    // Iterative wildcard match with one backtrack point for the last '*'.
    std::size_t n = 0, p = 0, starP = std::u32string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u32string::npos) {
            // On a mismatch the last '*' takes one more character and matching resumes right after
            // it. With "ab.ini" and "*.ini", 'a' and then 'b' fail against '.', so starN moves
            // from 0 to 2, and from there ".ini" matches to the end. Earlier stars need no memory,
            // because widening them could not help where the last one fails.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over at the end stand for nothing, so "a.ini" fits "a.ini*".
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

} // namespace

bool matchesPattern(const std::string& name, const std::string& pattern) {
    return matchFolded(foldedCodePoints(name), foldedCodePoints(pattern));
}

std::optional<std::vector<std::string>> listMatching(const fs::path& folder,
                                                     const std::string& pattern) {
    std::error_code ec;
    // nullopt means the folder could not be listed; a folder without a matching name gives an
    // empty vector instead.
    if (folder.empty() || !fs::is_directory(folder, ec)) return std::nullopt;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    const std::u32string foldedPattern = foldedCodePoints(pattern);
    std::vector<std::pair<std::u32string, std::string>> found;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        // A separate code keeps trouble with one entry apart from trouble with the listing: an
        // entry whose kind cannot be found out is skipped, and the rest are still listed.
        std::error_code entryError;
        if (!it->is_regular_file(entryError)) continue;
        const std::string name = utf8FromPath(it->path().filename());
        std::u32string folded = foldedCodePoints(name);
        if (matchFolded(folded, foldedPattern)) found.emplace_back(std::move(folded), name);
    }
    // Sorts by the folded name, so "a.ini" comes before "B.ini". Names that differ only in case
    // have equal keys and are ordered by their real spelling, which keeps the result independent
    // of the folder's own order.
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    names.reserve(found.size());
    for (auto& entry : found)
        names.push_back(std::move(entry.second));
    return names;
}

namespace {

// Whether `path` is `base` or lies below it, compared by whole components
// (case-insensitively on Windows).
bool isWithin(const fs::path& path, const fs::path& base) {
    if (base.empty()) return false;
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
        if (b->empty()) continue; // a trailing separator
        if (p == path.end()) return false;
#ifdef _WIN32
        if (_wcsicmp(p->c_str(), b->c_str()) != 0) return false;
#else
        // Comparing components rather than characters keeps "/usrdata" out of "/usr", while "/usr"
        // itself and "/usr/bin" are both within it.
        if (*p != *b) return false;
#endif
    }
    return true;
}

std::vector<fs::path> systemFolders() {
#ifdef _WIN32
    std::vector<fs::path> folders;
    // The value of ProgramFiles depends on whether the process is 32-bit or 64-bit, so the two
    // further names are asked as well. A variable that is unset or empty adds no folder.
    for (const wchar_t* name :
         {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432", L"SystemRoot"})
        if (const wchar_t* value = _wgetenv(name); value && *value)
            folders.push_back(fs::path(value).lexically_normal());
    return folders;
#else
    return {"/usr",   "/bin",    "/sbin", "/lib", "/lib32",
            "/lib64", "/libx32", "/opt",  "/etc", "/boot"};
#endif
}

} // namespace

bool isSystemFolder(const fs::path& folder) {
    std::error_code ec;
    // Resolves links in the part of the path that exists, so a link in the home folder that leads
    // into /opt counts as a system folder. If that fails, the path is only tidied as text.
    fs::path real = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) real = fs::absolute(folder, ec).lexically_normal();
    for (const fs::path& system : systemFolders())
        if (isWithin(real, system)) return true;
    return false;
}

bool canWriteIn(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    // Refused even when the user has the rights to write there, as an administrator would.
    if (isSystemFolder(folder)) return false;
    for (int n = 0; n < 100; ++n) {
        const fs::path probe = folder / (".seedwright-write-test-" + std::to_string(n));
        // A name already taken is passed over, because opening it for writing would empty a file
        // that this test did not create. The first free name settles the answer; with all 100
        // taken the folder counts as not writable.
        if (fs::exists(probe, ec)) continue;
        bool created = false;
        {
            std::ofstream out(probe, std::ios::binary);
            // The inner block closes the stream before the remove below, since Windows does not
            // normally delete a file that is still open.
            created = static_cast<bool>(out);
        }
        if (created) fs::remove(probe, ec);
        return created;
    }
    return false;
}

FolderCheck checkFolder(const fs::path& folder) {
    std::error_code ec;
    // Opening the folder for listing tests more than its existence: one that exists but may not be
    // read fails here too. NotReady is for a folder that is not there, Failed for other trouble
    // such as denied access.
    fs::directory_iterator it(folder, ec);
    if (!ec) return {FolderState::Ready, {}};
#ifdef _WIN32
    // The C++ library reports the failure in its own terms (MSVC's in the
    // host's error codes, MinGW's in the C library's), so the host is asked
    // directly why the folder cannot be opened.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    // GetLastError is read straight after the failed call, before another host call can overwrite
    // it.
    const DWORD why = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY;
    // A folder that does exist but could not be opened skips this block and is judged by `ec`
    // below.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        const std::error_code host(static_cast<int>(why), std::system_category());
        switch (why) {
        case ERROR_NOT_READY:      // a drive with no medium
        case ERROR_FILE_NOT_FOUND: // a missing folder
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE: // no such drive letter
        case ERROR_BAD_NETPATH:   // a network share that is not there
        case ERROR_BAD_NET_NAME:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_DIRECTORY: // a file, not a folder
            return {FolderState::NotReady, reasonInWords(host)};
        default:
            return {FolderState::Failed, reasonInWords(host)};
        }
    }
#endif
    // Comparing with std::errc goes by the portable condition, so the test holds whichever
    // category the library put the code in.
    const bool missing =
        ec == std::errc::no_such_file_or_directory || ec == std::errc::no_such_device ||
        ec == std::errc::no_such_device_or_address || ec == std::errc::not_a_directory;
    if (missing) return {FolderState::NotReady, reasonInWords(ec)};
    return {FolderState::Failed, reasonInWords(ec)};
}

std::optional<std::string> utf8ToCp1252(const std::string& utf8) {
    return cp1252::fromUtf8(utf8);
}

std::string cp1252ToUtf8(const std::string& bytes) {
    return cp1252::toUtf8(bytes);
}

} // namespace seedwright::host
