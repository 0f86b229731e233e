#include "game/guest/render/vertex_declarations.h"

#include <vector>

#include "console/crt/runtime_library.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::render {
namespace {

// The cache: a growable array of entries.
struct DeclarationCache {
  be<uint32_t> entries;   // +0
  be<uint32_t> count;     // +4
  be<uint32_t> capacity;  // +8
};
static_assert(sizeof(DeclarationCache) == 12);

struct CacheEntry {
  VertexElement elements[kMaxDeclarationElements];  // the elements before the end element
  be<uint32_t> elementCount;
  be<uint32_t> declaration;
};
static_assert(sizeof(CacheEntry) == 200);

// The elements before the first whose stream is 16 or more (at most the
// cache's room; a longer list counts as not cacheable).
uint32_t CountElements(const rex::Memory& m, uint32_t elements) {
  uint32_t n = 0;
  while (n <= kMaxDeclarationElements && m.View<VertexElement>(elements + n * sizeof(VertexElement))->stream < 16) ++n;
  return n;
}

// A declaration of the stand-in: the element count and the elements.
uint32_t CreateDeclaration(rex::PPCContext& ctx, uint32_t elements, uint32_t count) {
  uint32_t bytes = count * uint32_t(sizeof(VertexElement));
  uint32_t declaration = console::OperatorNew(ctx, 4 + bytes);
  ctx.memory->Write<uint32_t>(declaration, count);
  if (bytes > 0) console::CrtMemcpy(ctx, declaration + 4, elements, bytes);
  return declaration;
}

}  // namespace

uint32_t GetOrCreateVertexDeclaration(rex::PPCContext& ctx, uint32_t /*device*/, uint32_t elements,
                                      uint32_t declaration_out) {
  rex::Memory& m = *ctx.memory;
  uint32_t cache = image::Read(image::kVertexDeclarationCache);
  uint32_t count = CountElements(m, elements);
  if (count > kMaxDeclarationElements) {
    m.Write<uint32_t>(declaration_out, CreateDeclaration(ctx, elements, kMaxDeclarationElements));
    return 0;
  }
  uint32_t bytes = count * uint32_t(sizeof(VertexElement));
  std::vector<uint8_t> wanted(bytes), have(bytes);
  m.ReadBytes(elements, wanted.data(), bytes);
  const DeclarationCache* c = m.View<DeclarationCache>(cache);
  for (uint32_t i = 0; i < c->count; ++i) {
    uint32_t entry = c->entries + i * uint32_t(sizeof(CacheEntry));
    if (m.View<CacheEntry>(entry)->elementCount != count) continue;
    m.ReadBytes(entry, have.data(), bytes);
    if (have == wanted) {
      m.Write<uint32_t>(declaration_out, m.View<CacheEntry>(entry)->declaration);
      return 0;
    }
  }
  uint32_t declaration = CreateDeclaration(ctx, elements, count);
  m.Write<uint32_t>(declaration_out, declaration);
  DeclarationCache* grown = m.View<DeclarationCache>(cache);
  if (grown->count == grown->capacity) {
    uint32_t capacity = grown->capacity == 0 ? 8 : grown->capacity * 2;
    uint32_t entries = console::OperatorNew(ctx, capacity * uint32_t(sizeof(CacheEntry)));
    grown = m.View<DeclarationCache>(cache);
    if (grown->count > 0) console::CrtMemcpy(ctx, entries, grown->entries, grown->count * uint32_t(sizeof(CacheEntry)));
    uint32_t old = grown->entries;
    grown = m.View<DeclarationCache>(cache);
    grown->entries = entries;
    grown->capacity = capacity;
    console::OperatorDelete(ctx, old);
  }
  grown = m.View<DeclarationCache>(cache);
  uint32_t entry = grown->entries + grown->count * uint32_t(sizeof(CacheEntry));
  m.Fill(entry, 0, sizeof(CacheEntry));
  if (bytes > 0) m.WriteBytes(entry, wanted.data(), bytes);
  m.View<CacheEntry>(entry)->elementCount = count;
  m.View<CacheEntry>(entry)->declaration = declaration;
  m.View<DeclarationCache>(cache)->count = grown->count + 1;
  return 0;
}

void RegisterVertexDeclarationFunctions(rex::FunctionTable& table) {
  table.Register(image::Read(image::kGetOrCreateVertexDeclarationEntry), &rex::Thunk<&GetOrCreateVertexDeclaration>);
}

}  // namespace zt::guest::render
