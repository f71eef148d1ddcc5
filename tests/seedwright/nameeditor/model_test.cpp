// Random files, search strings and replacements: the engine's offsets,
// counters, fields and resulting bytes against a plain byte-by-byte model of
// the rules, written here without looking at the engine's scan.

#include "engine_fixture.h"

using namespace seedwright;
using namespace seedwright::nameeditor_test;

namespace {

// Bytes the random texts are made of: letters in both cases, a few
// Windows-1252 letters with their upper-case partners, space, quote, CR, LF.
const std::string kAlphabet = "abAB \"\r\n\xE9\xC9\x9A\x8A\xFF\x9F";

std::string utf8Of(const std::string& bytes) {
    std::string out;
    for (char ch : bytes) {
        switch (static_cast<unsigned char>(ch)) {
        case 0xE9:
            out += "\xC3\xA9";
            break; // e acute
        case 0xC9:
            out += "\xC3\x89";
            break; // E acute
        case 0x9A:
            out += "\xC5\xA1";
            break; // s caron
        case 0x8A:
            out += "\xC5\xA0";
            break; // S caron
        case 0xFF:
            out += "\xC3\xBF";
            break; // y diaeresis
        case 0x9F:
            out += "\xC5\xB8";
            break; // Y diaeresis
        default:
            out += ch;
        }
    }
    return out;
}

unsigned char upperOf(unsigned char b) {
    if (b >= 'a' && b <= 'z') return static_cast<unsigned char>(b - 32);
    switch (b) {
    case 0xE9:
        return 0xC9;
    case 0x9A:
        return 0x8A;
    case 0xFF:
        return 0x9F;
    default:
        return b;
    }
}

std::string trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ')
        ++a;
    while (b > a && s[b - 1] == ' ')
        --b;
    return s.substr(a, b - a);
}

// The rules, one byte at a time.
struct Model {
    std::string bytes;   // the temporary copy
    std::string text2;   // search box, as bytes
    std::string replace; // replacement box, as bytes
    bool check1 = true;
    long long pos = 0, last = -1;
    bool found = false;
    std::string searchText, replaceText;
    long long searchLen = 0;
    long long counter = 0;
    bool err = false;

    void prepareSearch() {
        searchText = trim(text2);
        if (searchText.size() > 2 && searchText.front() == '"' && searchText.back() == '"')
            searchText = searchText.substr(1, searchText.size() - 2);
        searchLen = static_cast<long long>(searchText.size());
        if (!check1)
            for (char& c : searchText)
                c = static_cast<char>(upperOf(static_cast<unsigned char>(c)));
    }
    bool prepareReplacement() {
        std::string r = trim(replace);
        if (r.size() > 2 && r.front() == '"' && r.back() == '"')
            r = r.substr(1, r.size() - 2);
        else if (r.empty())
            return false;
        if (static_cast<long long>(r.size()) > searchLen)
            r.resize(static_cast<std::size_t>(searchLen));
        if (static_cast<long long>(r.size()) < searchLen) {
            err = true;
            return false;
        }
        replaceText = r;
        return true;
    }
    void scan() {
        const long long size = static_cast<long long>(bytes.size());
        for (;;) {
            if (pos > size - searchLen) {
                last = -1;
                found = false;
                return;
            }
            found = true;
            for (long long k = 0; k < searchLen; ++k) {
                unsigned char b = static_cast<unsigned char>(bytes[static_cast<std::size_t>(pos)]);
                ++pos;
                if (!check1) b = upperOf(b);
                if (b != static_cast<unsigned char>(searchText[static_cast<std::size_t>(k)])) {
                    found = false;
                    break;
                }
            }
            if (found) {
                pos -= searchLen;
                last = pos;
                return;
            }
        }
    }
    void findAndShow() {
        prepareSearch();
        scan();
        if (found) ++counter;
    }
    void write() {
        for (long long k = 0; k < searchLen; ++k)
            bytes[static_cast<std::size_t>(last + k)] = replaceText[static_cast<std::size_t>(k)];
        pos = last + searchLen;
    }
    void verify() {
        const std::string kept = searchText;
        text2 = replaceText;
        findAndShow();
        searchText = kept;
        text2 = searchText;
    }
    bool matchFits() const {
        return searchLen > 0 && last != -1 &&
               last + searchLen <= static_cast<long long>(bytes.size());
    }

