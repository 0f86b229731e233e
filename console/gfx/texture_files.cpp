/*
 * Turns the bytes of DDS, PNG, JPEG, BMP and uncompressed TGA files into one form, four bytes per
 * texel in the order A, R, G, B. DecodeTextureFile picks the decoder from the leading bytes, or
 * from the name for TGA. Each decoder tests the image size with SizeOk before it allocates texels,
 * and a refusal comes back as error text in the result. DDS alone can give several levels, cube
 * faces or volume slices, and reorders them to the layout TextureBytes describes; the other
 * decoders end in Single.
 */
#include "console/gfx/texture_files.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "console/gfx/records.h"
#include "runtime/rex/memory/be.h"

namespace zt::console {
namespace {

constexpr uint64_t kMaxTexels = uint64_t(1) << 26;  // 256 MiB of texels at most

TextureFileResult Fail(std::string why) {
  TextureFileResult r;
  r.error = std::move(why);
  return r;
}

// Puts the value together byte by byte, so neither the host's byte order nor alignment matters.
// There is no bounds check: callers test the span's length first.
uint32_t Le32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t Le16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

void PutArgb(uint8_t* out, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  out[0] = a;
  out[1] = r;
  out[2] = g;
  out[3] = b;
}

// The sides are tested before the product, so huge values from a header never reach the
// multiplication. Only the top level is counted; the smaller levels of a DDS file come on top of
// the limit.
bool SizeOk(uint64_t width, uint64_t height, uint64_t depth = 1) {
  return width > 0 && height > 0 && depth > 0 && width <= kMaxTextureSide && height <= kMaxTextureSide &&
         depth <= kMaxTextureSide && width * height * depth <= kMaxTexels;
}

TextureFileResult Single(uint32_t width, uint32_t height, std::vector<uint8_t> texels) {
  TextureFileResult r;
  r.ok = true;
  r.texture.width = width;
  r.texture.height = height;
  r.texture.dimension = kTexture2D;
  r.texture.texels = std::move(texels);
  return r;
}

// ---- Block formats

void Colour565(uint16_t c, uint8_t rgb[3]) {
  // The top bits are repeated in the low ones so that the full range is reached: 31 becomes 248 +
  // 7 = 255, and 16 becomes 128 + 4 = 132.
  uint8_t r = uint8_t(c >> 11 & 31), g = uint8_t(c >> 5 & 63), b = uint8_t(c & 31);
  rgb[0] = uint8_t(r << 3 | r >> 2);
  rgb[1] = uint8_t(g << 2 | g >> 4);
  rgb[2] = uint8_t(b << 3 | b >> 2);
}

// Decodes an 8-byte colour block to 16 RGBA texels: two 565 end colours, then a 2-bit palette
// index per texel.
void ColourBlock(const uint8_t* block, bool allow_transparent, uint8_t out[64]) {
  uint16_t c0 = uint16_t(block[0] | block[1] << 8), c1 = uint16_t(block[2] | block[3] << 8);
  uint8_t p[4][4];
  Colour565(c0, p[0]);
  Colour565(c1, p[1]);
  p[0][3] = p[1][3] = 255;
  // The order of the two raw 565 values selects the mode; equal values fall in the second one. BC2
  // and BC3 pass false, as their colour half has four opaque colours whatever the order.
  if (c0 > c1 || !allow_transparent) {
    for (int i = 0; i < 3; ++i) {
      // With ends 255 and 0 the two middle values are 170 and 85.
      p[2][i] = uint8_t((2 * p[0][i] + p[1][i]) / 3);
      p[3][i] = uint8_t((p[0][i] + 2 * p[1][i]) / 3);
    }
    p[2][3] = p[3][3] = 255;
  } else {
    // Three-colour mode: index 2 is the midpoint and index 3 transparent black.
    for (int i = 0; i < 3; ++i) p[2][i] = uint8_t((p[0][i] + p[1][i]) / 2);
    p[2][3] = 255;
    p[3][0] = p[3][1] = p[3][2] = p[3][3] = 0;
  }
  uint32_t bits = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
  // Texel 0 sits in the lowest bits and the texels run row by row, so texel 5 (second row, second
  // column) uses bits 10 and 11.
  for (int t = 0; t < 16; ++t) std::memcpy(out + 4 * t, p[bits >> (2 * t) & 3], 4);
}

// ---- DDS

constexpr uint32_t kDdsHeader = 128;  // magic and the 124-byte header
constexpr uint32_t kDdsCaps2Cube = 0x200;
constexpr uint32_t kDdsCaps2Volume = 0x200000;
constexpr uint32_t kPixelFourCc = 0x4;
constexpr uint32_t kPixelRgb = 0x40;
constexpr uint32_t kPixelAlpha = 0x1;

// The first letter goes in the lowest byte, to compare equal with a code read by Le32.
uint32_t FourCc(const char* s) { return uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 | uint32_t(s[3]) << 24; }

// The value of `mask` in `pixel`, scaled to 0..255 (255 when there is no mask).
uint8_t Channel(uint32_t pixel, uint32_t mask, uint8_t none) {
  // Callers pass 0 for a missing colour mask and 255 for a missing alpha mask, which makes the
  // texel opaque.
  if (mask == 0) return none;
  int shift = std::countr_zero(mask);
  // The largest value the mask can hold is the divisor. For mask 0xF800 the shift is 11 and the
  // maximum 31, so a field of 16 gives 16 * 255 / 31 = 131.
  uint32_t max = mask >> shift;
  return uint8_t(((pixel & mask) >> shift) * 255u / max);
}

// With block set, format counts and the last two fields are unused; otherwise bytes_per_pixel and
// masks describe the pixel.
struct DdsLayout {
  bool block = false;
  BlockFormat format = BlockFormat::kBc1;
  uint32_t bytes_per_pixel = 0;  // uncompressed
  uint32_t masks[4] = {};        // R, G, B, A
};

uint64_t DdsSurfaceBytes(const DdsLayout& l, uint32_t w, uint32_t h) {
  // Partial blocks are stored whole, so the sides round up: a 5 x 5 BC1 surface has 2 x 2 blocks,
  // 32 bytes, and a 1 x 1 level still takes a full block.
  if (l.block) return uint64_t((w + 3) / 4) * ((h + 3) / 4) * (l.format == BlockFormat::kBc1 ? 8 : 16);
  return uint64_t(w) * h * l.bytes_per_pixel;
}

// Decodes one w x h surface at `in` to ARGB texels at `out`.
void DdsSurface(const DdsLayout& l, const uint8_t* in, uint32_t w, uint32_t h, uint8_t* out) {
  if (l.block) {
    uint32_t block_bytes = l.format == BlockFormat::kBc1 ? 8 : 16;
    uint8_t rgba[64];
    for (uint32_t by = 0; by < (h + 3) / 4; ++by) {
      for (uint32_t bx = 0; bx < (w + 3) / 4; ++bx) {
        DecodeBlock(l.format, in, rgba);
        in += block_bytes;
        for (uint32_t t = 0; t < 16; ++t) {
          uint32_t x = bx * 4 + t % 4, y = by * 4 + t / 4;
          // Blocks at the right and bottom edges can reach past the surface. At width 5 just the
          // first column of the second block is kept; writing the rest would spill into the next
          // row or beyond the surface.
          if (x >= w || y >= h) continue;
          const uint8_t* c = rgba + 4 * t;
          PutArgb(out + 4 * (uint64_t(y) * w + x), c[0], c[1], c[2], c[3]);
        }
      }
    }
    return;
  }
  for (uint64_t i = 0; i < uint64_t(w) * h; ++i) {
    uint32_t pixel = 0;
    for (uint32_t b = 0; b < l.bytes_per_pixel; ++b) pixel |= uint32_t(in[i * l.bytes_per_pixel + b]) << (8 * b);
    PutArgb(out + 4 * i, Channel(pixel, l.masks[0], 0), Channel(pixel, l.masks[1], 0), Channel(pixel, l.masks[2], 0),
            Channel(pixel, l.masks[3], 255));
  }
}

}  // namespace

// BC1 is a colour block alone; BC2 and BC3 have 8 bytes of alpha in front of it. For those the
// colour is decoded first, because ColourBlock also writes alpha 255, which the code after it
// replaces.
void DecodeBlock(BlockFormat format, const uint8_t* block, uint8_t out[64]) {
  if (format == BlockFormat::kBc1) {
    ColourBlock(block, true, out);
    return;
  }
  ColourBlock(block + 8, false, out);
  if (format == BlockFormat::kBc2) {
    for (int t = 0; t < 16; ++t) {
      // Each byte holds two texels, the low half first. Multiplying by 17 spreads 0..15 over
      // 0..255: 8 gives 136 and 15 gives 255.
      uint8_t a = uint8_t(block[t / 2] >> (4 * (t % 2)) & 15);
      out[4 * t + 3] = uint8_t(a * 17);
    }
    return;
  }
  uint8_t a[8];
  a[0] = block[0];
  a[1] = block[1];
  // As with the colours, the order of the ends picks the palette: six values between them, or four
  // and then fixed 0 and 255. For ends 255 and 0 the first value between is 6 * 255 / 7 = 218.
  if (a[0] > a[1]) {
    for (int i = 1; i < 7; ++i) a[i + 1] = uint8_t(((7 - i) * a[0] + i * a[1]) / 7);
  } else {
    for (int i = 1; i < 5; ++i) a[i + 1] = uint8_t(((5 - i) * a[0] + i * a[1]) / 5);
    a[6] = 0;
    a[7] = 255;
  }
  uint64_t bits = 0;
  // The 16 indices of 3 bits fill 48 bits and cross byte borders, so they are gathered in one
  // integer; texel 15 uses bits 45 to 47.
  for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
  for (int t = 0; t < 16; ++t) out[4 * t + 3] = a[bits >> (3 * t) & 7];
}

TextureFileResult DecodeDds(std::span<const uint8_t> b) {
  // The length test covers the fixed-offset header reads below and keeps the later subtraction of
  // kDdsHeader from wrapping.
  if (b.size() < kDdsHeader || std::memcmp(b.data(), "DDS ", 4) != 0) return Fail("not a DDS file or cut short");
  if (Le32(b, 4) != 124 || Le32(b, 76) != 32) return Fail("DDS header sizes are wrong");
  uint32_t height = Le32(b, 12), width = Le32(b, 16), depth = Le32(b, 24);
  // A level count of 0 in the header is taken as one level.
  uint32_t levels = std::max(1u, Le32(b, 28));
  uint32_t pf_flags = Le32(b, 80), four_cc = Le32(b, 84), bits = Le32(b, 88);
  uint32_t caps2 = Le32(b, 112);
  DdsLayout l;
  if (pf_flags & kPixelFourCc) {
    l.block = true;
    if (four_cc == FourCc("DXT1")) {
      l.format = BlockFormat::kBc1;
    } else if (four_cc == FourCc("DXT2") || four_cc == FourCc("DXT3")) {
      // DXT2 and DXT4 have the same bit layout as DXT3 and DXT5 but hold premultiplied colour,
      // which is passed on as stored.
      l.format = BlockFormat::kBc2;
    } else if (four_cc == FourCc("DXT4") || four_cc == FourCc("DXT5")) {
      l.format = BlockFormat::kBc3;
    } else {
      return Fail("DDS block format not supported");
    }
  } else if ((pf_flags & kPixelRgb) && (bits == 32 || bits == 24 || bits == 16)) {
    l.bytes_per_pixel = bits / 8;
    for (int i = 0; i < 4; ++i) l.masks[i] = Le32(b, 92 + 4 * i);
    // Without the alpha flag the mask field is ignored; a zero mask makes Channel return 255.
    if (!(pf_flags & kPixelAlpha)) l.masks[3] = 0;
  } else {
    return Fail("DDS pixel format not supported");
  }
  bool cube = (caps2 & kDdsCaps2Cube) != 0;
  bool volume = !cube && (caps2 & kDdsCaps2Volume) != 0;
  // Slices means faces for a cube and depth for a volume. A file flagged as both is read as a
  // cube.
  uint32_t slices = cube ? 6 : volume ? std::max(1u, depth) : 1;
  if (!SizeOk(width, height, slices)) return Fail("DDS size out of range");
  uint32_t max_levels = 1;
  // Counts the halvings down to 1: a longest side of 256 allows 9 levels. A volume's depth counts
  // as a side, a cube's six faces do not. The limit also bounds the level loops below.
  for (uint32_t s = std::max({width, height, volume ? slices : 1u}); s > 1; s /= 2) ++max_levels;
  if (levels > max_levels) return Fail("DDS has more levels than its size allows");

  // The file: per face, every level (a volume's levels hold their slices).
  // Ours: per level, every slice.
  uint64_t file_bytes = 0;
  for (uint32_t f = 0; f < (cube ? 6u : 1u); ++f) {
    for (uint32_t lv = 0, w = width, h = height, d = slices; lv < levels; ++lv) {
      // This walk must take the same steps as the decoding loop further down. DdsSurface knows
      // nothing of the input's end, so the total is compared with the file before it runs.
      file_bytes += DdsSurfaceBytes(l, w, h) * (volume ? d : 1);
      w = std::max(1u, w / 2);
      h = std::max(1u, h / 2);
      d = std::max(1u, d / 2);
    }
  }
  if (file_bytes > b.size() - kDdsHeader) return Fail("DDS data cut short");

  TextureFileResult r;
  r.texture.width = width;
  r.texture.height = height;
  r.texture.depth = slices;
  r.texture.levels = levels;
  r.texture.dimension = cube ? kTextureCube : volume ? kTextureVolume : kTexture2D;
  r.texture.texels.resize(TextureBytes(4, width, height, slices, levels, volume));
  uint8_t* out = r.texture.texels.data();
  // Where each level starts in our layout.
  std::vector<uint64_t> level_at(levels);
  // Given lv as its level count, TextureBytes returns the size of the levels before lv, which is
  // where level lv starts.
  for (uint32_t lv = 0; lv < levels; ++lv) level_at[lv] = TextureBytes(4, width, height, slices, lv, volume);
  const uint8_t* in = b.data() + kDdsHeader;
  for (uint32_t f = 0; f < (cube ? 6u : 1u); ++f) {
    for (uint32_t lv = 0, w = width, h = height, d = slices; lv < levels; ++lv) {
      uint32_t count = volume ? d : 1;
      for (uint32_t s = 0; s < count; ++s) {
        uint32_t slice = cube ? f : s;
        // Slices of a level lie back to back. In a 4 x 4 cube, face 1 goes 64 bytes into level 0
        // and, at 2 x 2, 16 bytes into level 1, while the input pointer just moves on through the
        // file.
        DdsSurface(l, in, w, h, out + level_at[lv] + uint64_t(slice) * w * h * 4);
        in += DdsSurfaceBytes(l, w, h);
      }
      w = std::max(1u, w / 2);
      h = std::max(1u, h / 2);
      d = std::max(1u, d / 2);
    }
  }
  r.ok = true;
  return r;
}

TextureFileResult DecodePng(std::span<const uint8_t> b) {
  png_image image;
  // libpng's simplified reader wants the structure zeroed and its version set before the first
  // call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, b.data(), b.size())) {
    return Fail(std::string("PNG: ") + image.message);
  }
  if (!SizeOk(image.width, image.height)) {
    // Leaving between the begin and finish calls means the reader's state must be freed here.
    png_image_free(&image);
    return Fail("PNG size out of range");
  }
  // Setting the format before the finish call has libpng convert whatever the file holds to 8-bit
  // A, R, G, B, the same order as PutArgb. The row stride of 0 passed below means rows without
  // padding.
  image.format = PNG_FORMAT_ARGB;
  std::vector<uint8_t> texels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, texels.data(), 0, nullptr)) {
    std::string why = std::string("PNG: ") + image.message;
    png_image_free(&image);
    return Fail(why);
  }
  return Single(image.width, image.height, std::move(texels));
}

