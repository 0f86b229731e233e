#pragma once
// What the pieces of the OpenGL back-end's drawing share: the anisotropic
// filtering extension's names, the checks that a console record or byte
// range is live, and the GL target of a sampler kind.
#include <atomic>
#include <cstdint>

#include "runtime/rex/graphics/gl_renderer.h"
#include "runtime/rex/memory/memory.h"

namespace rex::graphics::detail {

constexpr GLenum kAnisotropy = 0x84FE, kMaxAnisotropy = 0x84FF;

// A live record of `kind` at `address`: whole in console memory, its kind
// word right and, except textures (whose headers the game lays itself),
// referenced.
template <typename T>
inline const T* Record(const Memory& memory, uint32_t address, uint32_t kind) {
  if (address == 0 || address % 4 != 0 || !memory.IsCommitted(address, sizeof(T))) return nullptr;
  const T* r = memory.View<T>(address);
  if (uint32_t(r->kind) != kind) return nullptr;
  if (kind != kResourceTexture && uint32_t(memory.Read<uint32_t>(address + 4)) == 0) return nullptr;
  return r;
}

inline const uint8_t* Bytes(const Memory& memory, uint64_t address, uint64_t size) {
  if (size == 0 || address + size > 0xE0000000ull || !memory.IsCommitted(uint32_t(address), uint32_t(size))) {
    return nullptr;
  }
  return memory.Translate(uint32_t(address), uint32_t(size));
}

// The counts behind GlWorkCountsSoFar.
struct WorkCounters {
  std::atomic<uint64_t> resolve_copies{0}, resolve_fills{0}, resolves_left{0};
  std::atomic<uint64_t> colour_clears{0}, clears_left{0};
  std::atomic<uint64_t> vertex_bytes{0};
};
WorkCounters& Counts();
inline void Count(std::atomic<uint64_t>& counter, uint64_t n = 1) { counter.fetch_add(n, std::memory_order_relaxed); }

inline GLenum TargetOf(SamplerDimension dimension) {
  switch (dimension) {
    case SamplerDimension::k1D: return GL_TEXTURE_1D;
    case SamplerDimension::k3D: return GL_TEXTURE_3D;
    case SamplerDimension::kCube: return GL_TEXTURE_CUBE_MAP;
    default: return GL_TEXTURE_2D;
  }
}

}  // namespace rex::graphics::detail
