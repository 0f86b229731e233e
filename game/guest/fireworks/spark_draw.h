#pragma once
// The spark pass: one quad-list draw of the current spark buffer.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::fireworks {

// The spark textures made at start-up (Game +124 holds its address).
struct SparkTextureHolder {
  rex::be<uint32_t> textures[2];  // +0
  rex::be<float> value;           // +8: handed to the shaders
};
static_assert(sizeof(SparkTextureHolder) == 12);
static_assert(offsetof(SparkTextureHolder, value) == 8);

// Nothing is bound or drawn without live sparks.
void DrawSparkBuffers(rex::PPCContext& ctx, uint32_t holder);

}  // namespace zt::guest::fireworks
