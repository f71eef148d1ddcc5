#pragma once
// Opening a text file for the text panels: the size they take, the
// encodings they keep, and what the player is told when a file is neither.

#include "text/document.h"
#include "texture/files.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace quillmere::text {

// The largest text file the panels open. Larger files (a log of hundreds of
// megabytes) are refused before a byte of them is read.
constexpr std::uint64_t kMaxTextFileBytes = 32ull * 1000 * 1000;

// A count with thousands separators: "32,000,007".
std::string groupedNumber(std::uint64_t n);

// Reads a regular file whole into a document. Refuses, naming the file, one
// larger than kMaxTextFileBytes (with both sizes in bytes) and one whose
// encoding the document cannot write back whole (keepProblem()).
files::Status openTextFile(const std::filesystem::path& path,
                           std::shared_ptr<const TextDocument>& document);

} // namespace quillmere::text
