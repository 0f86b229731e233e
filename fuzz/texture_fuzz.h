#pragma once
// The check every texture-file fuzz target makes: a file the reader
// accepts holds texels for exactly its size, levels and slices; a refused
// file says why.
#include <cstdint>
#include <cstdlib>

#include "console/gfx/records.h"
#include "console/gfx/texture_files.h"

namespace zt::fuzzing {

inline void CheckTextureResult(const zt::console::TextureFileResult& r) {
  using namespace zt::console;
  if (!r.ok) {
    if (r.error.empty()) std::abort();
    return;
  }
  const DecodedTexture& t = r.texture;
  if (t.width == 0 || t.height == 0 || t.width > kMaxTextureSide || t.height > kMaxTextureSide) std::abort();
  const uint64_t bytes = TextureBytes(4, t.width, t.height, t.depth, t.levels, t.dimension == kTextureVolume);
  if (t.texels.size() != bytes) std::abort();
}

}  // namespace zt::fuzzing
