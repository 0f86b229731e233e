#pragma once
// Vertex fetch for the OpenGL back-end. Vertex buffers are uploaded as the
// console's raw bytes; each element reaches the vertex stage as unsigned
// 32-bit attributes (the element's big-endian words) and the prologue
// generated here swaps and decodes them into the program's inputs.
#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/rex/graphics/gl_program.h"

namespace rex {
class Memory;
}

namespace rex::graphics {

// The element types the game's declarations use.
enum class ElementKind : uint8_t {
  kFloat1,   // one float
  kFloat2,   // two floats
  kFloat3,   // three floats
  kFloat4,   // four floats
  kColour,   // one word: alpha 31-24, red 23-16, green 15-8, blue 7-0
  kNormal,   // one word: signed x bits 0-10 and y 11-21 (x 1023), z 22-31 (x 511)
  kHalf2,    // two 16-bit floats: u in the high half, v in the low one
};
struct ElementType {
  uint32_t word;
  ElementKind kind;
  uint32_t words;  // 32-bit words in the vertex
};
// The type of an element type word; null for one the back-end does not know.
const ElementType* FindElementType(uint32_t word);

struct VertexElement {
  uint16_t stream = 0;
  uint16_t offset = 0;
  uint32_t type = 0;
  uint8_t usage = 0;
  uint8_t usage_index = 0;
};
// The elements of the declaration record at `address`; nullopt when the
// record is not whole in console memory.
std::optional<std::vector<VertexElement>> ReadDeclaration(const Memory& memory, uint32_t address);

// What an attribute location reads: `words` unsigned words at `offset` in
// the vertex.
struct FetchAttribute {
  uint32_t location = 0;
  uint32_t words = 1;
  uint32_t offset = 0;
};
struct FetchLayout {
  VertexPrologue prologue;
  std::vector<FetchAttribute> attributes;
  uint32_t vertex_bytes = 0;  // the end of the last element read
};
// The prologue that sets every input of `vertex` that an element of its
// usage and index provides (the others keep (0, 0, 0, 1)). Elements of an
// unknown type are the caller's to refuse first.
FetchLayout FetchPrologue(const ProgramSource& vertex, const std::vector<VertexElement>& elements);

}  // namespace rex::graphics
