/*
 * Copies, renames and deletes map files named by a folder setting and a file name. Each operation
 * refuses an empty folder before it builds a path, because joining would otherwise yield a path
 * starting at the root. The host layer does the actual file work, and its failures are passed back
 * unchanged.
 */
#include "filemanager/mapfiles.h"

namespace seedwright::mapfiles {

namespace {

host::FileResult noFolder() {
    return host::FileResult::failure("no folder is set");
}

host::fs::path fullPath(const std::string& folder, const std::string& name) {
    return host::pathFromUtf8(host::joinPath(folder, name));
}

} // namespace

host::FileResult copyMap(const std::string& fromFolder, const std::string& fromName,
                         const std::string& toFolder, const std::string& toName) {
    if (fromFolder.empty() || toFolder.empty()) return noFolder();
    return host::copyFileExact(fullPath(fromFolder, fromName), fullPath(toFolder, toName));
}

host::FileResult renameMap(const std::string& folder, const std::string& oldName,
                           const std::string& newName) {
    if (folder.empty()) return noFolder();
    const host::fs::path from = fullPath(folder, oldName);
    const host::fs::path to = fullPath(folder, newName);
    // A failed copy ends the rename here, before anything can be deleted.
    if (auto copied = host::copyFileExact(from, to); !copied) return copied;
    const auto oldSize = host::fileSize(from);
    const auto newSize = host::fileSize(to);
    // A size that cannot be read counts as a mismatch. Both files then stay on disk.
    if (!oldSize || !newSize || *oldSize != *newSize)
        return host::FileResult::failure(
            host::utf8FromPath(to) + ": the new file does not match the old one; nothing deleted");
    return host::deleteFile(from);
}

host::FileResult deleteMap(const std::string& folder, const std::string& name) {
    if (folder.empty()) return noFolder();
    return host::deleteFile(fullPath(folder, name));
}

} // namespace seedwright::mapfiles
