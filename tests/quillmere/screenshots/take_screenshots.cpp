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
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QTimer>

#include <cstdio>
#include <deque>

using namespace quillmere;

namespace {

// The last message box asked for, shown later as a real one for its picture.
struct ShownMessage {
    QString text;
    QString title;
    Icon icon = Icon::None;
};

// File, save and folder dialogs share one queue, so answers must be queued in the order in which
// the window asks, whatever the kind of dialog.
class QueuedHost : public Host {
  public:
    QueuedHost(QString folder, QString programFolder)
        : folder_(std::move(folder)), programFolder_(std::move(programFolder)) {}
    std::deque<QString> files; // answers of the file dialogs, in order
    ShownMessage last;         // the last message box

    // Answers Ok whatever buttons were asked for. Each message overwrites the one before, so its
    // picture has to be taken before the next one comes.
    Answer message(const QString& text, const QString& title, Icon icon, Buttons) override {
        last = {text, title, icon};
        return Answer::Ok;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> openFile(const QString&, const QString&, const QString&) override {
        return next();
    }
    std::optional<QString> saveFile(const QString&, const QString&, const QString&) override {
        return next();
    }
    std::optional<QString> chooseFolder(const QString&, const QString&) override { return next(); }
    void beep() override {}
    bool startProgram(const QString&, const QStringList&, QString*) override { return true; }
    ProcessResult runProgram(const QString& program, const QStringList& arguments) override {
        return runAndWait(program, arguments); // the real decompressor
    }
    bool openViewer(Viewer, const QString&, QString*) override { return true; }
    QString programFolder() override { return programFolder_; }
    QString workFolder() override { return folder_; }

  private:
    // Hands out each answer once. An empty queue gives no value instead of waiting, so an
    // unplanned dialog cannot stall the run.
    std::optional<QString> next() {
        if (files.empty()) return std::nullopt;
        QString f = files.front();
        files.pop_front();
        return f;
    }
    QString folder_;
    QString programFolder_;
};

// Handling an event can post new ones, such as a repaint after a layout, hence several passes.
// This does not wait for longer work; main has timed loops for that.
void settle() {
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

bool save(QWidget* w, const QString& path) {
    settle();
    // grab draws the widget and its children rather than copying the screen, so a window lying on
    // top does not get into the picture.
    const bool ok = w->grab().save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// A real message box with the text the window asked for.
bool saveMessage(const ShownMessage& m, const QString& path) {
    // Indexed by the number of the Icon value, so the order here has to match that enum.
    const QMessageBox::Icon icons[] = {QMessageBox::NoIcon, QMessageBox::Information,
                                       QMessageBox::Warning, QMessageBox::Critical,
                                       QMessageBox::Question};
    QMessageBox box(icons[static_cast<int>(m.icon)],
                    m.title.isEmpty() ? QStringLiteral("Quillmere") : m.title, m.text,
                    QMessageBox::Ok);
    // show returns at once, where exec would wait for somebody to press Ok.
    box.show();
    const bool ok = save(&box, path);
    box.close();
    return ok;
}

// Opening for writing empties an existing file, so one left in the work folder by an earlier run
// is replaced. The file is closed on return, before a window opens it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

// A texture whose header says 8192 x 8192 pixels of 32 bits (only a few
// rows are stored: the preview is refused on the header's size).
QByteArray hugeTexture() {
    // A 15-byte prefix and the 18-byte TGA header make 33 bytes; two rows of 8192 pixels at 4
    // bytes follow, 65,569 bytes in all. The pixels of the full image would take 268,435,456.
    QByteArray t(33 + 8192 * 4 * 2, '\x40');
    for (int i = 0; i < 33; ++i)
        t[i] = 0;
    t[17] = 2;
    // Sizes are stored low byte first, so 0x00 0x20 reads as 0x2000 = 8192. Width and height each
    // appear twice, in the prefix (6 and 10) and in the TGA header (27 and 29), and the two copies
    // are kept equal.
    t[6] = t[27] = 0x00;
    t[7] = t[28] = 0x20;
    t[10] = t[29] = 0x00;
    t[11] = t[30] = 0x20;
    t[31] = 32;
    t[32] = 8;
    return t;
}

// A run-length packed TGA image of 4 x 4 pixels whose packets end after 4.
QByteArray cutShortTga() {
    QByteArray t(18, '\0');
    t[2] = 10;
    t[12] = 4;
    t[14] = 4;
    t[16] = 32;
    // 0x83 is a run of 3 + 1 = 4 pixels sharing the next four bytes. The packet after it, 0x00,
    // announces one plain pixel but has two of its four bytes, so 12 of the 16 pixels are missing.
    // The length is passed because the data holds zero bytes, where a C string would end.
    t += QByteArray("\x83\x10\x20\x30\xFF\x00\x00\x00", 8);
    return t;
}

// A compressed container holding `plain` as literals only (binary mode,
// 4096-byte window), ended by the end marker.
QByteArray container(const QByteArray& plain) {
    QByteArray out("PK01");
    const auto size = static_cast<quint32>(plain.size());
    // The unpacked size goes in low byte first: 300 becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(size >> (8 * i));
    out += QByteArray(4, '\0');
    out += QByteArray("\0\x06", 2);
    quint32 buffer = 0;
    int bits = 0;
    // Bits fill each output byte from the lowest up, and a value goes in lowest bit first. The
    // letter A (0x41) after its 0 flag bit gives the byte 0x82, and its top bit moves on to the
    // next byte.
    auto put = [&](quint32 value, int count) {
        for (int i = 0; i < count; ++i) {
            buffer |= ((value >> i) & 1u) << bits;
            if (++bits == 8) {
                out += static_cast<char>(buffer);
                buffer = 0;
                bits = 0;
            }
        }
    };
    for (const char c : plain) {
        // A 0 bit announces a literal, so every input byte costs nine bits and the result is
        // larger than the input.
        put(0, 1);
        put(static_cast<unsigned char>(c), 8);
    }
    put(1, 1);
    put(0, 7);
    put(0xFF, 8);
    // Writes the last, partly filled byte with zeros in its unused high bits. One input byte gives
    // 9 + 16 = 25 bits: three full bytes and this one.
    if (bits) out += static_cast<char>(buffer);
    return out;
}

// Finds the button by object name at any depth below root. Its handlers run before click returns,
// so the host's answers must be queued beforehand. A name without a button is passed over and does
// not change the exit status.
void click(QWidget* root, const char* name) {
    if (auto* b = root->findChild<QAbstractButton*>(QLatin1String(name))) b->click();
    settle();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Counted after QApplication is built, because that takes Qt's own options, such as -platform,
    // out of argc and argv.
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: take_quillmere_screenshots SAMPLE_FOLDER DOCS_FOLDER "
                             "[IMAGE_FOLDER]\n");
        return 2;
    }
    const QDir samples(QString::fromLocal8Bit(argv[1]));
    const QDir docs(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(docs.path());
    const QString work = QDir::temp().filePath(QStringLiteral("quillmere-screenshots"));
    QDir().mkpath(work);
    // pellwick lies in the build's bin folder, beside quillmere.
    QueuedHost host(
        work, QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin")));
    installHost(&host);

    // Collected with &= rather than &&, so later pictures are still taken after one fails; a
    // single failure makes the exit status 1.
    bool ok = true;
    Form2 studio;
    studio.resize(980, 660);
    studio.show();
    ok &= save(&studio, docs.filePath("quillmere-main.png"));

    click(&studio, "Bo_SST");
    // Assigning replaces the whole queue, so answers left over from an earlier step cannot reach
    // this one.
    host.files = {samples.filePath("banner32.sst")};
    click(&studio, "Bo_Open");
    ok &= save(&studio, docs.filePath("quillmere-textures.png"));
    click(&studio, "shmask");
    ok &= save(&studio, docs.filePath("quillmere-textures-enable-mask.png"));
    click(&studio, "Option1");
    ok &= save(&studio, docs.filePath("quillmere-textures-show-mask.png"));
    click(&studio, "shmask");
    click(&studio, "mask");

    const QString huge = QDir(work).filePath(QStringLiteral("huge.sst"));
    writeFile(huge, hugeTexture());
    host.files = {huge};
    click(&studio, "Bo_Open");
    ok &= save(&studio, docs.filePath("quillmere-textures-too-large.png"));

    const QString cut = QDir(work).filePath(QStringLiteral("cut.tga"));
    writeFile(cut, cutShortTga());
    host.files = {cut};
    click(&studio, "Bo_convert");
    ok &= saveMessage(host.last, docs.filePath("quillmere-unreadable-image.png"));

    // Images made by another tool (IMAGE_FOLDER): a run-length packed TGA and
    // a PNG with transparency, converted; the PNG's texture is then opened
    // and exported as TGA into IMAGE_FOLDER (wizard-export.tga) for a look in
    // that tool.
    if (argc == 4) {
        const QDir images(QString::fromLocal8Bit(argv[3]));
        host.files = {images.filePath("logo-rle.tga"), images.filePath("logo.sst")};
        click(&studio, "Bo_convert");
        ok &= save(&studio, docs.filePath("quillmere-convert-rle-tga.png"));
        host.files = {images.filePath("wizard.png"), images.filePath("wizard.sst")};
        click(&studio, "Bo_convert");
        ok &= save(&studio, docs.filePath("quillmere-convert-png.png"));
        // The texture written by the conversion above answers Bo_Open; the export name stays
        // queued for Bo_Save.
        host.files = {images.filePath("wizard.sst"), images.filePath("wizard-export.tga")};
        click(&studio, "Bo_Open");
        click(&studio, "Bo_Save");
    }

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
        const QString input = QDir(work).filePath(QStringLiteral("archer-packed.tai"));
        writeFile(input, container("; archer\r\nattack nearest\r\nretreat when hurt\r\n"));
        // Bo_ssainput takes the first path and Bo_output the second.
        host.files = {input, QDir(work).filePath("archer.tai")};
        click(front, "Bo_ssainput");
        click(front, "Bo_output");
        ok &= save(front, docs.filePath("quillmere-decompressor-chosen.png"));
        click(front, "Bo_Uncompress");
        ok &= save(front, docs.filePath("quillmere-decompressor-done.png"));

        // A folder of large compressed files, caught while it is decompressed.
        QDir packedTree(QDir(work).filePath(QStringLiteral("extracted")));
        QDir plainTree(QDir(work).filePath(QStringLiteral("decompressed")));
        // The work folder outlives the run, so both trees are cleared to keep earlier results out
        // of the pictures.
        packedTree.removeRecursively();
        plainTree.removeRecursively();
        QByteArray big;
        // Grows to at least 3,145,728 bytes. At nine bits a byte each packed file is about 3.4
        // MiB, and the 80 copies give the run enough work to be caught halfway.
        for (int i = 0; big.size() < (3 << 20); ++i)
            big += QByteArray::number(i * 7919) + " unit archer attack nearest\r\n";
        const QByteArray packedBig = container(big);
        for (int i = 0; i < 80; ++i) {
            // Twenty files to a folder, set0 to set3: file 25 becomes models/set1/unit25.cem.
            const QString sub = QStringLiteral("models/set%1").arg(i / 20);
            QDir().mkpath(packedTree.filePath(sub));
            writeFile(packedTree.filePath(QStringLiteral("%1/unit%2.cem").arg(sub).arg(i)),
                      packedBig);
        }
        host.files = {packedTree.path(), plainTree.path()};
        click(front, "Bo_UncompressFolder");
        if (FolderRun* run = front->folderRun()) {
            auto* bar = run->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
            QElapsedTimer clock;
            clock.start();
            // Events are handled in slices of about 5 ms so that the bar is checked often. The
            // wait also ends when the run finishes early or after 20 seconds.
            while (bar && bar->value() < 12 && run->isRunning() && clock.elapsed() < 20000)
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            ok &= save(run, docs.filePath("quillmere-folder-running.png"));
            // The clock was not restarted, so the 60 seconds count from the start of the first
            // wait. The picture is taken even if time runs out.
            while (run->isRunning() && clock.elapsed() < 60000)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            ok &= save(run, docs.filePath("quillmere-folder-done.png"));
            run->close();
        }
    }

    // The texture browser on a copy of the sample textures, in the same
    // folder as the other examples.
    QDir textures(QDir(work).filePath(QStringLiteral("textures")));
    // QFile::copy does not overwrite, so old copies have to go before new ones can take their
    // place.
    textures.removeRecursively();
    QDir().mkpath(textures.path());
    for (const QString& name : samples.entryList({QStringLiteral("*.sst")}, QDir::Files))
        QFile::copy(samples.filePath(name), textures.filePath(name));
    // One still in its PK01 container, as an extracted archive has them.
    QFile stone(samples.filePath(QStringLiteral("stone24.sst")));
    QDir().mkpath(textures.filePath(QStringLiteral("terrain")));
    if (stone.open(QIODevice::ReadOnly))
        writeFile(textures.filePath(QStringLiteral("terrain/stone24-packed.sst")),
                  container(stone.readAll()));
    click(&studio, "Bo_SST");
    host.files = {textures.path()};
    click(&studio, "Bo_Browse");
    if (TextureBrowser* browser = studio.textureBrowser()) {
        QElapsedTimer clock;
        clock.start();
        // Keeps the event loop turning until the browser reports its pictures complete, for 20
        // seconds at most.
        while (!browser->picturesComplete() && clock.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        browser->resize(720, 420);
        ok &= save(browser, docs.filePath("quillmere-texture-browser.png"));
    }
    // Withdraws the host before it goes out of scope at the end of main.
    installHost(nullptr);
    return ok ? 0 : 1;
}
