#pragma once
// A part of the main window built by another area of the program: the seed
// map generator with its naming panel, the premade maps. The main window
// creates each registered part once, right after its own controls and before
// its first Load_Record, and tells it about the shell events it must follow.
//
// A part places its controls through the main window:
//   Orvantis::generatorFrame()  the empty frame "Multiplayer Map Generator"
//   Orvantis::panelArea()       the right-hand area; a child widget whose
//                               property "fillsPanelArea" is true is kept at
//                               the area's full size (overlay panels)
//   Orvantis::premadeFrame()    the empty frame "Bonus Premade Maps"
// and calls back loadRecord(), markListsRefreshed(), hidePathPanel() and
// hideTextPanels() as its work needs.

#include <functional>
#include <memory>

namespace seedwright {

class Orvantis;

class OrvantisPart {
  public:
    virtual ~OrvantisPart() = default;

    // The path panel is being opened: hide the naming panel and put the
    // generator's controls back to Idle (the name boxes keep their text).
    virtual void pathPanelOpening() {}
    // "About Vostrel": hide the naming panel, enable "Set Player Names",
    // disable "Generate Blank Seed Map".
    virtual void aboutShown() {}
    // The frame's "&Generator" found this window open: close the Name Editor
    // it drives, keep everything else.
    virtual void generatorChosen() {}
};

using OrvantisPartFactory = std::function<std::unique_ptr<OrvantisPart>(Orvantis&)>;

} // namespace seedwright
