#pragma once
// Shared by the engine suites: a temporary folder, file helpers, a recorder
// of what the window would show (messages, beeps, drawing) and a stand-in
// for the window's boxes, so that the suites run the real engine through
// the real presenter without Qt.

#include "nameeditor/engine.h"
#include "nameeditor/presenter.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace seedwright::nameeditor_test {

namespace fs = std::filesystem;

inline unsigned long processId() {
#ifdef _WIN32
    return static_cast<unsigned long>(_getpid());
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

// While it lives, this process has a player's rights over files: as root
// it lays down the capabilities that ignore file permissions (they stay
// permitted and come back at the end), so the system answers for read-only
// files and folders as it does for a player. Nothing to do for other users.
class PlayerRights {
  public:
    PlayerRights() {
#ifndef _WIN32
        if (::geteuid() != 0) return;
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
#endif
    }
    ~PlayerRights() {
#ifndef _WIN32
        if (lowered_) ::syscall(SYS_capset, &header_, saved_);
#endif
    }
    PlayerRights(const PlayerRights&) = delete;
    PlayerRights& operator=(const PlayerRights&) = delete;

  private:
#ifndef _WIN32
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
#endif
};

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Records everything the engine shows. Drawing keeps its own cursor: each
// byte is 100 twips wide and a line 200 twips high, enough to check
// positions, colours and line breaks.
class Recorder {
  public:
    using Icon = EditorView::Icon;
    using Colour = EditorView::Colour;
    using Field = EditorView::Field;
    struct Message {
        std::string text, title;
        Icon icon;
    };
    struct Drawn {
        int left, top;
        Colour colour;
        std::string bytes;
    };
    using Answer = EditorView::Answer;
    using Choice = EditorView::Choice;
    struct Question {
        std::string text, title;
        Choice choice;
    };

    std::vector<Message> messages;
    std::vector<Question> questions;
    std::deque<Answer> answers; // for the questions, in order; none left is a test failure
    int beeps = 0;
    std::deque<std::optional<std::string>> openAnswers, saveAnswers;
    std::vector<std::string> dialogTitles;
    std::vector<Drawn> drawn;
    std::vector<std::string> captions;
    std::string status;
    std::vector<Field> focused;

    void message(const std::string& text, const std::string& title, Icon icon) {
        messages.push_back({text, title, icon});
    }
    Answer ask(const std::string& text, const std::string& title, Choice choice) {
        questions.push_back({text, title, choice});
        EXPECT_FALSE(answers.empty()) << "unexpected question: " << text;
        if (answers.empty()) return choice == Choice::YesNo ? Answer::No : Answer::Cancel;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    void beep() { ++beeps; }
    std::optional<std::string> chooseOpenFile(const std::string& title, const std::string& filter) {
        dialogTitles.push_back(title + "|" + filter);
        EXPECT_FALSE(openAnswers.empty()) << "unexpected open dialog";
        if (openAnswers.empty()) return std::nullopt;
        auto a = openAnswers.front();
        openAnswers.pop_front();
        return a;
    }
    std::optional<std::string> chooseSaveFile(const std::string& title, const std::string& filter,
                                              const std::string& initial) {
        dialogTitles.push_back(title + "|" + filter + "|" + initial);
        EXPECT_FALSE(saveAnswers.empty()) << "unexpected save dialog";
        if (saveAnswers.empty()) return std::nullopt;
        auto a = saveAnswers.front();
        saveAnswers.pop_front();
        return a;
    }

    void clear() { drawn.clear(); }
    void setLeft(int twips) { x_ = twips; }
    void setTop(int twips) { y_ = twips; }
    int left() const { return x_; }
    void setColour(Colour c) { colour_ = c; }
    void print(std::string_view bytes, bool endLine) {
        drawn.push_back({x_, y_, colour_, std::string(bytes)});
        for (char c : bytes) {
            if (c == '\r' || (c == '\n' && !afterCR_)) {
                x_ = 0;
                y_ += 200;
            } else if (c != '\n') {
                x_ += 100;
            }
            afterCR_ = c == '\r';
        }
        if (endLine) {
            x_ = 0;
            y_ += 200;
            afterCR_ = false;
        }
    }
    void setCaption(const std::string& text) { captions.push_back(text); }
    void setStatus(const std::string& text) { status = text; }
    void focus(Field f) { focused.push_back(f); }

    // The drawn bytes of one colour, in order.
    std::string drawnIn(Colour c) const {
        std::string out;
        for (const auto& d : drawn)
            if (d.colour == c) out += d.bytes;
        return out;
    }
    void reset() {
        messages.clear();
        questions.clear();
        beeps = 0;
        captions.clear();
        focused.clear();
        dialogTitles.clear();
    }

  private:
    int x_ = 0, y_ = 0;
    Colour colour_ = Colour::Green;
    bool afterCR_ = false;
};

// Stands in for the Name Editor window: its boxes as plain fields (named as
// the window's controls), what it shows going to the recorder, and its
// actions (named as the window's operations) run by the real presenter on a
// real engine. The engine's state is readable under its own names.
class EditorStandIn final : public EditorView {
  public:
    explicit EditorStandIn(Recorder& rec) : rec_(rec), presenter_(core, *this) {}

    NameEngine core;

    // ---- the window's boxes ----------------------------------------------
    std::string Text1 = "tempnames.ini";
    std::string Text2;
    std::string txtReplace;
    bool Check1 = true;
    std::string txtXX = "0";
    std::string txtError;

    // ---- the window's actions --------------------------------------------
    void cmdFind1() { presenter_.find(); }
    void FindNext() { presenter_.findNext(); }
    void Replace() { presenter_.replace(); }
    void ReplaceAll1() { presenter_.replaceAll(); }
    void Save1() { presenter_.save(); }
    void SaveAs() { presenter_.saveAs(); }
    void OpenByDialog() { presenter_.openByDialog(); }
    void OpenByName() { presenter_.openByName(); }
    void CloseFile() { presenter_.closeFile(); }
    void Close() { presenter_.close(); }

    // ---- the engine's state ------------------------------------------------
    bool isOpen() const { return core.isOpen(); }
    const std::string& FileName = core.FileName;
    const std::int64_t& FileSize = core.FileSize;
    const std::int64_t& BytePos = core.BytePos;
    const std::int64_t& LastFound = core.LastFound;
    const std::string& SearchText = core.SearchText;
    const std::int16_t& SearchLen = core.SearchLen;
    const bool& FoundFlag = core.FoundFlag;

    // ---- EditorView ----------------------------------------------------------
    void message(const std::string& text, const std::string& title, Icon icon) override {
        rec_.message(text, title, icon);
    }
    Answer ask(const std::string& text, const std::string& title, Choice choice) override {
        return rec_.ask(text, title, choice);
    }
    void beep() override { rec_.beep(); }
    std::optional<std::string> chooseOpenFile(const std::string& title,
                                              const std::string& filter) override {
        return rec_.chooseOpenFile(title, filter);
    }
    std::optional<std::string> chooseSaveFile(const std::string& title, const std::string& filter,
                                              const std::string& initial) override {
        return rec_.chooseSaveFile(title, filter, initial);
    }
    void clear() override { rec_.clear(); }
    void setLeft(int twips) override { rec_.setLeft(twips); }
    void setTop(int twips) override { rec_.setTop(twips); }
    int left() const override { return rec_.left(); }
    void setColour(Colour c) override { rec_.setColour(c); }
    void print(std::string_view bytes, bool endLine) override { rec_.print(bytes, endLine); }
    void setCaption(const std::string& text) override { rec_.setCaption(text); }
    void setStatus(const std::string& text) override { rec_.setStatus(text); }
    void focus(Field f) override { rec_.focus(f); }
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
    Recorder& rec_;
    EditorPresenter presenter_;
};

// The temporary copies of `file` that lie beside it: names that are the
// file's name, a dot, digits (a process id, maybe "-N") and ".tmp".
inline std::vector<fs::path> temporaryCopies(const fs::path& file) {
    std::vector<fs::path> found;
    const std::string stem = file.filename().string() + ".";
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= stem.size() + 4 || name.rfind(stem, 0) != 0 || !name.ends_with(".tmp"))
            continue;
        const std::string middle = name.substr(stem.size(), name.size() - stem.size() - 4);
        if (!middle.empty() && middle.find_first_not_of("0123456789-") == std::string::npos)
            found.push_back(entry.path());
    }
    return found;
}

class EngineTest : public ::testing::Test {
  public: // the case tables of the suites reach into the fixture
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() /
              ("nameeditor-test-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (engine.isOpen()) engine.CloseFile();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Writes a file in the temporary folder and points Text1 at it.
    fs::path file(const std::string& name, const std::string& bytes) {
        const fs::path p = dir / name;
        writeFile(p, bytes);
        return p;
    }
    void find(const fs::path& p, const std::string& text) {
        engine.Text1 = p.string();
        engine.Text2 = text;
        engine.cmdFind1();
    }
    // The temporary copy of the open file.
    fs::path tempOf() const { return fs::path(engine.core.tempName()); }
    // Every temporary copy of `p` in its folder ("p.PID.tmp", "p.PID-2.tmp").
    static std::vector<fs::path> copiesOf(const fs::path& p) { return temporaryCopies(p); }

    fs::path dir;
    std::string noted; // a name a case notes for its expected texts
    Recorder rec;
    EditorStandIn engine{rec};
};

} // namespace seedwright::nameeditor_test
