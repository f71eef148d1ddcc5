// Random engine operations on a random file. Input layout:
//   byte 0        file length (0-255)
//   next bytes    the file
//   then ops      one byte each, some followed by a text: a length byte
//                 (low 3 bits; bit 7 set = the bytes go in as they are,
//                 possibly invalid UTF-8) and that many bytes.
// Checks: no memory fault, offsets stay inside the file, the file never
// changes size, no temporary copy is left after CloseFile.
#include "nameeditor/engine.h"
#include "platform/cp1252.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;
using seedwright::NameEngine;

namespace {

struct Folder {
    fs::path path;
    Folder() {
        std::random_device rd;
        path = fs::temp_directory_path() /
               ("nameeditor-fuzz-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

class Saver : public seedwright::NameEngineDialogs {
  public:
    std::string target;
    void message(const std::string&, const std::string&, Icon) override {}
    void beep() override {}
    std::optional<std::string> chooseOpenFile(const std::string&, const std::string&) override {
        return target;
    }
    std::optional<std::string> chooseSaveFile(const std::string&, const std::string&,
                                              const std::string&) override {
        return target;
    }
};

struct Reader {
    const std::uint8_t* data;
    std::size_t size, at = 0;
    bool more() const { return at < size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::string text() {
        const std::uint8_t head = byte();
        std::string raw;
        for (int i = 0; i < (head & 7); ++i)
            raw += static_cast<char>(byte());
        return (head & 0x80) ? raw : seedwright::cp1252::toUtf8(raw);
    }
};

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Folder folder;
    Reader in{data, size};
    const std::size_t length = in.byte();
    std::string bytes;
    for (std::size_t i = 0; i < length && in.more(); ++i)
        bytes += static_cast<char>(in.byte());
    const fs::path file = folder.path / "map.bin";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    Saver dialogs;
    dialogs.target = file.string();
    NameEngine engine(&dialogs);
    engine.Text1 = file.string();
    int ops = 0;
    while (in.more() && ops++ < 64) {
        switch (in.byte() % 11) {
        case 0:
            engine.Text2 = in.text();
            engine.cmdFind1();
            break;
        case 1:
            engine.FindNext();
            break;
        case 2:
            engine.txtReplace = in.text();
            engine.Replace();
            break;
        case 3:
            engine.txtReplace = in.text();
            engine.ReplaceAll1();
            break;
        case 4:
            engine.Check1 = !engine.Check1;
            break;
        case 5:
            engine.Text1 = file.string();
            engine.Save1();
            break;
        case 6:
            engine.Text2 = in.text();
            break;
        case 7:
            engine.SaveAs();
            break;
        case 8:
            engine.CloseFile();
            engine.Text1 = file.string();
            engine.OpenByName();
            break;
        case 9:
            engine.txtXX = in.text();
            break;
        case 10:
            engine.OpenByDialog();
            break;
        }
        if (engine.isOpen()) {
            check(engine.FileSize == static_cast<std::int32_t>(bytes.size()));
            check(engine.LastFound >= -1 && engine.LastFound <= engine.FileSize);
            check(engine.BytePos >= 0);
            check(engine.SearchLen >= 0 &&
                  static_cast<std::size_t>(engine.SearchLen) == engine.SearchText.size());
        }
    }
    engine.CloseFile();
    check(!fs::exists(file.string() + ".tmp"));
    check(fs::file_size(file) == bytes.size());
    return 0;
}
