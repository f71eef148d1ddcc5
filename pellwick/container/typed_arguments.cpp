/*
 * Builds the advice put into failure lines; the functions return text and print nothing. Two of
 * them return an empty string when they have nothing to tell. The quote advice splits the damaged
 * arguments back into names, then trims those names so that the suggested command does not fall
 * into the same trap.
 */
#include "typed_arguments.h"

#include "hostfile.h"

#ifdef _WIN32
#include "win32.h"
#endif

#include <cerrno>
#include <cstring>
#include <system_error>

namespace pellwick {

namespace {

constexpr std::string_view kQuoteRule =
    "a backslash right before a closing quote (as in \"C:\\work\\tex\\\") makes the quote "
    "part of the name";

bool IsSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

// `name` without the separators at its end; a drive's root ("C:\") keeps
// its backslash and gets a dot ("C:\."), so that a quote may follow it.
std::string WithoutTrailingSeparators(std::string name) {
    // A lone "/" survives because the loop stops at one character. "C:\" is cut to "C:" here,
    // which the next test then recognises.
    while (name.size() > 1 && (name.back() == '\\' || name.back() == '/'))
        name.pop_back();
    if (name.size() == 2 && name[1] == ':') name += "\\.";
    return name;
}

// The names a quoted argument was meant to be: its pieces between double
// quotes, without the spaces around them.
void AppendPieces(const std::string& argument, std::vector<std::string>& names) {
    std::size_t start = 0;
    // For `C:\tex" C:\out"` the pieces are `C:\tex`, `C:\out` and an empty one after the last
    // quote, which is dropped. The bound includes size() for that last piece; the step past it
    // ends the loop before substr could throw.
    while (start <= argument.size()) {
        std::size_t end = argument.find('"', start);
        if (end == std::string::npos) end = argument.size();
        std::string piece = argument.substr(start, end - start);
        const std::size_t first = piece.find_first_not_of(' ');
        const std::size_t last = piece.find_last_not_of(' ');
        if (first != std::string::npos) names.push_back(piece.substr(first, last - first + 1));
        start = end + 1;
    }
}

} // namespace

std::string WhyInputCannotOpen(const std::filesystem::path& p, int error) {
#ifdef _WIN32
    if (error == EACCES) {
        // Opens the file a second time, since errno alone cannot tell a sharing violation from
        // missing rights. Sharing everything keeps this probe from shutting out others. If it
        // succeeds or fails otherwise, the text for the original error is used.
        const HANDLE h = CreateFileW(p.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        } else if (GetLastError() == ERROR_SHARING_VIOLATION ||
                   GetLastError() == ERROR_LOCK_VIOLATION) {
            return "another program has it open";
        }
    }
#else
    (void)p;
#endif
    return std::strerror(error);
}

std::string TypedNameHint(const char* name) {
    const std::string_view typed(name);
    std::error_code ec;
    // An existing name may really contain these characters, so it gets no hint. The error_code
    // overload reports failure as false instead of throwing.
    if (std::filesystem::exists(HostPath(name), ec)) return {};
    if (typed.find('"') != std::string_view::npos) {
        return "the name holds a double quote: " + std::string(kQuoteRule) +
               "; type the name without that backslash";
    }
    if (typed.find_first_of("*?") != std::string_view::npos) {
        return "no file is named so: the wildcards * and ? were passed on as typed (the "
               "Windows Command Prompt never expands them), and pellwick decodes one file at "
               "a time; to decode every file of a folder, use pellwick -r INDIR OUTDIR";
    }
    return {};
}

std::string QuoteTrapAdvice(const std::vector<std::string>& names, std::string_view command) {
    std::string joined;
    // Keeps the first name with a quote; it cannot be empty, so emptiness means none was found
    // yet.
    for (const std::string& n : names)
        if (joined.empty() && n.find('"') != std::string::npos) joined = n;
    if (joined.empty()) return {};
    std::vector<std::string> meant;
    for (const std::string& n : names)
        AppendPieces(n, meant);
    std::string advice = "the double quote in " + joined +
                         " came from the command line: " + std::string(kQuoteRule) +
                         " and joins what follows to it";
    // A full command can be spelled out only when the pieces come to exactly an input and an
    // output.
    if (meant.size() != 2) return advice + "; type each name without a backslash before its quote";
    advice += "; type the names without the backslash before their quote: " + std::string(command);
    for (const std::string& n : meant)
        advice += " \"" + WithoutTrailingSeparators(n) + "\"";
    return advice;
}

std::string OneNameAdvice(std::string_view name, bool isFolder) {
    std::string input(name);
    const std::string trimmed = WithoutTrailingSeparators(input);
    if (isFolder) {
        return "to decode the folder " + input + ", name an output folder too: pellwick -r \"" +
               trimmed + "\" \"" + trimmed + "-decoded\"";
    }
    // The output beside the input: without ".pk", or with "-decoded" before
    // the extension.
    std::string output = input;
    // Start of the last path component, so a dot in a folder name is not taken for an extension:
    // in "C:\a.b\file" base is 7 and the dot is at 4. A name that starts with its only dot counts
    // as having none.
    std::size_t base = 0;
    for (std::size_t i = 0; i < output.size(); ++i)
        if (IsSeparator(output[i])) base = i + 1;
    const std::size_t dot = output.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > base;
    std::string extension = hasExtension ? output.substr(dot) : std::string();
    // Only this copy is lowercased, so ".PK" matches too while the output name keeps its case.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // "a.pk" becomes "a", "notes.txt" becomes "notes-decoded.txt" and "readme" becomes
    // "readme-decoded", so the output never has the input's name.
    if (extension == ".pk" && dot > base)
        output.erase(dot);
    else
        output.insert(hasExtension ? dot : output.size(), "-decoded");
    return "to decode " + input + ", name the file to write too: pellwick \"" + input + "\" \"" +
           output + "\"";
}

} // namespace pellwick
