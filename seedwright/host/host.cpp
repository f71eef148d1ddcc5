#include "host/host.h"

#include "host/cp1252.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace seedwright::host {

namespace {

// Decodes one UTF-8 sequence starting at `i`; advances `i`. nullopt on a
// malformed sequence.
std::optional<char32_t> nextCodePoint(const std::string& s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    int extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else
        return std::nullopt;
    if (i + extra >= s.size() && extra > 0) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
        const unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (c & 0x3F);
    }
    i += 1 + extra;
    return cp;
}

bool isReadOnly(const fs::path& p) {
    std::error_code ec;
    const auto perms = fs::status(p, ec).permissions();
    if (ec) return false;
    return (perms & fs::perms::owner_write) == fs::perms::none;
}

// A name beside `target` that does not exist yet, for writing a new version.
fs::path partName(const fs::path& target) {
    for (int n = 0; n < 1000; ++n) {
        fs::path candidate = target;
        candidate += n == 0 ? ".part" : ".part" + std::to_string(n);
        std::error_code ec;
        if (!fs::exists(candidate, ec) && !ec) return candidate;
    }
    fs::path fallback = target;
    fallback += ".part";
    return fallback;
}

std::string describe(const std::error_code& ec) {
    return ec.message();
}

// Why `target` may not be replaced (a folder, a read-only file), or nullopt.
std::optional<FileResult> refuseReplacing(const fs::path& target) {
    std::error_code ec;
    if (!fs::exists(target, ec)) return std::nullopt;
    if (!fs::is_regular_file(target, ec))
        return FileResult::failure(utf8FromPath(target) + ": not a file");
    if (isReadOnly(target))
        return FileResult::failure(utf8FromPath(target) + ": the file is read-only");
    return std::nullopt;
}

// Puts the finished `part` in the place of `target`; on failure the part is
// removed and `target` stays as it was.
FileResult moveIntoPlace(const fs::path& part, const fs::path& target) {
    if (const auto ec = replaceFile(part, target)) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return FileResult::failure(utf8FromPath(target) + ": " + describe(ec));
    }
    return FileResult::success();
}

} // namespace

fs::path pathFromUtf8(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8FromPath(const fs::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

char pathSeparator() {
#ifdef _WIN32
    return '\\';
#else
    return '/';
#endif
}

std::string joinPath(const std::string& folder, const std::string& name) {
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

std::error_code replaceFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
#ifdef _WIN32
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ec = std::error_code(static_cast<int>(GetLastError()), std::system_category());
#else
    fs::rename(from, to, ec);
#endif
    return ec;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (!fs::exists(a, ec) || !fs::exists(b, ec)) return false;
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

FileResult copyFileExact(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::is_regular_file(from, ec))
        return FileResult::failure(utf8FromPath(from) + ": " +
                                   (ec ? describe(ec) : std::string("not a file")));
    if (sameFile(from, to)) return FileResult::failure("a file cannot be copied onto itself");
    if (auto refused = refuseReplacing(to)) return *refused;
    const auto expected = fileSize(from);
    if (!expected) return FileResult::failure(utf8FromPath(from) + ": size cannot be read");

    const fs::path part = partName(to);
    {
        std::ifstream in(from, std::ios::binary);
        if (!in) return FileResult::failure(utf8FromPath(from) + ": cannot be opened");
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) return FileResult::failure(utf8FromPath(to) + ": cannot be written");
        std::vector<char> buffer(64 * 1024);
        std::uintmax_t copied = 0;
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const std::streamsize got = in.gcount();
            if (got <= 0) break;
            out.write(buffer.data(), got);
            if (!out) break;
            copied += static_cast<std::uintmax_t>(got);
        }
        const bool readAll = in.eof() && !in.bad();
        out.close();
        if (!readAll || !out || copied != *expected) {
            fs::remove(part, ec);
            return FileResult::failure(utf8FromPath(to) + ": the copy did not complete");
        }
    }
    return moveIntoPlace(part, to);
}

