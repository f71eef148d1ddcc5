// Writes the README screenshot of the naming panel: run in the demo working
// folder (which holds the sample seed maps) under a display (Xvfb), with the
// docs folder as the only argument.
//   generator-naming.png   three humans and two computer players being named

#include "screenshot_support.h"
#include "windows/extensions.h"
#include "windows/generator.h"
#include "windows/orvantis.h"
#include "windows/vostrel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: seedwright_generator_screenshot DOCS_DIR\n", stderr);
        return 2;
    }
    if (!QFile::exists(QStringLiteral("Dunmarrow3PM2.ini"))) {
        std::fputs("no seed map Dunmarrow3PM2.ini in the working folder\n", stderr);
        return 1;
    }
    const QDir docs(QString::fromLocal8Bit(argv[1]));
    seedwright::Vostrel frame(seedwright::builtInExtensions().frame);
    frame.move(0, 0);
    frame.show();
    seedwright::Orvantis* main = frame.mainWindow();
    if (!main) return 1;
    auto text = [main](const char* name, const QString& value) {
        if (auto* box = main->findChild<QLineEdit*>(QLatin1String(name))) box->setText(value);
    };
    main->findChild<QComboBox*>(QStringLiteral("Combo1"))->setEditText(QStringLiteral("3"));
    main->findChild<QComboBox*>(QStringLiteral("Combo3"))->setEditText(QStringLiteral("2"));
    text("txtFileName", QStringLiteral("Arena"));
    main->findChild<QPushButton*>(QStringLiteral("cmdSetNames"))->click();
    text("txtNewName_1", QStringLiteral("Aldebarn"));
    text("txtNewName_2", QStringLiteral("Betelgue"));
    text("txtNewName_3", QStringLiteral("Canop"));
    text("txtCPUname_4", QStringLiteral("Cortexa4"));
    const bool ok = seedwright::testsupport::saveScreenshot(
        &frame, docs.filePath(QStringLiteral("generator-naming.png")));
    return ok ? 0 : 1;
}
