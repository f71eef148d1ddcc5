/*
 * Runs a map tool's file operations and reports each as a Result that the caller can turn into a
 * message. Operations that write a map check their folders and any typed name, then go through
 * copyAsking(), which decides whether the copy may start, and copyWhole(), which makes it.
 * makeWorkingCopy() has to succeed first, because generateMap() and saveToPlay() compare the
 * working copy with the mark it filled. Nothing is remembered here between calls: the mark belongs
 * to the caller, and a repeat with Replace::Yes goes through every check again.
 */
#include "core/mapfiles.h"

#include "core/foldersettings.h"
#include "host/host.h"
#include "host/safewrite.h"

namespace seedwright::maps {

namespace {

// Only the bare name goes into `file`, as there is no folder to join it to; describe() then reads
// "Arena.scn: no folder is set".
Result noFolder(const std::string& name) {
    Result result = Result::failed(name, "no folder is set");
    result.problem = Problem::FolderNotSet;
    return result;
}

bool isFolder(const host::fs::path& path) {
    // With an error code the call reports trouble as false instead of throwing, so a folder that
    // cannot be examined counts as absent.
    std::error_code ec;
    return host::fs::is_directory(path, ec);
}

// A failure leaves `problem` at None, which copyAsking() relies on to see that no closer cause has
// been named yet.
Result fromHost(const std::string& target, const host::FileResult& result) {
    return result ? Result::done(target) : Result::failed(target, result.reason);
}

Result refused(const NameCheck& check) {
    // `file` stays empty because no file was touched; describe() then shows the policy's message
    // alone.
    Result result{Status::NameRefused, {}, check.message};
    result.rule = check.rule;
    return result;
}

// Whether something (a file, a link, anything) has the name `path`; a name
// the system cannot answer for counts as taken, so the user is asked.
bool exists(const std::string& path) {
    std::error_code ec;
    // The link itself is looked at, not what it leads to, so a link whose file is gone still
    // counts as a taken name.
    const auto status = host::fs::symlink_status(host::pathFromUtf8(path), ec);
    return status.type() == host::fs::file_type::none || host::fs::exists(status);
}

// Why `from` cannot be read as a map, in a player's words, or nullopt.
std::optional<std::string> sourceMissing(const std::string& from) {
    std::error_code ec;
    // Links are followed here, unlike in exists(). A link to a missing file therefore "does not
    // exist" as a source, while copyAsking() does not call it SourceMissing.
    const auto status = host::fs::status(host::pathFromUtf8(from), ec);
    if (status.type() == host::fs::file_type::none)
        return "it cannot be read (" + host::reasonInWords(ec) + ")";
    if (!host::fs::exists(status)) return std::string("it does not exist");
    if (host::fs::is_directory(status)) return std::string("it is a folder");
    if (!host::fs::is_regular_file(status)) return std::string("it is not a regular file");
    return std::nullopt;
}

// The result names the working copy, not the target, since that is the file at fault. A state
// other than Removed or NotMade is worded as a change.
Result workingCopyChanged(const std::string& workingCopy, WorkingCopyState state) {
    Result result = Result::failed(workingCopy, state == WorkingCopyState::Removed
                                                    ? "another program removed it"
                                                : state == WorkingCopyState::NotMade
                                                    ? "it was not made by this window's own step"
                                                    : "another program changed it");
    result.problem = Problem::WorkingCopyChanged;
    result.workingCopy = state;
    return result;
}

// Copies `from` over `to` after removing what an interrupted earlier copy to
// `to` left behind. A link at `to` is written through to its file (the
// safe write follows it once, when it starts). With a `mark`, `from` is the
// working copy and only the bytes the mark remembers are copied: the file is
// opened and compared, copied from that handle, and looked at again right
// before the rename.
Result copyWhole(const std::string& from, const std::string& to, const WorkingCopyMark* mark,
                 host::FileIdentity* placed) {
    removeInterruptedCopies(to);
    if (!mark)
        return fromHost(
            to, host::copyFileExact(host::pathFromUtf8(from), host::pathFromUtf8(to), placed));
    host::HostFile source;
    if (const WorkingCopyState state = mark->openIfSame(from, source);
        state != WorkingCopyState::Same)
        return workingCopyChanged(from, state);
    // The copy reports only success or a reason, so the callback leaves its own verdict in this
    // flag. Without it, a source that changed during the copy would be blamed on the target.
    bool sourceChanged = false;
    const auto stillSame = [&] {
        sourceChanged = !mark->stillSame(source);
        return !sourceChanged;
    };
    const host::FileResult copied =
        host::copyFileExact(source, host::pathFromUtf8(to), stillSame, placed);
    if (sourceChanged) return workingCopyChanged(from, WorkingCopyState::Changed);
    return fromHost(to, copied);
}

// A copy that replaces another existing file only when allowed. A target
// that can never be replaced fails first, so no question is asked whose Yes
// could not be carried out; a target that is the source itself is left to
// the copy, which refuses it. A working copy that is not the one `mark`
// remembers fails before anything else, so nothing is asked either.
Result copyAsking(const std::string& from, const std::string& to, Replace replace,
                  const WorkingCopyMark* mark = nullptr, host::FileIdentity* placed = nullptr) {
    if (mark) {
        if (const WorkingCopyState state = mark->compare(from); state != WorkingCopyState::Same)
            return workingCopyChanged(from, state);
    }
    if (const auto why = sourceMissing(from)) {
        Result missing = Result::failed(from, *why);
        if (!exists(from)) missing.problem = Problem::SourceMissing;
        return missing;
    }
    // This applies with Replace::Yes too: permission to replace does not cover a target that
    // cannot be replaced.
    if (const auto why = host::whyNotReplaceable(host::pathFromUtf8(to)))
        return Result::failed(to, *why);
    if (replace == Replace::Ask && exists(to) &&
        !host::sameFile(host::pathFromUtf8(from), host::pathFromUtf8(to)))
        return {Status::TargetExists, to, "the file already exists"};
    Result copied = copyWhole(from, to, mark, placed);
    // The folder is looked at only after a failure, to explain it. The test for None keeps a cause
    // set by copyWhole(), such as WorkingCopyChanged, from being overwritten.
    if (!copied && copied.problem == Problem::None &&
        !isFolder(host::pathFromUtf8(to).parent_path()))
        copied.problem = Problem::FolderMissing;
    return copied;
}

// The search resumes where the text was cut, not at the start: "a.scn.scn" becomes "a", but
// ".s.scncn" becomes ".scn" and stays so. Letter case counts, so "Arena.SCN" is unchanged. `what`
// must not be empty, or the loop would never end.
std::string removeAll(std::string text, const std::string& what) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
    return text;
}

} // namespace

