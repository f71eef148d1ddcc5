/*
 * Decides whether the map tool can work in the folder it was started in, and gets the player's own
 * folder ready when it cannot. whyUseUserFolder gives the reason, and userFolderNotice puts that
 * same reason into words. prepareUserFolder creates the folder, tests that it can be written and
 * only then fills it, so a folder that is not ready receives no files.
 */
#include "core/workplace.h"

#include "core/seedimport.h"
#include "host/host.h"
#include "host/safewrite.h"

namespace seedwright::workplace {

namespace {

// Copies each file the map tool reads from its working folder from `from`
// into `to` unless `to` has one of that name. Returns the number copied.
std::size_t copyMapFilesMissingIn(const fs::path& from, const fs::path& to) {
    if (from.empty()) return 0;
    std::size_t copied = 0;
    std::error_code ec;
    for (const char* pattern : {"*.ini", "*.bak"}) {
        // listMatching ignores case, so "NAMES.INI" is found too. A folder that cannot be listed
        // gives no names and is passed over without an error.
        const auto names = host::listMatching(from, pattern);
        if (!names) continue;
        for (const std::string& name : *names) {
            const fs::path target = to / host::pathFromUtf8(name);
            // What the player's folder already holds wins, so settings changed there survive a
            // later call with the same `from`.
            if (fs::exists(target, ec)) continue;
            if (host::copyFileExact(from / host::pathFromUtf8(name), target)) ++copied;
        }
    }
    return copied;
}

// The path in double quotes, as the player's system writes it.
std::string quotedPath(fs::path path) {
    path.make_preferred();
    std::string text(1, '"');
    text.append(host::utf8FromPath(path));
    text.push_back('"');
    return text;
}

} // namespace

bool isInstalledProgram(const fs::path& programFolder) {
    if (programFolder.empty()) return false;
    if (host::isSystemFolder(programFolder)) return true;
    std::error_code ec;
    return fs::is_regular_file(
        programFolder.parent_path() / "share" / "applications" / "seedwright.desktop", ec);
}

UserFolderReason whyUseUserFolder(const fs::path& started, const fs::path& programFolder) {
    // Tested first, so it wins when both reasons hold: canWriteIn refuses system folders, and a
    // program started in /usr/bin therefore gets CannotWrite, not InstalledElsewhere.
    if (started.empty() || !host::canWriteIn(started)) return UserFolderReason::CannotWrite;
    if (isInstalledProgram(programFolder) && !seeds::hasSeedMaps(host::utf8FromPath(started)))
        return UserFolderReason::InstalledElsewhere;
    return UserFolderReason::None;
}

UserFolder prepareUserFolder(const fs::path& from, const fs::path& userFolder) {
    UserFolder result;
    std::error_code ec;
    // Asked before the folder is created, as afterwards a new folder could not be told from an old
    // one. `created` can be true while `ready` stays false, when the new folder fails the write
    // test.
    const bool existed = fs::is_directory(userFolder, ec);
    if (!existed && !fs::create_directories(userFolder, ec)) {
        result.reason = host::utf8FromPath(userFolder) + ": " + host::reasonInWords(ec);
        return result;
    }
    result.created = !existed;
    if (!host::canWriteIn(userFolder)) {
        result.reason = host::utf8FromPath(userFolder) + ": the folder cannot be written";
        return result;
    }
    // A file that cannot be copied is left out; the program reports it where
    // it needs the file.
    (void)copyMapFilesMissingIn(from, userFolder);
    result.ready = true;
    return result;
}

std::string userFolderNotice(UserFolderReason reason, const fs::path& started,
                             const fs::path& userFolder) {
    const std::string from = quotedPath(started);
    const std::string user = quotedPath(userFolder);
    switch (reason) {
    case UserFolderReason::CannotWrite:
        return "The folder " + from + " cannot be written.\r\n\r\nSeedwright keeps its settings, " +
               "the working copy and the Quick Name maps in " + user + ".";
    case UserFolderReason::InstalledElsewhere:
        return "Seedwright was started in the folder " + from + ", which holds no seed maps.\r\n" +
               "\r\nIt works in its own folder " + user +
               ": its settings, the seed maps you import, the working copy and the Quick Name "
               "maps are kept there.";
    case UserFolderReason::None:
        break;
    }
    return {};
}

} // namespace seedwright::workplace
