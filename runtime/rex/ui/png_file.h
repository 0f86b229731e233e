#pragma once
// PNG files written from 8-bit RGBA pictures: the game's frame captures and
// the launcher's screenshots.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rex::ui {

// Writes 8-bit RGBA rows (top row first) as a PNG file, through a ".tmp"
// beside it, so a failed write leaves no broken file; false with the reason.
bool WritePngFile(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba,
                  std::string* error);

}  // namespace rex::ui
