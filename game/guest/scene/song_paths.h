#pragma once
// Song paths: curves through space sampled at evenly spaced times, read
// from the spline text files of the game's content (one point per line)
// and evaluated by a uniform cubic through four neighbouring points, with
// lead-in and lead-out points before the start and after the end, or as a
// closed loop in wrap mode. The song's camera, its look-at point and its
// launch points follow three of them; the visualizer's camera a fourth.
//
// The spline files are outside input: a file whose size or point count
// cannot be held is refused (logged, nothing stored, the loader answers
// 0), and every query stays inside the arrays whatever the time or index.
#include <cstdint>

#include "game/guest/scene/math.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::scene {

// (closed flag byte, file name, where the array goes, where the count goes):
// 1 when loaded. A file that cannot be opened or read is the damaged-disc
// error; a file refused for its size stores an empty path and gives 0.
uint32_t LoadSplineFile(rex::PPCContext& ctx, uint32_t closed, uint32_t name, uint32_t array_out,
                        uint32_t count_out);
// (path, main file name, r5 unused, lead flag, duration): (re)loads the path
// and, with the lead flag, its "_In.spl" and "_Out.spl" files. 1 when every
// file loaded, 0 when one was refused.
uint32_t LoadSongPath(rex::PPCContext& ctx, uint32_t path, uint32_t name, uint32_t unused, uint32_t with_lead,
                      float duration);
// (out, path, r5 unused, wrap, linear, time): the path's point at `time`
// into `out`; gives `out`.
uint32_t EvaluatePath(rex::PPCContext& ctx, uint32_t out, uint32_t path, uint32_t unused, uint32_t wrap,
                      uint32_t linear, float time);
// The main point at `index`, clamped to the path.
uint32_t PathPointAt(rex::PPCContext& ctx, uint32_t path, int32_t index);
// The main point nearest to the position (the first of equals).
uint32_t FindNearestPathPoint(rex::PPCContext& ctx, uint32_t path, uint32_t position);
// The point a path without points gives: (zero, zero, zero) of the game.
uint32_t PathRestPoint(rex::PPCContext& ctx);

void RegisterSongPathFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::scene
