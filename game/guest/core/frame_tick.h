#pragma once
// The game's update of one frame (FrameTick), the sort of the scene's
// sprites by their keys, and the camera record's defaults.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::core {

// One frame of update on the main thread; gives 0.
uint32_t FrameTick(rex::PPCContext& ctx, uint32_t game);

// Sorts the 64-byte sprite records of `sprites` (a record array of the
// scene) by their last word, ascending and stable, with the scene's work
// space and second array.
void SortSceneSprites(rex::PPCContext& ctx, uint32_t scene, uint32_t sprites);

void CameraRecordInit(rex::PPCContext& ctx, uint32_t record);

}  // namespace zt::guest::core
