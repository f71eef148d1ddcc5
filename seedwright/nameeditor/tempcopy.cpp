#include "nameeditor/tempcopy.h"

#include <algorithm>
#include <vector>

#ifdef _WIN32
#include "host/win32.h"
#endif

namespace fs = std::filesystem;

namespace seedwright::nameeditor {

namespace {

// 256 KiB (262,144 bytes). This is also the unit in which holes are found: a block is skipped only
// when every byte that was read into it is zero.
constexpr std::size_t kBlock = 1 << 18;

// FNV-1a, 64 bits: enough to tell a changed file from the one opened.
class ContentHash {
  public:
    void add(const char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            // The cast keeps a byte such as 0xFF at 255. Where char is signed it would otherwise
            // widen to a value with all its high bits set and give a different hash.
            value_ ^= static_cast<unsigned char>(data[i]);
            // The product wraps modulo 2^64, which is defined for unsigned types. Because the
            // state carries over between calls, the hash doesn't depend on how the content is cut
            // into blocks.
            value_ *= 0x100000001b3ull;
        }
    }
    std::uint64_t value() const { return value_; }

  private:
    std::uint64_t value_ = 0xcbf29ce484222325ull;
};

bool allZero(const char* data, std::size_t size) {
    // An empty range counts as all zero; the copy loop leaves at the end of the file before it
    // could ask about one.
    return std::all_of(data, data + size, [](char c) { return c == 0; });
}

void outline(const host::FileInfo& info, FileStamp& stamp) {
    stamp.identity = info.identity;
    stamp.size = info.size;
    stamp.modified = info.modified;
    stamp.hash.reset();
}

std::optional<std::uint64_t> hashOf(host::HostFile& file, std::uintmax_t size) {
    std::vector<char> block(kBlock);
    ContentHash hash;
    std::uintmax_t done = 0;
    while (done < size) {
        const auto want = static_cast<std::int64_t>(std::min<std::uintmax_t>(kBlock, size - done));
        std::int64_t got = 0;
        if (!file.readAt(static_cast<std::int64_t>(done), block.data(), want, got))
            return std::nullopt;
        hash.add(block.data(), static_cast<std::size_t>(got));
        done += static_cast<std::uintmax_t>(got);
    }
    return hash.value();
}

} // namespace

#ifdef _WIN32
namespace {

// Converts in two passes: the first only counts the wide characters, the second fills a string of
// that length. A failed count gives an empty string.
std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int count =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(count, 0)), L'\0');
    if (count > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                            count);
    return wide;
}

} // namespace

fs::path hostPath(const std::string& utf8) {
    constexpr std::size_t kLongFrom = 248;
    std::wstring name = widen(utf8);
    // An empty name, or one that already has a device prefix, is passed on untouched, since a
    // second prefix would spoil it.
    if (name.empty() || name.rfind(L"\\\\?\\", 0) == 0 || name.rfind(L"\\\\.\\", 0) == 0)
        return fs::path(name);
    // With no buffer the call returns the length including the closing null; the second call
    // returns it without. A result of `need` or more therefore means that the path grew in
    // between, and the name is used as given.
    const DWORD need = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (need == 0) return fs::path(name);
    std::wstring full(need, L'\0');
    const DWORD got = GetFullPathNameW(name.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need) return fs::path(name);
    full.resize(got);
    if (full.size() < kLongFrom) return fs::path(name);
    // A share loses its two leading backslashes first: \\host\maps\a becomes \\?\UNC\host\maps\a.
    if (full.rfind(L"\\\\", 0) == 0) return fs::path(L"\\\\?\\UNC\\" + full.substr(2));
    return fs::path(L"\\\\?\\" + full);
}
#else
fs::path hostPath(const std::string& utf8) {
    return fs::path(utf8);
}
#endif

bool stampOf(const host::Folder& folder, const fs::path& name, FileStamp& stamp) {
    std::error_code ec;
    const auto info = folder.look(name, ec);
    if (!info || info->kind != host::FileKind::Regular) return false;
    outline(*info, stamp);
    if (stamp.size > kHashedSize) return true;
    host::HostFile file;
    if (folder.openFile(name, host::HostFile::Access::Read, file)) return false;
    const auto opened = file.info();
    if (!opened || !(opened->identity == stamp.identity)) return false;
    stamp.hash = hashOf(file, stamp.size);
    return stamp.hash.has_value() && file.close();
}

bool stampOf(host::HostFile& file, FileStamp& stamp) {
    const auto info = file.info();
    if (!info || info->kind != host::FileKind::Regular) return false;
    outline(*info, stamp);
    if (stamp.size > kHashedSize) return true;
    stamp.hash = hashOf(file, stamp.size);
    return stamp.hash.has_value();
}

std::error_code makeTempCopy(host::HostFile& source, std::uintmax_t size,
                             const host::Folder& folder, const fs::path& forName,
                             host::TempFile& copy, FileStamp& stamp) {
    const auto info = source.info();
    if (!info) return source.error();
    outline(*info, stamp);
    if (auto ec = copy.create(folder, forName, host::TempFile::Kind::Copy)) return ec;

    auto fail = [&](std::error_code ec) {
        copy.remove();
        return ec;
    };
    host::HostFile& out = copy.file();
    std::vector<char> block(kBlock);
    ContentHash hash;
    const bool hashing = size <= kHashedSize;
    std::uintmax_t copied = 0;
    while (copied < size) {
        const auto want =
            static_cast<std::int64_t>(std::min<std::uintmax_t>(kBlock, size - copied));
        std::int64_t got = 0;
        if (!source.readAt(static_cast<std::int64_t>(copied), block.data(), want, got))
            return fail(source.error());
        const auto n = static_cast<std::size_t>(got);
        if (hashing) hash.add(block.data(), n);
        const bool hole = allZero(block.data(), n) && out.skip(n);
        if (!hole && !out.write(block.data(), n)) return fail(out.error());
        copied += n;
    }
    // A file that grew since it was sized is not copied in part.
    char more = 0;
    std::int64_t extra = 0;
    if (source.readAt(static_cast<std::int64_t>(size), &more, 1, extra) && extra > 0)
        return fail(std::make_error_code(std::errc::io_error));
    if (copied != size) return fail(std::make_error_code(std::errc::io_error));
    if (!out.setSize(size)) return fail(out.error());
    if (hashing) stamp.hash = hash.value();
    return {};
}

} // namespace seedwright::nameeditor
