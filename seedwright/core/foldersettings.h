#pragma once
// The two folder settings of the map tool, each kept in a one-line settings
// file in the working folder: "Vostrel1.ini" holds the Scenarios folder and
// "Vostrel2.ini" the Saved Games folder.
//
// File format: the folder path in Windows-1252, then CR LF. Reading takes the
// whole first line after leading spaces and tabs; a value that starts with a
// double quote runs to the closing quote (or the line end), so a file written
// by another tool with a quoted path reads the same.

#include "host/host.h"

#include <optional>
#include <string>

namespace seedwright::settings {

inline constexpr const char* kScenariosFile = "Vostrel1.ini";
inline constexpr const char* kSavedGamesFile = "Vostrel2.ini";

// The value held by the raw bytes of a settings file (already decoded to
// UTF-8 by the caller or not; works on any 8-bit text).
std::string parseFirstValue(const std::string& content);

// Reads the setting stored in `file` (UTF-8). nullopt when the file is
// missing or cannot be read.
std::optional<std::string> readFolderSetting(const host::fs::path& file);

// Stores `folder` (UTF-8) in `file`: written beside it and renamed over it, so
// a failure leaves the old file as it was. Fails for a character outside
// Windows-1252, and for a folder that cannot be written.
host::FileResult writeFolderSetting(const host::fs::path& file, const std::string& folder);

} // namespace seedwright::settings
