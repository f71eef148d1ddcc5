/*
 * Remembers the stamp of the file that a window's step left as working copy, and later judges
 * whether the file at that path is still the same one. Each lookup by path goes through
 * openFolderOf, so taking and checking follow links alike and work by name inside an opened
 * folder. The checks leave the stored stamp as it is. A copy out is meant to call openIfSame
 * first, read through the file it opened, and ask stillSame about that same open file just before
 * the rename.
 */
#include "core/workingcopy.h"

#include "core/mapfiles.h"
#include "host/host.h"
#include "host/writetarget.h"

namespace seedwright::maps {

namespace {

// The folder of the file `path` leads to opened, and its name in it: a link
// at the name is followed to its file, as every write of the working copy
// follows it.
bool openFolderOf(const std::string& path, host::Folder& folder, host::fs::path& name) {
    std::error_code ec;
    const host::fs::path full = host::followLinks(host::pathFromUtf8(path), ec);
    if (ec) return false;
    name = full.filename();
    // A bare name such as "tempnames.ini" has no parent path, so the current folder is opened for
    // it.
    const host::fs::path parent = full.has_parent_path() ? full.parent_path() : host::fs::path(".");
    return !name.empty() && !folder.open(parent);
}

// Whether two stamps name the same file as it was: identity, size and time.
bool sameOutline(const nameeditor::FileStamp& a, const nameeditor::FileStamp& b) {
    return a.identity == b.identity && a.size == b.size && a.modified == b.modified;
}

} // namespace

bool WorkingCopyMark::take(const std::string& path) {
    // Forgetting comes first, so a failed take leaves the mark unset rather than holding the stamp
    // of an earlier step.
    stamp_.reset();
    host::Folder folder;
    host::fs::path name;
    nameeditor::FileStamp now;
    if (!openFolderOf(path, folder, name) || !nameeditor::stampOf(folder, name, now)) return false;
    stamp_ = now;
    return true;
}

bool WorkingCopyMark::takeIfPlaced(const std::string& path, const host::FileIdentity& placed) {
    // If another program replaced the file after this window placed it, the identities differ and
    // the mark is dropped. Otherwise the other program's file would pass as this window's own.
    if (take(path) && stamp_->identity == placed) return true;
    stamp_.reset();
    return false;
}

WorkingCopyState WorkingCopyMark::compare(const std::string& path) const {
    if (!stamp_) return WorkingCopyState::NotMade;
    host::Folder folder;
    host::fs::path name;
    if (!openFolderOf(path, folder, name)) return WorkingCopyState::Removed;
    std::error_code ec;
    // Only a lookup that succeeds and finds nothing means Removed. If the lookup itself fails,
    // stampOf below decides, and its failure counts as Changed.
    if (!folder.look(name, ec) && !ec) return WorkingCopyState::Removed;
    nameeditor::FileStamp now;
    if (!nameeditor::stampOf(folder, name, now)) return WorkingCopyState::Changed;
    return now == *stamp_ ? WorkingCopyState::Same : WorkingCopyState::Changed;
}

bool WorkingCopyMark::matches(const nameeditor::FileStamp& stamp) const {
    return stamp_ && stamp == *stamp_;
}

WorkingCopyState WorkingCopyMark::openIfSame(const std::string& path, host::HostFile& file) const {
    // Closed before any check, so that each early return leaves the caller without an open file.
    file.close();
    if (!stamp_) return WorkingCopyState::NotMade;
    host::Folder folder;
    host::fs::path name;
    if (!openFolderOf(path, folder, name)) return WorkingCopyState::Removed;
    std::error_code ec;
    const auto there = folder.look(name, ec);
    if (!there && !ec) return WorkingCopyState::Removed;
    if (!there || there->kind != host::FileKind::Regular ||
        folder.openFile(name, host::HostFile::Access::Read, file))
        return WorkingCopyState::Changed;
    nameeditor::FileStamp now;
    // The stamp is taken through the open file, not by name again, so the bytes compared belong to
    // the file the caller goes on to read.
    if (!nameeditor::stampOf(file, now) || !(now == *stamp_)) {
        file.close();
        return WorkingCopyState::Changed;
    }
    return WorkingCopyState::Same;
}

bool WorkingCopyMark::stillSame(host::HostFile& file) const {
    if (!stamp_) return false;
    const auto info = file.info();
    if (!info) return false;
    nameeditor::FileStamp now;
    now.identity = info->identity;
    now.size = info->size;
    now.modified = info->modified;
    // `now` was filled without reading the bytes and carries no hash of them, so a comparison with
    // == would not do here.
    return sameOutline(now, *stamp_);
}

std::string workingCopyPath(const std::string& workingFolder) {
    return fullPath(workingFolder, kWorkingCopy);
}

std::string workingCopyChangedMessage(const std::string& path, WorkingCopyState state,
                                      const std::string& madeBy) {
    const std::string crlf = "\r\n";
    std::string first;
    switch (state) {
    case WorkingCopyState::Same:
        return {};
    case WorkingCopyState::Changed:
        first = "Another program changed the working copy " + path + " after " + madeBy +
                " made it: another map tool or seedwright-names working in the same folder, "
                "perhaps.";
        break;
    case WorkingCopyState::Removed:
        first =
            "Another program removed the working copy " + path + " after " + madeBy + " made it.";
        break;
    case WorkingCopyState::NotMade:
        first = "The working copy " + path + " was not made by " + madeBy + " in this window.";
        break;
    }
    return first + crlf + "Nothing was written." + crlf + "Choose " + madeBy +
           " again to start anew.";
}

} // namespace seedwright::maps
