// The real dialog layer on the offscreen platform: a Yes/No question asks
// before something is replaced, so Enter and the close button answer No.

#include "platform/qtdialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace seedwright;

namespace {

int argc = 1;
char arg0[] = "qtdialogs_test";
char* argv[] = {arg0, nullptr};

// Runs `answer` on the message box once it is up.
void whenTheBoxIsUp(std::function<void(QMessageBox&)> answer) {
    QTimer::singleShot(0, [answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        answer(*box);
    });
}

} // namespace

TEST(QtDialogs, AYesNoQuestionDefaultsToNo) {
    if (!QApplication::instance()) new QApplication(argc, argv);
    QtDialogs real;

    whenTheBoxIsUp([](QMessageBox& box) {
        EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::No));
        EXPECT_EQ(box.text(), "Arena.scn already exists. Replace it?");
        QTest::keyClick(&box, Qt::Key_Return);
    });
    EXPECT_EQ(real.message("Arena.scn already exists. Replace it?", QString(), Icon::Question,
                           Buttons::YesNo),
              Answer::No);

    whenTheBoxIsUp([](QMessageBox& box) { box.close(); }); // the close button
    EXPECT_EQ(real.message("Replace?", QString(), Icon::Question, Buttons::YesNo), Answer::No);

    whenTheBoxIsUp([](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
    EXPECT_EQ(real.message("Replace?", QString(), Icon::Question, Buttons::YesNo), Answer::Yes);
}
