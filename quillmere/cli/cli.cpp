/*
 * Runs one batch command of the texture studio from its argument list and reports the outcome as
 * text and an exit status. run() reads the command word, then the options and two operands, and
 * hands the paths to the handler for that command. The handlers share a Context, which carries the
 * streams, the --force flag and the hold on the output, and they pass refuseInput() before they
 * write anything. The rest turns arguments into UTF-8 strings and paths and looks after the
 * Windows console.
 */
#include "cli/cli.h"

#include "texture/files.h"
#include "texture/image/imageexport.h"
#include "texture/image/imageimport.h"
#include "texture/texture.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
// after windows.h, which they need
#include <conio.h>
#include <shellapi.h>
#endif

#ifndef QUILLMERE_VERSION
#define QUILLMERE_VERSION "0.1"
#endif

namespace quillmere::cli {

namespace fs = std::filesystem;

namespace {

// Each %P stands for the program's name, so this text and the help texts below go through
// withProgram() before they are printed. The exit statuses listed must agree with the constants in
// cli.h.
const char* const kUsageText =
    "Usage:\n"
    "  %P --export-tga IN.sst OUT.tga [--force]\n"
    "      write the TGA image inside a texture\n"
    "  %P --export-png IN.sst OUT.png [--force]\n"
    "      write the picture of a texture as a PNG image\n"
    "  %P --preview-bmp IN.sst OUT.bmp [--show-mask | --enable-mask] [--force]\n"
    "      write the preview bitmap of a texture\n"
    "  %P --to-sst IN.tga|IN.png|IN.bmp OUT.sst [--force]\n"
    "      build a texture from a TGA, PNG or BMP image\n"
    "  %P --help       show this text\n"
    "  %P --version    show the version\n"
    "An existing OUT is replaced only with --force; a read-only OUT never is.\n"
    "OUT is written whole or not at all: into a temporary file beside it "
    "(NAME.PID-N.quillmere-part),\n"
    "flushed to the disk, then renamed over it. A replaced OUT keeps its permissions, owner and "
    "group.\n"
    "Hard links are split: a replaced OUT gets the new bytes, its other hard links keep the old "
    "ones.\n"
    "Two runs writing one OUT take turns: the second waits up to 10 seconds, then gives up.\n"
    "Each command also takes --help.\n"
    "Exit status: 0 done; 1 the work failed (one line says why; OUT is as it was); 2 the command\n"
    "line was wrong; 3 interrupted (Ctrl+C, SIGTERM, SIGHUP, the console closed): the temporary\n"
    "file is removed and OUT holds its old or its complete new bytes.\n";

// run() picks one of these command texts: --help prints it on the output stream with status 0,
// while a bad option or operand count prints it on the error stream with status 2.
const char* const kExportHelp =
    "%P --export-tga IN.sst OUT.tga [--force]\n"
    "Writes the TGA image inside the texture IN.sst (its bytes from offset 15 on) to OUT.tga.\n"
    "A texture stored top row first or right to left has its rows written bottom row first,\n"
    "left to right. A texture with fewer rows than its header says, or no picture, is refused.\n"
    "  --force         replace OUT.tga when it exists\n";

const char* const kPreviewHelp =
    "%P --preview-bmp IN.sst OUT.bmp [--show-mask | --enable-mask] [--force]\n"
    "Writes the 24-bit preview bitmap of the texture IN.sst to OUT.bmp, as the studio shows it:\n"
    "  (default)       Show picture: the pixels' own colours\n"
    "  --enable-mask   Show picture with Enable mask: pixels that are not fully opaque in green\n"
    "  --show-mask     Show mask: the alpha channel as grey levels\n"
    "  --force         replace OUT.bmp when it exists\n"
    "A texture without alpha channel is shown as 24-bit data.\n";

const char* const kExportPngHelp =
    "%P --export-png IN.sst OUT.png [--force]\n"
    "Writes the picture of the texture IN.sst to OUT.png as the studio shows it (the way round\n"
    "its origin bits say), with its alpha channel when the texture has 32 bits per pixel,\n"
    "without otherwise. A texture with fewer rows than its header says is refused.\n"
    "  --force         replace OUT.png when it exists\n";

const char* const kConvertHelp =
    "%P --to-sst IN OUT.sst [--force]\n"
    "Builds a texture from the image IN and writes it to OUT.sst. IN may be a TGA image of any\n"
    "kind (colour-mapped, true-colour or grey, uncompressed or run-length packed, 8 to 32 bits\n"
    "per pixel), a PNG image or a BMP image. Uncompressed true-colour TGA images of 24 or 32\n"
    "bits go in as they are stored; every other image becomes a 32-bit texture when some pixel\n"
    "is not fully opaque and a 24-bit texture otherwise. A line on standard output says which.\n"
    "The bytes of the texture prefix come from the working file tmptga.sst of the previous\n"
    "conversion (zero when there is none), as in the studio.\n"
    "  --force         replace OUT.sst when it exists\n";

// The text with every %P replaced by the program's name.
std::string withProgram(const char* text, const std::string& program) {
    std::string out = text;
    // The search goes on behind the inserted name. A name that itself contained %P would otherwise
    // be found again and the loop would not end.
    for (std::size_t at = out.find("%P"); at != std::string::npos; at = out.find("%P", at))
        out.replace(at, 2, program), at += program.size();
    return out;
}

struct Context {
    std::ostream& out;
    std::ostream& err;
    const fs::path& workFolder;
    const std::string& program;
    bool force;              // an existing output may be replaced
    files::TargetHold& hold; // the output, resolved and locked from its check to its write

