#pragma once
// Batch work without a window:
//   quillmere --export-tga IN.sst OUT.tga
//   quillmere --preview-bmp IN.sst OUT.bmp [--show-mask | --enable-mask]
//   quillmere --to-sst IN.tga OUT.sst
// Each runs the same texture code as the studio window.

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace quillmere {

// True when the arguments (without the program name) ask for batch work.
bool isBatchCommand(const QStringList& arguments);

// Runs a batch command; returns the exit status. `workFolder` holds the
// conversion's working file, as for the window.
int runBatch(const QStringList& arguments, QTextStream& out, QTextStream& err,
             const QString& workFolder);

} // namespace quillmere
