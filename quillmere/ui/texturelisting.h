#pragma once
// The texture browser's folder walk: every texture (".sst", any letter
// case) under a folder and its subfolders, each folder's entries by name
// (ignoring case) with subfolders in place. Linked folders are not
// followed, so that a link cannot loop.

#include <QString>

#include <functional>
#include <vector>

namespace quillmere {

// Walks `folder` and hands the textures' names, relative to it ("units/u3.sst"),
// to `take` in batches (512 at most, or what 30 ms found). Ends early,
// without a last batch, when `stopped` says so; returns whether the walk
// reached its end. Only the names of the folders on the way down are held.
bool listTextures(const QString& folder, const std::function<bool()>& stopped,
                  const std::function<void(std::vector<QString>&)>& take);

} // namespace quillmere