std::string Result::describe() const {
    if (status == Status::NameRefused || file.empty()) return reason;
    // A reason that already begins with the path is returned as it is, so the file is not named
    // twice.
    if (reason.compare(0, file.size(), file) == 0) return reason;
    return file + ": " + reason;
}

std::string Result::replaceQuestion() const {
    return host::utf8FromPath(host::pathFromUtf8(file).filename()) + " already exists. Replace it?";
}

std::string fullPath(const std::string& folder, const std::string& name) {
    return host::joinPath(folder, name);
}

FolderSettings readFolderSettings(const std::string& workingFolder) {
    FolderSettings settings;
    settings.scenarios = settings::readFolderSetting(
        host::pathFromUtf8(fullPath(workingFolder, settings::kScenariosFile)));
    settings.savedGames = settings::readFolderSetting(
        host::pathFromUtf8(fullPath(workingFolder, settings::kSavedGamesFile)));
    return settings;
}

// Names are used as given, with no policy check, unlike in renameMap(). Both folders are tested
// before any path is built, the source first.
Result copyMap(const std::string& fromFolder, const std::string& fromName,
               const std::string& toFolder, const std::string& toName, Replace replace) {
    if (fromFolder.empty()) return noFolder(fromName);
    if (toFolder.empty()) return noFolder(toName);
    return copyAsking(fullPath(fromFolder, fromName), fullPath(toFolder, toName), replace);
}

// `oldName` includes its extension while `newName` does not: "Arena.scn", "Duel" and ".scn" give
// "Duel.scn".
Result renameMap(const std::string& folder, const std::string& oldName, const std::string& newName,
                 const std::string& extension, Replace replace) {
    if (folder.empty()) return noFolder(oldName);
    if (const NameCheck check = checkName(newName, folder, extension); !check)
        return refused(check);
    const std::string from = fullPath(folder, oldName);
    const std::string to = fullPath(folder, newName + extension);
    if (Result copied = copyAsking(from, to, replace); !copied) return copied;
    // Last check before the old file goes. A size that cannot be read counts as a mismatch, so in
    // doubt both files stay.
    const auto oldSize = host::fileSize(host::pathFromUtf8(from));
    const auto newSize = host::fileSize(host::pathFromUtf8(to));
    if (!oldSize || !newSize || *oldSize != *newSize)
        return Result::failed(to, "the new file does not match the old one; nothing deleted");
    // The result names the old file, even on success. If the delete fails, the new file is already
    // in place and both exist.
    return fromHost(from, host::deleteFile(host::pathFromUtf8(from)));
}

