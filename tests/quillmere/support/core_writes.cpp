// Not a test: runs the cores' save paths that the studio's windows use, one
// per command line, so that the fault-injection tests can break them at
// every file-system call as they break quillmere-cli.
//   quillmere_core_writes text IN OUT          open IN as the text panels do, add a
//                                              line at the end, save to OUT
//   quillmere_core_writes export IN.sst OUT WORK   open, then export, as the Textures panel
//   quillmere_core_writes convert IN.tga OUT WORK  convert, show, then save, likewise
// Exit status 0 when the save reported success, 1 otherwise (the message on
// the error stream).

#include "text/document.h"
#include "texture/files.h"
#include "texture/session.h"

#include <iostream>
#include <string>

using namespace quillmere;

namespace {

int fail(const std::string& message) {
    std::cerr << message << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) return fail("usage: text IN OUT | export IN OUT WORK | convert IN OUT WORK");
    const std::string command = argv[1];
    const std::filesystem::path in = argv[2], out = argv[3];
    if (command == "text") {
        quillmere::Bytes bytes;
        if (files::Status s = files::readAll(in, bytes); !s) return fail(s.message);
        const auto document =
            text::TextDocument::fromBytes(std::string(bytes.begin(), bytes.end()));
        auto lines = document.texts();
        lines.push_back("added");
        const text::Encoded saved = document.save(lines);
        if (!saved.bytes) return fail(saved.problem);
        const quillmere::Bytes written(saved.bytes->begin(), saved.bytes->end());
        if (files::Status s = files::writeAll(out, written); !s) return fail(s.message);
        return 0;
    }
    if (argc < 5) return fail("a working folder is needed");
    texture::TextureSession session{std::filesystem::path(argv[4])};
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
    return fail("unknown command " + command);
}
