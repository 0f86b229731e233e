#pragma once
// Where the player's game files are found: a folder next to the program or
// above it.
#include <filesystem>

namespace ztr {

// Searches from `start` upwards for "assets", then "Game Files", holding
// default.xex; empty when there is none.
std::filesystem::path FindGameDataFolder(const std::filesystem::path& start);

}  // namespace ztr
