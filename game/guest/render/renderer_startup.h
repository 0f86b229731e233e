#pragma once
// The renderer's start-up (InitRenderer, declared with the core's entry
// points) and its point field: 4000 random points on a sphere.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

inline constexpr uint32_t kPointFieldPoints = 4000;
inline constexpr uint32_t kPointFieldBytes = kPointFieldPoints * 32;

// Fills 4000 point vertices (position, colour, size: eight floats) at
// `data` from four rand calls each.
void FillPointField(rex::PPCContext& ctx, uint32_t data);

}  // namespace zt::guest::render
