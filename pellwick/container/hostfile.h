// The two files by the names the user typed.
//
// Names are UTF-8 text on Windows (the program's wide-character entry point
// converts its arguments) and the system's bytes elsewhere. On Windows they
// reach the system as UTF-16 through the wide file functions, so a name with
// characters outside the ANSI code page opens that very file and no other;
// a name whose full path is too long for the classic limit of 260 characters
// is given the "\\?\" prefix of long paths.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace pellwick {

// `name` as a path for the file-system library, in the same form the files
// are opened with.
std::filesystem::path HostPath(const char* name);

// The full form of a folder name, for a tree whose files may lie deeper than
// the classic limit: on Windows the system's full path (GetFullPathNameW:
// "." and ".." resolved, trailing dots and spaces dropped) with the "\\?\"
// prefix; elsewhere the name as it is.
std::filesystem::path HostFolderPath(const char* name);

// std::fopen by the typed name; `mode` is one of fopen's ("rb", "wb").
std::FILE* OpenHostFile(const char* name, const char* mode);

// True on Windows when a component of `name` is a reserved device name
// (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, CONIN$, CONOUT$; letter case,
// an extension and trailing dots or spaces do not matter): such a name opens
// the device, not a file. Always false elsewhere.
bool IsReservedDeviceName(const char* name);

// Reads the whole file at `p` (a path as the folder form builds them) into
// `buffer`, growing it as needed; `expected` is the size the file had when it
// was listed. A file of that size takes one read call (a short read of a
// regular file that has come as far as listed is its end). Returns the bytes
// read, or -1 with errno set and `opened` telling whether the open or a
// read failed.
std::ptrdiff_t ReadWholeFile(const std::filesystem::path& p, std::size_t expected,
                             std::vector<unsigned char>& buffer, bool& opened);

// How many processors this process may run on: the ones its affinity mask
// allows (taskset, start /affinity, a container's CPU set), which can be
// fewer than the machine has; at least 1.
unsigned UsableProcessors();

} // namespace pellwick