Result deleteMap(const std::string& folder, const std::string& name) {
    if (folder.empty()) return noFolder(name);
    const std::string path = fullPath(folder, name);
    return fromHost(path, host::deleteFile(host::pathFromUtf8(path)));
}

// "Arena.scn" is kept as "Arena.bak"; a name without ".scn" just gains ".bak". Empty folders are
// caught by copyMap().
Result saveAsQuickNameMap(const std::string& scenariosFolder, const std::string& scenarioName,
                          const std::string& workingFolder, Replace replace) {
    return copyMap(scenariosFolder, scenarioName, workingFolder,
                   removeAll(scenarioName, ".scn") + ".bak", replace);
}

// The counts are joined as text, not read as numbers: "3" and "2" give "Dunmarrow3PM2.ini", but
// "03" would name a different file.
std::string seedFileName(const std::string& humans, const std::string& computers) {
    return "Dunmarrow" + humans + "PM" + computers + ".ini";
}

Result makeWorkingCopy(const std::string& workingFolder, const std::string& sourceName,
                       WorkingCopyMark& mark) {
    // Cleared before the first return, so an early failure cannot leave the mark standing for an
    // older working copy.
    mark.clear();
    if (workingFolder.empty()) return noFolder(sourceName);
    const std::string workingCopy = workingCopyPath(workingFolder);
    // Carries the identity of the file the copy put in place over to the mark, which can then tell
    // it from one that took the name afterwards.
    host::FileIdentity placed;
    Result made = copyAsking(fullPath(workingFolder, sourceName), workingCopy, Replace::Yes,
                             nullptr, &placed);
    if (made && !mark.takeIfPlaced(workingCopy, placed))
        return workingCopyChanged(workingCopy, WorkingCopyState::Changed);
    return made;
}

// The mark is only read, so one working copy can be generated under several names, or also passed
// to saveToPlay(), without being made again.
Result generateMap(const std::string& workingFolder, const std::string& scenariosFolder,
                   const std::string& mapName, Replace replace, const WorkingCopyMark& mark) {
    if (scenariosFolder.empty()) return noFolder(mapName + ".scn");
    if (const NameCheck check = checkName(mapName, scenariosFolder, ".scn"); !check)
        return refused(check);
    return copyAsking(workingCopyPath(workingFolder), fullPath(scenariosFolder, mapName + ".scn"),
                      replace, &mark);
}

Result saveToPlay(const std::string& workingFolder, const std::string& savedGamesFolder,
                  const std::string& saveAs, Replace replace, const WorkingCopyMark& mark) {
    if (savedGamesFolder.empty()) return noFolder(saveAs + ".ees");
    // Checked with the folder and extension, because the length limits cover the full path and not
    // just what was typed.
    if (const NameCheck check = checkName(saveAs, savedGamesFolder, ".ees"); !check)
        return refused(check);
    return copyAsking(workingCopyPath(workingFolder), fullPath(savedGamesFolder, saveAs + ".ees"),
                      replace, &mark);
}

// The data file's name is only the source; the placed file is named after the stem. A data file
// that is absent comes back as SourceMissing.
Result placePremade(const std::string& workingFolder, const premade::PremadeMap& map,
                    const std::string& folder, const std::string& extension, Replace replace) {
    return copyMap(workingFolder, std::string(map.dataFile), folder,
                   std::string(map.stem) + extension, replace);
}

int removeInterruptedCopies(const std::string& target) {
    const host::fs::path path = host::pathFromUtf8(target);
    // A bare file name has no parent, so its leftovers are looked for in the current folder.
    const host::fs::path folder = path.has_parent_path() ? path.parent_path() : host::fs::path(".");
    return host::removeLeftoverParts(folder, path.filename());
}

// Without a file name to match, leftovers of every target in the folder qualify. An unset folder
// is no error here and counts as nothing removed.
int sweepInterruptedCopies(const std::string& folder) {
    if (folder.empty()) return 0;
    return host::removeLeftoverParts(host::pathFromUtf8(folder));
}

} // namespace seedwright::maps
