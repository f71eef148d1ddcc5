/*
 * Runs one texture job from a list of arguments and returns 0 or 1 as the exit status, with no
 * window involved. runBatch picks the help text that belongs to the command, checks the number of
 * operands and hands them to one worker function. The workers index their arguments without
 * checking, so they depend on that count test. Errors go to err through fail, while remarks about
 * a job that succeeded go to out.
 */
#include "batch.h"

#include "platform/host.h"
#include "texture/texture.h"

#include <QDir>

#include <filesystem>

namespace quillmere {

namespace {

const QString kUsage = QStringLiteral(
    "Usage:\n"
    "  quillmere                                   start the studio\n"
    "  quillmere --export-tga IN.sst OUT.tga       write the TGA image inside a texture\n"
    "  quillmere --preview-bmp IN.sst OUT.bmp [--show-mask | --enable-mask]\n"
    "                                              write the preview bitmap of a texture\n"
    "  quillmere --to-sst IN.tga OUT.sst           build a texture from a TGA image\n"
    "Each command also takes --help.\n");

const QString kExportHelp = QStringLiteral(
    "quillmere --export-tga IN.sst OUT.tga\n"
    "Writes the TGA image inside the texture IN.sst (its bytes from offset 15 on) to OUT.tga.\n");

const QString kPreviewHelp = QStringLiteral(
    "quillmere --preview-bmp IN.sst OUT.bmp [--show-mask | --enable-mask]\n"
    "Writes the 24-bit preview bitmap of the texture IN.sst to OUT.bmp, as the studio shows it:\n"
    "  (default)       Show picture: the pixels' own colours\n"
    "  --enable-mask   Show picture with Enable mask: pixels that are not fully opaque in green\n"
    "  --show-mask     Show mask: the alpha channel as grey levels\n"
    "A texture without alpha channel is shown as 24-bit data.\n");

const QString kConvertHelp = QStringLiteral(
    "quillmere --to-sst IN.tga OUT.sst\n"
    "Builds a texture from the uncompressed TGA image IN.tga and writes it to OUT.sst. The bytes\n"
    "of the texture prefix come from the working file tmptga.sst of the previous conversion\n"
    "(zero when there is none), as in the studio.\n");

// Used for the paths in messages; the file calls get the path as it was given, through toFsPath.
QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Returns 1 so that a caller can report and leave in one statement, return fail(...). The flush is
// needed because a QTextStream buffers its text.
int fail(QTextStream& err, const QString& message) {
    err << "quillmere: " << message << "\n";
    err.flush();
    return 1;
}

// A result of true means that the message is already written, so the caller returns 1 without
// adding another.
bool refuseCompressed(QTextStream& err, const QString& path) {
    if (!texture::isCompressedFile(toFsPath(path))) return false;
    fail(err,
         QStringLiteral("%1 is compressed. Run the decompressor on it first.").arg(native(path)));
    return true;
}

int exportTga(const QStringList& args, QTextStream& err) {
    const QString& in = args[0];
    const QString& out = args[1];
    if (refuseCompressed(err, in)) return 1;
    const auto texture = texture::readFile(toFsPath(in));
    if (!texture) return fail(err, QStringLiteral("cannot read %1").arg(native(in)));
    // The image is extracted before OUT is opened for writing, so a texture that is too short
    // leaves OUT as it was.
    const auto tga = texture::tgaFromTexture(*texture);
    if (!tga)
        return fail(err, QStringLiteral("%1 is too short to hold a TGA image").arg(native(in)));
    if (!texture::writeFile(toFsPath(out), *tga))
        return fail(err, QStringLiteral("cannot write %1").arg(native(out)));
    return 0;
}

int previewBmp(const QStringList& args, QTextStream& out, QTextStream& err) {
    const QString& in = args[0];
    const QString& target = args[1];
    bool showMask = false;
    bool enableMask = false;
    // The first two arguments are taken as the files, so an option counts only after them:
    // "--show-mask IN OUT" makes --show-mask the input and stops here with OUT as an unknown
    // option.
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--show-mask"))
            showMask = true;
        else if (args[i] == QStringLiteral("--enable-mask"))
            enableMask = true;
        else
            return fail(err, QStringLiteral("unknown option %1\n%2").arg(args[i], kPreviewHelp));
    }
    if (showMask && enableMask)
        return fail(err, QStringLiteral("give either --show-mask or --enable-mask, not both"));
    if (refuseCompressed(err, in)) return 1;
    std::error_code ec;
    // The error_code overload does not throw; a missing file or a folder simply gives false.
    // Testing here gives a plain "cannot read" before the later message, which has to name both
    // files.
    if (!std::filesystem::is_regular_file(toFsPath(in), ec))
        return fail(err, QStringLiteral("cannot read %1").arg(native(in)));
    const auto preview = texture::writePreviewFile(toFsPath(in), toFsPath(target),
                                                   texture::viewFor(showMask, enableMask));
    if (!preview)
        return fail(err,
                    QStringLiteral("cannot read %1 or write %2").arg(native(in), native(target)));
    // Writing can succeed for a texture without a single row; that still counts as a failure, and
    // the message gives the size for diagnosis.
    if (preview->rows == 0)
        return fail(err, QStringLiteral("%1 holds no picture (%2 x %3 pixels)")
                             .arg(native(in))
                             .arg(preview->width)
                             .arg(preview->height));
    // This remark and the next one do not change the status: a file with 40 of its 64 rows gives a
    // line on out and exit status 0.
    if (!preview->hasAlpha) out << native(in) << ": No Alpha Channel Present\n";
    if (preview->rows < preview->height)
        out << native(in) << ": the file holds " << preview->rows << " of " << preview->height
            << " rows\n";
    return 0;
}

int toSst(const QStringList& args, QTextStream& err, const QString& workFolder) {
    const QString& in = args[0];
    const QString& out = args[1];
    // The contents are thrown away; the read only tells an unreadable input apart from the
    // failures that convertTga reports.
    if (!texture::readFile(toFsPath(in)))
        return fail(err, QStringLiteral("cannot read %1").arg(native(in)));
    // The texture is built in the working file and copied to OUT afterwards, so a conversion that
    // fails leaves OUT untouched. The file stays in the work folder because the next conversion
    // takes its prefix bytes from it.
    const QString working = joinPath(workFolder, QLatin1String(texture::kConvertName));
    if (!texture::convertTga(toFsPath(in), toFsPath(working)))
        return fail(err,
                    QStringLiteral("%1 is too short to be a TGA image, or %2 cannot be written")
                        .arg(native(in), native(working)));
    if (!texture::copyFile(toFsPath(working), toFsPath(out)))
        return fail(err, QStringLiteral("cannot write %1").arg(native(out)));
    return 0;
}

} // namespace

