// The two files by the names the user typed.
//
// Names are UTF-8 text on Windows (the program's wide-character entry point
// converts its arguments) and the system's bytes elsewhere. On Windows they
// reach the system as UTF-16 through the wide file functions, so a name with
// characters outside the ANSI code page opens that very file and no other;
// a name whose full path is too long for the classic limit of 260 characters
// is given the "\\?\" prefix of long paths.
#pragma once

#include <cstdio>
#include <filesystem>

namespace pellwick {

// `name` as a path for the file-system library, in the same form the files
// are opened with.
std::filesystem::path HostPath(const char* name);

// std::fopen by the typed name; `mode` is one of fopen's ("rb", "wb").
std::FILE* OpenHostFile(const char* name, const char* mode);

} // namespace pellwick
