#pragma once
// Writes small texture files of each kind the texture library reads, for
// tests, fuzz seeds and the synthetic game copy: DDS (2D, cube and volume;
// 32-bit uncompressed or one of the BC1, BC2 and BC3 block formats), PNG,
// JPEG, BMP and the content packs' icon sheets. Texels are given as R, G,
// B, A bytes, row after row.
#include <cstdint>
#include <string>
#include <vector>

namespace zt::tools {

enum class DdsKind { k2D, kCube, kVolume };
enum class DdsData { kArgb32, kBc1, kBc2, kBc3 };

struct DdsFileSpec {
  uint32_t width = 4, height = 4;
  uint32_t depth = 1;   // slices of a volume
  uint32_t levels = 1;  // written in the header and in the data
  DdsKind kind = DdsKind::k2D;
  DdsData data = DdsData::kArgb32;
  // The data after the header, as the file holds it (every face, every
  // level); empty: a pattern of the right length.
  std::vector<uint8_t> payload;
};

std::vector<uint8_t> WriteDdsFile(const DdsFileSpec& spec);
// The bytes of data a DDS file of `spec` holds after its header.
uint64_t DdsPayloadBytes(const DdsFileSpec& spec);

std::vector<uint8_t> WritePngFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);
// Baseline JPEG at the best quality without colour subsampling (alpha is
// dropped).
std::vector<uint8_t> WriteJpegFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);
// 24-bit bottom-up BMP.
std::vector<uint8_t> WriteBmpFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);
// Uncompressed 32-bit true-colour icon sheet with its 18-byte header,
// origin at the bottom left.
std::vector<uint8_t> WriteIconSheetFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);

// A small texture file of the kind its name's extension names (".dds",
// ".png", ".jpg" or ".jpeg", ".bmp", ".tga"); a cube DDS when `cube`.
// Empty for an extension of no texture kind.
std::vector<uint8_t> WriteTextureFileFor(const std::string& name, bool cube = false);

// A test pattern of `width` x `height` R, G, B, A texels.
std::vector<uint8_t> TexturePattern(uint32_t width, uint32_t height);

}  // namespace zt::tools
