#pragma once
// The studio's batch commands, for a console and for scripts:
//   quillmere-cli --export-tga IN.sst OUT.tga
//   quillmere-cli --preview-bmp IN.sst OUT.bmp [--show-mask | --enable-mask]
//   quillmere-cli --export-png IN.sst OUT.png
//   quillmere-cli --to-sst IN.tga|IN.png|IN.bmp OUT.sst
//   quillmere-cli --help | --version
// `quillmere` with arguments runs the same commands without opening a window.
//
// Exit status: 0 done, 1 the work failed (one line on the error stream),
// 2 the command line was wrong (the usage on the error stream), 3 the run
// was interrupted (its temporary files removed).

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace quillmere::cli {

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;
inline constexpr int kInterrupted = 3;

// Runs one command line (`args` without the program name). `program` names
// the program in messages; `workFolder` holds the conversion's working file.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const std::filesystem::path& workFolder, const std::string& program);

// What every run of the studio does before its work: working files that
// killed runs left in `workFolder` are removed. (Before anything else, each
// program's entry point has made an interrupt remove the run's temporary
// files and end it with kInterrupted: files::removeOwnFilesOnInterrupt.)
void prepareRun(const std::filesystem::path& workFolder);

// The arguments of main() as UTF-8 strings (on Windows from the wide command line).
std::vector<std::string> arguments(int argc, char** argv);

// A path given on the command line (UTF-8), in the form the system opens at
// any length: on Windows a path of 248 characters or more gets the "\\?\"
// prefix ("\\?\UNC\" for a share), which messages leave out again.
std::filesystem::path pathFromArgument(const std::string& utf8);

// While it lives, a console that the program writes to shows UTF-8 (the
// file names); the console's own code page is given back at the end. Does
// nothing where consoles take UTF-8 anyway.
class Utf8Console {
  public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

  private:
    unsigned previous_ = 0; // the console's code page, 0 when unchanged
};

// True when the program was started on a console of its own, as a
// double-click in the file manager does (Windows: the console has no other
// process); such a console closes as the program ends.
bool ownsItsConsole();

// Asks for a key and waits for it, so that a console of the program's own
// stays open until its text was read.
void waitForAKey(std::ostream& out);

} // namespace quillmere::cli
