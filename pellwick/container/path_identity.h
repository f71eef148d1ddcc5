// Which file or folder a path names, by the file system's own answer rather
// than by its spelling: other spellings, "." and "..", symbolic links, hard
// links, junctions, letter case and 8.3 names all lead to the same entry.
// On Linux an entry is its device and inode; on Windows its volume serial
// number and file index (GetFileInformationByHandle), and a folder's real
// place is the system's final path of it (GetFinalPathNameByHandleW).
#pragma once

#include <filesystem>
#include <string>

namespace pellwick {

#ifdef _WIN32
// The system's final path of an open file or folder ("\\?\C:\real\place",
// links, junctions, 8.3 names and letter case resolved); empty when it
// cannot be had. `handle` is a HANDLE.
std::wstring FinalPathOf(void* handle);
#endif

// True when both paths lead to the same existing file or folder.
bool SameEntry(const std::filesystem::path& a, const std::filesystem::path& b);

// True when `inner` is the folder `outer` or lies inside it. `inner` need not
// exist: its nearest existing folder is followed to its real place, and that
// place and every folder above it are compared with `outer`.
bool IsWithin(const std::filesystem::path& inner, const std::filesystem::path& outer);

// True when the output path names the input file. An output that does not
// exist yet cannot be the input.
bool NamesTheInput(const std::filesystem::path& input, const std::filesystem::path& output);

} // namespace pellwick
