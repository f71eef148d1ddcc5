/*
 * Checks the text helpers for dialogs with tables of cases, the scripted layer with a queue of
 * answers, and the real boxes by opening them. All calls go through dialogs(), which returns
 * whichever layer was last installed, so that layer is state shared between tests. The scripted
 * one installs itself when constructed and uninstalls itself when destroyed. The real boxes need
 * an application object and no scripted layer before they open.
 */
#include "platform/dialogs.h"
#include "qt_support.h"
#include "scripted_dialogs.h"

#include <QAbstractButton>
#include <QDialog>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

using namespace seedwright;

TEST(QtFilter, ConvertsTheSystemFilterForm) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Bars separate labels from patterns: the second row has four fields, so it gives two filters
    // joined by ";;". Semicolons within a pattern become spaces, and a label that already shows
    // its pattern does not get it twice.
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
    // Answers must be queued in the order of the calls below; a call of another kind at the front
    // of the queue fails the test.
    scripted.expectMessage(Answer::Yes);
    scripted.expectInput(QStringLiteral("typed"));
    EXPECT_EQ(&dialogs(), &scripted);
    EXPECT_EQ(dialogs().message("Sure?", "Title", Icon::Question, Buttons::YesNo), Answer::Yes);
    EXPECT_EQ(dialogs().input("T", "Prompt"), std::optional<QString>("typed"));
    dialogs().beep();
    // Three calls were recorded, but messages() leaves out the input and the beep.
    ASSERT_EQ(scripted.messages().size(), 1u);
    EXPECT_EQ(scripted.messages()[0].icon, Icon::Question);
    EXPECT_EQ(scripted.beeps, 1);
}

namespace {

// What a real box looked like once it was showing.
struct Shown {
    int width = 0;       // the box with its frame
    int screenWidth = 0; // available width of its screen
    bool buttonsInside = false;
    bool opened = false;
};

// Opens the real box through `ask`, measures it as soon as it shows and
// closes it with its reject answer.
template <class Ask> Shown measure(Ask ask) {
    Shown shown;
    // Queued before ask() blocks, so it fires inside the box's own event loop, while the box is
    // the active modal widget.
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box) return;
        shown.opened = true;
        shown.width = box->frameGeometry().width();
        shown.screenWidth = box->screen()->availableGeometry().width();
        shown.buttonsInside = true;
        for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) {
            if (!b->isVisible()) continue;
            // A button may sit in a nested widget, so its corner is mapped to the box's
            // coordinates before the comparison.
            const QRect r(b->mapTo(box, QPoint(0, 0)), b->size());
            if (!box->rect().contains(r)) shown.buttonsInside = false;
        }
        // Ends the modal loop; without it ask() would never return.
        box->reject();
    });
    ask();
    return shown;
}

} // namespace

// A 240-character map name in a question or a prompt: the box wraps it and
// stays within the screen with its buttons on it.
TEST(RealDialogs, LongTextsWrapAndBoxesStayWithinTheScreen) {
    testsupport::ensureApplication();
    installDialogs(nullptr);
    const QString longName = QString(240, QLatin1Char('n')) + QStringLiteral(".scn");
    const QString prompt =
        QStringLiteral("Please enter number of players in this map - ") + longName +
        QStringLiteral(" If known, this method is quicker than letting the system detect for it. "
                       "Leave blank or non-numeric answers will start auto detect.");

    const Shown question = measure([&] {
        dialogs().message(QStringLiteral("Permanently Delete ") + longName + QStringLiteral("?"),
                          QStringLiteral("Confirm Delete"), Icon::Warning, Buttons::OkCancel);
    });
    ASSERT_TRUE(question.opened);
    EXPECT_LE(question.width, question.screenWidth);
    EXPECT_TRUE(question.buttonsInside);

    // Starts with a value, so nullopt at the end proves that the rejected box set it.
    std::optional<QString> answer = QStringLiteral("not asked");
    const Shown input =
        measure([&] { answer = dialogs().input(QStringLiteral("Number of Players"), prompt); });
    ASSERT_TRUE(input.opened);
    EXPECT_LE(input.width, input.screenWidth);
    EXPECT_TRUE(input.buttonsInside);
    EXPECT_EQ(answer, std::nullopt);
}

TEST(ElideFileName, KeepsShortNamesAndTheExtensionOfLongOnes) {
    struct Case {
        QString name;
        int max;
        QString expected;
    };
    const QChar dots(0x2026);
    // The ellipsis counts as one character and three characters stay before the extension: with a
    // limit of 16, 8 + 1 + 3 + 4. Without an extension, a limit of 10 gives 6 + 1 + 3. A name
    // exactly at the limit is unchanged.
    const Case cases[] = {
        {QStringLiteral("Alpha.scn"), 48, QStringLiteral("Alpha.scn")},
        {QString(48, QLatin1Char('a')), 48, QString(48, QLatin1Char('a'))},
        {QStringLiteral("abcdefghijklmnopqrst.scn"), 16,
         QStringLiteral("abcdefgh") + dots + QStringLiteral("rst.scn")},
        {QStringLiteral("abcdefghijklmnopqrstuvwxyz"), 10,
         QStringLiteral("abcdef") + dots + QStringLiteral("xyz")},
        // A dot far from the end is no extension.
        {QStringLiteral("map.version-with-a-long-tail-name"), 12,
         QStringLiteral("map.vers") + dots + QStringLiteral("ame")},
    };
    for (const Case& c : cases) {
        const QString got = elideFileName(c.name, c.max);
        EXPECT_EQ(got, c.expected) << c.name.toStdString();
        EXPECT_LE(got.size(), c.max) << c.name.toStdString();
    }
}
