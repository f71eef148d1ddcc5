#pragma once
// Shared by the engine suites: a temporary folder, file helpers and a
// recorder that stands in for the window (messages, beeps, drawing).

#include "nameeditor/engine.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace seedwright::nameeditor_test {

namespace fs = std::filesystem;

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
class Recorder : public NameEngineDialogs, public NameEngineDisplay {
  public:
    struct Message {
        std::string text, title;
        Icon icon;
    };
    struct Drawn {
        int left, top;
        Colour colour;
        std::string bytes;
    };

    std::vector<Message> messages;
    int beeps = 0;
    std::deque<std::optional<std::string>> openAnswers, saveAnswers;
    std::vector<std::string> dialogTitles;
    std::vector<Drawn> drawn;
    std::vector<std::string> captions;
    std::string status;
    std::vector<Field> focused;
    int fieldUpdates = 0;

    void message(const std::string& text, const std::string& title, Icon icon) override {
        messages.push_back({text, title, icon});
    }
    void beep() override { ++beeps; }
    std::optional<std::string> chooseOpenFile(const std::string& title,
                                              const std::string& filter) override {
        dialogTitles.push_back(title + "|" + filter);
        EXPECT_FALSE(openAnswers.empty()) << "unexpected open dialog";
        if (openAnswers.empty()) return std::nullopt;
        auto a = openAnswers.front();
        openAnswers.pop_front();
        return a;
    }
    std::optional<std::string> chooseSaveFile(const std::string& title, const std::string& filter,
                                              const std::string& initial) override {
        dialogTitles.push_back(title + "|" + filter + "|" + initial);
        EXPECT_FALSE(saveAnswers.empty()) << "unexpected save dialog";
        if (saveAnswers.empty()) return std::nullopt;
        auto a = saveAnswers.front();
        saveAnswers.pop_front();
        return a;
    }

    void clear() override { drawn.clear(); }
    void setLeft(int twips) override { x_ = twips; }
    void setTop(int twips) override { y_ = twips; }
    int left() const override { return x_; }
    void setColour(Colour c) override { colour_ = c; }
    void print(std::string_view bytes, bool endLine) override {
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
    void setCaption(const std::string& text) override { captions.push_back(text); }
    void setStatus(const std::string& text) override { status = text; }
    void focus(Field f) override { focused.push_back(f); }
    void fieldsChanged() override { ++fieldUpdates; }

    // The drawn bytes of one colour, in order.
    std::string drawnIn(Colour c) const {
        std::string out;
        for (const auto& d : drawn)
            if (d.colour == c) out += d.bytes;
        return out;
    }
    void reset() {
        messages.clear();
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

class EngineTest : public ::testing::Test {
  public: // the case tables of the suites reach into the fixture
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() /
              ("nameeditor-test-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir);
        engine.setDialogs(&rec);
        engine.setDisplay(&rec);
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
    fs::path tempOf(const fs::path& p) const { return fs::path(p.string() + ".tmp"); }

    fs::path dir;
    Recorder rec;
    NameEngine engine;
};

} // namespace seedwright::nameeditor_test
