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

// A question before something is deleted defaults to Cancel: Enter keeps the
// file. Other OK/Cancel questions keep OK as their default.
TEST(QtDialogs, ADeleteQuestionDefaultsToCancel) {
    if (!QApplication::instance()) new QApplication(argc, argv);
    QtDialogs real;
    whenTheBoxIsUp([](QMessageBox& box) {
        EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::Cancel));
        QTest::keyClick(&box, Qt::Key_Return);
    });
    EXPECT_EQ(real.message("Permanently Delete Alpha.scn?", "Confirm Delete", Icon::Warning,
                           Buttons::OkCancel, Answer::Cancel),
              Answer::Cancel);
    whenTheBoxIsUp([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
    EXPECT_EQ(real.message("Rename Process Complete.", "Confirm Rename", Icon::Information,
                           Buttons::OkCancel),
              Answer::Ok);
}

// A box opens over the program's window, also while no window is active (as
// after a window of another program took the focus): the registered main
// window, else any shown window of the program; never centred on the screen
// with no parent while a window is shown.
TEST(QtDialogs, MessageBoxesOpenOverTheProgramsWindow) {
    if (!QApplication::instance()) new QApplication(argc, argv);
    QtDialogs real;
    QWidget frame;
    frame.setWindowTitle(QStringLiteral("Orvantis"));
    frame.resize(300, 200);
    QWidget other;
    other.resize(100, 100);

    struct Case {
        const char* what;
        bool registerFrame;
        bool showOther;
        QWidget* expected;
    };
    const Case cases[] = {
        {"registered and shown", true, true, &frame},
        {"not registered, the only window", false, false, &frame},
    };
    for (const Case& c : cases) {
        setDialogOwner(c.registerFrame ? &frame : nullptr);
        frame.show();
        other.setVisible(c.showOther);
        QApplication::setActiveWindow(nullptr);
        QWidget* parent = nullptr;
        whenTheBoxIsUp([&parent](QMessageBox& box) {
            parent = box.parentWidget();
            box.button(QMessageBox::Ok)->click();
        });
        real.message("File Not Selected", QString(), Icon::Warning, Buttons::Ok);
        EXPECT_EQ(parent, c.expected) << c.what;
        other.hide();
    }
    // The active window, when there is one, is the one that asks.
    other.show();
    QApplication::setActiveWindow(&other);
    if (QApplication::activeWindow() == &other) {
        QWidget* parent = nullptr;
        whenTheBoxIsUp([&parent](QMessageBox& box) {
            parent = box.parentWidget();
            box.button(QMessageBox::Ok)->click();
        });
        real.message("File Not Selected", QString(), Icon::Warning, Buttons::Ok);
        EXPECT_EQ(parent, &other);
    }
    setDialogOwner(nullptr);
}
