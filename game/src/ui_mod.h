#pragma once
// Replacement interface scripts and the script command bridge: a script
// file in a folder "ui_scripts" stands in for the game's script of the same
// name ("orig:" in front always loads the game's own), the port's "ZTVX_"
// strings join the game's text table after every load of its strings
// file, and gcinfo("ztvx....", ...) calls from the scripts reach the
// settings commands.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ztr {

// The "ui_scripts" folder in the program's folder or the nearest folder
// above it; empty when there is none. Looked up once per run.
std::filesystem::path UiScriptsFolder();

// The largest replacement script read; a larger file loads the game's own.
inline constexpr size_t kMaxReplacementScript = 16u << 20;

// The port's string table as the game's strings file holds text: FF FE,
// then each byte as one little-endian 16-bit unit, a carriage return
// before every line feed.
std::string PortStringsFileBytes(std::string_view table);

namespace internal {
// Forgets the pending strings, the folder and the names logged (tests).
void ResetUiMods();
// Uses `folder` as the script folder instead of searching (tests; empty:
// search again).
void SetUiScriptsFolder(std::filesystem::path folder);
}  // namespace internal

}  // namespace ztr
