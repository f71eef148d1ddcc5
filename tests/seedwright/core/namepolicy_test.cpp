// The name policy: one row per rule, with the message that names the rule.

#include "core/namepolicy.h"

#include "host/host.h"

#include <gtest/gtest.h>

#include <vector>

using namespace seedwright;
using maps::NameRule;

// The rows also fix which rule wins when a name breaks several. "../../Escaped" holds both a
// separator and "..", and must be reported as PathSeparator, so the order of the checks matters to
// the user's message.
TEST(NamePolicy, EachRuleRefusesWithItsMessage) {
    struct Case {
        std::string name;
        NameRule rule;
        // Left empty where another row already pins the wording; such a row still checks the rule
        // and that the message quotes the name.
        std::string message;
    };
    // Follows the offending character in the message. Only the first one found is named:
    // "Bad:Na?e*<>|\"x" holds several reserved characters, but the text stops at the colon.
    const std::string tail = ", which Windows does not allow in a file name (< > : \" / \\ | ? *).";
    // Device names match in either letter case and with an extension: "NUL .x" is refused because
    // the part before the dot, without its trailing space, is NUL. The last row is 252 characters
    // plus the four of ".scn", so 256, one over the limit.
    const Case cases[] = {
        {"", NameRule::Empty, "The name cannot be used: it is empty."},
        {"Tab\tName", NameRule::ControlCharacter,
         "The name \"Tab\tName\" cannot be used: it contains a control character, which Windows "
         "does not allow in a file name."},
        {"Map\x01", NameRule::ControlCharacter, ""},
        {"Karte\xe2\x82\xac\xe2\x98\x83", NameRule::NotWindows1252, // euro is fine, snowman not
         "The name \"Karte\xe2\x82\xac\xe2\x98\x83\" cannot be used: it contains a character "
         "outside the Windows-1252 code page, which the players' Windows cannot hold."},
        {"bad\xff", NameRule::NotWindows1252, ""}, // not UTF-8 at all
        {"../../Escaped", NameRule::PathSeparator,
         "The name \"../../Escaped\" cannot be used: it contains a path separator (/ or \\); a "
         "name cannot lead into another folder."},
        {"..\\Moved", NameRule::PathSeparator, ""},
        {"Sub/Map", NameRule::PathSeparator, ""},
        {"..", NameRule::ParentFolder,
         "The name \"..\" cannot be used: it contains \"..\", which can lead out of the folder."},
        {"Map..v2", NameRule::ParentFolder, ""},
        {"Bad:Na?e*<>|\"x", NameRule::ReservedCharacter,
         "The name \"Bad:Na?e*<>|\"x\" cannot be used: it contains the character :" + tail},
        {"a<b", NameRule::ReservedCharacter,
         "The name \"a<b\" cannot be used: it contains the "
         "character <" +
             tail},
        {"a>b", NameRule::ReservedCharacter, ""},
        {"a\"b", NameRule::ReservedCharacter, ""},
        {"a|b", NameRule::ReservedCharacter, ""},
        {"a?b", NameRule::ReservedCharacter, ""},
        {"a*b", NameRule::ReservedCharacter, ""},
        {"a.", NameRule::TrailingDotOrSpace,
         "The name \"a.\" cannot be used: it ends with a dot or a space, which Windows drops from "
         "a file name."},
        {"Arena ", NameRule::TrailingDotOrSpace, ""},
        {"CON", NameRule::DeviceName,
         "The name \"CON\" cannot be used: it is a device name that Windows reserves (CON, PRN, "
         "AUX, NUL, COM1 to COM9, LPT1 to LPT9)."},
        {"con", NameRule::DeviceName, ""},
        {"Prn.map", NameRule::DeviceName, ""},
        {"aux", NameRule::DeviceName, ""},
        {"NUL .x", NameRule::DeviceName, ""},
        {"COM1", NameRule::DeviceName, ""},
        {"com9.scn", NameRule::DeviceName, ""},
        {"LPT1", NameRule::DeviceName, ""},
        {"lpt9", NameRule::DeviceName, ""},
        {std::string(252, 'n'), NameRule::TooLong,
         "The name \"" + std::string(252, 'n') +
             "\" cannot be used: the file name would be 256 characters long; Windows allows at "
             "most 255."},
    };
    for (const Case& c : cases) {
        // With "/maps" the 252-character row would also break the path limit (5 + 1 + 256 = 262),
        // yet its message speaks of the file name, so that length has to be reported first.
        const maps::NameCheck check = maps::checkName(c.name, "/maps", ".scn");
        EXPECT_FALSE(check) << c.name;
        EXPECT_EQ(check.rule, c.rule) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(check.message, c.message) << c.name;
        }
        // Holds for rows without a full message too. For the empty name the search succeeds at
        // position 0 and proves nothing more.
        EXPECT_NE(check.message.find(c.name), std::string::npos) << c.name;
    }
}

// Near misses of the refusing rules: COM10 and LPT0 lie outside the reserved numbers, CONSOLE
// merely begins with CON, and a leading dot is allowed. The longest name gives 251 + 4 = 255
// characters, exactly the limit.
TEST(NamePolicy, AcceptsOrdinaryMapNames) {
    for (const std::string& name :
         std::vector<std::string>{"My_New_Map", "Arena", "Beta.scn", "a.b", "CONSOLE", "COM10",
                                  "LPT0", "Com", "Caf\xc3\xa9", "Karte \xe2\x82\xac 2",
                                  "4P_Geovale_Ax", ".hidden", std::string(251, 'n')}) {
        // The folder is kept this short so that the longest name also passes the path limit: 2 + 1
        // + 255 = 258, under 259.
        const maps::NameCheck check = maps::checkName(name, "/m", ".scn");
        EXPECT_TRUE(check) << name << ": " << check.message;
        EXPECT_TRUE(check.message.empty());
    }
}

TEST(NamePolicy, TheFullPathMustFitWindows) {
    // 259 characters of path at most: folder, separator, name, extension.
    const std::string folder = "/" + std::string(200, 'f'); // 201 characters
    // This leaves 53 characters for the name: 201 + 1 + 53 + 4 = 259.
    const std::string fits(259 - 201 - 1 - 4, 'n');
    EXPECT_TRUE(maps::checkName(fits, folder, ".scn"));
    // One more character makes 260. The file name itself is only 58 long, so the path limit alone
    // can refuse it.
    const maps::NameCheck longer = maps::checkName(fits + "n", folder, ".scn");
    EXPECT_EQ(longer.rule, NameRule::TooLong);
    EXPECT_NE(longer.message.find("the full path would be 260 characters long; Windows allows at "
                                  "most 259."),
              std::string::npos)
        << longer.message;
    // A relative folder counts from the working folder.
    const std::size_t working = host::utf8FromPath(host::workingFolder()).size();
    // An empty folder stands for the working folder, so its length plus the separator is taken off
    // to land exactly on 259.
    EXPECT_EQ(maps::checkName(std::string(259 - working - 1 - 4, 'n'), "", ".scn").rule,
              NameRule::Ok);
    // Without the 1 for the separator the name is one character longer and the path reaches 260.
    EXPECT_EQ(maps::checkName(std::string(259 - working - 4, 'n'), "", ".scn").rule,
              NameRule::TooLong);
}
