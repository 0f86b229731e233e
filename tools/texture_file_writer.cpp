/*
 * Builds small image files in memory. WriteTextureFileFor picks a writer by extension and hands it
 * TexturePattern's texels, except for DDS, where PatternPayload fills as many bytes as
 * DdsPayloadBytes counts. The DDS, BMP and icon sheet writers lay out their headers by hand in
 * zeroed buffers, so a field not set stays zero; PNG and JPEG go through libpng and libjpeg.
 * Writers that take `rgba` read width * height * 4 bytes of it and do not check its length.
 */
#include "tools/texture_file_writer.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace zt::tools {
namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low byte first whatever the host's byte order; the buffer must already reach at + 4.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

uint64_t SurfaceBytes(DdsData data, uint32_t w, uint32_t h) {
  if (data == DdsData::kArgb32) return uint64_t(w) * h * 4;
  // Partial blocks count as whole ones: 5 x 5 texels take 2 x 2 blocks, 32 bytes in BC1, and a 1 x
  // 1 level still takes a full block.
  return uint64_t((w + 3) / 4) * ((h + 3) / 4) * (data == DdsData::kBc1 ? 8 : 16);
}

// A pattern payload: 32-bit texels as B, G, R, A bytes, or blocks between
// red and blue with varied indices and alpha.
Bytes PatternPayload(const DdsFileSpec& spec) {
  Bytes out(DdsPayloadBytes(spec));
  if (spec.data == DdsData::kArgb32) {
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(i * 7 + (i % 4 == 3 ? 255 : 0));
    return out;
  }
  const size_t block = spec.data == DdsData::kBc1 ? 8 : 16;
  for (size_t at = 0; at < out.size(); at += block) {
    uint8_t* b = &out[at];
    const size_t n = at / block;
    // BC2 and BC3 blocks put eight bytes of alpha before the colour half; a BC1 block is the
    // colour half alone.
    uint8_t* colour = block == 16 ? b + 8 : b;
    if (block == 16) {
      for (int i = 0; i < 8; ++i) b[i] = uint8_t(n * 31 + i * 17);
    }
    // The end colours are little-endian 5:6:5 values, 0xF800 and 0x001F. The first being the
    // larger selects BC1's four-colour mode, which has no transparent index.
    colour[0] = 0x00;
    colour[1] = 0xF8;  // red
    colour[2] = 0x1F;
    colour[3] = 0x00;  // blue
    for (int i = 4; i < 8; ++i) colour[i] = uint8_t(0xE4 ^ (n + i));
  }
  return out;
}

}  // namespace

uint64_t DdsPayloadBytes(const DdsFileSpec& spec) {
  const bool volume = spec.kind == DdsKind::kVolume;
  uint64_t total = 0;
  for (uint32_t f = 0; f < (spec.kind == DdsKind::kCube ? 6u : 1u); ++f) {
    // Each face of a cube repeats the whole level chain, while a volume's depth halves along with
    // its sides. An 8 x 8 kArgb32 texture of 4 levels takes 256 + 64 + 16 + 4 = 340 bytes, and
    // 2040 as a cube.
    for (uint32_t lv = 0, w = spec.width, h = spec.height, d = volume ? spec.depth : 1; lv < spec.levels; ++lv) {
      total += SurfaceBytes(spec.data, w, h) * d;
      w = std::max(1u, w / 2);
      h = std::max(1u, h / 2);
      d = std::max(1u, d / 2);
    }
  }
  return total;
}

