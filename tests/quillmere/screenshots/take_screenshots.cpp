// Drives the studio windows through each panel with the sample files and
// saves a PNG of each: take_quillmere_screenshots SAMPLE_FOLDER DOCS_FOLDER.
// Dialogs are answered from a queue instead of being shown.

#include "platform/host.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/frmtip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <deque>

using namespace quillmere;

namespace {

class QueuedHost : public Host {
  public:
    QueuedHost(QString folder) : folder_(std::move(folder)) {}
    std::deque<QString> files; // answers of the file dialogs, in order

    Answer message(const QString&, const QString&, Icon, Buttons) override { return Answer::Ok; }
    std::optional<QString> input(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> openFile(const QString&, const QString&, const QString&) override {
        return next();
    }
    std::optional<QString> saveFile(const QString&, const QString&, const QString&) override {
        return next();
    }
    void beep() override {}
    bool startProgram(const QString&, const QStringList&, QString*) override { return true; }
    ProcessResult runProgram(const QString&, const QStringList&) override { return {}; }
    bool openViewer(Viewer, const QString&, QString*) override { return true; }
    QString programFolder() override { return folder_; }
    QString workFolder() override { return folder_; }

  private:
    std::optional<QString> next() {
        if (files.empty()) return std::nullopt;
        QString f = files.front();
        files.pop_front();
        return f;
    }
    QString folder_;
};

void settle() {
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

bool save(QWidget* w, const QString& path) {
    settle();
    const bool ok = w->grab().save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

void click(QWidget* root, const char* name) {
    if (auto* b = root->findChild<QAbstractButton*>(QLatin1String(name))) b->click();
    settle();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: take_quillmere_screenshots SAMPLE_FOLDER DOCS_FOLDER\n");
        return 2;
    }
    const QDir samples(QString::fromLocal8Bit(argv[1]));
    const QDir docs(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(docs.path());
    const QString work = QDir::temp().filePath(QStringLiteral("quillmere-screenshots"));
    QDir().mkpath(work);
    QueuedHost host(work);
    installHost(&host);

    bool ok = true;
    Form2 studio;
    studio.resize(980, 660);
    studio.show();
    ok &= save(&studio, docs.filePath("quillmere-main.png"));

    click(&studio, "Bo_SST");
    host.files = {samples.filePath("banner32.sst")};
    click(&studio, "Bo_Open");
    ok &= save(&studio, docs.filePath("quillmere-textures.png"));
    click(&studio, "shmask");
    ok &= save(&studio, docs.filePath("quillmere-textures-enable-mask.png"));
    click(&studio, "Option1");
    ok &= save(&studio, docs.filePath("quillmere-textures-show-mask.png"));
    click(&studio, "shmask");
    click(&studio, "mask");

    click(&studio, "Bo_TAI");
    host.files = {samples.filePath("archer.tai")};
    click(&studio, "Bo_Open");
    ok &= save(&studio, docs.filePath("quillmere-unit-ai.png"));

    click(&studio, "Bo_Log");
    host.files = {samples.filePath("battle.log")};
    click(&studio, "Bo_Open");
    ok &= save(&studio, docs.filePath("quillmere-log.png"));

    click(&studio, "Bo_Misc");
    if (frmTip* tip = studio.tipWindow()) ok &= save(tip, docs.filePath("quillmere-tip.png"));

    click(&studio, "Bo_PK01");
    if (Form1* front = studio.decompressorWindow()) {
        ok &= save(front, docs.filePath("quillmere-decompressor.png"));
        host.files = {samples.filePath("packed.tai"), QDir(work).filePath("archer.tai")};
        click(front, "Bo_ssainput");
        click(front, "Bo_output");
        ok &= save(front, docs.filePath("quillmere-decompressor-chosen.png"));
    }
    installHost(nullptr);
    return ok ? 0 : 1;
}
