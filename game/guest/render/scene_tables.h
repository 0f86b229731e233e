#pragma once
// What the scene loader leans on: the reset before a load, the scene's
// texture table from its bundle with the two swap slots and the pre-pass
// texture, a part's centroid and a batch's bounds, the kind comparator, and
// the grow-only arrays and instance groups with their copy, move and
// release. Every block comes from the guest heap; a request whose byte
// count does not fit 32 bits fails like an exhausted heap.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

inline constexpr uint32_t kMatrixBytes = 64;

void ResetSceneData(rex::PPCContext& ctx);
void LoadSceneTextures(rex::PPCContext& ctx);
// The bundle's resource for a scene texture name (formatted, letters and
// digits upper-cased, every other character '_'), or 0.
uint32_t FindSceneTexture(rex::PPCContext& ctx, uint32_t name);
// qsort comparator over two 4-byte object indices: the difference of
// their kinds.
int32_t CompareObjectKinds(rex::PPCContext& ctx, uint32_t a, uint32_t b);

// The mean position of a mesh part's source vertices into `out` (three
// floats); no vertices give not-a-number.
void ComputePartCentroid(rex::PPCContext& ctx, uint32_t out, uint32_t part);
// The box around every vertex of every pair of `group`, transformed by the
// pair's matrix unless the draw's kind is 0.
void ComputeGroupBounds(rex::PPCContext& ctx, uint32_t draw, uint32_t group);

// Grow-only resizes of {data, count} (elements of 4, 20 or 64 bytes, or
// groups): the same count or a smaller positive one changes nothing, a
// count of 0 or less frees the data; a larger one moves the first `keep`
// elements to a new block. 1 done; 0 out of memory, the array unchanged.
uint32_t ResizeArray4(rex::PPCContext& ctx, uint32_t array, int32_t count, int32_t keep);
uint32_t ResizeArray20(rex::PPCContext& ctx, uint32_t array, int32_t count, int32_t keep);
uint32_t ResizeArrayOf(rex::PPCContext& ctx, uint32_t array, int32_t count, int32_t keep, uint32_t element);
uint32_t ResizeInstanceGroupArray(rex::PPCContext& ctx, uint32_t array, int32_t count, int32_t keep);

// Appends to a GrowArray, growing it to 2 x capacity + 1 when full; the
// element is copied first, so one of the array's own elements may be
// appended. A growth that fails drops the element; so does a group copy
// whose parts or matrices cannot be had (false: the group is not listed).
void AppendSceneLight(rex::PPCContext& ctx, uint32_t array, uint32_t element);
bool PushBackInstanceGroup(rex::PPCContext& ctx, uint32_t array, uint32_t group);

// Copies `count` elements of the source's data into the destination,
// reallocated to exactly `count`. When the block cannot be had nothing is
// copied and the destination is left empty (no block, count 0): false.
bool AssignArray4(rex::PPCContext& ctx, uint32_t dest, uint32_t source, int32_t count);
bool AssignArray64(rex::PPCContext& ctx, uint32_t dest, uint32_t source, int32_t count);

void CopyConstructInstanceGroup(rex::PPCContext& ctx, uint32_t dest, uint32_t source);
uint32_t AssignInstanceGroup(rex::PPCContext& ctx, uint32_t dest, uint32_t source);
void DestroyInstanceGroup(rex::PPCContext& ctx, uint32_t group);
// An array of `count` empty groups (its count kept before it), or 0.
uint32_t NewInstanceGroupArray(rex::PPCContext& ctx, int32_t count);
// The groups' blocks move from `source` to `dest`; the sources end empty.
void MoveInstanceGroups(rex::PPCContext& ctx, uint32_t dest, uint32_t source, int32_t count);
void DestroyInstanceGroupArray(rex::PPCContext& ctx, uint32_t first);
// Releases the loader's table of group lists (its count kept before it).
void DeleteGroupVectors(rex::PPCContext& ctx, uint32_t table);

}  // namespace zt::guest::render
