// The question before the single-file form replaces an existing output on
// a console of its own (files dropped on pellwick.exe): the question and
// its answers, the whole run through RunPellwick with a console stand-in
// that answers (or fails the test when asked unexpectedly), and on Windows
// the console's own key source.
#include "command_line.h"
#include "implode_encoder.h"
#include "replace_question.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include "win32.h"

#include <atomic>
#include <chrono>
#include <thread>
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

unsigned long ProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// What a stream of the program received: written to a file of its own,
// read back once the stream is closed.
class Captured {
  public:
    explicit Captured(fs::path path) : path_(std::move(path)) {
        file_ = std::fopen(path_.string().c_str(), "wb");
    }
    ~Captured() {
        if (file_) std::fclose(file_);
    }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;
    std::FILE* file() const { return file_; }
    std::string Text() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        std::string text = Read(path_);
#ifdef _WIN32
        // The C runtime writes each line feed of a text stream as CR LF.
        for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
            text.erase(at, 1);
#endif
        return text;
    }

  private:
    fs::path path_;
    std::FILE* file_ = nullptr;
};

class ReplaceQuestion : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("pellwick-question-" + std::to_string(ProcessId()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::error_code ec;
        fs::remove_all(dir_, ec);
        fs::create_directories(dir_);
        texts_ = dir_.string() + "-texts";
        fs::remove_all(texts_, ec);
        fs::create_directories(texts_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        fs::remove_all(texts_, ec);
    }

    // A console of its own whose player presses `keys` one after the other
    // (nullopt: the console gives no more), counting the keys read.
    pellwick::OwnConsole Console(std::vector<std::optional<char32_t>> keys) {
        pellwick::OwnConsole console;
        console.owned = true;
        console.readKey = [this, keys]() -> std::optional<char32_t> {
            const std::size_t i = keysRead_++;
            return i < keys.size() ? keys[i] : std::nullopt;
        };
        return console;
    }

    struct Outcome {
        int status = -1;
        std::string out, err;
    };
    // `pellwick a.pk b.pk` in the test's folder, a.pk holding `input`, on
    // `console`; its texts as the streams received them.
    Outcome RunSingleFile(const std::string& input, const pellwick::OwnConsole& console) {
        Write(dir_ / "a.pk", input);
        keysRead_ = 0;
        const fs::path previous = fs::current_path();
        fs::current_path(dir_);
        Outcome o;
        {
            Captured out(texts_ / "stdout.txt"), err(texts_ / "stderr.txt");
            const char* argv[] = {"pellwick", "a.pk", "b.pk", nullptr};
            o.status = pellwick::RunPellwick(3, argv, out.file(), err.file(), console);
            o.out = out.Text();
            o.err = err.Text();
        }
        fs::current_path(previous);
        return o;
    }

    // The names in the test's folder, sorted, one string.
    std::string Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        std::string all;
        for (const std::string& name : names)
            all += (all.empty() ? "" : " ") + name;
        return all;
    }

    fs::path dir_;   // the files of the run
    fs::path texts_; // what its streams received
    std::size_t keysRead_ = 0;
};

const std::string kQuestion = "b.pk exists already. Replace it with the decoded a.pk?\n"
                              "Press Y to replace it, any other key to leave it.\n";

// Only Y (either case) replaces; every other key, a key that types nothing
// and a console that gives no key keep the file. Not on a console of its
// own nothing is asked and nothing is read.
TEST_F(ReplaceQuestion, OnlyYReplacesAndNothingIsAskedElsewhere) {
    struct Case {
        std::optional<char32_t> key;
        pellwick::ReplaceAnswer answer;
    };
    const Case cases[] = {
        {U'y', pellwick::ReplaceAnswer::Replace},      {U'Y', pellwick::ReplaceAnswer::Replace},
        {U'n', pellwick::ReplaceAnswer::Keep},         {U'\r', pellwick::ReplaceAnswer::Keep},
        {U' ', pellwick::ReplaceAnswer::Keep},         {U'\x1b', pellwick::ReplaceAnswer::Keep},
        {U'\0', pellwick::ReplaceAnswer::Keep},        {U'\u00fd', pellwick::ReplaceAnswer::Keep},
        {std::nullopt, pellwick::ReplaceAnswer::Keep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key ? static_cast<int>(*c.key) : -1);
        keysRead_ = 0;
        Captured out(texts_ / "out.txt");
        EXPECT_EQ(pellwick::AskBeforeReplacing("a.pk", "b.pk", Console({c.key}), out.file()),
                  c.answer);
        EXPECT_EQ(keysRead_, 1u);
        EXPECT_EQ(out.Text(),
                  kQuestion + (c.answer == pellwick::ReplaceAnswer::Replace
                                   ? "Replacing b.pk.\n"
                                   : "b.pk was left as it was; nothing was written.\n"));
    }

    keysRead_ = 0;
    pellwick::OwnConsole shared = Console({U'n'});
    shared.owned = false;
    Captured out(texts_ / "out.txt");
    EXPECT_EQ(pellwick::AskBeforeReplacing("a.pk", "b.pk", shared, out.file()),
              pellwick::ReplaceAnswer::NotAsked);
    EXPECT_EQ(keysRead_, 0u);
    EXPECT_EQ(out.Text(), "");
}

