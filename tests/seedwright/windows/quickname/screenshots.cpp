// Writes the README screenshots of the Quick Name window and the premade
// maps: run in a copy of the demo working folder under a display (Xvfb), with
// the docs folder as the only argument.
//   quickname.png   the frame with the Quick Name window, names being edited
//   premade.png     the main window's path panel with a premade map chosen

#include "platform/dialogs.h"
#include "screenshot_support.h"
#include "windows/extensions.h"
#include "windows/orvantis.h"
#include "windows/quickname.h"
#include "windows/vostrel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>

#include <cstdio>

namespace {

// Answers every dialog at once: blank input (auto detection), OK.
class AnswerEverything : public seedwright::Dialogs {
  public:
    seedwright::Answer message(const QString&, const QString&, seedwright::Icon,
                               seedwright::Buttons, std::optional<seedwright::Answer>) override {
        return seedwright::Answer::Ok;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override {
        return QString();
    }
    std::optional<QString> openFile(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> saveFile(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QStringList> openFiles(const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> chooseFolder(const QString&) override { return std::nullopt; }
    void beep() override {}
};

using seedwright::testsupport::saveScreenshot;
using seedwright::testsupport::settle;

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: quickname_screenshots DOCS_DIR\n", stderr);
        return 2;
    }
    const QDir docs(QString::fromLocal8Bit(argv[1]));
    AnswerEverything answers;
    seedwright::installDialogs(&answers);

    seedwright::Vostrel frame(seedwright::builtInExtensions().frame);
    frame.move(0, 0);
    frame.show();

    // The path panel with the premade maps, one of them chosen.
    bool ok = false;
    if (seedwright::Orvantis* main = frame.mainWindow()) {
        main->findChild<QAction*>(QStringLiteral("mnuSen"))->trigger();
        if (auto* combo = main->findChild<QComboBox*>(QStringLiteral("Combo2")))
            combo->setCurrentIndex(0);
        ok = saveScreenshot(main, docs.filePath(QStringLiteral("premade.png")));
    }

    // The Quick Name window after detection, two names typed.
    frame.findChild<QAction*>(QStringLiteral("mnuQuick"))->trigger();
    settle();
    auto* quick = qobject_cast<seedwright::QuickName*>(frame.quickNameWindow());
    if (!quick) return 1;
    auto* list = quick->findChild<QListWidget*>(QStringLiteral("FileQuick"));
    const auto found = list->findItems(QStringLiteral("Riverfork.bak"), Qt::MatchExactly);
    if (!found.isEmpty()) {
        list->setCurrentItem(found.front());
        quick->findChild<QPushButton*>(QStringLiteral("cmdOpenQuick"))->click();
        quick->findChild<QLineEdit*>(QStringLiteral("txtNewName_1"))
            ->setText(QStringLiteral("Aldric01"));
        quick->findChild<QLineEdit*>(QStringLiteral("txtNewName_2"))
            ->setText(QStringLiteral("Brenna02"));
    }
    ok = saveScreenshot(&frame, docs.filePath(QStringLiteral("quickname.png"))) && ok;
    seedwright::installDialogs(nullptr);
    return ok ? 0 : 1;
}