namespace {

// The manager must stay the first member: libjpeg keeps a pointer to it, and JpegExit casts that
// pointer back to the whole structure.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg does not expect its error handler to return, so this one saves the message and jumps
// back to DecodeJpeg.
void JpegExit(j_common_ptr info) {
  auto* e = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, e->message);
  std::longjmp(e->jump, 1);
}

void JpegQuiet(j_common_ptr, int) {}

}  // namespace

TextureFileResult DecodeJpeg(std::span<const uint8_t> b) {
  jpeg_decompress_struct info;
  JpegError error;
  // Both buffers are declared ahead of setjmp, so a jump out of libjpeg does not skip their
  // construction or destruction.
  std::vector<uint8_t> rgb;
  std::vector<uint8_t> texels;
  info.err = jpeg_std_error(&error.manager);
  // Set after jpeg_std_error, which fills in the default handlers and would overwrite it.
  error.manager.error_exit = JpegExit;
  error.manager.emit_message = JpegQuiet;
  error.message[0] = 0;
  // A libjpeg error comes back here as a second, nonzero return of setjmp, with the text already
  // in error.message.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return Fail(std::string("JPEG: ") + error.message);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, b.data(), static_cast<unsigned long>(b.size()));
  jpeg_read_header(&info, TRUE);
  // Must stand between the two calls: reading the header sets the default output colour space, and
  // starting decompression uses the chosen one.
  info.out_color_space = JCS_RGB;
  if (!SizeOk(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return Fail("JPEG size out of range");
  }
  jpeg_start_decompress(&info);
  uint32_t w = info.output_width, h = info.output_height;
  rgb.resize(size_t(w) * 3);
  texels.resize(size_t(w) * h * 4);
  while (info.output_scanline < h) {
    // Taken before the read, because jpeg_read_scanlines advances output_scanline.
    uint32_t y = info.output_scanline;
    JSAMPROW row = rgb.data();
    jpeg_read_scanlines(&info, &row, 1);
    for (uint32_t x = 0; x < w; ++x) PutArgb(&texels[(size_t(y) * w + x) * 4], rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2], 255);
  }
  // A file cut short ends in a warning, not an error: refuse it too.
  bool cut = info.err->num_warnings > 0;
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (cut) return Fail("JPEG data cut short or damaged");
  return Single(w, h, std::move(texels));
}

