/*
 * Judges a typed name as a Windows file name by running a fixed series of tests and returning at
 * the first that fails. The order matters: the empty test protects the later look at the last
 * character, and the separator test lets the length tests treat the name as one path component.
 * The character tests see the name alone, while the length tests add the extension and the folder
 * made absolute.
 */
#include "core/namepolicy.h"

#include "host/cp1252.h"
#include "host/host.h"
#include "host/utf8.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace seedwright::maps {

namespace {

// Length in UTF-16 units of UTF-8 text: one unit per character, two for a
// character beyond the basic plane; a malformed sequence counts as one.
std::size_t utf16Length(const std::string& text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Character c = utf8::decodeAt(text, i);
        // A character beyond U+FFFF is a surrogate pair in UTF-16, so "a", "é" and an emoji are 1
        // + 2 + 4 = 7 bytes here but 1 + 1 + 2 = 4 units.
        units += c.valid && c.code > 0xFFFF ? 2 : 1;
        i += c.size;
    }
    return units;
}

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Whether the part before the first dot, without trailing spaces, is one of
// the device names Windows reserves in every folder.
bool isDeviceName(const std::string& name) {
    // Without a dot, find() gives npos and substr() takes the whole name. "con .old" is cut to
    // "con ", then "con", then becomes "CON" and is caught.
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    base = upperAscii(base);
    static constexpr std::array<std::string_view, 4> kPlain{"CON", "PRN", "AUX", "NUL"};
    if (std::find(kPlain.begin(), kPlain.end(), base) != kPlain.end()) return true;
    // The size test comes first so that base[3] exists. COM10 fails it and COM0 fails the digit
    // range, so neither counts as a device.
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
           base[3] >= '1' && base[3] <= '9';
}

std::string absoluteFolder(const std::string& folder) {
    const host::fs::path path = host::pathFromUtf8(folder);
    // A folder from the root on (also without a drive on Windows) is taken as it is.
    if (!folder.empty() && (path.is_absolute() || path.has_root_directory())) return folder;
    // The path limit applies to the whole path, so a relative folder is measured with the working
    // folder in front of it, and an empty one as the working folder itself.
    const std::string working = host::utf8FromPath(host::workingFolder());
    return folder.empty() ? working : host::joinPath(working, folder);
}

NameCheck refuse(NameRule rule, const std::string& name, const std::string& why) {
    return {rule, "The name \"" + name + "\" cannot be used: " + why};
}

} // namespace

NameCheck checkName(const std::string& name, const std::string& folder,
                    std::string_view extension) {
    if (name.empty()) return {NameRule::Empty, "The name cannot be used: it is empty."};
    for (const char c : name) {
        // Without the cast, a signed char holding a byte of "é" would be negative and pass for a
        // control character.
        if (static_cast<unsigned char>(c) < 0x20)
            return refuse(NameRule::ControlCharacter, name,
                          "it contains a control character, which Windows does not allow in a "
                          "file name.");
    }
    if (!cp1252::fromUtf8(name))
        return refuse(NameRule::NotWindows1252, name,
                      "it contains a character outside the Windows-1252 code page, which the "
                      "players' Windows cannot hold.");
    if (name.find_first_of("/\\") != std::string::npos)
        return refuse(NameRule::PathSeparator, name,
                      "it contains a path separator (/ or \\); a name cannot lead into another "
                      "folder.");
    if (name.find("..") != std::string::npos)
        return refuse(NameRule::ParentFolder, name,
                      "it contains \"..\", which can lead out of the folder.");
    if (const auto at = name.find_first_of("<>:\"|?*"); at != std::string::npos)
        return refuse(NameRule::ReservedCharacter, name,
                      "it contains the character " + std::string(1, name[at]) +
                          ", which Windows does not allow in a file name (< > : \" / \\ | ? *).");
    // Tested on the typed name although an extension may follow, so "Arena." is refused even with
    // ".scn" to come.
    if (name.back() == '.' || name.back() == ' ')
        return refuse(NameRule::TrailingDotOrSpace, name,
                      "it ends with a dot or a space, which Windows drops from a file name.");
    if (isDeviceName(name))
        return refuse(NameRule::DeviceName, name,
                      "it is a device name that Windows reserves (CON, PRN, AUX, NUL, COM1 to "
                      "COM9, LPT1 to LPT9).");

    const std::string fileName = name + std::string(extension);
    const std::size_t nameLength = utf16Length(fileName);
    if (nameLength > kMaxFileName)
        return refuse(NameRule::TooLong, name,
                      "the file name would be " + std::to_string(nameLength) +
                          " characters long; Windows allows at most " +
                          std::to_string(kMaxFileName) + ".");
    // A file name within its own limit can still fail here: in the 7-unit folder "C:\Maps", with
    // one separator, 259 - 7 - 1 leaves 251 units for name and extension.
    const std::size_t pathLength = utf16Length(host::joinPath(absoluteFolder(folder), fileName));
    if (pathLength > kMaxFullPath)
        return refuse(NameRule::TooLong, name,
                      "the full path would be " + std::to_string(pathLength) +
                          " characters long; Windows allows at most " +
                          std::to_string(kMaxFullPath) + ".");
    return {};
}

} // namespace seedwright::maps
