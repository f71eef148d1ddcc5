// Random engine operations on a random file. Input layout:
//   byte 0        file length (0-255)
//   next bytes    the file
//   then ops      one byte each, some followed by a text: a length byte
//                 (low 3 bits; bit 7 set = the bytes go in as they are,
//                 possibly invalid UTF-8) and that many bytes.
// Checks: no memory fault, offsets stay inside the file, the file never
// changes size, no temporary copy is left after CloseFile, and every Find
// and Find Next lands where a plain byte-by-byte scan of the temporary copy
// lands.
//
// SearchLen is the length of the text the last scan looked for. After
// Replace and Replace All that is the prepared replacement (trimmed, quotes
// dropped), while SearchText holds the old search string again, so the two
// may differ there; Replace and Replace All take SearchLen from SearchText
// before they write.
#include "host/cp1252.h"
#include "nameeditor/engine.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The scanning rule one byte at a time: an attempt that fails resumes after
// the byte that differed. Returns the offset of the match or -1.
std::int64_t plainScan(const std::string& bytes, std::int64_t pos, const std::string& wanted,
                       bool caseSensitive) {
    const auto size = static_cast<std::int64_t>(bytes.size());
    const auto length = static_cast<std::int64_t>(wanted.size());
    while (pos <= size - length) {
        std::int64_t k = 0;
        for (; k < length; ++k) {
            auto b = static_cast<unsigned char>(bytes[static_cast<std::size_t>(pos + k)]);
            if (!caseSensitive) b = seedwright::cp1252::upper(b);
            if (b != static_cast<unsigned char>(wanted[static_cast<std::size_t>(k)])) break;
        }
        if (k == length) return pos;
        pos += k + 1;
    }
    return -1;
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
    // The bytes of the temporary copy while they are known. The engine
    // buffers its writes, so after a replacement they are known again only
    // once a save or a new opening has put them on disk.
    std::string copy;
    bool copyKnown = false;
    int ops = 0;
    while (in.more() && ops++ < 64) {
        // Where a Find or Find Next starts scanning, or -1 for other operations.
        std::int64_t scanFrom = -1;
        const std::uint8_t op = in.byte() % 11;
        const bool wasOpen = engine.isOpen();
        if (op == 0) scanFrom = 0;
        if (op == 1 && wasOpen && engine.LastFound != -1)
            scanFrom = std::int64_t{engine.LastFound} + engine.SearchLen;
        // The engine fills ReplaceText only when it prepares a replacement.
        engine.ReplaceText.clear();
        switch (op) {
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
        if (!engine.isOpen()) {
            copyKnown = false;
        } else if (!wasOpen || op == 5 || op == 7 || op == 8) {
            copy = readAll(file);
            copyKnown = true;
        } else if ((op == 2 || op == 3) && !engine.ReplaceText.empty()) {
            copyKnown = false;
        }
        if (engine.isOpen()) {
            check(engine.FileSize == static_cast<std::int32_t>(bytes.size()));
            check(engine.LastFound >= -1 && engine.LastFound <= engine.FileSize);
            check(engine.BytePos >= 0);
            check(engine.SearchLen >= 0 && engine.SearchLen <= NameEngine::kMaxSearchLen);
            // A search box the code page can take is searched for as prepared,
            // and a match lies inside the file. (After a refused Replace All
            // that read a longer search string, LastFound still belongs to
            // the shorter one; nothing is written or shown from that state.)
            if (scanFrom >= 0 && seedwright::cp1252::fromUtf8(engine.Text2)) {
                check(static_cast<std::size_t>(engine.SearchLen) == engine.SearchText.size());
                check(engine.LastFound == -1 ||
                      std::int64_t{engine.LastFound} + engine.SearchLen <= engine.FileSize);
                if (copyKnown)
                    check(engine.LastFound ==
                          plainScan(copy, scanFrom, engine.SearchText, engine.Check1));
                check(engine.FoundFlag == (engine.LastFound != -1));
            }
        }
    }
    engine.CloseFile();
    check(!fs::exists(file.string() + ".tmp"));
    check(fs::file_size(file) == bytes.size());
    return 0;
}
