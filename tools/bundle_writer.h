#pragma once
// Writes resource bundle files ("XPR2"): named textures with their texels
// and other resources with their raw header bytes, laid out as the game's
// loader reads them (texture headers in the graphics library's layout, each
// texture's data at a 4 KB boundary of the data block).
#include <cstdint>
#include <string>
#include <vector>

namespace zt::tools {

struct BundleEntry {
  std::string name;
  uint32_t type = 0x54583244;  // "TX2D"; a type not beginning with "TX" is not a texture
  // A texture: its size, format word and level-0 texels (row after row).
  uint32_t width = 1, height = 1, format = 0x18280186;
  std::vector<uint8_t> texels;
  // Any other resource: its header bytes as stored.
  std::vector<uint8_t> header;
};

std::vector<uint8_t> WriteBundle(const std::vector<BundleEntry>& entries);

}  // namespace zt::tools