TextureFileResult DecodeBmp(std::span<const uint8_t> b) {
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return Fail("not a BMP file or cut short");
  uint32_t data_at = Le32(b, 10), info_size = Le32(b, 14);
  if (info_size < 40 || 14ull + info_size > b.size()) return Fail("BMP header cut short");
  int32_t width = int32_t(Le32(b, 18)), height = int32_t(Le32(b, 22));
  uint16_t bits = Le16(b, 28);
  uint32_t compression = Le32(b, 30);
  if (bits != 24 && bits != 32) return Fail("BMP: only 24- and 32-bit images are read");
  if (compression != 0 && !(compression == 3 && bits == 32)) return Fail("BMP: compressed images are not read");
  bool top_down = height < 0;
  // A negative height marks rows stored top first; widening before the negation keeps the smallest
  // 32-bit value from overflowing. A negative width becomes 0, which SizeOk refuses.
  uint64_t w = uint64_t(width < 0 ? 0 : width), h = top_down ? uint64_t(-int64_t(height)) : uint64_t(height);
  if (!SizeOk(w, h)) return Fail("BMP size out of range");
  // Pixels are stored B, G, R, so blue is the low byte once assembled. The alpha mask of 0 makes
  // plain 32-bit images opaque, whatever their fourth byte holds.
  uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
  if (compression == 3) {
    if (14ull + 40 + 12 > b.size()) return Fail("BMP masks cut short");
    // The colour masks begin at byte 54 both when they follow a 40-byte header and when a longer
    // one includes them; the alpha mask is read just from headers of 56 bytes or more.
    for (int i = 0; i < 3; ++i) masks[i] = Le32(b, 54 + 4 * i);
    masks[3] = info_size >= 56 ? Le32(b, 66) : 0;
  }
  // Rows are padded to a multiple of 4 bytes: five 24-bit pixels are 15 bytes and take 16.
  uint64_t row = (w * bits / 8 + 3) & ~uint64_t(3);
  // The offset is tested first, so the subtraction cannot wrap.
  if (data_at > b.size() || row * h > b.size() - data_at) return Fail("BMP data cut short");
  std::vector<uint8_t> texels(w * h * 4);
  for (uint64_t y = 0; y < h; ++y) {
    // Bottom-up files are turned over: for height 4, output row 0 reads stored row 3.
    const uint8_t* src = b.data() + data_at + row * (top_down ? y : h - 1 - y);
    for (uint64_t x = 0; x < w; ++x) {
      uint32_t pixel = 0;
      for (uint32_t k = 0; k < bits / 8u; ++k) pixel |= uint32_t(src[x * (bits / 8) + k]) << (8 * k);
      PutArgb(&texels[(y * w + x) * 4], Channel(pixel, masks[0], 0), Channel(pixel, masks[1], 0),
              Channel(pixel, masks[2], 0), Channel(pixel, masks[3], 255));
    }
  }
  return Single(uint32_t(w), uint32_t(h), std::move(texels));
}

