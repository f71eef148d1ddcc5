// Not a test: runs the cores' save paths that the studio's windows use, one
// per command line, so that the fault-injection and file-safety tests can
// break, trace, interrupt and race them as they do quillmere-cli. It starts
// as the studio window does (an interrupt removes the run's own files and
// ends it with status 3; working files that killed runs left are removed).
//
//   quillmere_core_writes text IN OUT [WORK]
//       open IN as the text panels do, add a line at the end, save to OUT
//       (matched, encoded and streamed as the panels' save does)
//   quillmere_core_writes export IN.sst OUT WORK
//       open, then Save(SST to TGA), as the Textures panel
//   quillmere_core_writes convert IN OUT.sst WORK
//       Convert(TGA TO SST) of a TGA, PNG or BMP image: built, shown, saved
//   quillmere_core_writes browser-tga IN.sst OUT [WORK]
//   quillmere_core_writes browser-png IN.sst OUT [WORK]
//       the texture browser's Export as TGA / as PNG of one texture
//
// WORK is the folder of the working files (the studio's per-user data
// folder); where it is optional, only the start-up clean-up uses it.
// Exit status 0 when the save reported success, 1 otherwise (the message on
// the error stream), 2 for a wrong command line, 3 when interrupted.

#include "cli/cli.h"
#include "text/document.h"
#include "texture/files.h"
#include "texture/image/imageexport.h"
#include "texture/session.h"

#include <iostream>
#include <string>

using namespace quillmere;

namespace {

// Before anything else runs, as in the programs.
const bool interruptsHandled = [] {
    files::removeOwnFilesOnInterrupt(cli::kInterrupted);
    return true;
}();

int fail(const std::string& message) {
    std::cerr << message << "\n";
    return 1;
}

int usage() {
    std::cerr << "usage: quillmere_core_writes text IN OUT [WORK] | export IN OUT WORK | "
                 "convert IN OUT WORK | browser-tga IN OUT [WORK] | browser-png IN OUT [WORK]\n";
    return 2;
}

// The text panels' save: the unchanged lines keep their bytes, the edited
// text is matched against the document and streamed out.
int saveText(const std::filesystem::path& in, const std::filesystem::path& out) {
    files::Bytes bytes;
    if (files::Status s = files::readAll(in, bytes); !s) return fail(s.message);
    const auto document = text::TextDocument::fromBytes(std::string(bytes.begin(), bytes.end()));
    std::string edited;
    for (const std::string& line : document.texts())
        edited += line + "\n";
    edited += "added";
    text::SavePlan plan;
    std::string problem;
    if (!document.prepare(edited, plan, problem)) return fail(problem);
    files::Status written;
    const files::Status s = files::writeStreamed(out, [&](const files::Sink& sink) {
        document.write(plan, [&](std::string_view piece) {
            written = sink(reinterpret_cast<const files::Byte*>(piece.data()), piece.size());
            return static_cast<bool>(written);
        });
        return written;
    });
    return s ? 0 : fail(s.message);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) return usage();
    const std::string command = argv[1];
    const std::filesystem::path in = argv[2], out = argv[3];
    const std::filesystem::path work =
        argc == 5 ? std::filesystem::path(argv[4]) : texture::studioWorkFolder();
    cli::prepareRun(work);
    // The target is resolved and locked once, as the windows do when the
    // save dialog has given it: nothing written before it can lead the save
    // elsewhere.
    files::TargetHold hold;
    if (files::Status s = hold.take(out); !s) return fail(s.message);
    if (command == "text") return saveText(in, out);
    if (command == "browser-tga" || command == "browser-png") {
        const files::Status s = command == "browser-tga" ? texture::exportTga(in, out)
                                                         : texture::image::exportPng(in, out);
        return s ? 0 : fail(s.message);
    }
    if (argc < 5) return usage();
    texture::TextureSession session{work};
    if (command == "export") {
        if (files::Status s = session.open(in, texture::View::Picture); !s) return fail(s.message);
        if (files::Status s = session.prepareExport(); !s) return fail(s.message);
        if (files::Status s = session.finishExport(out); !s) return fail(s.message);
        return 0;
    }
    if (command == "convert") {
        if (files::Status s = session.convert(in); !s) return fail(s.message);
        if (files::Status s = session.open(session.convertFile(), texture::View::Picture); !s)
            return fail(s.message);
        if (files::Status s = session.saveConverted(in, out); !s) return fail(s.message);
        return 0;
    }
    return usage();
}
