// The faces' glyph and kerning maps: chained hash maps in console memory.
// The bucket array and every node come from the guest heap; a node is the
// next link, the key and the value. The text code needs only find and
// find-or-insert.
#include <cstddef>
#include <cstring>

#include "console/crt/runtime_library.h"
#include "game/guest/ui/font_file.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {
namespace {

// Must be a power of two, because BucketOf masks with the count less one; doubling in MapGrow
// keeps it so.
constexpr uint32_t kFirstBucketCount = 16;
constexpr uint32_t kNodeNext = 0;
constexpr uint32_t kNodeKey = 4;
constexpr uint32_t kNodeValue = 8;
// Both node types hold their value at the same offset, so one set of map functions serves both and
// just the value size differs.
static_assert(offsetof(GlyphMapNode, value) == kNodeValue && offsetof(KerningMapNode, value) == kNodeValue);

// The shifts fold the upper half of the key into the low bits that the mask keeps, so the first
// code of a kerning pair counts too. Key 1 becomes 0x045D9F3B after the multiplication and ends in
// 0x9B66 after the last fold: bucket 6 of 16, bucket 102 of 128.
uint32_t BucketOf(uint32_t key, uint32_t bucket_count) {
  uint32_t h = key ^ (key >> 16);
  h *= 0x45D9F3Bu;
  h ^= h >> 16;
  return h & (bucket_count - 1);
}

// A node's link and key are checked as one range.
uint32_t MapFind(const rex::Memory& m, const FontMap& fm, uint32_t key) {
  const uint32_t buckets = fm.buckets;
  // An empty map has no bucket array and a count of 0, so it must be answered before BucketOf
  // computes a mask from that count.
  if (buckets == 0) return 0;
  uint32_t node = m.Read<uint32_t>(buckets + 4 * BucketOf(key, fm.bucketCount));
  while (node != 0) {
    const uint8_t* n = m.Translate(node, kNodeKey + 4);
    if (rex::load_be<uint32_t>(n + kNodeKey) == key) return node;
    node = rex::load_be<uint32_t>(n + kNodeNext);
  }
  return 0;
}

uint32_t MapFind(const rex::Memory& m, uint32_t map, uint32_t key) { return MapFind(m, *m.View<FontMap>(map), key); }

// A bucket array twice as long (kFirstBucketCount at first), the nodes
// relinked into it.
void MapGrow(rex::PPCContext& ctx, uint32_t map) {
  // Nodes are relinked, not copied, so their addresses survive growth; just the bucket array is
  // replaced, and size stays as it is.
  rex::Memory& m = *ctx.memory;
  const uint32_t old_buckets = m.View<FontMap>(map)->buckets;
  const uint32_t old_count = m.View<FontMap>(map)->bucketCount;
  const uint32_t count = old_buckets == 0 ? kFirstBucketCount : 2 * old_count;
  const uint32_t buckets = console::OperatorNewArray(ctx, 4 * count);
  m.Fill(buckets, 0, 4 * count);
  for (uint32_t b = 0; old_buckets != 0 && b < old_count; ++b) {
    uint32_t node = m.Read<uint32_t>(old_buckets + 4 * b);
    while (node != 0) {
      // Taken before the link is overwritten two lines down, or the rest of the old chain would be
      // lost.
      const uint32_t next = m.Read<uint32_t>(node + kNodeNext);
      const uint32_t slot = buckets + 4 * BucketOf(m.Read<uint32_t>(node + kNodeKey), count);
      m.Write<uint32_t>(node + kNodeNext, m.Read<uint32_t>(slot));
      m.Write<uint32_t>(slot, node);
      node = next;
    }
  }
  console::OperatorDeleteArray(ctx, old_buckets);
  FontMap* fm = m.View<FontMap>(map);
  fm->buckets = buckets;
  fm->bucketCount = count;
}

// The node of `key`, inserted with a zero value of `value_size` bytes when
// absent.
uint32_t MapFindOrInsert(rex::PPCContext& ctx, uint32_t map, uint32_t key, uint32_t value_size) {
  rex::Memory& m = *ctx.memory;
  // A key already present returns its node with the old value and causes no growth;
  // InsertFontRecords then overwrites that value.
  if (const uint32_t found = MapFind(m, map, key)) return found;
  // Growth comes before the slot is computed, since it changes both the array and the mask. An
  // empty map (0 >= 0) gets its 16 buckets here, and the 17th distinct key takes it to 32.
  if (m.View<FontMap>(map)->size >= m.View<FontMap>(map)->bucketCount) MapGrow(ctx, map);
  const uint32_t node = console::OperatorNew(ctx, kNodeValue + value_size);
  m.Fill(node, 0, kNodeValue + value_size);
  FontMap* fm = m.View<FontMap>(map);
  const uint32_t slot = fm->buckets + 4 * BucketOf(key, fm->bucketCount);
  m.Write<uint32_t>(node + kNodeKey, key);
  // The new node takes over the old head before the slot is pointed at it, which keeps the chain
  // whole.
  m.Write<uint32_t>(node + kNodeNext, m.Read<uint32_t>(slot));
  m.Write<uint32_t>(slot, node);
  fm->size = fm->size + 1;
  return node;
}

void MapDestroy(rex::PPCContext& ctx, uint32_t map) {
  rex::Memory& m = *ctx.memory;
  const uint32_t buckets = m.View<FontMap>(map)->buckets;
  const uint32_t count = m.View<FontMap>(map)->bucketCount;
  for (uint32_t b = 0; buckets != 0 && b < count; ++b) {
    uint32_t node = m.Read<uint32_t>(buckets + 4 * b);
    while (node != 0) {
      // Read before the node is freed, as the link lies inside it.
      const uint32_t next = m.Read<uint32_t>(node + kNodeNext);
      console::OperatorDelete(ctx, node);
      node = next;
    }
  }
  // The record is then reset to empty, so a second destroy finds no buckets and walks nothing.
  console::OperatorDeleteArray(ctx, buckets);
  *m.View<FontMap>(map) = FontMap{};
}

uint32_t GlyphMapOf(uint32_t face) { return face + uint32_t(offsetof(FontFace, glyphMap)); }
uint32_t KerningMapOf(uint32_t face) { return face + uint32_t(offsetof(FontFace, kerningMap)); }

}  // namespace

