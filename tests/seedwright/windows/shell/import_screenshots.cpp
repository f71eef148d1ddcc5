// Screenshots of a player's first start and of an import of seed maps, for
// the README and the manual; run under a display (Xvfb) by
// scripts/screenshot-import.sh, in an empty working folder:
//   seedwright_import_screenshots DOCS_DIR SUFFIX PACK_FOLDER
// writes seedwright-first-start<SUFFIX>.png (the panel Seed Maps) and
// seedwright-import<SUFFIX>.png (the report of the import of PACK_FOLDER,
// over the frame).

#include "platform/qtdialogs.h"
#include "screenshot_support.h"
#include "windows/extensions.h"
#include "windows/importseeds.h"
#include "windows/vostrel.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>

namespace {

using seedwright::testsupport::settle;

// The real message boxes, photographed with the frame behind them before
// they answer (No to a question, so nothing of the player's is replaced).
class PhotographedDialogs : public seedwright::QtDialogs {
  public:
    PhotographedDialogs(QWidget* frame, QString path) : frame_(frame), path_(std::move(path)) {}
    seedwright::Answer message(const QString& text, const QString& title, seedwright::Icon icon,
                               seedwright::Buttons buttons,
                               std::optional<seedwright::Answer>) override {
        QMessageBox box(icon == seedwright::Icon::Warning ? QMessageBox::Warning
                                                          : QMessageBox::Information,
                        title, text, QMessageBox::Ok, seedwright::dialogParent());
        box.setTextFormat(Qt::PlainText);
        box.show();
        settle();
        const QRect area = frame_->frameGeometry().united(box.frameGeometry());
        shot_ = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                             area.height());
        box.close();
        return buttons == seedwright::Buttons::YesNo ? seedwright::Answer::No
                                                     : seedwright::Answer::Ok;
    }
    bool save() const {
        const bool ok = !shot_.isNull() && shot_.save(path_);
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path_));
        return ok;
    }

  private:
    QWidget* frame_;
    QString path_;
    QPixmap shot_;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fputs("usage: seedwright_import_screenshots DOCS_DIR SUFFIX PACK_FOLDER\n", stderr);
        return 2;
    }
    QApplication::setApplicationName(QStringLiteral("Orvantis"));
    const QDir docs(QString::fromLocal8Bit(argv[1]));
    const QString suffix = QString::fromLocal8Bit(argv[2]);
    seedwright::Vostrel frame(std::move(seedwright::builtInExtensions().frame));
    frame.show();
    settle();
    const QString first = docs.filePath(QStringLiteral("seedwright-first-start%1.png").arg(suffix));
    bool ok = QGuiApplication::primaryScreen()
                  ->grabWindow(0, frame.frameGeometry().x(), frame.frameGeometry().y(),
                               frame.frameGeometry().width(), frame.frameGeometry().height())
                  .save(first);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(first));

    PhotographedDialogs photographed(
        &frame, docs.filePath(QStringLiteral("seedwright-import%1.png").arg(suffix)));
    seedwright::installDialogs(&photographed);
    seedwright::importPicked({QString::fromLocal8Bit(argv[3])});
    ok = photographed.save() && ok;
    seedwright::installDialogs(nullptr);
    return ok ? 0 : 1;
}
