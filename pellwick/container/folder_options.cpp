/*
 * Decides whether a command line is meant for the folder form, then turns its arguments into
 * FolderOptions. Parsing first walks the arguments, setting switches and collecting plain names,
 * and then checks the combination. The first problem found ends it with false and a text in
 * `problem`; switches seen by then stay set in `options`, but the two folders are stored only on
 * success.
 */
#include "folder_options.h"

#include "typed_arguments.h"

#include <cstdlib>
#include <string_view>
#include <vector>

namespace pellwick {

namespace {

bool IsFolderOption(std::string_view a) {
    return a == "-r" || a == "--recursive" || a == "--only-compressed" || a == "--force" ||
           a == "--skip-existing" || a == "--progress-lines" || a == "--stop-on-input" ||
           a == "--jobs" || a == "-j" || a == "--";
}

} // namespace

bool IsFolderCommand(int argc, const char* const argv[]) {
    if (argc < 2 || argv[1] == nullptr || argv[1][0] != '-' || argv[1][1] == '\0') return false;
    // With three or more arguments any leading dash counts, so `-x A B` gets the parser's "unknown
    // option" message. With fewer, only a known option does, which leaves `--help` or `-x OUT` to
    // the caller.
    return argc > 3 || IsFolderOption(argv[1]);
}

bool ParseFolderOptions(int argc, const char* const argv[], FolderOptions& options,
                        std::string& problem) {
    bool recursive = false;
    std::vector<std::string> plain;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // Names and options may mix in any order. After "--" a folder name may start with a dash;
        // an empty argument counts as a name.
        if (optionsEnd || a.empty() || a[0] != '-') {
            plain.emplace_back(a);
        } else if (a == "--") {
            optionsEnd = true;
        } else if (a == "-r" || a == "--recursive") {
            recursive = true;
        } else if (a == "--only-compressed") {
            options.onlyCompressed = true;
        } else if (a == "--force") {
            options.force = true;
        } else if (a == "--skip-existing") {
            options.skipExisting = true;
        } else if (a == "--progress-lines") {
            options.progressLines = true;
        } else if (a == "--stop-on-input") {
            options.stopOnInput = true;
        } else if (a == "--jobs" || a == "-j") {
            if (i + 1 >= argc) {
                problem = "--jobs needs a number";
                return false;
            }
            const std::string n = argv[++i];
            char* end = nullptr;
            const unsigned long value = std::strtoul(n.c_str(), &end, 10);
            // "8x" fails because `end` stops at the x. A number too big for strtoul comes back as
            // ULONG_MAX, which the upper limit rejects.
            if (n.empty() || *end != '\0' || value == 0 || value > 256) {
                problem = "--jobs needs a number from 1 to 256, not " + n;
                return false;
            }
            options.jobs = static_cast<unsigned>(value);
        } else {
            problem = "unknown option " + std::string(a);
            return false;
        }
    }
    if (options.force && options.skipExisting) {
        problem = "--force and --skip-existing exclude each other";
        return false;
    }
    // Tested after the loop because -r may follow the other options.
    if (!recursive) {
        problem = "the folder options need -r";
        return false;
    }
    const std::string quote = QuoteTrapAdvice(plain, "pellwick -r");
    // A wrong count is reported before a stray quote, with the quote advice added when there is
    // some.
    if (plain.size() != 2) {
        problem =
            "expected 2 folders, the input and the output, but got " + std::to_string(plain.size());
        if (!quote.empty()) problem += ": " + quote;
        return false;
    }
#ifdef _WIN32
    // No Windows name holds a double quote: two folders of which one does
    // are a quote the command line kept.
    if (!quote.empty()) {
        problem = "no folder name holds a double quote: " + quote;
        return false;
    }
#endif
    options.inDir = plain[0];
    options.outDir = plain[1];
    return true;
}

} // namespace pellwick