TextureFileResult DecodeIconSheet(std::span<const uint8_t> b) {
  if (b.size() < 18) return Fail("icon sheet header cut short");
  uint32_t id_length = b[0], colour_map = b[1], kind = b[2];
  uint32_t width = Le16(b, 12), height = Le16(b, 14), bits = b[16], descriptor = b[17];
  if (colour_map != 0 || kind != 2 || (bits != 32 && bits != 24)) {
    return Fail("icon sheet: only uncompressed 24- and 32-bit true colour is read");
  }
  if (!SizeOk(width, height)) return Fail("icon sheet size out of range");
  // The optional id field, up to 255 bytes long, sits between the 18-byte header and the pixels.
  uint64_t at = 18 + id_length;
  uint64_t bytes = uint64_t(width) * height * (bits / 8);
  if (at > b.size() || bytes > b.size() - at) return Fail("icon sheet data cut short");
  // Bit 5 of the descriptor says that the top row comes first; otherwise rows are flipped as in a
  // BMP. They have no padding here.
  bool top_down = (descriptor & 0x20) != 0;
  std::vector<uint8_t> texels(uint64_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* src = b.data() + at + uint64_t(top_down ? y : height - 1 - y) * width * (bits / 8);
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = src + uint64_t(x) * (bits / 8);  // B, G, R(, A)
      PutArgb(&texels[(uint64_t(y) * width + x) * 4], p[2], p[1], p[0], bits == 32 ? p[3] : 255);
    }
  }
  return Single(width, height, std::move(texels));
}

TextureFileResult DecodeTextureFile(std::span<const uint8_t> b, const std::string& name) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Content goes before the name, so a PNG named .tga is still read as a PNG. This TGA header has
  // no signature, which leaves the name as the last test.
  if (b.size() >= 4 && std::memcmp(b.data(), "DDS ", 4) == 0) return DecodeDds(b);
  if (b.size() >= 8 && std::memcmp(b.data(), kPng, 8) == 0) return DecodePng(b);
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return DecodeJpeg(b);
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return DecodeBmp(b);
  std::string lower = name;
  // The lambda takes unsigned char because tolower is undefined for negative values other than
  // EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".tga") == 0) return DecodeIconSheet(b);
  return Fail("not a texture file of a known kind");
}

}  // namespace zt::console
