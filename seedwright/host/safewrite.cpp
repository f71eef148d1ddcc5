#include "host/safewrite.h"

#include "host/tempnames.h"

#include <chrono>
#include <vector>

namespace fs = std::filesystem;

namespace seedwright::host {

namespace {

constexpr std::size_t kBlock = 64 * 1024;

FileResult failure(const fs::path& target, const std::string& why) {
    return FileResult::failure(utf8FromPath(target) + ": " + why);
}

// Resolves `to` and locks an existing file; nullopt when the write may go on.
std::optional<FileResult> lockTarget(const fs::path& to, WriteTarget& target) {
    std::error_code ec;
    switch (target.lock(kLockWait, ec)) {
    case WriteTarget::Lock::Held:
    case WriteTarget::Lock::NotNeeded:
        return std::nullopt;
    case WriteTarget::Lock::Busy:
        return failure(to, kBusyReason);
    case WriteTarget::Lock::Failed:
        break;
    }
    return failure(to, reasonInWords(ec));
}

std::optional<FileResult> refuseReplacing(const fs::path& to, const WriteTarget& target) {
    if (auto why = target.whyNotReplaceable()) return failure(to, *why);
    return std::nullopt;
}

std::optional<FileResult> makePart(const fs::path& to, const WriteTarget& target, TempFile& part) {
    if (const auto ec = part.create(target.folder(), target.name(), TempFile::Kind::Part))
        return failure(to, "cannot be written (" + reasonInWords(ec) + ")");
    return std::nullopt;
}

FileResult finish(const fs::path& to, TempFile& part, WriteTarget& target,
                  const std::function<bool()>& stillSame = {}) {
    const PutResult put = putInPlace(part, target, stillSame);
    if (put.done()) return FileResult::success();
    return failure(to, whyNotPut(put));
}

// Copies the `size` bytes of `source` from its start into `part`.
std::error_code copyBytes(HostFile& source, std::uintmax_t size, HostFile& part) {
    std::vector<char> buffer(kBlock);
    std::uintmax_t copied = 0;
    while (copied < size) {
        const std::int64_t want =
            static_cast<std::int64_t>(std::min<std::uintmax_t>(buffer.size(), size - copied));
        std::int64_t got = 0;
        if (!source.readAt(static_cast<std::int64_t>(copied), buffer.data(), want, got))
            return source.error();
        if (!part.write(buffer.data(), static_cast<std::size_t>(got))) return part.error();
        copied += static_cast<std::uintmax_t>(got);
    }
    // Nothing may follow: a source that grew is not copied in part.
    char more = 0;
    std::int64_t got = 0;
    if (source.readAt(static_cast<std::int64_t>(size), &more, 1, got) && got > 0)
        return std::make_error_code(std::errc::io_error);
    return {};
}

// A part file is removed only once nothing has written to it for a while,
// besides its process being gone: on a folder shared between machines the
// process of another machine cannot be asked.
constexpr std::chrono::seconds kLeftoverAge{30};

bool unwrittenFor(const fs::path& file, std::chrono::seconds age) {
    std::error_code ec;
    const auto written = fs::last_write_time(file, ec);
    return !ec && fs::file_time_type::clock::now() - written >= age;
}

} // namespace

std::optional<std::string> whyNotReplaceable(const fs::path& target) {
    WriteTarget resolved;
    if (const auto ec = resolved.resolve(target)) {
        // Nothing there to replace; the write itself says why it fails.
        if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
            return std::nullopt;
        return reasonInWords(ec);
    }
    return resolved.whyNotReplaceable();
}

std::string whyNotPut(const PutResult& put) {
    switch (put.outcome) {
    case PutResult::Outcome::Done:
        return {};
    case PutResult::Outcome::Changed:
        return put.change == WriteTarget::Change::Removed
                   ? "it was removed by another program while it was being written"
                   : "it was changed by another program while it was being written";
    case PutResult::Outcome::NotFlushed:
        return "it was written, but the system could not confirm that it is on the disk (" +
               reasonInWords(put.error) + ")";
    case PutResult::Outcome::Failed:
        break;
    }
    return reasonInWords(put.error);
}

FileResult copyFileExact(const fs::path& from, const fs::path& to, FileIdentity* placed) {
    HostFile source;
    if (!source.open(from, HostFile::Access::Read))
        return failure(from, reasonInWords(source.error()));
    const auto info = source.info();
    if (!info) return failure(from, reasonInWords(source.error()));
    if (info->kind != FileKind::Regular) return failure(from, "not a file");
    return copyFileExact(source, to, {}, placed);
}

FileResult copyFileExact(HostFile& source, const fs::path& to,
                         const std::function<bool()>& stillSame, FileIdentity* placed) {
    const auto info = source.info();
    if (!info) return FileResult::failure(reasonInWords(source.error()));
    if (info->kind != FileKind::Regular) return FileResult::failure("not a file");

    WriteTarget target;
    if (const auto ec = target.resolve(to))
        return failure(to, "cannot be written (" + reasonInWords(ec) + ")");
    if (target.existed() && target.found().identity == info->identity)
        return FileResult::failure("a file cannot be copied onto itself");
    if (auto refused = refuseReplacing(to, target)) return *refused;
    if (auto refused = lockTarget(to, target)) return *refused;
    TempFile part;
    if (auto refused = makePart(to, target, part)) return *refused;
    if (const auto ec = copyBytes(source, info->size, part.file()))
        return failure(to, "the copy did not complete (" + reasonInWords(ec) + ")");
    if (placed) {
        const auto made = part.file().info();
        if (!made)
            return failure(to, "cannot be written (" + reasonInWords(part.file().error()) + ")");
        *placed = made->identity;
    }
    return finish(to, part, target, stillSame);
}

FileResult writeFileReplacing(const fs::path& target, const std::string& bytes) {
    WriteTarget resolved;
    if (const auto ec = resolved.resolve(target))
        return failure(target, "cannot be written (" + reasonInWords(ec) + ")");
    if (auto refused = refuseReplacing(target, resolved)) return *refused;
    if (auto refused = lockTarget(target, resolved)) return *refused;
    TempFile part;
    if (auto refused = makePart(target, resolved, part)) return *refused;
    if (!part.file().write(bytes.data(), bytes.size()))
        return failure(target, "the data could not be written (" +
                                   reasonInWords(part.file().error()) + ")");
    return finish(target, part, resolved);
}

PutResult copyInto(HostFile& source, std::uintmax_t size, WriteTarget& target,
                   const std::function<bool()>& stillSame) {
    PutResult result;
    TempFile part;
    if ((result.error = part.create(target.folder(), target.name(), TempFile::Kind::Part)))
        return result;
    if ((result.error = copyBytes(source, size, part.file()))) return result;
    return putInPlace(part, target, stillSame);
}

int removeLeftoverParts(const fs::path& folder, const std::optional<fs::path>& target) {
    const auto names = listMatching(folder, "*" + std::string(kPartSuffix));
    if (!names) return 0;
    const std::string targetName = target ? utf8FromPath(*target) : std::string();
    int removed = 0;
    for (const std::string& name : *names) {
        const auto pid = partFileProcess(name);
        if (!pid) continue;
        if (target && !partFileFor(name, targetName)) continue;
        const fs::path part = folder / pathFromUtf8(name);
        if (processGone(*pid) && unwrittenFor(part, kLeftoverAge) && deleteFile(part)) ++removed;
    }
    return removed;
}

} // namespace seedwright::host
