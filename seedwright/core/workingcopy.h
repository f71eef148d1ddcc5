#pragma once
// The working copy "tempnames.ini" stays in the working folder between the
// player's steps, and every map tool and every seedwright-names run started
// in that folder shares it: another player's "Set Player Names" or "Open to
// Edit" writes it, and so can a rename run of seedwright-names. A window
// therefore keeps a WorkingCopyMark of what its own last step left there
// (the file, its size and modification time, a hash of its bytes), and the
// steps that use the working copy afterwards check it first:
//
//   step that writes it           steps that check it
//   Set Player Names, naming run  naming run, Generate Blank Seed Map
//   Open to Edit, naming run      Done (Rename), Save to Play
//
// A working copy that another program changed or removed is never copied
// out or renamed in: nothing is written, and the window tells the player to
// start over (workingCopyChangedMessage). The copy out is checked on the
// bytes it copies (mapfiles.h), the naming run on the bytes the Name
// Editor's engine opened (namingrun.h).

#include "host/fileidentity.h"
#include "host/hostfile.h"
#include "nameeditor/tempcopy.h"

#include <optional>
#include <string>

namespace seedwright::maps {

// What became of the working copy since a window's own last step.
enum class WorkingCopyState {
    Same,    // the file that step left, unchanged
    Changed, // another file, or other bytes, size or time
    Removed, // no file has its name
    NotMade, // the window remembers no working copy of its own
};

class WorkingCopyMark {
  public:
    bool isSet() const { return stamp_.has_value(); }
    void clear() { stamp_.reset(); }

    // Remembers the working copy at `path` as it is now. False, and nothing
    // remembered, when no regular file is there or it cannot be read.
    bool take(const std::string& path);
    // Remembers it only when the file at `path` is `placed`, the file that
    // one of the window's own steps just put there; otherwise nothing is
    // remembered and false is returned.
    bool takeIfPlaced(const std::string& path, const host::FileIdentity& placed);
    void set(const nameeditor::FileStamp& stamp) { stamp_ = stamp; }

    // What became of the working copy at `path`. A link at its name is
    // followed to its file, as the writes follow it; a link another program
    // put there leads to another file, which is a change like any other.
    WorkingCopyState compare(const std::string& path) const;
    // Whether `stamp` is the working copy remembered.
    bool matches(const nameeditor::FileStamp& stamp) const;

    // Opens the working copy at `path` for reading when it is still the
    // file remembered, its bytes as read through `file` included; `file`
    // stays closed otherwise.
    WorkingCopyState openIfSame(const std::string& path, host::HostFile& file) const;
    // Whether the open working copy is still the file remembered (file,
    // size, time): the last check of a copy, right before its rename, which
    // sees any write since its bytes were compared.
    bool stillSame(host::HostFile& file) const;

  private:
    std::optional<nameeditor::FileStamp> stamp_;
};

// The working copy of `workingFolder`: the folder, the host's separator and
// "tempnames.ini".
std::string workingCopyPath(const std::string& workingFolder);

// What the player is told when the working copy is not what the window's
// step `madeBy` ("Set Player Names", "Open to Edit") left: which file, that
// another program changed (or removed) it, that nothing was written, and to
// take that step again. Lines joined by CR LF.
std::string workingCopyChangedMessage(const std::string& path, WorkingCopyState state,
                                      const std::string& madeBy);

} // namespace seedwright::maps
