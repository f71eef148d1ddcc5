#pragma once
// A studio window on the offscreen platform with a recording host, a
// program folder and a work folder in a fresh temporary folder.

#include "scripted_host.h"
#include "texture_fixtures.h"
#include "ui/form2.h"
#include "ui/keyboard.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quillmere::testsupport {} // namespace quillmere::testsupport

// Readable QStrings in GoogleTest's failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace quillmere::testsupport {

inline QString qs(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}

// A button's caption as shown, without the '&' of its accelerator.
inline QString shown(const QAbstractButton* b) {
    return b ? withoutAccelerator(b->text()) : QString();
}

class StudioTest : public ::testing::Test {
  protected:
    StudioTest() {
        std::filesystem::create_directories(programDir());
        std::filesystem::create_directories(workDir());
        window = std::make_unique<Form2>();
        window->show();
    }
    ~StudioTest() override { window.reset(); }

    std::filesystem::path programDir() const { return dir / "program"; }
    std::filesystem::path workDir() const { return dir / "work"; }

    template <class T = QWidget> T* find(const char* name) const {
        T* w = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // A click by name also waits for a text save it started to be written,
    // as a user who waits for the file would.
    void click(const char* name) {
        click(find<QAbstractButton>(name));
        waitForTextSave();
    }
    void waitForTextSave() {
        while (window->textSaveRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            50);
    }
    static void click(QAbstractButton* b) {
        ASSERT_NE(b, nullptr);
        b->click(); // a user's click: nothing when the button is disabled
    }

    TempFolder dir;
    ScriptedHost host{qs(dir / "program"), qs(dir / "work")};
    std::unique_ptr<Form2> window;
};

} // namespace quillmere::testsupport
