// What a command line went through before pellwick sees it, said in the
// failure lines: the Windows Command Prompt passes "*" and "?" on as they
// are typed, reads a backslash right before a closing quote as a quote that
// belongs to the name ("C:\tex\" "C:\out\" arrives as one argument,
// `C:\tex" C:\out"`), and a file dropped on pellwick.exe arrives alone.
// An input another program holds open is told apart from one the user may
// not read.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pellwick {

// Why the file `p` could not be opened for reading, `error` being the errno
// of the failed open: "another program has it open" where the system says so
// (Windows' sharing violation, which the C runtime reports as "Permission
// denied"), else the system's text for `error`.
std::string WhyInputCannotOpen(const std::filesystem::path& p, int error);

// Why a file typed as `typed` could not be opened when the name itself
// tells, in place of the system's reason: wildcards that nothing expanded,
// or a double quote the command line put into the name. Empty when the name
// tells nothing, and for a name that exists.
std::string TypedNameHint(const char* typed);

// For arguments that are not the two names `command` takes (the folder
// form's "pellwick -r", the single-file form's "pellwick") when one of them
// holds a double quote: how the quote came in and how to type the names,
// or empty when no argument holds one.
std::string QuoteTrapAdvice(const std::vector<std::string>& names, std::string_view command);

// For the single-file form given one name only (a file or folder dropped on
// pellwick.exe, say): the command that decodes it, with a name for the
// output beside it. `isFolder` tells whether `name` is a folder.
std::string OneNameAdvice(std::string_view name, bool isFolder);

} // namespace pellwick
