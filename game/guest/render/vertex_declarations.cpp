/*
 * Hands out one vertex declaration per distinct element list, found by a linear search of an array
 * in console memory. The first lookup allocates the array and registers its release to run at
 * exit; later lookups measure the list, compare it with the stored copies and, when none matches,
 * make a declaration and append it. The array doubles when full, so the address of an entry holds
 * only until the next append.
 */
#include "game/guest/render/vertex_declarations.h"

#include <vector>

#include "console/crt/runtime_library.h"
#include "console/gfx/gfx.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::render {
namespace {

// The cache: a growable array of entries in creation order; storage 0
// until the first call.
struct VertexDeclarationCache {
  be<uint32_t> entries;   // +0
  be<uint32_t> count;     // +4
  be<uint32_t> capacity;  // +8
};
static_assert(sizeof(VertexDeclarationCache) == 12);

// 16 elements of 12 bytes take 192 bytes and the two words bring an entry to 200, the stride of
// all address arithmetic on the array.
struct VertexDeclarationCacheEntry {
  VertexElement elements[kMaxDeclarationElements];  // the elements before the end element
  be<uint32_t> elementCount;
  be<uint32_t> declaration;
};
static_assert(sizeof(VertexDeclarationCacheEntry) == 200);

constexpr uint32_t kFirstCapacity = 8;
// A list without an end element within this many elements is no list.
constexpr uint32_t kElementScanLimit = 64;

VertexDeclarationCache* Cache(const rex::Memory& m) {
  return m.View<VertexDeclarationCache>(image::Read(image::kVertexDeclarationCache));
}

// The elements before the first whose stream is 16 or more; past the scan
// limit, kElementScanLimit.
uint32_t CountElements(const rex::Memory& m, uint32_t elements) {
  // The limit is tested before the element is read, so a list without an end costs at most 64 * 12
  // = 768 bytes of reading. The 64 it then answers is above kMaxDeclarationElements, which keeps
  // such a list out of the cache.
  uint32_t n = 0;
  while (n < kElementScanLimit && m.View<VertexElement>(elements + n * sizeof(VertexElement))->stream < 16) ++n;
  return n;
}

void Construct(rex::PPCContext& ctx) {
  uint32_t entries = console::OperatorNew(ctx, kFirstCapacity * sizeof(VertexDeclarationCacheEntry));
  VertexDeclarationCache* c = Cache(*ctx.memory);
  c->entries = entries;
  c->count = 0;
  c->capacity = kFirstCapacity;
  console::CrtAtexit(ctx, image::Read(image::kDeclarationCacheReleaseEntry));
}

void Append(rex::PPCContext& ctx, const std::vector<uint8_t>& elements, uint32_t count, uint32_t declaration) {
  rex::Memory& m = *ctx.memory;
  VertexDeclarationCache* c = Cache(m);
  // Growth doubles: the ninth entry finds 8 of 8 used, so a block of 16 * 200 = 3200 bytes is
  // taken and the first 1600 bytes are copied over. The old block is freed only after the copy and
  // after the cache points at the new one.
  if (c->count == c->capacity) {
    const uint32_t capacity = c->capacity * 2;
    const uint32_t grown = console::OperatorNew(ctx, capacity * uint32_t(sizeof(VertexDeclarationCacheEntry)));
    c = Cache(m);
    console::CrtMemcpy(ctx, grown, c->entries, c->count * uint32_t(sizeof(VertexDeclarationCacheEntry)));
    const uint32_t old = c->entries;
    c->entries = grown;
    c->capacity = capacity;
    console::OperatorDelete(ctx, old);
    c = Cache(m);
  }
  const uint32_t entry = c->entries + c->count * uint32_t(sizeof(VertexDeclarationCacheEntry));
  // Clearing the whole entry leaves the element slots past the count as zeros. An empty list
  // writes no elements at all and is told apart by its count of 0.
  m.Fill(entry, 0, sizeof(VertexDeclarationCacheEntry));
  if (!elements.empty()) m.WriteBytes(entry, elements.data(), uint32_t(elements.size()));
  m.View<VertexDeclarationCacheEntry>(entry)->elementCount = count;
  m.View<VertexDeclarationCacheEntry>(entry)->declaration = declaration;
  c->count = c->count + 1;
}

}  // namespace

uint32_t GetOrCreateVertexDeclaration(rex::PPCContext& ctx, uint32_t /*device*/, uint32_t elements,
                                      uint32_t declaration_out) {
  rex::Memory& m = *ctx.memory;
  if (Cache(m)->entries == 0) Construct(ctx);
  const uint32_t count = CountElements(m, elements);
  const uint32_t bytes = count * uint32_t(sizeof(VertexElement));
  std::vector<uint8_t> wanted(bytes);
  if (bytes > 0) m.ReadBytes(elements, wanted.data(), bytes);
  // A longer list is never appended, so searching for it could not succeed.
  if (count <= kMaxDeclarationElements) {
    const VertexDeclarationCache* c = Cache(m);
    std::vector<uint8_t> have(bytes);
    for (uint32_t i = 0; i < c->count; ++i) {
      const uint32_t entry = c->entries + i * uint32_t(sizeof(VertexDeclarationCacheEntry));
      // Counts must agree before bytes are compared, so a list that is merely the beginning of a
      // stored one does not match. Two empty lists do match, both byte vectors being empty.
      if (m.View<VertexDeclarationCacheEntry>(entry)->elementCount != count) continue;
      if (bytes > 0) m.ReadBytes(entry, have.data(), bytes);
      if (have == wanted) {
        m.Write<uint32_t>(declaration_out, m.View<VertexDeclarationCacheEntry>(entry)->declaration);
        return 0;
      }
    }
  }
  // Takes the caller's list and not the copy in `wanted`, which lacks the end element.
  const uint32_t declaration = console::GfxCreateVertexDeclaration(ctx, elements);
  m.Write<uint32_t>(declaration_out, declaration);
  // A list longer than an entry holds gets its declaration of all its
  // elements, made anew each time rather than cut to fit.
  if (count > kMaxDeclarationElements) {
    REX_CORE_WARN("[render] a vertex declaration of {} elements is not cached", count);
    return 0;
  }
  Append(ctx, wanted, count, declaration);
  return 0;
}

void ReleaseDeclarationCache(rex::PPCContext& ctx) {
  const uint32_t entries = Cache(*ctx.memory)->entries;
  console::OperatorDelete(ctx, entries);
  // With the storage word back at 0, a lookup after this would build the cache afresh instead of
  // using freed memory.
  ctx.memory->Fill(image::Read(image::kVertexDeclarationCache), 0, sizeof(VertexDeclarationCache));
}

void RegisterVertexDeclarationFunctions(rex::FunctionTable& table) {
  RegisterEntry<&GetOrCreateVertexDeclaration>(table, image::kGetOrCreateVertexDeclarationEntry);
  // The same entry address is what Construct gives to CrtAtexit, so both must change together.
  RegisterEntry<&ReleaseDeclarationCache>(table, image::kDeclarationCacheReleaseEntry);
}

}  // namespace zt::guest::render
