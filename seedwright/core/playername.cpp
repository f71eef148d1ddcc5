/*
 * Checks player names one by one and then against each other, and words the faults for a message.
 * Unlike a first-failure test, it gathers the faults of a name, so the user can correct them
 * together. A name is first split into characters paired with their code page bytes, and the
 * length, space and control tests work on those. Verdicts and players are matched by index
 * throughout, so both lists must keep the same order.
 */
#include "core/playername.h"

#include "host/cp1252.h"
#include "host/utf8.h"

#include <optional>

namespace seedwright::maps {

namespace {

// One character of UTF-8 text: its bytes, and its Windows-1252 byte when the
// code page has one.
struct Character {
    // A view into the text given to characters(), valid only while that text lives.
    std::string_view utf8;
    std::optional<unsigned char> byte;
};

// Splits UTF-8 text into characters (the host's decoder). A broken sequence
// is one character without a byte.
std::vector<Character> characters(std::string_view text) {
    std::vector<Character> out;
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Character decoded = utf8::decodeAt(text, i);
        Character c{text.substr(i, decoded.size), std::nullopt};
        // Broken text is not offered to the code page, and the byte stays empty unless the
        // conversion gives exactly one. "€" is three bytes of UTF-8 but gets the single byte 0x80.
        if (decoded.valid)
            if (const auto bytes = cp1252::fromUtf8(c.utf8); bytes && bytes->size() == 1)
                c.byte = static_cast<unsigned char>((*bytes)[0]);
        out.push_back(c);
        i += decoded.size;
    }
    return out;
}

bool isSpace(const Character& c) {
    // 0xA0 is the no-break space, which looks like an ordinary space at the edge of a name.
    return c.byte && (*c.byte == ' ' || *c.byte == 0xA0);
}

// Bytes that show nothing in a name: C0 controls, DEL and the five codes
// Windows-1252 leaves unassigned.
bool isControl(unsigned char b) {
    // The codes from 0x80 to 0x9F cannot be excluded as a range, since most of them are printable
    // in Windows-1252, such as 0x80 for "€".
    return b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

void addOnce(NameVerdict& verdict, NameFault fault) {
    // Kind and detail must both match: "Ω" typed twice gives one fault, but "Ω" and "Ж" give two.
    for (const NameFault& f : verdict.faults)
        if (f.kind == fault.kind && f.detail == fault.detail) return;
    verdict.faults.push_back(std::move(fault));
}

} // namespace

NameVerdict checkPlayerName(std::string_view name) {
    NameVerdict verdict;
    const std::vector<Character> chars = characters(name);
    verdict.length = chars.size();
    for (const Character& c : chars) {
        if (!c.byte)
            addOnce(verdict, {NameFault::Kind::OutsideCodePage, std::string(c.utf8)});
        else if (isControl(*c.byte))
            addOnce(verdict, {NameFault::Kind::ControlCharacter, {}});
        else if (*c.byte == '"')
            addOnce(verdict, {NameFault::Kind::Quote, {}});
    }
    if (!chars.empty() && (isSpace(chars.front()) || isSpace(chars.back())))
        addOnce(verdict, {NameFault::Kind::OuterSpace, {}});
    // Put in front so that the message starts with the length. For an empty name no other test
    // here adds a fault.
    if (chars.size() != kPlayerNameLength)
        verdict.faults.insert(verdict.faults.begin(), {NameFault::Kind::Length, {}});
    return verdict;
}

std::vector<NameVerdict> checkPlayerNames(const std::vector<PlayerSlot>& players) {
    std::vector<NameVerdict> verdicts;
    verdicts.reserve(players.size());
    for (const PlayerSlot& slot : players)
        verdicts.push_back(checkPlayerName(slot.name));
    // Each pair is visited in both directions, so a shared name is reported on both slots. The
    // comparison is byte for byte, so names differing only in letter case are not the same.
    for (std::size_t i = 0; i < players.size(); ++i) {
        for (std::size_t j = 0; j < players.size(); ++j) {
            if (i == j) continue;
            if (players[i].name == players[j].name) {
                addOnce(verdicts[i], {NameFault::Kind::SameName, players[j].label});
            } else if (players[i].name == players[j].placeholder &&
                       players[j].name != players[j].placeholder) {
                // Suppose player 1 is to be "Player 2" while player 2 becomes "Aldebarn". Once
                // slot 1 is written the map holds "Player 2" twice, and replacing it for slot 2
                // would turn both into "Aldebarn".
                addOnce(verdicts[i], {NameFault::Kind::DefaultOfRenamed, players[j].label});
            }
        }
    }
    return verdicts;
}

std::string describe(const NameFault& fault, std::size_t length) {
    switch (fault.kind) {
    case NameFault::Kind::Length:
        // The fault carries no count, so the length comes from the verdict.
        return "has " + std::to_string(length) + (length == 1 ? " character" : " characters") +
               "; a name needs exactly " + std::to_string(kPlayerNameLength);
    case NameFault::Kind::OuterSpace:
        return "starts or ends with a space";
    case NameFault::Kind::Quote:
        return "holds a double quote (\")";
    case NameFault::Kind::ControlCharacter:
        return "holds a control character";
    case NameFault::Kind::OutsideCodePage:
        return "holds " + fault.detail +
               ", which the game cannot store (only Windows-1252 characters can be used)";
    case NameFault::Kind::SameName:
        return "is also the name of " + fault.detail;
    case NameFault::Kind::DefaultOfRenamed:
        return "is the default name of " + fault.detail + ", which is renamed in the same run";
    }
    return {};
}

std::string refusedNamesMessage(const std::vector<PlayerSlot>& players,
                                const std::vector<NameVerdict>& verdicts) {
    std::string lines;
    for (std::size_t i = 0; i < players.size() && i < verdicts.size(); ++i) {
        if (verdicts[i].accepted()) continue;
        lines += players[i].label + " \"" + players[i].name + "\": ";
        // Each fault is a phrase without a subject, joined to the quoted name, as in: player 3
        // "Bob ": holds a control character; starts or ends with a space.
        for (std::size_t f = 0; f < verdicts[i].faults.size(); ++f) {
            if (f > 0) lines += "; ";
            lines += describe(verdicts[i].faults[f], verdicts[i].length);
        }
        lines += ".\r\n";
    }
    // An empty result means that no compared slot was refused.
    if (lines.empty()) return {};
    return "These player names cannot be written:\r\n" + lines +
           "Nothing has been written. Correct the marked names and try again.";
}

} // namespace seedwright::maps