void InsertFontRecords(rex::PPCContext& ctx, uint32_t face) {
  rex::Memory& m = *ctx.memory;
  const int32_t glyph_count = m.View<FontFace>(face)->glyphCount;
  const uint32_t glyphs = m.View<FontFace>(face)->glyphs;
  for (int32_t i = 0; i < glyph_count; ++i) {
    const uint32_t record = glyphs + uint32_t(sizeof(FontGlyph)) * uint32_t(i);
    // The code is the first field of the glyph record, hence the read at its start. The whole
    // 28-byte record is then copied into the node, so look-ups do not touch the face's array.
    const uint32_t node = MapFindOrInsert(ctx, GlyphMapOf(face), m.Read<uint16_t>(record), sizeof(FontGlyph));
    *m.View<FontGlyph>(node + kNodeValue) = *m.View<FontGlyph>(record);
  }
  const int32_t pair_count = m.View<FontFace>(face)->kerningCount;
  const uint32_t pairs = m.View<FontFace>(face)->kerningPairs;
  for (int32_t i = 0; i < pair_count; ++i) {
    const FontKerningPair pair = *m.View<FontKerningPair>(pairs + uint32_t(sizeof(FontKerningPair)) * uint32_t(i));
    // The pair (0x41, 0x56) gets the key 0x00410056; swapping the two codes gives a different
    // entry.
    const uint32_t node = MapFindOrInsert(ctx, KerningMapOf(face), KerningKey(pair.first, pair.second), 4);
    // The amount is a signed byte, so -2 is stored as -2.0 and draws the pair closer.
    m.Write<float>(node + kNodeValue, float(pair.amount));
  }
}

// Releases the maps alone; the glyph and kerning arrays that the face points to are left in place.
void FontFaceMapsDestroy(rex::PPCContext& ctx, uint32_t face) {
  MapDestroy(ctx, KerningMapOf(face));
  MapDestroy(ctx, GlyphMapOf(face));
}

namespace {

// Tests for 0 first, because adding the value offset to a missing node would give 8, which callers
// would take for a record.
uint32_t GlyphOf(uint32_t node) { return node != 0 ? node + kNodeValue : 0; }
float KerningOf(const rex::Memory& memory, uint32_t node) {
  return node != 0 ? memory.Read<float>(node + kNodeValue) : 0.0f;
}

}  // namespace

// The address returned lies inside the map node, so it stays good while the map grows but not
// after FontFaceMapsDestroy.
uint32_t FindFontGlyph(const rex::Memory& memory, uint32_t face, uint32_t code) {
  return GlyphOf(MapFind(memory, GlyphMapOf(face), code));
}

float FindFontKerning(const rex::Memory& memory, uint32_t face, uint32_t key) {
  return KerningOf(memory, MapFind(memory, KerningMapOf(face), key));
}

uint32_t FindFontGlyph(const rex::Memory& memory, const FontFace& face, uint32_t code) {
  return GlyphOf(MapFind(memory, face.glyphMap, code));
}

float FindFontKerning(const rex::Memory& memory, const FontFace& face, uint32_t key) {
  return KerningOf(memory, MapFind(memory, face.kerningMap, key));
}

}  // namespace zt::guest::ui
