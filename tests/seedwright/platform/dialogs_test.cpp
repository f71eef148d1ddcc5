#include "platform/dialogs.h"
#include "scripted_dialogs.h"

#include <gtest/gtest.h>

using namespace seedwright;

TEST(QtFilter, ConvertsTheSystemFilterForm) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Textures (*.sst)|*.sst", "Textures (*.sst)"},
        {"Text|*.txt|All Files|*.*", "Text (*.txt);;All Files (*.*)"},
        {"Maps|*.scn;*.ees", "Maps (*.scn *.ees)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toQtFilter(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(ScriptedDialogs, InstallsItselfAndAnswersInOrder) {
    testsupport::ScriptedDialogs scripted;
    scripted.expectMessage(Answer::Yes);
    scripted.expectInput(QStringLiteral("typed"));
    EXPECT_EQ(&dialogs(), &scripted);
    EXPECT_EQ(dialogs().message("Sure?", "Title", Icon::Question, Buttons::YesNo), Answer::Yes);
    EXPECT_EQ(dialogs().input("T", "Prompt"), std::optional<QString>("typed"));
    dialogs().beep();
    ASSERT_EQ(scripted.messages().size(), 1u);
    EXPECT_EQ(scripted.messages()[0].icon, Icon::Question);
    EXPECT_EQ(scripted.beeps, 1);
}
