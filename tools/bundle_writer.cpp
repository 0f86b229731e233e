/*
 * Lays a bundle out in memory as a 12-byte prefix (magic, header block size, data block size), the
 * header block and the data block, with its own numbers big-endian. WriteBundle builds the data
 * block first, because a texture's header stores where its texels start. It then appends the
 * headers and the names behind a table of 16-byte records, filling in each record once its offsets
 * are known.
 */
#include "tools/bundle_writer.h"

#include <cstddef>

#include "console/gfx/records.h"

namespace zt::tools {
namespace {

constexpr uint32_t kMagic = 0x58505232;
constexpr uint32_t kDataAlignment = 4096;

// Grows the buffer when the four bytes do not fit, so it can append as well as overwrite. Put16
// does not grow it: its two bytes must already exist.
void Put(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  if (out.size() < at + 4) out.resize(at + 4);
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (24 - 8 * i));
}
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = uint8_t(v >> 8);
  out[at + 1] = uint8_t(v);
}
bool IsTexture(const BundleEntry& e) { return (e.type >> 16) == 0x5458; }
// Rounds up to a multiple of a: with 4096, 5000 gives 8192 and 8192 stays as it is.
size_t Align(size_t n, size_t a) { return (n + a - 1) / a * a; }

// The library's 52-byte texture header of a one-level 2D texture whose
// texels start `offset` bytes into the data block.
std::vector<uint8_t> TextureHeader(const BundleEntry& e, uint32_t offset) {
  std::vector<uint8_t> h(sizeof(console::GfxTextureHeader), 0);
  const console::GfxFormat* f = console::FindGfxFormat(e.format);
  const uint32_t bpp = f != nullptr ? f->bytes_per_texel : 4;
  Put(h, offsetof(console::GfxTextureHeader, kind), console::kResourceTexture);
  Put(h, offsetof(console::GfxTextureHeader, refs), 1);
  Put(h, offsetof(console::GfxTextureHeader, format), e.format);
  Put16(h, offsetof(console::GfxTextureHeader, width), e.width);
  Put16(h, offsetof(console::GfxTextureHeader, height), e.height);
  Put16(h, offsetof(console::GfxTextureHeader, depth), 1);
  h[offsetof(console::GfxTextureHeader, levels)] = 1;
  h[offsetof(console::GfxTextureHeader, dimension)] = console::kTexture2D;
  Put(h, offsetof(console::GfxTextureHeader, pitch), e.width * bpp);
  Put(h, offsetof(console::GfxTextureHeader, size), e.width * e.height * bpp);
  const size_t fetch = offsetof(console::GfxTextureHeader, fetch);
  Put(h, fetch, console::kTexture2D);
  Put(h, fetch + 4 * console::kFetchBaseWord, offset);
  // Width and height are stored less one, in 13 bits each: 256 x 128 gives 255 | 127 << 13 =
  // 0xFE0FF.
  Put(h, fetch + 8, ((e.width - 1) & 0x1FFF) | (((e.height - 1) & 0x1FFF) << 13));
  return h;
}

}  // namespace

std::vector<uint8_t> WriteBundle(const std::vector<BundleEntry>& entries) {
  // Data block: each texture's texels at a 4 KB boundary.
  std::vector<uint8_t> data;
  std::vector<uint32_t> data_offsets;
  for (const BundleEntry& e : entries) {
    data_offsets.push_back(uint32_t(data.size()));
    // Other resources still get a place in data_offsets, so that its indices match those of
    // entries.
    if (!IsTexture(e)) continue;
    data.insert(data.end(), e.texels.begin(), e.texels.end());
    data.resize(Align(data.size(), kDataAlignment));
  }
  // Header block: the count, the records, the headers, then the names.
  std::vector<uint8_t> block;
  Put(block, 0, uint32_t(entries.size()));
  size_t at = 4 + 16 * entries.size();
  block.resize(at);
  std::vector<uint32_t> header_offsets;
  for (size_t i = 0; i < entries.size(); ++i) {
    const BundleEntry& e = entries[i];
    std::vector<uint8_t> header = IsTexture(e) ? TextureHeader(e, data_offsets[i]) : e.header;
    header_offsets.push_back(uint32_t(block.size()));
    block.insert(block.end(), header.begin(), header.end());
    block.resize(Align(block.size(), 4));
  }
  // The record space was reserved above, so these writes stay inside it. Offsets count from the
  // start of the header block, where the entry count stands.
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t record = 4 + 16 * i;
    Put(block, record, entries[i].type);
    Put(block, record + 4, header_offsets[i]);
    Put(block, record + 12, uint32_t(block.size()));
    block.insert(block.end(), entries[i].name.begin(), entries[i].name.end());
    block.push_back(0);
  }
  block.resize(Align(block.size(), 4));

  std::vector<uint8_t> out;
  Put(out, 0, kMagic);
  Put(out, 4, uint32_t(block.size()));
  Put(out, 8, uint32_t(data.size()));
  out.insert(out.end(), block.begin(), block.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace zt::tools
