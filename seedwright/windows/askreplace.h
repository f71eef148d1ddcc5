#pragma once
// The one "ask before replacing" sequence of the map tool's windows: a write
// that would replace another existing file comes back as TargetExists; the
// user is asked "<name> already exists. Replace it?" (Yes / No), and only a
// Yes runs the write again, now allowed to replace. And the one way a window
// words a failed write: its own fixed text, then the file and the reason.

#include "core/mapfiles.h"

#include <QString>

#include <functional>
#include <optional>

namespace seedwright {

// Runs `write` (which must not replace another file unless given
// maps::Replace::Yes) and asks as above. Returns the write's last result,
// or nullopt when the user said No (nothing was written).
std::optional<maps::Result>
writeAskingBeforeReplace(const std::function<maps::Result(maps::Replace)>& write);

// `fixedText` ("File Not Selected"), then on the next line (CR LF) the file
// and the system's reason in words, as the failed result gives them.
QString failureMessage(const QString& fixedText, const maps::Result& failure);

// The failed result's file and reason in one line, the file's path with the
// host's own separators ('\' on Windows, whatever a setting was typed with).
QString describeFailure(const maps::Result& failure);

// The working copy of the working folder was not what the window's step
// `madeBy` ("Set Player Names", "Open to Edit") left there: a beep and the
// warning that names it, says what became of it and what to do
// (maps::workingCopyChangedMessage), its path in the host's form.
void warnWorkingCopyChanged(maps::WorkingCopyState state, const QString& madeBy);

} // namespace seedwright
