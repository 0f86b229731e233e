// The texture library's files: DDS kinds and block formats, PNG, BMP and
// icon sheets decoded to A, R, G, B texels; cut or lying files refused.
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/gfx/records.h"
#include "console/gfx/texture_files.h"

namespace zt::console::testing {
namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A DDS file: the header, then `data`.
Bytes Dds(uint32_t w, uint32_t h, uint32_t depth, uint32_t levels, const char* four_cc, uint32_t caps2,
          const Bytes& data) {
  Bytes b(128, 0);
  std::memcpy(b.data(), "DDS ", 4);
  Put32(b, 4, 124);
  Put32(b, 12, h);
  Put32(b, 16, w);
  Put32(b, 24, depth);
  Put32(b, 28, levels);
  Put32(b, 76, 32);
  if (four_cc != nullptr) {
    Put32(b, 80, 0x4);
    std::memcpy(&b[84], four_cc, 4);
  } else {
    Put32(b, 80, 0x41);  // RGB with alpha, 32 bits: B, G, R, A bytes
    Put32(b, 88, 32);
    Put32(b, 92, 0x00FF0000);
    Put32(b, 96, 0x0000FF00);
    Put32(b, 100, 0x000000FF);
    Put32(b, 104, 0xFF000000);
  }
  Put32(b, 112, caps2);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes Pixels(size_t count, uint8_t first) {
  Bytes p;
  for (size_t i = 0; i < count; ++i) p.insert(p.end(), {uint8_t(first + i), 20, 30, 40});  // B G R A
  return p;
}

TEST(GfxTextureFiles, DdsKinds) {
  struct Case {
    const char* name;
    Bytes file;
    uint8_t dimension;
    uint32_t depth, levels;
    size_t texel_bytes;
  };
  const Case cases[] = {
      {"2D with levels", Dds(4, 2, 0, 3, nullptr, 0, Pixels(8 + 2 + 1, 0)), kTexture2D, 1, 3, 4 * 11},
      {"cube", Dds(2, 2, 0, 1, nullptr, 0x200 | 0xFC00, Pixels(4 * 6, 0)), kTextureCube, 6, 1, 4 * 24},
      {"volume", Dds(2, 2, 2, 2, nullptr, 0x200000, Pixels(8 + 1, 0)), kTextureVolume, 2, 2, 4 * 9},
      {"BC1", Dds(4, 4, 0, 1, "DXT1", 0, Bytes(8, 0)), kTexture2D, 1, 1, 64},
      {"BC2", Dds(8, 4, 0, 1, "DXT3", 0, Bytes(32, 0)), kTexture2D, 1, 1, 128},
      {"BC3", Dds(4, 4, 0, 1, "DXT5", 0, Bytes(16, 0)), kTexture2D, 1, 1, 64},
  };
  for (const Case& c : cases) {
    TextureFileResult r = DecodeTextureFile(c.file, "x.dds");
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
    EXPECT_EQ(r.texture.dimension, c.dimension) << c.name;
    EXPECT_EQ(r.texture.depth, c.depth) << c.name;
    EXPECT_EQ(r.texture.levels, c.levels) << c.name;
    EXPECT_EQ(r.texture.texels.size(), c.texel_bytes) << c.name;
  }
  // Texel order A, R, G, B; a cube's faces are the slices of level 0.
  TextureFileResult cube = DecodeDds(cases[1].file);
  EXPECT_EQ((Bytes(cube.texture.texels.begin(), cube.texture.texels.begin() + 4)), (Bytes{40, 30, 20, 0}));
  EXPECT_EQ(cube.texture.texels[4 * 4 * 5 + 3], 20u) << "face 5 starts with pixel 20";
}

TEST(GfxTextureFiles, BlockFormatsAgainstReferenceBlocks) {
  // BC1: colour 0 pure red (0xF800), colour 1 pure blue (0x001F); indices
  // 0, 1, 2, 3 in the first row.
  const uint8_t bc1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
  uint8_t out[64];
  DecodeBlock(BlockFormat::kBc1, bc1, out);
  EXPECT_EQ((Bytes(out, out + 16)), (Bytes{255, 0, 0, 255, 0, 0, 255, 255, 170, 0, 85, 255, 85, 0, 170, 255}));
  // Colour 0 <= colour 1: three colours and transparent black.
  const uint8_t bc1t[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
  DecodeBlock(BlockFormat::kBc1, bc1t, out);
  EXPECT_EQ((Bytes(out + 8, out + 16)), (Bytes{127, 0, 127, 255, 0, 0, 0, 0}));
  // BC2: explicit 4-bit alpha 0x0, 0xF, ...
  uint8_t bc2[16] = {0xF0, 0x00};
  std::memcpy(bc2 + 8, bc1, 8);
  DecodeBlock(BlockFormat::kBc2, bc2, out);
  EXPECT_EQ(out[3], 0u);
  EXPECT_EQ(out[7], 255u);
  // BC3: endpoints 255 and 0, indices 0, 1, 2 (6/7 and 5/7 of the way).
  uint8_t bc3[16] = {255, 0, 0x08 | (2 << 6), 0};
  std::memcpy(bc3 + 8, bc1, 8);
  DecodeBlock(BlockFormat::kBc3, bc3, out);
  EXPECT_EQ(out[3], 255u);
  EXPECT_EQ(out[7], 0u);
  EXPECT_EQ(out[11], 218u);
}

TEST(GfxTextureFiles, PngBmpAndIconSheet) {
  // PNG: 2 x 1, red then half-transparent green.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 1;
  image.format = PNG_FORMAT_RGBA;
  const uint8_t rgba[8] = {255, 0, 0, 255, 0, 255, 0, 128};
  png_alloc_size_t size = 0;
  ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr));
  Bytes png(size);
  ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba, 0, nullptr));
  TextureFileResult p = DecodeTextureFile(png, "a.png");
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.texture.texels, (Bytes{255, 255, 0, 0, 128, 0, 255, 0}));

  // BMP: 2 x 2, 24-bit, bottom-up rows padded to 8 bytes.
  Bytes bmp(54, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  Put32(bmp, 10, 54);
  Put32(bmp, 14, 40);
  Put32(bmp, 18, 2);
  Put32(bmp, 22, 2);
  bmp[28] = 24;
  bmp.insert(bmp.end(), {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
  TextureFileResult b = DecodeTextureFile(bmp, "a.bmp");
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ((Bytes(b.texture.texels.begin(), b.texture.texels.begin() + 4)), (Bytes{255, 9, 8, 7})) << "top row first";

  // Icon sheet: 1 x 2, 32-bit, origin at the bottom left.
  Bytes tga(18, 0);
  tga[2] = 2;
  tga[12] = 1;
  tga[14] = 2;
  tga[16] = 32;
  tga[17] = 0x08;
  tga.insert(tga.end(), {1, 2, 3, 4, 5, 6, 7, 8});
  TextureFileResult t = DecodeTextureFile(tga, "Unlock_firework_Icons.tga");
  ASSERT_TRUE(t.ok) << t.error;
  EXPECT_EQ(t.texture.texels, (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(GfxTextureFiles, CutAndLyingFilesAreRefused) {
  Bytes dds = Dds(4, 4, 0, 1, nullptr, 0, Pixels(16, 0));
  Bytes tga(18, 0);
  tga[2] = 2;
  tga[12] = 64;
  tga[14] = 64;
  tga[16] = 32;
  Bytes lying_levels = Dds(4, 4, 0, 9, nullptr, 0, Pixels(64, 0));
  Bytes huge = Dds(100000, 100000, 0, 1, "DXT1", 0, Bytes(8, 0));
  struct Case {
    const char* name;
    Bytes file;
    const char* file_name;
  };
  const Case cases[] = {
      {"DDS cut in its data", Bytes(dds.begin(), dds.end() - 1), "a.dds"},
      {"DDS cut in its header", Bytes(dds.begin(), dds.begin() + 100), "a.dds"},
      {"DDS with more levels than its size", lying_levels, "a.dds"},
      {"DDS larger than any texture", huge, "a.dds"},
      {"icon sheet without its pixels", tga, "a.tga"},
      {"PNG signature only", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, "a.png"},
      {"JPEG start only", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, "a.jpg"},
      {"BMP header only", Bytes{'B', 'M', 0, 0}, "a.bmp"},
      {"no known kind", Bytes{1, 2, 3}, "a.xyz"},
  };
  for (const Case& c : cases) {
    TextureFileResult r = DecodeTextureFile(c.file, c.file_name);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_FALSE(r.error.empty()) << c.name;
  }
}

}  // namespace
}  // namespace zt::console::testing
