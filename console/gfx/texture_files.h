#pragma once
// The texture library's file readers: DDS (2D, cube and volume;
// uncompressed and the BC1, BC2 and BC3 block formats), PNG, JPEG, BMP and
// the content packs' icon sheets (uncompressed true-colour TGA with its
// 18-byte header). Every image is decoded to texels of four 8-bit channels
// in the console's order, bytes A, R, G, B; a file that is not whole and
// sound is refused with the reason, never read past its end.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zt::console {

struct DecodedTexture {
  uint32_t width = 0, height = 0;
  uint32_t depth = 1;   // slices of a volume; 6 for a cube
  uint32_t levels = 1;
  uint8_t dimension = 0;  // kTexture2D, kTextureVolume or kTextureCube
  // Level after level, slice after slice, row after row.
  std::vector<uint8_t> texels;
};

struct TextureFileResult {
  bool ok = false;
  DecodedTexture texture;
  std::string error;  // why the file was refused
};

inline constexpr uint32_t kMaxTextureSide = 8192;

// Decodes a file by its contents (the name's extension decides only
// between the formats without a signature: icon sheets).
TextureFileResult DecodeTextureFile(std::span<const uint8_t> bytes, const std::string& name);
TextureFileResult DecodeDds(std::span<const uint8_t> bytes);
TextureFileResult DecodePng(std::span<const uint8_t> bytes);
TextureFileResult DecodeJpeg(std::span<const uint8_t> bytes);
TextureFileResult DecodeBmp(std::span<const uint8_t> bytes);
TextureFileResult DecodeIconSheet(std::span<const uint8_t> bytes);

// One 4 x 4 block of a block format (8 bytes for BC1, 16 for BC2 and BC3)
// as 16 texels of R, G, B, A bytes, row by row.
enum class BlockFormat { kBc1, kBc2, kBc3 };
void DecodeBlock(BlockFormat format, const uint8_t* block, uint8_t out[64]);

}  // namespace zt::console
