/*
 * Gives each window test its own folder tree and its own frame, and drives the widgets through
 * their object names. SetUp makes the tree under the temp folder and moves the process into it; a
 * test may then write the settings files and call start(), which builds the frame. The helpers
 * that look up widgets need that frame, so they come after start(). TearDown destroys the frame
 * first, then leaves the folder and deletes it. The working folder belongs to the whole process,
 * so two of these tests cannot run side by side in one process.
 */
#pragma once
// A fixture for tests of the map tool's windows: a fresh working folder with
// a Scenarios and a Saved Games folder, the scripted dialog layer, and the
// frame with its main window, driven by object names.

#include "captions.h"
#include "host/host.h"
#include "scripted_dialogs.h"
#include "windows/orvantis.h"
#include "windows/vostrel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace seedwright::testsupport {

namespace fs = std::filesystem;

inline void ensureApplication() {
    if (QApplication::instance()) return;
    // QApplication keeps a reference to argc and uses argv for its whole life, so all three are
    // static. The object is not deleted and serves every suite in the process.
    static int argc = 1;
    static char name[] = "seedwright_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

class WindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ensureApplication(); }

    void SetUp() override {
        previous = fs::current_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() /
               (std::string("seedwright-win-") + info->test_suite_name() + "-" + info->name());
        // A run that broke off may have left a folder of the same name, so it is cleared first.
        fs::remove_all(root);
        fs::create_directories(root / "Game" / "Scenarios");
        fs::create_directories(root / "Game" / "Saved Games");
        fs::current_path(root);
        scenarios = QString::fromStdString(host::utf8FromPath(root / "Game" / "Scenarios"));
        saved = QString::fromStdString(host::utf8FromPath(root / "Game" / "Saved Games"));
    }

    void TearDown() override {
        frame.reset();
        // No event loop runs here, so objects handed to deleteLater() would stay alive unless
        // their delete events are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Windows refuses to remove a folder that is a process's working folder, so the old one is
        // restored before the removal.
        fs::current_path(previous);
        std::error_code ec;
        for (auto& entry : fs::recursive_directory_iterator(root, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }

    // Both settings files pointing at the test's game folders.
    void writeSettings() {
        writeFile(root / "Vostrel1.ini", scenarios.toStdString() + "\r\n");
        writeFile(root / "Vostrel2.ini", saved.toStdString() + "\r\n");
    }
    static void writeFile(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string readFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path scenarioPath(const std::string& name) const {
        return root / "Game" / "Scenarios" / name;
    }
    fs::path savedPath(const std::string& name) const {
        return root / "Game" / "Saved Games" / name;
    }

    Vostrel& start(Vostrel::Plugins plugins = {}) {
        frame = std::make_unique<Vostrel>(std::move(plugins));
        frame->show();
        QApplication::processEvents();
        return *frame;
    }
    Orvantis* mainWindow() const { return frame->mainWindow(); }

    template <class T = QWidget> T* find(const QString& name) const {
        // A missing object is a recorded test failure but not an exit: callers get null and must
        // test for it, as click() and listed() do.
        T* found = frame->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    void click(const QString& name) {
        if (auto* b = find<QAbstractButton>(name)) b->click();
    }
    void trigger(const QString& name) {
        if (auto* a = find<QAction>(name)) a->trigger();
    }
    QStringList menuBarTitles() const {
        QStringList titles;
        for (QAction* a : frame->menuBar()->actions())
            titles << a->text();
        return titles;
    }
    QStringList listed(const QString& list) const {
        QStringList names;
        if (auto* w = find<QListWidget>(list))
            for (int i = 0; i < w->count(); ++i)
                names << w->item(i)->text();
        return names;
    }
    // Highlights `name` in a file list, as a click on it would.
    void pick(const QString& list, const QString& name) {
        auto* w = find<QListWidget>(list);
        if (!w) return;
        const auto items = w->findItems(name, Qt::MatchExactly);
        // ASSERT_EQ leaves pick() at once, so first() is not called on an empty list; two entries
        // of the same name fail as well.
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        w->setCurrentItem(items.first());
    }

    fs::path previous;
    fs::path root;
    QString scenarios;
    QString saved;
    ScriptedDialogs dialogs;
    std::unique_ptr<Vostrel> frame;
};

} // namespace seedwright::testsupport