bool isBatchCommand(const QStringList& arguments) {
    // Only the first argument decides. A file name in front, as in "a.sst --help", is not batch
    // work.
    if (arguments.isEmpty()) return false;
    static const QStringList commands = {
        QStringLiteral("--export-tga"), QStringLiteral("--preview-bmp"), QStringLiteral("--to-sst"),
        QStringLiteral("--help"), QStringLiteral("-h")};
    return commands.contains(arguments.first());
}

int runBatch(const QStringList& arguments, QTextStream& out, QTextStream& err,
             const QString& workFolder) {
    // value(0) gives an empty string for an empty list, where indexing would be invalid; such a
    // call ends as an unknown command.
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    if (command == QStringLiteral("--help") || command == QStringLiteral("-h")) {
        out << kUsage;
        return 0;
    }
    // An empty string marks an unknown command, so each command's help text must stay non-empty.
    const QString help = command == QStringLiteral("--export-tga")    ? kExportHelp
                         : command == QStringLiteral("--preview-bmp") ? kPreviewHelp
                         : command == QStringLiteral("--to-sst")      ? kConvertHelp
                                                                      : QString();
    if (help.isEmpty())
        return fail(err, QStringLiteral("unknown command %1\n%2").arg(command, kUsage));
    // Help is looked for at any position and before the operand count, so "--to-sst --help" prints
    // the help with status 0 instead of complaining about missing files.
    if (rest.contains(QStringLiteral("--help")) || rest.contains(QStringLiteral("-h"))) {
        out << help;
        return 0;
    }
    // The preview may have one option after its two files; the other commands take exactly two
    // arguments.
    const int most = command == QStringLiteral("--preview-bmp") ? 3 : 2;
    if (rest.size() < 2 || rest.size() > most)
        return fail(err, QStringLiteral("wrong number of arguments\n%1").arg(help));

    int status = 1;
    // Unknown commands were turned away above, so the last branch can only be --to-sst.
    if (command == QStringLiteral("--export-tga"))
        status = exportTga(rest, err);
    else if (command == QStringLiteral("--preview-bmp"))
        status = previewBmp(rest, out, err);
    else
        status = toSst(rest, err, workFolder);
    out.flush();
    return status;
}

} // namespace quillmere
