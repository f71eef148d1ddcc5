#pragma once
// The one place where the program's windows from other areas are wired into
// the shell: the Quick Name window, the Name Editor and the main window's
// parts. main() asks for them once at start.

#include "windows/vostrel.h"

#include <functional>

namespace seedwright {

struct Extensions {
    // Runs the Name Editor as a program of its own ("--name-editor"), given
    // the command line (for the window toolkit) and the file to open, if
    // any, before any QApplication exists; returns the exit status. Empty
    // when this build has no Name Editor.
    std::function<int(int argc, char** argv, const QString& file)> runNameEditor;
    // The frame's plug-ins: Quick Name window, Name Editor closing, parts.
    Vostrel::Plugins frame;
};

Extensions builtInExtensions();

} // namespace seedwright