    // A write goes only over the search text itself: the bytes at the
    // current match, compared as a scan compares them.
    bool matchAtLast() const {
        for (long long k = 0; k < searchLen; ++k) {
            unsigned char b = static_cast<unsigned char>(bytes[static_cast<std::size_t>(last + k)]);
            if (!check1) b = upperOf(b);
            if (b != static_cast<unsigned char>(searchText[static_cast<std::size_t>(k)]))
                return false;
        }
        return true;
    }
    // Otherwise the search text is searched for again from there.
    void searchAgain() {
        pos = last;
        scan();
        if (found) ++counter;
    }

    void find() {
        pos = 0;
        findAndShow();
    }
    void findNext() {
        if (last == -1) return;
        pos = last + searchLen;
        findAndShow();
    }
    void replaceOne() {
        searchLen = static_cast<long long>(searchText.size());
        if (!matchFits() || !prepareReplacement()) return;
        if (!matchAtLast()) return searchAgain();
        write();
        pos = last;
        verify();
    }
    void replaceAll() {
        searchLen = static_cast<long long>(searchText.size());
        if (!matchFits() || !prepareReplacement()) return;
        const long long fitted = searchLen;
        prepareSearch();
        if (searchLen > fitted) {
            err = true;
            return;
        }
        if (searchLen == 0) return;
        if (!matchAtLast()) return searchAgain();
        do {
            write();
            scan();
        } while (found);
        pos = 0;
        verify();
    }
    void save() { last = -1; }
};

// One operation on both the engine and the model.
struct Step {
    enum Kind { Find, Next, Replace, ReplaceAll, SetText2, ToggleCase, Save } kind;
    std::string text; // bytes of the search or replacement box, where the step fills one
};

std::string describe(const Step& s) {
    switch (s.kind) {
    case Step::Find:
        return " Find[" + s.text + "]";
    case Step::Next:
        return " Next";
    case Step::Replace:
        return " Replace[" + s.text + "]";
    case Step::ReplaceAll:
        return " ReplaceAll[" + s.text + "]";
    case Step::SetText2:
        return " Text2=[" + s.text + "]";
    case Step::ToggleCase:
        return " togglecase";
    case Step::Save:
        return " Save";
    }
    return {};
}

class ModelTest : public EngineTest {
  protected:
    std::mt19937 rng{20261214};
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    std::string randomBytes(int minLen, int maxLen) {
        std::string s;
        const int n = minLen + pick(maxLen - minLen + 1);
        for (int i = 0; i < n; ++i)
            s += kAlphabet[static_cast<std::size_t>(pick(static_cast<int>(kAlphabet.size())))];
        return s;
    }
    // Search and replacement texts: short, sometimes quoted or padded.
    std::string randomText() {
        std::string core = randomBytes(0, 4);
        if (pick(4) == 0) core = "\"" + core + "\"";
        if (pick(4) == 0) core = " " + core;
        if (pick(4) == 0) core += "  ";
        return core;
    }

    // Opens `bytes` as a fresh file with the fields as the window loads them.
    fs::path start(Model& m, const std::string& bytes) {
        const fs::path p = dir / "model.bin";
        m.bytes = bytes;
        writeFile(p, m.bytes);
        engine.txtXX = "0";
        engine.txtError.clear();
        engine.Check1 = true;
        engine.Text1 = p.string();
        return p;
    }

    // Runs one step on both and compares everything the rules define.
    void apply(Model& m, const Step& s, const fs::path& p, std::string& trace) {
        trace += describe(s);
        switch (s.kind) {
        case Step::Find:
            m.text2 = s.text;
            engine.Text2 = utf8Of(m.text2);
            engine.cmdFind1();
            m.find();
            break;
        case Step::Next:
            engine.FindNext();
            m.findNext();
            break;
        case Step::Replace:
            m.replace = s.text;
            engine.txtReplace = utf8Of(m.replace);
            engine.Replace();
            m.replaceOne();
            break;
        case Step::ReplaceAll:
            m.replace = s.text;
            engine.txtReplace = utf8Of(m.replace);
            engine.ReplaceAll1();
            m.replaceAll();
            break;
        case Step::SetText2:
            m.text2 = s.text;
            engine.Text2 = utf8Of(m.text2);
            break;
        case Step::ToggleCase:
            m.check1 = !m.check1;
            engine.Check1 = m.check1;
            break;
        case Step::Save:
            engine.Save1();
            m.save();
            ASSERT_EQ(readFile(p), m.bytes) << trace;
            break;
        }
        ASSERT_TRUE(engine.isOpen()) << trace;
        ASSERT_EQ(engine.LastFound, m.last) << trace;
        ASSERT_EQ(engine.FoundFlag, m.found) << trace;
        ASSERT_EQ(engine.BytePos, m.pos) << trace;
        ASSERT_EQ(engine.SearchLen, m.searchLen) << trace;
        ASSERT_EQ(engine.SearchText, m.searchText) << trace;
        ASSERT_EQ(engine.Text2, utf8Of(m.text2)) << trace;
        ASSERT_EQ(engine.txtXX, std::to_string(m.counter)) << trace;
        ASSERT_EQ(engine.txtError, m.err ? "Err" : "") << trace;
    }