    int fail(const std::string& message) const {
        err << program << ": " << message << "\n";
        err.flush();
        return kFailed;
    }
    int usage(const std::string& problem, const char* help) const {
        err << program << ": " << problem << "\n" << withProgram(help, program);
        err.flush();
        return kUsage;
    }
};

std::string shown(const fs::path& p) {
    return files::displayPath(p);
}

// Checks shared by the commands that write OUT from IN.
bool refuseInput(const Context& c, const fs::path& in, const fs::path& out, int& status) {
    // Returns true when the command must stop, with the message printed and status set; on false,
    // status is untouched and the output is held. The names are compared first, so that giving one
    // file twice gets this message and not the one about an existing output.
    if (files::sameFile(in, out)) {
        status = c.fail("Cannot write " + shown(out) + ": it is the input file " + shown(in) +
                        ". Choose another output file.");
        return true;
    }
    if (files::Status s = files::checkRegularFile(in); !s) {
        status = c.fail(s.message);
        return true;
    }
    if (texture::isCompressedFile(in)) {
        status = c.fail(shown(in) + " is compressed. Run the decompressor on it first.");
        return true;
    }
    // An output that is a user's file is replaced only when asked for; a
    // folder or a read-only file never is. From here to its write the
    // output stays as found: resolved once, and locked against our other runs.
    if (files::Status s = c.hold.take(out); !s) {
        status = c.fail(s.message);
        return true;
    }
    // Existence is taken from the hold, not looked up again, so this decision and the later write
    // concern the same resolved output.
    if (c.hold.target().exists && !c.force) {
        status = c.fail("Cannot write " + shown(out) +
                        ": it already exists. Give --force to replace it.");
        return true;
    }
    return false;
}

int exportTga(const Context& c, const fs::path& in, const fs::path& out) {
    int status = kFailed;
    if (refuseInput(c, in, out, status)) return status;
    if (files::Status s = texture::exportTga(in, out); !s) return c.fail(s.message);
    return kDone;
}

int previewBmp(const Context& c, const fs::path& in, const fs::path& out, texture::View view) {
    int status = kFailed;
    if (refuseInput(c, in, out, status)) return status;
    texture::Header header;
    std::uint64_t size = 0;
    if (files::Status s = texture::checkTexture(in, header, size); !s) return c.fail(s.message);
    texture::Preview preview;
    if (files::Status s = texture::writePreviewFile(in, out, view, preview); !s)
        return c.fail(s.message);
    if (preview.rows == 0)
        return c.fail(shown(in) + " holds no picture (" + std::to_string(preview.width) + " x " +
                      std::to_string(preview.height) + " pixels).");
    // From here on the run has succeeded. These notes leave the status at 0, even when the file
    // holds, say, 40 of 64 rows.
    if (!preview.hasAlpha) c.out << shown(in) << ": No Alpha Channel Present\n";
    if (preview.rows < preview.height)
        c.out << shown(in) << ": the file holds " << preview.rows << " of " << preview.height
              << " rows\n";
    return kDone;
}

int exportPng(const Context& c, const fs::path& in, const fs::path& out) {
    int status = kFailed;
    if (refuseInput(c, in, out, status)) return status;
    if (files::Status s = texture::image::exportPng(in, out); !s) return c.fail(s.message);
    return kDone;
}

int toSst(const Context& c, const fs::path& in, const fs::path& out) {
    // The texture is built in a working file of this run's own, on the
    // prefix of the last conversion's "tmptga.sst", and then also kept there.
    const fs::path fixed = c.workFolder / texture::kConvertName;
    // The conversion takes its prefix from this file and later replaces it, so it can serve
    // neither as input nor as output. The test comes before refuseInput(), while nothing is locked
    // yet.
    if (files::sameFile(out, fixed) || files::sameFile(in, fixed))
        return c.fail("Cannot write " + shown(out) + ": it is the studio's working file.");
    int status = kFailed;
    if (refuseInput(c, in, out, status)) return status;
    const files::PrivateFile working(fixed);
    texture::image::Imported imported;
    // The import writes to the private path and gets the earlier file as a separate argument, so
    // the previous conversion stays in place until the new texture is complete.
    if (files::Status s = texture::image::importImage(in, working.path(), fixed, imported); !s)
        return c.fail(s.message);
    // The order matters. A failure to publish ends the run before OUT is written, while a failure
    // to copy leaves the new texture in the work folder. The private file has to survive
    // publish(), because the copy reads from it.
    if (files::Status s = files::publish(working.path(), fixed); !s) return c.fail(s.message);
    if (files::Status s = files::copyReplacing(working.path(), out); !s) return c.fail(s.message);
    c.out << shown(in) << ": " << imported.summary() << "\n";
    return kDone;
}

} // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const fs::path& workFolder, const std::string& program) {
    // The hold belongs to run() and not to a handler, so the output stays held until the command
    // has finished.
    files::TargetHold hold;
    Context c{out, err, workFolder, program, false, hold};
    if (args.empty()) return c.usage("no command given", kUsageText);
    const std::string& command = args[0];
    if (command == "--help" || command == "-h") {
        if (args.size() != 1) return c.usage("--help takes no arguments", kUsageText);
        out << withProgram(kUsageText, program);
        return kDone;
    }
    if (command == "--version") {
        if (args.size() != 1) return c.usage("--version takes no arguments", kUsageText);
        out << program << " " << QUILLMERE_VERSION << "\n";
        return kDone;
    }
    // Finding the help text is also the test for a known command: nullptr means unknown.
    const char* help = command == "--export-tga"    ? kExportHelp
                       : command == "--export-png"  ? kExportPngHelp
                       : command == "--preview-bmp" ? kPreviewHelp
                       : command == "--to-sst"      ? kConvertHelp
                                                    : nullptr;
    if (!help) return c.usage("unknown command " + command, kUsageText);

