#pragma once
// What the generator and the naming panel need from the main window that
// holds them. The main window fills these in when it creates the generator;
// tests fill them with recorders. An empty function is simply not called.

#include "platform/dialogs.h"

#include <QString>

#include <functional>

namespace seedwright {

struct MainWindowServices {
    // Re-reads both folder settings, reloads the file lists, hides the About
    // and Help text panels.
    std::function<void()> loadRecord;
    // The Scenarios folder as the main window holds it in memory.
    std::function<QString()> scenariosFolder;
    // Sets the caption of the file manager's Command7 button.
    std::function<void(const QString&)> setCommand7Caption;
    // Hide the path panel, the About text panel, the Help text panel.
    std::function<void()> hidePathPanel;
    std::function<void()> hideAboutPanel;
    std::function<void()> hideHelpPanel;
    // The main window keeps the answer of the last confirmation question.
    std::function<void(Answer)> setLastAnswer;
    // "Set Player Names" found no seed map (the file name it looked for):
    // the main window offers the import.
    std::function<void(const QString&)> seedMapMissing;
};

} // namespace seedwright
