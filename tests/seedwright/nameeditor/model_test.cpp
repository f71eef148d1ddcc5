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
        do {
            write();
            scan();
        } while (found);
        pos = 0;
        verify();
    }
    void save() { last = -1; }
};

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
};

} // namespace

TEST_F(ModelTest, EngineMatchesTheByteModel) {
    const fs::path p = dir / "model.bin";
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Model m;
        m.bytes = randomBytes(2, 48);
        writeFile(p, m.bytes);
        engine.txtXX = "0";
        engine.txtError.clear();
        engine.Check1 = true;
        engine.Text1 = p.string();
        std::string trace;
        for (int step = 0; step < 14; ++step) {
            switch (step == 0 ? 0 : pick(9)) {
            case 0:
            case 1:
                m.text2 = randomText();
                engine.Text2 = utf8Of(m.text2);
                trace += " Find[" + m.text2 + "]";
                engine.cmdFind1();
                m.find();
                break;
            case 2:
                trace += " Next";
                engine.FindNext();
                m.findNext();
                break;
            case 3:
                m.replace = randomText();
                engine.txtReplace = utf8Of(m.replace);
                trace += " Replace[" + m.replace + "]";
                engine.Replace();
                m.replaceOne();
                break;
            case 4:
            case 5:
                m.replace = randomText();
                engine.txtReplace = utf8Of(m.replace);
                trace += " ReplaceAll[" + m.replace + "]";
                engine.ReplaceAll1();
                m.replaceAll();
                break;
            case 6:
                m.text2 = randomText();
                engine.Text2 = utf8Of(m.text2);
                trace += " Text2=[" + m.text2 + "]";
                break;
            case 7:
                m.check1 = !m.check1;
                engine.Check1 = m.check1;
                trace += m.check1 ? " case" : " nocase";
                break;
            case 8:
                trace += " Save";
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
        engine.Save1();
        ASSERT_EQ(readFile(p), m.bytes) << trace;
        engine.CloseFile();
        ASSERT_FALSE(fs::exists(tempOf(p)));
    }
}
