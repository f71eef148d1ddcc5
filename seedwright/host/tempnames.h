#pragma once
// Names of the map tool's own temporary files and how to tell them later.
//
// A temporary file lies beside the file it is made for and is named
//   <that file's name, cut to fit>.<process id>[-<n>]<suffix>
// with the suffix ".seedwright-part" for the safe write's part files and
// ".tmp" for the Name Editor's temporary copy. The name is cut at a
// character boundary so that the whole stays within 255 bytes (255 UTF-16
// units on Windows), the longest name the file systems allow: a file of any
// valid name can be written.
//
// Only a part file carries a marker no other program uses; the start-up
// sweep removes nothing else, and only once its process is gone.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace seedwright::host {

inline constexpr std::string_view kPartSuffix = ".seedwright-part";
inline constexpr std::string_view kCopySuffix = ".tmp";

// The longest name of a folder entry: bytes on POSIX, UTF-16 units on Windows.
inline constexpr std::size_t kMaxNameLength = 255;

// The temporary name for `target` (a single name), process `pid`, attempt
// `n` (1 is the first; later ones add "-<n>" after the id).
std::filesystem::path temporaryName(const std::filesystem::path& target, unsigned long pid, int n,
                                    std::string_view suffix);

// The process id in a part file's name; nullopt for any other name. Names
// are UTF-8.
std::optional<unsigned long> partFileProcess(std::string_view name);

// Whether a part file `name` could have been made for `target` (its name,
// or the front of it when the name was cut). UTF-8.
bool partFileFor(std::string_view name, std::string_view target);

// Whether process `pid` has ended: the system says there is no such process
// (ESRCH; on Windows OpenProcess fails with ERROR_INVALID_PARAMETER). A
// process that exists but may not be asked counts as running.
bool processGone(unsigned long pid);

} // namespace seedwright::host
