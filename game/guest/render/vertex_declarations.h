#pragma once
// Vertex declarations by element list: one declaration per distinct list
// (compared byte for byte over the elements before the end element), kept
// in a cache in console memory, so that two equal lists give the same
// handle. A list of more than 16 elements is not cached.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::render {

using rex::be;

struct VertexElement {
  be<uint16_t> stream;  // +0: 0..15; 0xFF marks the end element
  be<uint16_t> offset;  // +2: byte offset within the vertex
  be<uint32_t> type;    // +4: the graphics library's element type code
  uint8_t method;       // +8
  uint8_t usage;        // +9: 0 position, 3 normal, 4 point size, 5 texture coordinate, 10 colour
  uint8_t usageIndex;   // +10
  uint8_t pad11;
};
static_assert(sizeof(VertexElement) == 12);
static_assert(offsetof(VertexElement, type) == 4);
static_assert(offsetof(VertexElement, usage) == 9);

inline constexpr uint32_t kEndElementStream = 0xFF;
inline constexpr uint32_t kMaxDeclarationElements = 16;

// Writes the declaration of the element list at `elements` (up to its end
// element) to `declaration_out`, from the cache or newly made; gives 0.
uint32_t GetOrCreateVertexDeclaration(rex::PPCContext& ctx, uint32_t device, uint32_t elements,
                                      uint32_t declaration_out);

// Frees the cache's storage (at exit).
void ReleaseDeclarationCache(rex::PPCContext& ctx);

void RegisterVertexDeclarationFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::render
