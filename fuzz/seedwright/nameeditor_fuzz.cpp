// Random Name Editor operations on a random file, run as the window runs
// them: the engine through its presenter, with the window's boxes as plain
// fields. Input layout:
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
#include "nameeditor/presenter.h"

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

// The window's boxes as fields; file dialogs answer `target`; nothing is
// shown, but the result area's drawing runs (its bytes are read).
class FuzzView final : public seedwright::EditorView {
  public:
    std::string target;
    std::string Text1, Text2, txtReplace, txtXX = "0", txtError;
    bool Check1 = true;

    void message(const std::string&, const std::string&, Icon) override {}
    Answer ask(const std::string&, const std::string&, Choice) override { return Answer::No; }
    void beep() override {}
    std::optional<std::string> chooseOpenFile(const std::string&, const std::string&) override {
        return target;
    }
    std::optional<std::string> chooseSaveFile(const std::string&, const std::string&,
                                              const std::string&) override {
        return target;
    }
    void clear() override {}
    void setLeft(int twips) override { left_ = twips; }
    void setTop(int) override {}
    int left() const override { return left_; }
    void setColour(Colour) override {}
    void print(std::string_view bytes, bool) override { left_ += static_cast<int>(bytes.size()); }
    void setCaption(const std::string&) override {}
    void setStatus(const std::string&) override {}
    void focus(Field) override {}
    std::string fileNameBox() const override { return Text1; }
    void setFileNameBox(const std::string& text) override { Text1 = text; }
    std::string searchBox() const override { return Text2; }
    void setSearchBox(const std::string& text) override { Text2 = text; }
    std::string replacementBox() const override { return txtReplace; }
    bool caseSensitive() const override { return Check1; }
    std::string foundCounter() const override { return txtXX; }
    void setFoundCounter(const std::string& text) override { txtXX = text; }
    void setErrorMarker(const std::string& text) override { txtError = text; }

  private:
    int left_ = 0;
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

    FuzzView view;
    view.target = file.string();
    NameEngine engine;
    seedwright::EditorPresenter presenter(engine, view);
    view.Text1 = file.string();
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
            view.Text2 = in.text();
            presenter.find();
            break;
        case 1:
            presenter.findNext();
            break;
        case 2:
            view.txtReplace = in.text();
            presenter.replace();
            break;
        case 3:
            view.txtReplace = in.text();
            presenter.replaceAll();
            break;
        case 4:
            view.Check1 = !view.Check1;
            break;
        case 5:
            view.Text1 = file.string();
            presenter.save();
            break;
        case 6:
            view.Text2 = in.text();
            break;
        case 7:
            presenter.saveAs();
            break;
        case 8:
            presenter.closeFile();
            view.Text1 = file.string();
            presenter.openByName();
            break;
        case 9:
            view.txtXX = in.text();
            break;
        case 10:
            presenter.openByDialog();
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
            check(engine.FileSize == static_cast<std::int64_t>(bytes.size()));
            check(engine.LastFound >= -1 && engine.LastFound <= engine.FileSize);
            check(engine.BytePos >= 0);
            check(engine.SearchLen >= 0 && engine.SearchLen <= NameEngine::kMaxSearchLen);
            // A search box the code page can take is searched for as prepared,
            // and a match lies inside the file. (After a refused Replace All
            // that read a longer search string, LastFound still belongs to
            // the shorter one; nothing is written or shown from that state.)
            if (scanFrom >= 0 && seedwright::cp1252::fromUtf8(view.Text2)) {
                check(static_cast<std::size_t>(engine.SearchLen) == engine.SearchText.size());
                check(engine.LastFound == -1 ||
                      std::int64_t{engine.LastFound} + engine.SearchLen <= engine.FileSize);
                if (copyKnown)
                    check(engine.LastFound ==
                          plainScan(copy, scanFrom, engine.SearchText, view.Check1));
                check(engine.FoundFlag == (engine.LastFound != -1));
            }
        }
    }
    presenter.closeFile();
    for (const auto& entry : fs::directory_iterator(folder.path))
        check(entry.path() == file); // no temporary copy is left
    check(fs::file_size(file) == bytes.size());
    return 0;
}