    std::vector<std::string> operands;
    bool showMask = false, enableMask = false;
    // Options and operands may come in any order after the command. They are judged from left to
    // right, so --help wins over what follows it, but an unknown option before it ends the run
    // with status 2.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out << withProgram(help, program);
            return kDone;
        }
        // The mask options are recognised for --preview-bmp alone; with another command they end
        // up as unknown options. A lone dash counts as an operand, and a file name that starts
        // with a dash can be given as ./-name.
        if (a == "--force")
            c.force = true;
        else if (command == "--preview-bmp" && a == "--show-mask")
            showMask = true;
        else if (command == "--preview-bmp" && a == "--enable-mask")
            enableMask = true;
        else if (a.size() > 1 && a[0] == '-')
            return c.usage("unknown option " + a, help);
        else
            operands.push_back(a);
    }
    if (operands.size() != 2)
        return c.usage(
            "wrong number of arguments: " + command + " takes an input and an output file", help);
    if (showMask && enableMask)
        return c.usage("give either --show-mask or --enable-mask, not both", help);

    const fs::path in = pathFromArgument(operands[0]);
    const fs::path target = pathFromArgument(operands[1]);
    if (command == "--export-tga") return exportTga(c, in, target);
    if (command == "--export-png") return exportPng(c, in, target);
    if (command == "--preview-bmp")
        return previewBmp(c, in, target, texture::viewFor(showMask, enableMask));
    return toSst(c, in, target);
}

