#pragma once
// File work of the scenario and saved-game manager, without Qt. Folders are
// the user's folder settings as text (UTF-8); a full path is the folder, the
// host separator and the name, exactly as typed. An empty folder setting is
// never taken to mean the root of a drive: it fails.

#include "platform/host.h"

#include <string>

namespace seedwright::mapfiles {

// Copies fromFolder/fromName to toFolder/toName byte for byte, replacing an
// existing target. Fails without touching anything when both name the same
// file.
host::FileResult copyMap(const std::string& fromFolder, const std::string& fromName,
                         const std::string& toFolder, const std::string& toName);

// Renames within one folder as a copy followed by a delete. The old file is
// deleted only once the new one exists with the same size; a rename onto the
// file itself fails and leaves it as it was.
host::FileResult renameMap(const std::string& folder, const std::string& oldName,
                           const std::string& newName);

// Deletes folder/name (a regular file only).
host::FileResult deleteMap(const std::string& folder, const std::string& name);

} // namespace seedwright::mapfiles
