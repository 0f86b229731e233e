/*
 * Turns a console vertex declaration into the GLSL that fetches its vertices. ReadDeclaration
 * copies the element records out of console memory; FetchPrologue pairs them with a program's
 * inputs and writes, for each pair, an attribute declaration, a decoding statement and the
 * matching FetchAttribute. The type table ties the two sides together: its word count sizes the
 * attribute and its kind picks the decoder.
 */
#include "runtime/rex/graphics/gl_fetch.h"

#include <fmt/format.h>

#include <algorithm>

#include "runtime/rex/graphics/gpu_records.h"
#include "runtime/rex/memory/memory.h"

namespace rex::graphics {
namespace {

constexpr ElementType kElementTypes[] = {
    {0x2C83A4, ElementKind::kFloat1, 1}, {0x2C23A5, ElementKind::kFloat2, 2}, {0x2A23B9, ElementKind::kFloat3, 3},
    {0x1A23A6, ElementKind::kFloat4, 4}, {0x182886, ElementKind::kColour, 1}, {0x2A2190, ElementKind::kNormal, 1},
    {0x2C235F, ElementKind::kHalf2, 1},
};

// Bounds the count read from console memory before it is multiplied into a size.
constexpr uint32_t kMaxElements = 64;

// Decoders of the big-endian words, one per element kind.
constexpr const char* kDecoders = R"(uint zt_swap(uint w) {
  return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
}
float zt_f(uint w) { return uintBitsToFloat(zt_swap(w)); }
vec4 zt_float1(uint a) { return vec4(zt_f(a), 0.0, 0.0, 1.0); }
vec4 zt_float2(uvec2 a) { return vec4(zt_f(a.x), zt_f(a.y), 0.0, 1.0); }
vec4 zt_float3(uvec3 a) { return vec4(zt_f(a.x), zt_f(a.y), zt_f(a.z), 1.0); }
vec4 zt_float4(uvec4 a) { return vec4(zt_f(a.x), zt_f(a.y), zt_f(a.z), zt_f(a.w)); }
vec4 zt_colour(uint a) {
  uint w = zt_swap(a);
  return vec4(float((w >> 16) & 255u), float((w >> 8) & 255u), float(w & 255u), float(w >> 24)) / 255.0;
}
vec4 zt_normal(uint a) {
  uint w = zt_swap(a);
  vec3 n = vec3(float(int(w << 21) >> 21) / 1023.0, float(int(w << 10) >> 21) / 1023.0, float(int(w) >> 22) / 511.0);
  return vec4(max(n, vec3(-1.0)), 1.0);
}
float zt_half(uint h) {
  uint s = (h & 0x8000u) << 16, e = (h >> 10) & 31u, m = h & 1023u;
  if (e == 0u) return (s != 0u ? -1.0 : 1.0) * float(m) * exp2(-24.0);
  return uintBitsToFloat(s | (e == 31u ? 0x7F800000u : (e + 112u) << 23) | (m << 13));
}
vec4 zt_half2(uint a) {
  uint w = zt_swap(a);
  return vec4(zt_half(w >> 16), zt_half(w & 0xFFFFu), 0.0, 1.0);
}
)";

// The decoder named here must take the uint vector that FetchPrologue declares from the type's
// word count: kHalf2 is one word, so zt_half2 takes a single uint.
const char* Decoder(ElementKind kind) {
  switch (kind) {
    case ElementKind::kFloat1: return "zt_float1";
    case ElementKind::kFloat2: return "zt_float2";
    case ElementKind::kFloat3: return "zt_float3";
    case ElementKind::kFloat4: return "zt_float4";
    case ElementKind::kColour: return "zt_colour";
    // Each field is shifted up and back down to extend its sign. A raw x of -1024 gives
    // -1024/1023, which the decoder clamps to -1.
    case ElementKind::kNormal: return "zt_normal";
    case ElementKind::kHalf2: return "zt_half2";
  }
  return "zt_float4";
}

}  // namespace

const ElementType* FindElementType(uint32_t word) {
  for (const ElementType& t : kElementTypes) {
    if (t.word == word) return &t;
  }
  return nullptr;
}

std::optional<std::vector<VertexElement>> ReadDeclaration(const Memory& memory, uint32_t address) {
  // The fixed part must be committed before its count can be read; the second check then covers
  // the elements too.
  if (address == 0 || address % 4 != 0 || !memory.IsCommitted(address, sizeof(GfxDeclaration))) return std::nullopt;
  const uint32_t count = memory.Read<uint32_t>(address + offsetof(GfxDeclaration, count));
  if (count > kMaxElements || !memory.IsCommitted(address, sizeof(GfxDeclaration) + count * kElementSize)) {
    return std::nullopt;
  }
  std::vector<VertexElement> elements(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t e = address + sizeof(GfxDeclaration) + i * kElementSize;
    // The type word fills bytes 4 to 7; byte 8 is skipped, and usage and index are the single
    // bytes at 9 and 10.
    elements[i] = {memory.Read<uint16_t>(e), memory.Read<uint16_t>(e + 2), memory.Read<uint32_t>(e + 4),
                   memory.Read<uint8_t>(e + 9), memory.Read<uint8_t>(e + 10)};
  }
  return elements;
}

FetchLayout FetchPrologue(const ProgramSource& vertex, const std::vector<VertexElement>& elements) {
  FetchLayout layout;
  layout.prologue.declarations = kDecoders;
  for (size_t k = 0; k < vertex.inputs.size(); ++k) {
    const ProgramInput& input = vertex.inputs[k];
    // With duplicate elements the first one wins. The stream number is not compared.
    auto e = std::find_if(elements.begin(), elements.end(), [&](const VertexElement& v) {
      return v.usage == input.usage && v.usage_index == input.usage_index;
    });
    if (e == elements.end()) continue;
    const ElementType* type = FindElementType(e->type);
    if (type == nullptr) continue;
    const char* kind = type->words == 1 ? "uint" : type->words == 2 ? "uvec2" : type->words == 3 ? "uvec3" : "uvec4";
    // The location is the input's place in vertex.inputs, so a skipped input leaves a gap instead
    // of moving the later ones.
    layout.prologue.declarations += fmt::format("layout(location = {}) in {} zt_a{};\n", k, kind, k);
    layout.prologue.code += fmt::format("  {} = {}(zt_a{});\n", InputName(input), Decoder(type->kind), k);
    layout.attributes.push_back({uint32_t(k), type->words, e->offset});
    // Elements may come in any order, so the furthest end is kept: a kFloat3 at offset 12 ends at
    // 12 + 4 * 3 = 24.
    layout.vertex_bytes = std::max(layout.vertex_bytes, uint32_t(e->offset) + 4 * type->words);
  }
  return layout;
}

}  // namespace rex::graphics