// The whole single-file run. On a console of its own an existing output is
// asked for and kept on anything but Y (nothing written, status 12, one
// failure line); a new output, an input that is not compressed and an
// output that is a folder ask nothing. Not on a console of its own (a
// Command Prompt, a script, the studio) the existing output is replaced
// without a question, as documented.
TEST_F(ReplaceQuestion, TheSingleFileRunAsksOnlyOnItsOwnConsoleBeforeReplacing) {
    const std::string plain = "the decoded bytes of a.pk: " + std::string(2000, 'x') + " end";
    const std::vector<unsigned char> data(plain.begin(), plain.end());
    const std::vector<unsigned char> container = implode_test::MakeContainer(
        implode_test::Compress(data, implode_test::LiteralMode::kAscii, 6),
        static_cast<std::uint32_t>(data.size()), 0);
    const std::string packed(container.begin(), container.end());
    const std::string old = "the player's second dropped file";
    const std::string head = std::string(pellwick::kBanner) +
                             "Decoding from a.pk to b.pk\n\nUncompressed file size is " +
                             std::to_string(plain.size()) + "\n";
    const std::string decoded = "Real file size is " + std::to_string(plain.size()) + "\n";
    const std::string left = kQuestion + "b.pk was left as it was; nothing was written.\n";
    const std::string kept =
        "pellwick: b.pk exists already and was kept, as answered; nothing was written\n";
    const auto none = std::optional<char32_t>();

    struct Case {
        const char* what;
        bool owned;
        std::optional<char32_t> key;
        std::optional<std::string> before; // b.pk before the run; nullopt: none
        int status;
        std::size_t keysRead;
        std::string out, err; // standard output after the stored size, standard error
        std::string after;    // b.pk after the run
    };
    const Case cases[] = {
        {"own console, N", true, U'n', old, pellwick::kExitOutputKept, 1, left, kept, old},
        {"own console, no key", true, none, old, pellwick::kExitOutputKept, 1, left, kept, old},
        {"own console, Y", true, U'Y', old, 0, 1, kQuestion + "Replacing b.pk.\n" + decoded, "",
         plain},
        {"own console, new output", true, U'n', std::nullopt, 0, 0, decoded, "", plain},
        {"a Command Prompt or a script", false, U'n', old, 0, 0, decoded, "", plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(dir_ / "b.pk", ec);
        if (c.before) Write(dir_ / "b.pk", *c.before);
        pellwick::OwnConsole console = Console({c.key});
        console.owned = c.owned;
        const Outcome o = RunSingleFile(packed, console);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(keysRead_, c.keysRead);
        EXPECT_EQ(o.out, head + c.out);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(Read(dir_ / "b.pk"), c.after);
        EXPECT_EQ(Names(), "a.pk b.pk") << "no part file is left";
    }

    // Nothing to replace, or nothing that could be: no question.
    struct Quiet {
        const char* what;
        std::string input;
        bool outIsFolder;
        int status;
    };
    const Quiet quiet[] = {
        {"not compressed", "plain text, no PK01 header", false, pellwick::kExitNotCompressed},
        {"the output is a folder", packed, true, pellwick::kExitOutputUnopenable},
    };
    for (const Quiet& q : quiet) {
        SCOPED_TRACE(q.what);
        std::error_code ec;
        fs::remove_all(dir_ / "b.pk", ec);
        if (q.outIsFolder)
            fs::create_directories(dir_ / "b.pk");
        else
            Write(dir_ / "b.pk", old);
        const Outcome o = RunSingleFile(q.input, Console({U'y'}));
        EXPECT_EQ(o.status, q.status);
        EXPECT_EQ(keysRead_, 0u);
        EXPECT_EQ(o.out.find("exists already"), std::string::npos) << o.out;
        if (!q.outIsFolder) {
            EXPECT_EQ(Read(dir_ / "b.pk"), old);
        }
    }
}

#ifdef _WIN32
// The console's own key source: keys pressed before it is asked are
// dropped, and a shift pressed alone is no answer; the key that types
// something is.
TEST(ConsoleKeySource, DropsEarlierKeysAndSkipsShiftAlone) {
    const auto openInput = [] {
        return CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    };
    // A console of this process's own when it has none it may write keys to.
    HANDLE input = openInput();
    if (input == INVALID_HANDLE_VALUE) {
        FreeConsole();
        if (AllocConsole()) input = openInput();
    }
    if (input == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "no console to read keys from here (error " << GetLastError() << ")";

    const auto key = [](WORD virtualKey, wchar_t typed, bool down) {
        INPUT_RECORD record{};
        record.EventType = KEY_EVENT;
        record.Event.KeyEvent.bKeyDown = down;
        record.Event.KeyEvent.wRepeatCount = 1;
        record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
        record.Event.KeyEvent.uChar.UnicodeChar = typed;
        return record;
    };
    const auto press = [&](const std::vector<INPUT_RECORD>& records) {
        DWORD written = 0;
        return WriteConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()),
                                  &written) != 0 &&
               written == records.size();
    };
    // An N typed before the question must not answer it.
    if (!press({key('N', L'n', true), key('N', L'n', false)})) {
        const DWORD why = GetLastError();
        CloseHandle(input);
        // Wine without a terminal gives its consoles no input at all.
        GTEST_SKIP() << "this console takes no keys written into it (error " << why << ")";
    }

    // Shift+Y, pressed again and again until the key source has read one
    // (the first presses may come before it drops what was there).
    std::atomic<bool> answered{false};
    std::thread player([&] {
        for (int i = 0; i < 100 && !answered; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            press({key(VK_SHIFT, 0, true), key('Y', L'Y', true), key('Y', L'Y', false),
                   key(VK_SHIFT, 0, false)});
        }
    });
    const std::optional<char32_t> got = pellwick::ReadConsoleKey(input);
    answered = true;
    player.join();
    FlushConsoleInputBuffer(input);
    CloseHandle(input);
    EXPECT_EQ(got, std::optional<char32_t>(U'Y'));
}
#endif

} // namespace
