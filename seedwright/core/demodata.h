#pragma once
// The map tool's demo, without Qt: stand-in maps and demo game folders.
//
// A stand-in map is a small binary file with the layout the tool relies on:
// a header, then three sections that each carry every default player name
// of its slots ("Player 1" ... "Player H" for the humans, "CPUpla k" for the
// computer slots up to slot 8) between bytes that can never spell a name.
// The game cannot open them, so they live only in a demo folder that says
// it is one, never in a folder a real game would use.

#include "host/host.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace seedwright::demo {

// A stand-in map with the given slots; the same bytes for the same arguments.
std::string standInMap(int humans, int computers, std::string_view title, std::uint32_t seed);

// Writes every sample file into `folder` (made when missing): a seed map
// "Dunmarrow<H>PM<C>.ini" for each supported pair of counts (2 to 8 human
// slots, 0 to 16 - H computer players), the three premade maps and a few
// Quick Name maps ("*.bak"). Existing files of those names are replaced
// when `replace` is set and kept otherwise.
host::FileResult writeSampleMaps(const std::filesystem::path& folder, bool replace);

// The file in a demo folder that marks it as one; its text says so.
inline constexpr const char* kDemoMark = "THIS IS A DEMO.txt";

// Makes `folder` a demo working folder: the sample maps, demo game folders
// "Game/Scenarios" and "Game/Saved Games" with a few maps in them, the two
// folder settings pointing there, and the demo mark. What the demo folder
// already holds (changes made while trying it) is kept.
struct DemoFolder {
    std::filesystem::path scenarios;
    std::filesystem::path savedGames;
};
host::FileResult prepareDemo(const std::filesystem::path& folder, DemoFolder* made = nullptr);

// Whether `folder` is a demo folder made by prepareDemo().
bool isDemoFolder(const std::filesystem::path& folder);

} // namespace seedwright::demo
