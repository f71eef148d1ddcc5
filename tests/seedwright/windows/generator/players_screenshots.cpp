// Writes the screenshots of the naming checks, a long-name dialog and the
// path panel: run in the demo working folder (sample seed and premade maps)
// under a 1024x768 display (Xvfb), with the docs folder as the only argument.
//   naming-refused.png      a refused name marked on the naming panel
//   long-name-dialog.png    the delete question for a 240-character map name
//   path-panel.png          the path panel with a premade map chosen

#include "platform/dialogs.h"
#include "screenshot_support.h"
#include "windows/extensions.h"
#include "windows/orvantis.h"
#include "windows/vostrel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

// Answers every box at once, so the window can be shot as the box leaves it.
class Silent : public seedwright::Dialogs {
  public:
    seedwright::Answer message(const QString&, const QString&, seedwright::Icon,
                               seedwright::Buttons, std::optional<seedwright::Answer>) override {
        return seedwright::Answer::Ok;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override {
        return std::nullopt;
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

bool shootScreen(const QString& path) {
    seedwright::testsupport::settle();
    const bool ok = QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: seedwright_players_screenshots DOCS_DIR\n", stderr);
        return 2;
    }
    if (!QFile::exists(QStringLiteral("Dunmarrow3PM2.ini"))) {
        std::fputs("no seed map Dunmarrow3PM2.ini in the working folder\n", stderr);
        return 1;
    }
    const QDir docs(QString::fromLocal8Bit(argv[1]));
    Silent silent;
    seedwright::installDialogs(&silent);

    seedwright::Vostrel frame(seedwright::builtInExtensions().frame);
    frame.move(0, 0);
    frame.show();
    seedwright::Orvantis* main = frame.mainWindow();
    if (!main) return 1;
    auto text = [main](const char* name, const QString& value) {
        if (auto* box = main->findChild<QLineEdit*>(QLatin1String(name))) box->setText(value);
    };
    bool ok = true;

    // A short name and a name clash, refused and marked.
    main->findChild<QComboBox*>(QStringLiteral("Combo1"))->setEditText(QStringLiteral("3"));
    main->findChild<QComboBox*>(QStringLiteral("Combo3"))->setEditText(QStringLiteral("2"));
    text("txtFileName", QStringLiteral("Arena"));
    main->findChild<QPushButton*>(QStringLiteral("cmdSetNames"))->click();
    text("txtNewName_1", QStringLiteral("Aldebarn"));
    text("txtNewName_2", QStringLiteral("Betel"));
    text("txtNewName_3", QStringLiteral("Aldebarn"));
    text("txtCPUname_4", QStringLiteral("Cortexa4"));
    main->findChild<QPushButton*>(QStringLiteral("cmdRenamed"))->click();
    ok &= seedwright::testsupport::saveScreenshot(
        &frame, docs.filePath(QStringLiteral("naming-refused.png")));
    main->findChild<QPushButton*>(QStringLiteral("cmdCancelName"))->click();

    // The real question box for a very long name, over the frame.
    seedwright::installDialogs(nullptr);
    const QString longName = QString(240, QLatin1Char('n')) + QStringLiteral(".scn");
    QTimer::singleShot(300, [&] {
        ok &= shootScreen(docs.filePath(QStringLiteral("long-name-dialog.png")));
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->reject();
    });
    seedwright::dialogs().message(QStringLiteral("Permanently Delete ") +
                                      seedwright::elideFileName(longName) + QStringLiteral("?"),
                                  QStringLiteral("Confirm Delete"), seedwright::Icon::Warning,
                                  seedwright::Buttons::OkCancel);
    seedwright::installDialogs(&silent);

    // The path panel with a premade map chosen.
    main->findChild<QAction*>(QStringLiteral("mnuSen"))->trigger();
    if (auto* combo = main->findChild<QComboBox*>(QStringLiteral("Combo2")))
        combo->setCurrentIndex(0);
    ok &= seedwright::testsupport::saveScreenshot(&frame,
                                                  docs.filePath(QStringLiteral("path-panel.png")));
    seedwright::installDialogs(nullptr);
    return ok ? 0 : 1;
}
