#pragma once
// The file dialogs of the windows: each kind of file remembers the folder
// its dialogs were last answered in (per user, through the host), a dialog
// starts there or beside the file it is about, never in the folder of the
// working files; filters in the "Desc (*.a;*.b)|*.a;*.b" form become
// filters Qt matches on every system; a name typed without an extension
// gets the one of the chosen filter.

#include <QString>
#include <QStringList>

#include <optional>

namespace quillmere {

// The kinds of files whose dialogs keep their own folder.
namespace filekind {
inline const QString kTextures = QStringLiteral("textures");         // .sst, open and save
inline const QString kImages = QStringLiteral("images");             // TGA, PNG and BMP files
inline const QString kScripts = QStringLiteral("scripts");           // unit AI scripts
inline const QString kLogs = QStringLiteral("logs");                 // log files
inline const QString kTexts = QStringLiteral("texts");               // logs saved as text
inline const QString kCompressed = QStringLiteral("compressed");     // the front-end's input
inline const QString kDecompressed = QStringLiteral("decompressed"); // the front-end's output
inline const QString kFolders = QStringLiteral("folders");           // folders chosen whole
// Any of them: the folder of the last answered dialog.
inline const QString kAny = QStringLiteral("any");
} // namespace filekind

// The folder a dialog of `kind` starts in: the last folder a dialog of that
// kind was answered in, else `beside` (the folder of the file the dialog is
// about), else the last folder of any dialog, else the user's documents
// folder. A folder that no longer exists, and the folder of the studio's
// working files, are passed over.
QString dialogFolder(const QString& kind, const QString& beside = QString());

// The dialogs with that start; a choice is remembered for `kind` (and as
// the last folder of any kind). Paths come back with the system's
// separators.
std::optional<QString> chooseOpenFile(const QString& kind, const QString& title,
                                      const QString& filter);
// `start` is the full path the dialog starts with (folder and name), or a
// name alone, which starts in dialogFolder(kind).
std::optional<QString> chooseSaveFile(const QString& kind, const QString& title,
                                      const QString& filter, const QString& start);
std::optional<QString> chooseFolderFor(const QString& kind, const QString& title);

// Records the folder of `path` (a file) for `kind` and for any kind.
void rememberFileFolder(const QString& kind, const QString& path);

// The entries of a filter in the "Desc|*.a;*.b|..." form as Qt filter
// entries: "Desc (*.a *.b)", the patterns in the parentheses separated by
// spaces (a description that carries its own parenthesised patterns has
// them replaced), and where names are case-sensitive (not on Windows) each
// lower-case pattern followed by its upper-case form ("*.tga *.TGA").
QStringList qtFilterEntries(const QString& systemFilter);

// The entry of `entries` (Qt form) whose patterns match the file name of
// `path`, or empty.
QString filterEntryFor(const QStringList& entries, const QString& path);

// `path` with the extension of the Qt filter entry `entry` (its first
// "*.ext" pattern) added when its file name has none; a typed extension,
// whatever it is, is kept.
QString withFilterExtension(const QString& path, const QString& entry);

// The extension an entry adds ("tga" for "Targa (*.tga *.TGA)"), or empty
// when its first pattern names none ("*.*", "*").
QString filterExtension(const QString& entry);

} // namespace quillmere
