/*
 * Checks the rules for player names in three steps: a name alone, the names of one map against
 * each other, and the text shown to the user. The verdicts come back in slot order, and the
 * message is built from the slots and their verdicts together, so the two lists must match in
 * length and order. The tables compare the kinds of fault in sequence, which means a change in the
 * order of the checks fails these tests even if the same faults are found.
 */
#include "core/playername.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace seedwright::maps;
using Kind = NameFault::Kind;

namespace {

// Drops the details and keeps the order, so a whole verdict can be compared with a short list.
std::vector<Kind> kinds(const NameVerdict& v) {
    std::vector<Kind> out;
    for (const auto& f : v.faults)
        out.push_back(f.kind);
    return out;
}

// A human slot uses the same text for its label and for the placeholder in the map.
PlayerSlot human(int k, std::string name) {
    return {"Player " + std::to_string(k), "Player " + std::to_string(k), std::move(name)};
}
// Here the two differ: slot 3 is shown as "Computer player 3", while the map holds "CPUpla 3",
// which is eight characters like "Player 3".
PlayerSlot computer(int k, std::string name) {
    return {"Computer player " + std::to_string(k), "CPUpla " + std::to_string(k), std::move(name)};
}

} // namespace

// Each name on its own: the length counts characters as the code page's
// bytes, and every fault the engine or the game would trip over is named.
TEST(PlayerName, OneNameOnItsOwn) {
    struct Case {
        const char* name;
        // Counts characters, not UTF-8 bytes: the euro sign takes three bytes in the source but
        // adds 1.
        std::size_t length;
        std::vector<Kind> faults;
    };
    // Some literals are split because a hex escape takes in every hex digit that follows: "\xA0"
    // joined to "Aldebar" would swallow the A. The last row shows the order of faults: length,
    // quote, then outer space, although the space comes first in the name. Its length is 1 + 5 + 1
    // = 7.
    const Case cases[] = {
        {"Aldebarn", 8, {}},
        {"Player 3", 8, {}},
        {"J\xC3\xBCrgen_1", 8, {}}, // ü is one byte
        {"\xE2\x82\xAC"
         "uro1234",
         8,
         {}}, // € is one byte (0x80)
        {"Betel", 5, {Kind::Length}},
        {"", 0, {Kind::Length}},
        {"Aldebar ", 8, {Kind::OuterSpace}},
        {" Aldebar", 8, {Kind::OuterSpace}},
        {"\xC2\xA0"
         "Aldebar",
         8,
         {Kind::OuterSpace}},                       // a no-break space at the start
        {"Aldebar\xC2\xA0", 8, {Kind::OuterSpace}}, // and at the end
        {"Alde\xC2\xA0"
         "bar",
         8,
         {}},                // inside, like a space
        {"Alde bar", 8, {}}, // a space inside is fine
        {"\"Aldeba\"", 8, {Kind::Quote}},
        {"Al\"debar", 8, {Kind::Quote}},
        {"Alde\tbar", 8, {Kind::ControlCharacter}},
        {"Alde\xC2\x81"
         "bar",
         8,
         {Kind::ControlCharacter}}, // unassigned 0x81
        {"\xE7\x8E\x8B\xE7\x8E\x8B"
         "abcdef",
         8,
         {Kind::OutsideCodePage}}, // CJK
        {"\xF0\x9F\x98\x80"
         "abcdefg",
         8,
         {Kind::OutsideCodePage}}, // emoji: one character
        {"\xF0\x9F\x98\x80"
         "abcdefgh",
         9,
         {Kind::Length, Kind::OutsideCodePage}},
        {"\xFF"
         "bcdefgh",
         8,
         {Kind::OutsideCodePage}}, // broken UTF-8
        {" short\"", 7, {Kind::Length, Kind::Quote, Kind::OuterSpace}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NameVerdict v = checkPlayerName(c.name);
        EXPECT_EQ(v.length, c.length);
        EXPECT_EQ(kinds(v), c.faults);
        // Accepted must mean exactly that no fault was found.
        EXPECT_EQ(v.accepted(), c.faults.empty());
    }
    // The same CJK character twice is named once.
    const NameVerdict cjk = checkPlayerName("\xE7\x8E\x8B\xE7\x8E\x8B"
                                            "abcdef");
    ASSERT_EQ(cjk.faults.size(), 1u);
    EXPECT_EQ(cjk.faults[0].detail, "\xE7\x8E\x8B");
}

// Names among the slots of one map: final names are unique, the slots that
// keep their placeholder included, and no name is the placeholder of a slot
// the same run renames.
TEST(PlayerName, NamesAmongTheSlotsOfAMap) {
    struct Case {
        const char* what;
        std::vector<PlayerSlot> slots;
        // One inner list for each slot, in the same order as the slots.
        std::vector<std::vector<Kind>> faults;
    };
    // Names are replaced one slot after another, everywhere in the map. If slot 1 became "Player
    // 2" while slot 2 is still to be renamed, the second replacement would hit both. That is
    // DefaultOfRenamed. When slot 2 keeps "Player 2" there is no second replacement, only two
    // equal names, so the fault is SameName.
    const Case cases[] = {
        {"all different", {human(1, "Aldebarn"), human(2, "Betelgue")}, {{}, {}}},
        {"placeholders kept", {human(1, "Player 1"), human(2, "Player 2")}, {{}, {}}},
        {"typed twice",
         {human(1, "Aldebarn"), human(2, "Aldebarn")},
         {{Kind::SameName}, {Kind::SameName}}},
        {"a kept placeholder typed for another slot",
         {human(1, "Player 2"), human(2, "Player 2")},
         {{Kind::SameName}, {Kind::SameName}}},
        {"the placeholder of a renamed slot",
         {human(1, "Player 2"), human(2, "Betelgue")},
         {{Kind::DefaultOfRenamed}, {}}},
        {"placeholders swapped",
         {human(1, "Player 2"), human(2, "Player 1")},
         {{Kind::DefaultOfRenamed}, {Kind::DefaultOfRenamed}}},
        {"a computer placeholder",
         {human(1, "CPUpla 3"), human(2, "Betelgue"), computer(3, "Cortexa3")},
         {{Kind::DefaultOfRenamed}, {}, {}}},
        {"a slot's own placeholder", {human(1, "Aldebarn"), computer(3, "CPUpla 3")}, {{}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto verdicts = checkPlayerNames(c.slots);
        // Stops here on a mismatch, since the loop indexes both lists with the same number.
        ASSERT_EQ(verdicts.size(), c.faults.size());
        for (std::size_t i = 0; i < verdicts.size(); ++i)
            EXPECT_EQ(kinds(verdicts[i]), c.faults[i]) << "slot " << i;
    }
}

// Slots 1 and 3 share a name and each line points to the other. "Dorado  " is six letters and two
// spaces, so its length is right and only the spaces are faulted.
TEST(PlayerName, OneMessageNamesEveryRefusedSlotAndWhy) {
    const std::vector<PlayerSlot> slots = {human(1, "Aldebarn"), human(2, "Betel"),
                                           human(3, "Aldebarn"), human(4, "Dorado  ")};
    const auto verdicts = checkPlayerNames(slots);
    EXPECT_EQ(refusedNamesMessage(slots, verdicts),
              "These player names cannot be written:\r\n"
              "Player 1 \"Aldebarn\": is also the name of Player 3.\r\n"
              "Player 2 \"Betel\": has 5 characters; a name needs exactly 8.\r\n"
              "Player 3 \"Aldebarn\": is also the name of Player 1.\r\n"
              "Player 4 \"Dorado  \": starts or ends with a space.\r\n"
              "Nothing has been written. Correct the marked names and try again.");
    // A slot that keeps its own placeholder is no fault, so nothing is refused and the message is
    // empty.
    const std::vector<PlayerSlot> good = {human(1, "Aldebarn"), human(2, "Player 2")};
    EXPECT_EQ(refusedNamesMessage(good, checkPlayerNames(good)), "");
    // One is the only case that needs the singular "character".
    EXPECT_EQ(describe({Kind::Length, {}}, 1), "has 1 character; a name needs exactly 8");
    EXPECT_EQ(describe({Kind::OutsideCodePage, "\xE7\x8E\x8B"}, 8),
              "holds \xE7\x8E\x8B, which the game cannot store (only Windows-1252 characters can "
              "be used)");
}