FileResult writeFileReplacing(const fs::path& target, const std::string& bytes) {
    if (auto refused = refuseReplacing(target)) return *refused;
    const fs::path part = partName(target);
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) return FileResult::failure(utf8FromPath(target) + ": cannot be written");
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(part, ignored);
            return FileResult::failure(utf8FromPath(target) + ": the data could not be written");
        }
    }
    return moveIntoPlace(part, target);
}

FileResult deleteFile(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status))
        return FileResult::failure(utf8FromPath(path) + ": no such file");
    if (fs::is_directory(status)) return FileResult::failure(utf8FromPath(path) + ": not a file");
    if (!fs::remove(path, ec) || ec)
        return FileResult::failure(utf8FromPath(path) + ": " +
                                   (ec ? describe(ec) : std::string("not deleted")));
    return FileResult::success();
}

namespace {

// Code points of a UTF-8 name, folded to lower case for comparison. Invalid
// bytes are kept as themselves so that no name is ever dropped.
std::u32string foldedCodePoints(const std::string& s) {
    std::u32string out;
    std::size_t i = 0;
    while (i < s.size()) {
        auto cp = nextCodePoint(s, i);
        char32_t c = cp ? *cp : static_cast<unsigned char>(s[i++]);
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
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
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
    if (folder.empty() || !fs::is_directory(folder, ec)) return std::nullopt;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    const std::u32string foldedPattern = foldedCodePoints(pattern);
    std::vector<std::pair<std::u32string, std::string>> found;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        std::error_code entryError;
        if (!it->is_regular_file(entryError)) continue;
        const std::string name = utf8FromPath(it->path().filename());
        std::u32string folded = foldedCodePoints(name);
        if (matchFolded(folded, foldedPattern)) found.emplace_back(std::move(folded), name);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    names.reserve(found.size());
    for (auto& entry : found)
        names.push_back(std::move(entry.second));
    return names;
}

bool canWriteIn(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    for (int n = 0; n < 100; ++n) {
        const fs::path probe = folder / (".seedwright-write-test-" + std::to_string(n));
        if (fs::exists(probe, ec)) continue;
        bool created = false;
        {
            std::ofstream out(probe, std::ios::binary);
            created = static_cast<bool>(out);
        }
        if (created) fs::remove(probe, ec);
        return created;
    }
    return false;
}

UserFolder prepareUserFolder(const fs::path& from, const fs::path& userFolder) {
    UserFolder result;
    std::error_code ec;
    const bool existed = fs::is_directory(userFolder, ec);
    if (!existed && !fs::create_directories(userFolder, ec)) {
        result.reason = utf8FromPath(userFolder) + ": " + describe(ec);
        return result;
    }
    result.created = !existed;
    if (!canWriteIn(userFolder)) {
        result.reason = utf8FromPath(userFolder) + ": the folder cannot be written";
        return result;
    }
    for (const char* pattern : {"*.ini", "*.bak"}) {
        const auto names = listMatching(from, pattern);
        if (!names) continue;
        for (const std::string& name : *names) {
            const fs::path target = userFolder / pathFromUtf8(name);
            if (fs::exists(target, ec)) continue;
            // A file that cannot be copied is left out; the program reports it
            // where it needs the file.
            (void)copyFileExact(from / pathFromUtf8(name), target);
        }
    }
    result.ready = true;
    return result;
}

FolderCheck checkFolder(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (!ec) return {FolderState::Ready, {}};
#ifdef _WIN32
    // The C++ library reports the failure in its own terms (MSVC's in the
    // host's error codes, MinGW's in the C library's), so the host is asked
    // directly why the folder cannot be opened.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    const DWORD why = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY;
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
            return {FolderState::NotReady, describe(host)};
        default:
            return {FolderState::Failed, describe(host)};
        }
    }
#endif
    const bool missing =
        ec == std::errc::no_such_file_or_directory || ec == std::errc::no_such_device ||
        ec == std::errc::no_such_device_or_address || ec == std::errc::not_a_directory;
    if (missing) return {FolderState::NotReady, describe(ec)};
    return {FolderState::Failed, describe(ec)};
}

std::optional<std::string> utf8ToCp1252(const std::string& utf8) {
    return cp1252::fromUtf8(utf8);
}

std::string cp1252ToUtf8(const std::string& bytes) {
    return cp1252::toUtf8(bytes);
}

} // namespace seedwright::host