void prepareRun(const fs::path& workFolder) {
    files::removeStaleParts(workFolder);
}

std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> out;
#ifdef _WIN32
    int count = 0;
    // On Windows argc and argv go unused unless splitting the wide command line fails. Index 0 is
    // the program's name, so the loop starts at 1.
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) {
            const std::u8string u8 = fs::path(wide[i]).u8string();
            out.emplace_back(u8.begin(), u8.end());
        }
        // CommandLineToArgvW returns one block that the caller must free; the strings have been
        // copied by now.
        LocalFree(wide);
        return out;
    }
#endif
    for (int i = 1; i < argc; ++i)
        out.emplace_back(argv[i]);
    return out;
}

fs::path pathFromArgument(const std::string& utf8) {
    // The u8string tells the path that the bytes are UTF-8. From a plain string, Windows would
    // read them in its narrow code page and garble names outside ASCII.
    fs::path path(std::u8string(utf8.begin(), utf8.end()));
#ifdef _WIN32
    return files::longPathForm(path);
#else
    return path;
#endif
}

#ifdef _WIN32

namespace {

bool isConsole(DWORD stream) {
    // GetConsoleMode() fails on a pipe or a file, so only a real console passes; the mode itself
    // is not used.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

} // namespace

Utf8Console::Utf8Console() {
    if (!isConsole(STD_OUTPUT_HANDLE) && !isConsole(STD_ERROR_HANDLE)) return;
    const UINT current = GetConsoleOutputCP();
    if (current == 0 || current == CP_UTF8) return;
    // previous_ is set only when the switch worked, so a value other than 0 tells the destructor
    // that there is a code page to give back.
    if (SetConsoleOutputCP(CP_UTF8)) previous_ = current;
}

Utf8Console::~Utf8Console() {
    // Buffered text has to reach the console while it still shows UTF-8, hence the flush before
    // the code page changes back.
    std::fflush(stdout);
    std::fflush(stderr);
    if (previous_ != 0) SetConsoleOutputCP(previous_);
}

bool ownsItsConsole() {
    // Two slots are enough: the call returns the number of attached processes even when they do
    // not fit, so a shared console gives 2 or more, and a failure gives 0.
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

void waitForAKey(std::ostream& out) {
    out << "\nPress any key to close this window." << std::flush;
    _getch();
}

#else

Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

bool ownsItsConsole() {
    return false; // a terminal stays open after its program ends
}

void waitForAKey(std::ostream& out) {
    out.flush();
}

#endif

} // namespace quillmere::cli