Bytes WriteDdsFile(const DdsFileSpec& spec) {
  // The four magic bytes and the 124-byte header; offsets below count from the start of the file.
  Bytes b(128, 0);
  std::memcpy(b.data(), "DDS ", 4);
  Put32(b, 4, 124);
  uint32_t flags = 0x1007 | (spec.levels > 1 ? 0x20000 : 0) | (spec.kind == DdsKind::kVolume ? 0x800000 : 0);
  Put32(b, 8, flags);
  Put32(b, 12, spec.height);
  Put32(b, 16, spec.width);
  Put32(b, 24, spec.kind == DdsKind::kVolume ? spec.depth : 0);
  Put32(b, 28, spec.levels);
  Put32(b, 76, 32);
  if (spec.data == DdsData::kArgb32) {
    Put32(b, 80, 0x41);  // RGB with alpha
    Put32(b, 88, 32);
    // Masks for red, green, blue and alpha in a little-endian word, so texels lie in the file as
    // B, G, R, A.
    Put32(b, 92, 0x00FF0000);
    Put32(b, 96, 0x0000FF00);
    Put32(b, 100, 0x000000FF);
    Put32(b, 104, 0xFF000000);
  } else {
    Put32(b, 80, 0x4);
    const char* four_cc = spec.data == DdsData::kBc1 ? "DXT1" : spec.data == DdsData::kBc2 ? "DXT3" : "DXT5";
    std::memcpy(&b[84], four_cc, 4);
  }
  bool complex = spec.levels > 1 || spec.kind != DdsKind::k2D;
  Put32(b, 108, 0x1000 | (complex ? 0x8 : 0) | (spec.levels > 1 ? 0x400000 : 0));
  // A cube declares all six faces, matching the six that DdsPayloadBytes counts.
  Put32(b, 112, spec.kind == DdsKind::kCube ? 0x200 | 0xFC00 : spec.kind == DdsKind::kVolume ? 0x200000 : 0);
  // A given payload is appended as it stands; its length is not compared with what the header
  // describes.
  Bytes payload = spec.payload.empty() ? PatternPayload(spec) : spec.payload;
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

Bytes WritePngFile(uint32_t width, uint32_t height, const Bytes& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call has no buffer and only reports the size needed; the second writes. A failure of
  // either gives an empty result.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
  Bytes out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

Bytes WriteJpegFile(uint32_t width, uint32_t height, const Bytes& rgba) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  // The standard handler ends the process on a fatal libjpeg error, so no error returns to the
  // caller.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  for (int c = 0; c < info.num_components; ++c) {
    // Has to follow jpeg_set_defaults, which would put subsampling back, and precede
    // jpeg_start_compress, which fixes the settings.
    info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;  // full colour resolution
  }
  jpeg_start_compress(&info, TRUE);
  Bytes row(size_t(width) * 3);
  while (info.next_scanline < height) {
    const uint8_t* src = &rgba[size_t(info.next_scanline) * width * 4];
    for (uint32_t x = 0; x < width; ++x) std::memcpy(&row[x * 3], src + x * 4, 3);
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  // The buffer was allocated by jpeg_mem_dest, and its address and size are final only after
  // jpeg_finish_compress. Destroying `info` does not release it, hence the separate free.
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

Bytes WriteBmpFile(uint32_t width, uint32_t height, const Bytes& rgba) {
  // Rows are padded to a multiple of four bytes: width 5 gives 15 bytes, stored as 16.
  const uint32_t row = (width * 3 + 3) & ~3u;
  Bytes b(54 + size_t(row) * height, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, uint32_t(b.size()));
  Put32(b, 10, 54);
  Put32(b, 14, 40);
  Put32(b, 18, width);
  Put32(b, 22, height);
  Put16(b, 26, 1);
  Put16(b, 28, 24);
  for (uint32_t y = 0; y < height; ++y) {
    // A positive height in the header means bottom-up rows, so the top row of `rgba` lands last.
    uint8_t* dst = &b[54 + size_t(height - 1 - y) * row];
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
      dst[x * 3] = p[2];
      dst[x * 3 + 1] = p[1];
      dst[x * 3 + 2] = p[0];
    }
  }
  return b;
}

Bytes WriteIconSheetFile(uint32_t width, uint32_t height, const Bytes& rgba) {
  Bytes b(18 + size_t(width) * height * 4, 0);
  b[2] = 2;  // uncompressed true colour
  // The size fields have 16 bits, so each side must stay below 65536.
  Put16(b, 12, uint16_t(width));
  Put16(b, 14, uint16_t(height));
  b[16] = 32;
  b[17] = 0x08;  // eight alpha bits, origin at the bottom left
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* dst = &b[18 + size_t(height - 1 - y) * width * 4];
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
      dst[x * 4] = p[2];
      dst[x * 4 + 1] = p[1];
      dst[x * 4 + 2] = p[0];
      dst[x * 4 + 3] = p[3];
    }
  }
  return b;
}

Bytes TexturePattern(uint32_t width, uint32_t height) {
  Bytes p(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* t = &p[(size_t(y) * width + x) * 4];
      // Red grows to the right and green downwards, so a flipped or swapped image shows. At width
      // 8, x = 3 gives 765 / 7 = 109. The max keeps a side of one texel from dividing by zero.
      t[0] = uint8_t(x * 255 / std::max(1u, width - 1));
      t[1] = uint8_t(y * 255 / std::max(1u, height - 1));
      t[2] = uint8_t(128);
      t[3] = 255;
    }
  }
  return p;
}

Bytes WriteTextureFileFor(const std::string& name, bool cube) {
  // Only the last dot counts, and a name without one gives an empty extension, which ends in the
  // empty result below.
  std::string ext = name.substr(std::min(name.size(), name.rfind('.') == std::string::npos ? name.size()
                                                                                            : name.rfind('.')));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  constexpr uint32_t kSide = 8;
  if (ext == ".dds") {
    DdsFileSpec spec;
    spec.width = spec.height = kSide;
    // The full chain for a side of 8: 8, 4, 2, 1.
    spec.levels = 4;
    spec.kind = cube ? DdsKind::kCube : DdsKind::k2D;
    return WriteDdsFile(spec);
  }
  Bytes texels = TexturePattern(kSide, kSide);
  if (ext == ".png") return WritePngFile(kSide, kSide, texels);
  if (ext == ".jpg" || ext == ".jpeg") return WriteJpegFile(kSide, kSide, texels);
  if (ext == ".bmp") return WriteBmpFile(kSide, kSide, texels);
  if (ext == ".tga") return WriteIconSheetFile(kSide, kSide, texels);
  return {};
}

}  // namespace zt::tools
