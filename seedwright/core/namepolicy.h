#pragma once
// The one rule for every name a user types that becomes a file name (a new
// map name, "Save as", every Rename). The maps travel to the players'
// Windows machines, so the rule is Windows' own on every platform.

#include <string>
#include <string_view>

namespace seedwright::maps {

// The rules, in the order they are checked; a name is refused by the first
// one it breaks.
enum class NameRule {
    Ok,
    Empty,              // nothing typed
    ControlCharacter,   // a character below U+0020
    NotWindows1252,     // a character Windows-1252 cannot hold (or broken UTF-8)
    PathSeparator,      // '/' or '\'
    ParentFolder,       // ".."
    ReservedCharacter,  // one of < > : " | ? *
    TrailingDotOrSpace, // Windows drops them, so the file would get another name
    DeviceName,         // CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with any extension
    TooLong,            // the file name or the full path exceeds what Windows holds
};

struct NameCheck {
    NameRule rule = NameRule::Ok;
    std::string message; // empty when the name is accepted
    explicit operator bool() const { return rule == NameRule::Ok; }
};

// Longest file name and longest full path (in UTF-16 units, without the
// terminating zero) that Windows opens without long-path support.
inline constexpr std::size_t kMaxFileName = 255;
inline constexpr std::size_t kMaxFullPath = 259;

// Checks `name` (UTF-8, as typed) that becomes the file `name + extension`
// in `folder` (UTF-8; relative folders count from the working folder). The
// message names the rule: "The name "a:b" cannot be used: it contains the
// character ":", which Windows does not allow in a file name."
NameCheck checkName(const std::string& name, const std::string& folder = {},
                    std::string_view extension = {});

} // namespace seedwright::maps
