#pragma once
// The map tool's contact with the host file system, without Qt: full paths in
// the host's own form, the working folder, the default game folders, the
// single-byte code page of the settings files, and whole-file copies that
// never touch the source and never leave a half-written target.
//
// Strings handed in and out of this layer are UTF-8; std::filesystem::path
// values are built from them with pathFromUtf8() so that non-ASCII folder
// names survive on every platform.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace seedwright::host {

namespace fs = std::filesystem;

// Outcome of a file operation: ok, or the reason it failed in the host's words.
struct FileResult {
    bool ok = false;
    std::string reason;

    static FileResult success() { return {true, {}}; }
    static FileResult failure(std::string why) { return {false, std::move(why)}; }
    explicit operator bool() const { return ok; }
};

// The host's reason for a failed file operation in a player's words ("the
// disk is full", "it is a folder", "access is denied", ...); the system's
// own text for anything else. Never a bare error number.
std::string reasonInWords(const std::error_code& ec);

// UTF-8 text <-> path, lossless on Windows and elsewhere.
fs::path pathFromUtf8(const std::string& utf8);
std::string utf8FromPath(const fs::path& path);

// A UTF-8 name exactly as given, as a path the host opens at any length: on
// Windows a full path of 248 characters or more gets the "\\?\" prefix (or
// "\\?\UNC\" for a share), which lifts the classic limit of 260 characters.
// Elsewhere the name as it is.
fs::path longPathFromUtf8(const std::string& utf8);

// The separator between a folder and a name in a full path: '\' on Windows,
// '/' elsewhere.
char pathSeparator();

// folder + separator + name, exactly; a folder ending in a separator gives a
// doubled one, which every host file system reads as one.
std::string joinPath(const std::string& folder, const std::string& name);

// The working folder: the current folder of the process. Settings files, the
// working copy and the Quick Name maps live here. Empty if it cannot be read.
fs::path workingFolder();

// The game's folders on a standard installation: under C:\ on Windows, inside
// the default Wine prefix of the user elsewhere.
std::string defaultScenariosFolder();
std::string defaultSavedGamesFolder();

// Whether two paths name the same existing file, also through another
// spelling (letter case on Windows, "." and "..", links).
bool sameFile(const fs::path& a, const fs::path& b);

// Replacing a file (copies, whole-file writes, putting a finished file in
// place) is in safewrite.h, the one write path of the map tool.

// Deletes one regular file (never a folder). A missing file is a failure.
FileResult deleteFile(const fs::path& path);

// Size of a regular file, or nullopt.
std::optional<std::uintmax_t> fileSize(const fs::path& path);

// Whether `name` matches `pattern`: '*' stands for any run of characters, '?'
// for one; letters match without regard to case (ASCII letters and the
// letters of Windows-1252 alike, by simple case folding).
bool matchesPattern(const std::string& name, const std::string& pattern);

// Names (UTF-8) of the regular files in `folder` that match `pattern`, sorted
// without regard to case, ties by bytes. nullopt when the folder cannot be
// listed.
std::optional<std::vector<std::string>> listMatching(const fs::path& folder,
                                                     const std::string& pattern);

// Whether `folder` lies in one of the system's own install locations:
// /usr, /bin, /sbin, /lib*, /opt, /etc, /boot elsewhere; Program Files and
// the Windows folder on Windows. The map tool keeps no files there, even when
// run with the rights to write them.
bool isSystemFolder(const fs::path& folder);

// Whether a new file can be created in `folder`: a probe file is created and
// removed again. False for a folder of Program Files under a normal user, and
// false without any probe for a system folder (isSystemFolder).
bool canWriteIn(const fs::path& folder);

// How a folder answers when it is opened for listing.
enum class FolderState { Ready, NotReady, Failed };
struct FolderCheck {
    FolderState state = FolderState::Failed;
    std::string reason; // the host's description when state is Failed
};
// NotReady covers a missing folder and a drive with no medium or device.
FolderCheck checkFolder(const fs::path& folder);

// Windows-1252, the single-byte code page of the settings files.
// Encoding refuses text with a character outside the code page.
std::optional<std::string> utf8ToCp1252(const std::string& utf8);
std::string cp1252ToUtf8(const std::string& bytes);

} // namespace seedwright::host