    // Saves, compares the saved file with the model and closes.
    void finish(const Model& m, const fs::path& p, const std::string& trace) {
        engine.Save1();
        ASSERT_EQ(readFile(p), m.bytes) << trace;
        engine.CloseFile();
        ASSERT_TRUE(copiesOf(p).empty());
    }
};

} // namespace

TEST_F(ModelTest, EngineMatchesTheByteModel) {
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Model m;
        const fs::path p = start(m, randomBytes(2, 48));
        std::string trace;
        for (int step = 0; step < 14; ++step) {
            Step s{Step::Find, {}};
            switch (step == 0 ? 0 : pick(9)) {
            case 0:
            case 1:
                s = {Step::Find, randomText()};
                break;
            case 2:
                s = {Step::Next, {}};
                break;
            case 3:
                s = {Step::Replace, randomText()};
                break;
            case 4:
            case 5:
                s = {Step::ReplaceAll, randomText()};
                break;
            case 6:
                s = {Step::SetText2, randomText()};
                break;
            case 7:
                s = {Step::ToggleCase, {}};
                break;
            case 8:
                s = {Step::Save, {}};
                break;
            }
            apply(m, s, p, trace);
            if (HasFatalFailure()) return;
        }
        finish(m, p, trace);
        if (HasFatalFailure()) return;
    }
}

// Fixed sequences that once went wrong somewhere, with the file the rules
// leave behind. After a replacement whose prepared form is shorter as a
// search string (a trailing or leading space, surrounding quotes), SearchLen
// is the length of that shorter verification match while SearchText holds
// the old search string again; Replace and Replace All take their length
// from SearchText, Find Next steps over the verification match.
struct SequenceCase {
    const char* name;
    std::string bytes;
    std::vector<Step> steps;
    std::string saved;
};

// The check after a Replace or Replace All searches for the text just
// written as a search text of its own (trimmed), so it may stop on bytes
// that are not the search text; a later Replace or Replace All there
// writes nothing and searches again.
const SequenceCase kSequences[] = {
    {"replace all cut to a trailing space, then find next",
     "abcabc",
     {{Step::Find, "ab"}, {Step::ReplaceAll, "a"}, {Step::ReplaceAll, "r 1.."}, {Step::Next, {}}},
     "r cr c"},
    {"replace all cut to a trailing space, then replace",
     "abcabc",
     {{Step::Find, "ab"},
      {Step::ReplaceAll, "a"},
      {Step::ReplaceAll, "r 1.."},
      {Step::Replace, "xyz"}},
     "r cr c"},
    {"replace all cut to a trailing space, then replace all",
     "abcabc",
     {{Step::Find, "ab"},
      {Step::ReplaceAll, "a"},
      {Step::ReplaceAll, "r 1.."},
      {Step::ReplaceAll, "xyz"}},
     "r cr c"},
    {"quoted replacement with a leading space, then replace",
     "abcabc",
     {{Step::Find, "ab"}, {Step::Replace, "\" a\""}, {Step::Replace, "xy"}},
     " acabc"},
    {"quoted replacement with a leading space, then replace twice",
     "abcabc",
     {{Step::Find, "ab"}, {Step::Replace, "\" a\""}, {Step::Replace, "xy"}, {Step::Replace, "xy"}},
     " acxyc"},
    // The refusal leaves LastFound at the 3-byte match and SearchLen at 4:
    // neither Find Next nor Replace may reach past the end from there.
    {"replace all refused for a longer search box, then replace and find next",
     "xyzabc",
     {{Step::Find, "abc"},
      {Step::SetText2, "abcd"},
      {Step::ReplaceAll, "xyz"},
      {Step::Replace, "wxyz"},
      {Step::Next, {}}},
     "xyzabc"},
};

TEST_F(ModelTest, SequencesMatchTheByteModel) {
    for (const auto& c : kSequences) {
        SCOPED_TRACE(c.name);
        Model m;
        const fs::path p = start(m, c.bytes);
        std::string trace;
        for (const auto& s : c.steps) {
            apply(m, s, p, trace);
            if (HasFatalFailure()) return;
        }
        EXPECT_EQ(m.bytes, c.saved) << trace;
        finish(m, p, trace);
        if (HasFatalFailure()) return;
    }
}
