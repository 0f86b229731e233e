/*
 * Clears a loaded scene, builds its table of texture addresses from the bundle, measures parts and
 * groups, and manages the growable arrays and instance groups kept in guest memory. Loading a
 * scene's textures drops the old table, loads the bundle, then looks up each name listed in the
 * scene file. The array code rests on one rule: a group owns its parts block and its matrices
 * block, so groups are deep-copied or moved, not merely byte-copied. Appending goes through
 * growth, growth through a new block and a move, and the old array is then destroyed. Addresses
 * are guest addresses, and host views of them are taken again after heap calls.
 */
#include "game/guest/render/scene_tables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "console/crt/format.h"
#include "console/crt/runtime_library.h"
#include "console/crt/text_sort_math.h"
#include "console/gfx/gfx.h"
#include "game/guest/core/fatal_error.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "game/guest/render/packed_resource.h"
#include "game/guest/render/scene_data.h"
#include "game/guest/render/scene_file.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::render {
namespace {

constexpr uint32_t kGroupBytes = sizeof(InstanceGroup);
constexpr uint32_t kNameBuffer = 64;
constexpr uint32_t kNameClasses = console::kCharUpper | console::kCharLower | console::kCharDigit | console::kCharAlpha;

// operator new[] of `count` elements; 0 when the bytes do not fit 32 bits
// or the heap is exhausted.
uint32_t AllocateElements(rex::Memory& m, uint64_t count, uint32_t element) {
  // The product is formed in 64 bits so that it cannot wrap: 0x10000001 elements of 64 bytes make
  // 0x400000040, which cut to 32 bits would ask for a mere 0x40 bytes.
  const uint64_t bytes = count * element;
  if (bytes > std::numeric_limits<uint32_t>::max()) return 0;
  return m.heap().Allocate(uint32_t(bytes));
}

// Gives the guest address of a global, not its content; callers read or write through that
// address.
uint32_t Global(const image::Address& a) { return image::Read(a); }

GrowArray* Array(rex::Memory& m, uint32_t a) { return m.View<GrowArray>(a); }
InstanceGroup* Group(rex::Memory& m, uint32_t g) { return m.View<InstanceGroup>(g); }

// The texture table's drop: table freed, both slots -1.
void DropTextureTable(rex::Memory& m) {
  m.heap().Free(m.Read<uint32_t>(Global(image::kSceneTexturesGlobal)));
  m.Write<int32_t>(Global(image::kTextureSwapSlotAGlobal), -1);
  m.Write<int32_t>(Global(image::kTextureSwapSlotBGlobal), -1);
  m.Write<uint32_t>(Global(image::kSceneTexturesGlobal), 0);
}

// The new capacity of a full GrowArray, or -1 when it would not fit.
int32_t GrownCapacity(int32_t capacity) {
  // A negative capacity counts as 0, so growth runs 0, 1, 3, 7, 15. The largest capacity that can
  // still grow is 1073741823, which gives exactly 2147483647; one more gives -1.
  const int64_t grown = int64_t(std::max(capacity, 0)) * 2 + 1;
  return grown > std::numeric_limits<int32_t>::max() ? -1 : int32_t(grown);
}

// Frees what the group owns but not the group record, and leaves its counters and references as
// they were. Emptying both arrays afterwards keeps a later copy into the record from freeing the
// same blocks again.
void FreeGroupBlocks(rex::Memory& m, uint32_t group) {
  InstanceGroup* g = Group(m, group);
  m.heap().Free(g->matrices.data);
  m.heap().Free(g->parts.data);
  g = Group(m, group);
  g->matrices = GrowArray{};
  g->parts = GrowArray{};
}

// Sets data and capacity but not size, which CopyGroupArray writes afterwards. The old elements
// are not preserved when the block is replaced.
bool AssignArray(rex::PPCContext& ctx, uint32_t dest, uint32_t source, int32_t count, uint32_t element) {
  rex::Memory& m = *ctx.memory;
  GrowArray* d = Array(m, dest);
  const int32_t n = std::max(count, 0);
  // Any difference in capacity replaces the block, even a larger one: a destination with room for
  // 7 that receives 3 elements ends with capacity 3. A block of matching capacity is reused.
  if (d->capacity != n || (n > 0 && d->data == 0)) {
    m.heap().Free(d->data);
    d = Array(m, dest);
    // Cleared before the allocation, so that a failure leaves an empty array and not the address
    // of a freed block.
    d->data = 0;
    d->capacity = 0;
    if (n > 0) {
      const uint32_t block = AllocateElements(m, uint32_t(n), element);
      if (block == 0) return false;
      d = Array(m, dest);
      d->data = block;
    }
    d->capacity = n;
  }
  if (n > 0) {
    const uint32_t bytes = uint32_t(n) * element;
    const uint32_t from = Array(m, source)->data;
    std::memmove(m.Translate(Array(m, dest)->data, bytes), m.Translate(from, bytes), bytes);
  }
  return true;
}

// Copies or assigns one of a group's arrays; an array that cannot be had is
// left empty and gives false.
bool CopyGroupArray(rex::PPCContext& ctx, uint32_t dest, uint32_t source, uint32_t element) {
  rex::Memory& m = *ctx.memory;
  const int32_t size = Array(m, source)->size;
  // An element size of 4 selects the part addresses; anything else is treated as 64-byte matrices.
  const bool ok = element == 4 ? AssignArray4(ctx, dest, source, size) : AssignArray64(ctx, dest, source, size);
  Array(m, dest)->size = ok ? std::max(size, 0) : 0;
  return ok;
}

void CopyGroupFields(rex::Memory& m, uint32_t dest, uint32_t source) {
  // Carries the plain values and leaves the two arrays alone, since copying their addresses would
  // give two groups the same blocks.
  const InstanceGroup s = *Group(m, source);
  InstanceGroup* d = Group(m, dest);
  d->triangleCount = s.triangleCount;
  d->vertexCount = s.vertexCount;
  d->firstTriangle = s.firstTriangle;
  d->firstVertex = s.firstVertex;
  for (int i = 0; i < 3; ++i) d->reference[i] = s.reference[i];
}

// Both arrays (unless the records are one), then the counters; false when
// an array could not be had.
bool CopyGroupInto(rex::PPCContext& ctx, uint32_t dest, uint32_t source) {
  bool ok = true;
  // Copying a group onto itself must skip the arrays: with size 2 and capacity 3, AssignArray
  // would free the block first and then have nothing left to read.
  if (dest != source) {
    ok = CopyGroupArray(ctx, dest + offsetof(InstanceGroup, parts), source + offsetof(InstanceGroup, parts), 4);
    // The call stands before `ok` in the condition, so the matrices are copied even when the parts
    // failed and both arrays end in a defined state.
    ok = CopyGroupArray(ctx, dest + offsetof(InstanceGroup, matrices), source + offsetof(InstanceGroup, matrices),
                        kMatrixBytes) &&
         ok;
  }
  CopyGroupFields(*ctx.memory, dest, source);
  return ok;
}

}  // namespace

// Everything the scene record refers to is released first, because the fill further down wipes the
// addresses. The swap slots are reset here just when a texture table exists; LoadSceneTextures
// resets them in either case.
void ResetSceneData(rex::PPCContext& ctx) {
  rex::Memory& m = *ctx.memory;
  if (m.Read<uint32_t>(Global(image::kSceneTexturesGlobal)) != 0) DropTextureTable(m);
  SceneData* s = Scene(m);
  if (s->vertexBuffer != 0) {
    console::GfxResourceRelease(ctx, Scene(m)->vertexBuffer);
    Scene(m)->vertexBuffer = 0;
  }
  if (Scene(m)->indexBuffer != 0) {
    console::GfxResourceRelease(ctx, Scene(m)->indexBuffer);
    Scene(m)->indexBuffer = 0;
  }
  const uint32_t image_var = Global(image::kSceneFileImageGlobal);
  m.heap().Free(m.Read<uint32_t>(image_var));
  m.Write<uint32_t>(image_var, 0);
  s = Scene(m);
  m.heap().Free(s->objectKinds);
  m.heap().Free(s->objectOrder);
  m.heap().Free(s->draws);
  m.heap().Free(s->lights.data);  // the lights go with the scene too
  // The fill has to come before the kind7Draws loop, or it would overwrite the 0xFFFFFFFF marks
  // with zeros.
  m.Fill(Global(image::kSceneDataGlobal), 0, sizeof(SceneData));
  s = Scene(m);
  for (auto& d : s->kind7Draws) d = 0xFFFFFFFF;
  m.Write<uint32_t>(Global(image::kScenePassTextureGlobal), 0);
}

void LoadSceneTextures(rex::PPCContext& ctx) {
  rex::Memory& m = *ctx.memory;
  // Also puts both swap slots back to -1, so a scene without the swap textures does not keep the
  // slots of the one before.
  DropTextureTable(m);
  const uint32_t bundle = Global(image::kSceneTextureBundle);
  PackedResourceRelease(ctx, bundle);
  {
    core::GuestText path(ctx, image::Read(m, image::kSceneTextureBundleFile));
    if (int32_t(PackedResourceLoad(ctx, bundle, path.address())) < 0) {
      core::DamagedFileError(ctx, m.ReadCString(path.address()), LastBundleFailure());
    }
  }
  const uint32_t file = Scene(m)->fileImage;
  // The first word of the file image is the number of textures. Leaving here, or when the table
  // cannot be allocated, skips the pre-pass texture too, so its global keeps the value it had;
  // ResetSceneData sets that to 0.
  if (file == 0 || m.Read<uint32_t>(file) == 0) return;
  const uint32_t n = m.Read<uint32_t>(file);
  const uint32_t table = AllocateElements(m, n, 4);
  if (table == 0) return;
  // The byte count cannot wrap here, since AllocateElements has already refused a count whose
  // bytes exceed 32 bits.
  m.Fill(table, 0, n * 4);
  m.Write<uint32_t>(Global(image::kSceneTexturesGlobal), table);
  core::GuestText name_a(ctx, image::Read(m, image::kSceneSwapTextureA));
  core::GuestText name_b(ctx, image::Read(m, image::kSceneSwapTextureB));
  for (uint32_t i = 0; i < m.Read<uint32_t>(Scene(m)->fileImage); ++i) {
    const SceneData* s = Scene(m);
    // The name table holds byte offsets from the start of the names: texture 3 reads the word at
    // textureNames + 12 and adds it to `names`.
    const uint32_t name = s->names + m.Read<uint32_t>(s->textureNames + 4 * i);
    const uint32_t texture = FindSceneTexture(ctx, name);
    m.Write<uint32_t>(table + 4 * i, texture);
    // A missing texture is reported and leaves 0 in its slot; the loop goes on, so later textures
    // keep their indices.
    if (texture == 0) core::DebugPrint(ctx, image::kSceneTextureMissing, name);
    if (console::CrtCompareNoCase(ctx, name, name_a.address()) == 0) {
      // The slot stores the index in the table, not the texture address. Case is ignored, and if
      // the name is listed twice the later index wins.
      m.Write<int32_t>(Global(image::kTextureSwapSlotAGlobal), int32_t(i));
    } else if (console::CrtCompareNoCase(ctx, name, name_b.address()) == 0) {
      m.Write<int32_t>(Global(image::kTextureSwapSlotBGlobal), int32_t(i));
    }
  }
  core::GuestText name_c(ctx, image::Read(m, image::kScenePassTextureName));
  m.Write<uint32_t>(Global(image::kScenePassTextureGlobal), FindSceneTexture(ctx, name_c.address()));
}

// Formats the name into a 64-byte stack buffer, normalises it there and searches the bundle with
// the result. The caller's string is not changed.
uint32_t FindSceneTexture(rex::PPCContext& ctx, uint32_t name) {
  rex::Memory& m = *ctx.memory;
  rex::StackScope buffer(ctx, kNameBuffer);
  {
    core::GuestText format(ctx, image::Read(m, image::kSceneTextureNameFormat));
    const console::FormatValue value{false, name, 0};
    console::ValueArgs args(std::span(&value, 1));
    console::CrtFormatWithEngineB(ctx, buffer.address(), kNameBuffer, 0xFFFFFFFF, format.address(), args);
  }
  for (uint32_t at = buffer.address();; ++at) {
    const uint8_t c = m.Read<uint8_t>(at);
    if (c == 0) break;
    const bool word = console::CrtWideCharClass(ctx, c, kNameClasses) != 0;
    // Rewritten in place, one character for one, so the length stays the same: "road-a 1" becomes
    // "ROAD_A_1".
    m.Write<uint8_t>(at, word ? uint8_t(console::CrtToupper(ctx, c)) : uint8_t('_'));
  }
  return PackedResourceFind(ctx, Global(image::kSceneTextureBundle), buffer.address());
}

// `a` and `b` are addresses of indices, which lead to the kinds through the scene's objectKinds,
// so that table must be filled before sorting.
int32_t CompareObjectKinds(rex::PPCContext& ctx, uint32_t a, uint32_t b) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t kinds = Scene(m)->objectKinds;
  const uint32_t i = m.Read<uint32_t>(a), j = m.Read<uint32_t>(b);
  // The unsigned difference is read as signed: kinds 2 and 5 give 0xFFFFFFFD, that is -3, and the
  // first sorts ahead. This orders correctly while kinds lie less than 2^31 apart. Equal kinds
  // give 0.
  return int32_t(m.Read<uint32_t>(kinds + 4 * i) - m.Read<uint32_t>(kinds + 4 * j));
}

void ComputePartCentroid(rex::PPCContext& ctx, uint32_t out, uint32_t part) {
  const rex::Memory& m = *ctx.memory;
  const auto* p = m.View<SceneMeshPart>(part);
  const float zero = image::Read(m, image::kMeshConstantB);
  float sum[3] = {zero, zero, zero};
  // Source vertices are 32 bytes each, so a part whose firstVertex is 10 starts 320 bytes into the
  // table.
  const uint32_t first = Scene(m)->sourceVertices + 32 * p->firstVertex;
  for (uint32_t v = 0; v < p->vertexCount; ++v) {
    const auto* sv = m.View<SceneSourceVertex>(first + 32 * v);
    for (int c = 0; c < 3; ++c) sum[c] = sum[c] + sv->position[c];
  }
  // The sums are multiplied by a reciprocal instead of divided: x values 1, 2 and 6 sum to 9 and,
  // scaled by a third, give about 3. With no vertices the reciprocal is infinite, and infinity
  // times a zero sum is not a number.
  const float scale = image::Read(m, image::kMeshConstantA) / float(uint32_t(p->vertexCount));
  for (int c = 0; c < 3; ++c) m.Write<float>(out + 4 * c, sum[c] * scale);
}

// Writes the result into the draw's boundsMin and boundsMax. The draw's kind must already be set,
// as it decides whether the matrices are applied.
void ComputeGroupBounds(rex::PPCContext& ctx, uint32_t draw, uint32_t group) {
  rex::Memory& m = *ctx.memory;
  const float one = image::Read(m, image::kMeshConstantA);
  const float big = image::Read(m, image::kSceneBoundsBig), small = image::Read(m, image::kSceneBoundsSmall);
  Vec4 lo{big, big, big, one}, hi{small, small, small, one};
  bool first = true;
  const bool transform = m.View<SceneDraw>(draw)->kind != 0;
  const InstanceGroup g = *Group(m, group);
  const uint32_t vertices = Scene(m)->sourceVertices;
  for (int32_t i = 0; i < g.parts.size; ++i) {
    // Parts and matrices run in parallel, entry i of one belonging to entry i of the other, so the
    // group needs at least as many matrices as parts. The parts array holds addresses of mesh
    // parts, not indices.
    const auto* matrix = m.View<be<float>>(g.matrices.data + kMatrixBytes * uint32_t(i));
    const auto* part = m.View<SceneMeshPart>(m.Read<uint32_t>(g.parts.data + 4 * uint32_t(i)));
    for (uint32_t v = 0; v < part->vertexCount; ++v) {
      const auto* sv = m.View<SceneSourceVertex>(vertices + 32 * (part->firstVertex + v));
      Vec4 p{sv->position[0], sv->position[1], sv->position[2], one};
      if (transform) p = TransformRow(p, matrix);
      // The first vertex seeds both corners, so the big and small start values survive only when
      // the group has no vertices. The w component comes from this vertex and takes no part in the
      // comparisons below.
      if (first) {
        lo = hi = p;
        first = false;
      }
      lo.x = std::min(lo.x, p.x), lo.y = std::min(lo.y, p.y), lo.z = std::min(lo.z, p.z);
      hi.x = std::max(hi.x, p.x), hi.y = std::max(hi.y, p.y), hi.z = std::max(hi.z, p.z);
    }
  }
  SceneDraw* d = m.View<SceneDraw>(draw);
  const float lows[4] = {lo.x, lo.y, lo.z, lo.w}, highs[4] = {hi.x, hi.y, hi.z, hi.w};
  for (int c = 0; c < 4; ++c) {
    d->boundsMin[c] = lows[c];
    d->boundsMax[c] = highs[c];
  }
}

// Changes capacity and data but never size, which stays the caller's to maintain.
uint32_t ResizeArrayOf(rex::PPCContext& ctx, uint32_t array, int32_t count, int32_t keep, uint32_t element) {
  rex::Memory& m = *ctx.memory;
  GrowArray* a = Array(m, array);
  if (count == a->capacity) return 1;
  if (count <= 0) {
    m.heap().Free(a->data);
    a = Array(m, array);
    a->data = 0;
    // A negative count is stored as it is; GrownCapacity later treats it as 0.
    a->capacity = count;
    return 1;
  }
  if (count < a->capacity) return 1;
  // The new block is obtained before the old one is freed, which is what leaves the array intact
  // when memory runs out.
  const uint32_t block = AllocateElements(m, uint32_t(count), element);
  if (block == 0) return 0;
  a = Array(m, array);
  // Never more than the old block holds.
  const uint32_t kept = a->data == 0 ? 0 : uint32_t(std::clamp<int32_t>(keep, 0, std::max<int32_t>(a->capacity, 0)));
  if (kept != 0) std::memcpy(m.Translate(block, kept * element), m.Translate(a->data, kept * element), kept * element);
  m.heap().Free(a->data);
  a = Array(m, array);
  a->data = block;
  a->capacity = count;
  return 1;
}

uint32_t ResizeArray4(rex::PPCContext& ctx, uint32_t array, int32_t count, int32_t keep) {
  return ResizeArrayOf(ctx, array, count, keep, 4);
}
uint32_t ResizeArray20(rex::PPCContext& ctx, uint32_t array, int32_t count, int32_t keep) {
  return ResizeArrayOf(ctx, array, count, keep, sizeof(SceneLight));
}

// Follows the same steps as ResizeArrayOf, but groups own blocks, so they are moved instead of
// byte-copied.
uint32_t ResizeInstanceGroupArray(rex::PPCContext& ctx, uint32_t array, int32_t count, int32_t keep) {
  rex::Memory& m = *ctx.memory;
  GrowArray* a = Array(m, array);
  if (count == a->capacity) return 1;
  if (count <= 0) {
    DestroyInstanceGroupArray(ctx, a->data);
    a = Array(m, array);
    a->data = 0;
    a->capacity = count;
    return 1;
  }
  if (count < a->capacity) return 1;
  const uint32_t block = NewInstanceGroupArray(ctx, count);
  if (block == 0) return 0;
  a = Array(m, array);
  const int32_t kept = a->data == 0 ? 0 : std::clamp<int32_t>(keep, 0, std::max<int32_t>(a->capacity, 0));
  // Must come before the old array is destroyed: the move empties the source groups, so destroying
  // them no longer frees the blocks that the new array has taken over.
  if (kept != 0) MoveInstanceGroups(ctx, block, a->data, kept);
  DestroyInstanceGroupArray(ctx, Array(m, array)->data);
  a = Array(m, array);
  a->data = block;
  a->capacity = count;
  return 1;
}

void AppendSceneLight(rex::PPCContext& ctx, uint32_t array, uint32_t element) {
  rex::Memory& m = *ctx.memory;
  // Held outside guest memory, because `element` may point into the block that the resize frees.
  std::array<uint8_t, sizeof(SceneLight)> copy;
  m.ReadBytes(element, copy.data(), uint32_t(copy.size()));
  GrowArray a = *Array(m, array);
  if (a.size == a.capacity) {
    const int32_t grown = GrownCapacity(a.capacity);
    if (grown < 0 || ResizeArray20(ctx, array, grown, a.size) == 0) return;
  }
  // Read again because a resize has replaced the data address.
  a = *Array(m, array);
  m.WriteBytes(a.data + sizeof(SceneLight) * uint32_t(a.size), copy.data(), uint32_t(copy.size()));
  Array(m, array)->size = a.size + 1;
}

bool PushBackInstanceGroup(rex::PPCContext& ctx, uint32_t array, uint32_t group) {
  rex::Memory& m = *ctx.memory;
  GrowArray a = *Array(m, array);
  bool appended = false;
  if (a.size == a.capacity) {
    rex::StackRecord<InstanceGroup> copy(ctx);
    // The stack record starts with undefined content, and CopyGroupInto frees a destination's old
    // blocks, so both arrays must be empty first.
    Group(m, copy.address())->parts = GrowArray{};
    Group(m, copy.address())->matrices = GrowArray{};
    const int32_t grown = GrownCapacity(a.capacity);
    // The copy is made before the resize because `group` may lie in the array being replaced. With
    // 3 groups in a capacity of 3, the array grows to 7, groups 0 to 2 move across and the copy
    // lands in slot 3.
    if (CopyGroupInto(ctx, copy.address(), group) && grown >= 0 &&
        ResizeInstanceGroupArray(ctx, array, grown, a.size) != 0) {
      a = *Array(m, array);
      appended = CopyGroupInto(ctx, a.data + kGroupBytes * uint32_t(a.size), copy.address());
      // A half-copied group gives its blocks back, leaving the slot beyond `size` empty for the
      // next attempt.
      if (!appended) FreeGroupBlocks(m, a.data + kGroupBytes * uint32_t(a.size));
    }
    DestroyInstanceGroup(ctx, copy.address());
  } else {
    // With room to spare the array's block stays where it is, so the group can be copied straight
    // from its place, even from this same array.
    appended = CopyGroupInto(ctx, a.data + kGroupBytes * uint32_t(a.size), group);
    if (!appended) FreeGroupBlocks(m, a.data + kGroupBytes * uint32_t(a.size));
  }
  // A copy missing its parts or matrices would be drawn from another
  // group's triangles: it is not listed.
  if (appended) Array(m, array)->size = a.size + 1;
  return appended;
}

bool AssignArray4(rex::PPCContext& ctx, uint32_t dest, uint32_t source, int32_t count) {
  return AssignArray(ctx, dest, source, count, 4);
}
bool AssignArray64(rex::PPCContext& ctx, uint32_t dest, uint32_t source, int32_t count) {
  return AssignArray(ctx, dest, source, count, kMatrixBytes);
}

// For a destination that holds no group yet: its arrays are emptied without freeing, since their
// old content means nothing. A failed copy is not reported and leaves the array concerned empty.
void CopyConstructInstanceGroup(rex::PPCContext& ctx, uint32_t dest, uint32_t source) {
  rex::Memory& m = *ctx.memory;
  InstanceGroup* d = Group(m, dest);
  d->parts = GrowArray{};
  d->matrices = GrowArray{};
  CopyGroupInto(ctx, dest, source);
}

// The destination must already be a valid group, because its present blocks may be reused or
// freed.
uint32_t AssignInstanceGroup(rex::PPCContext& ctx, uint32_t dest, uint32_t source) {
  CopyGroupInto(ctx, dest, source);
  return dest;
}

void DestroyInstanceGroup(rex::PPCContext& ctx, uint32_t group) { FreeGroupBlocks(*ctx.memory, group); }

uint32_t NewInstanceGroupArray(rex::PPCContext& ctx, int32_t count) {
  rex::Memory& m = *ctx.memory;
  if (count < 0 || uint64_t(count) * kGroupBytes > std::numeric_limits<uint32_t>::max() - 16) return 0;
  const uint32_t first = m.heap().AllocateArray(uint32_t(count), kGroupBytes);
  if (first == 0) return 0;
  // Only the arrays are initialised; counters and references hold no defined value until a group
  // is copied or moved in. The empty arrays matter because copying and moving both free a slot's
  // old blocks.
  for (int32_t i = 0; i < count; ++i) {
    InstanceGroup* g = Group(m, first + kGroupBytes * uint32_t(i));
    g->parts = GrowArray{};
    g->matrices = GrowArray{};
  }
  return first;
}

// The ranges must not overlap: each destination is freed before it is overwritten, so a group
// moved onto itself would lose its blocks.
void MoveInstanceGroups(rex::PPCContext& ctx, uint32_t dest, uint32_t source, int32_t count) {
  rex::Memory& m = *ctx.memory;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t d = dest + kGroupBytes * uint32_t(i), s = source + kGroupBytes * uint32_t(i);
    FreeGroupBlocks(m, d);
    *Group(m, d) = *Group(m, s);
    Group(m, s)->parts = GrowArray{};
    Group(m, s)->matrices = GrowArray{};
  }
}

// Takes an address from NewInstanceGroupArray, since the number of groups comes from the count
// stored with the block. That covers the whole capacity, so unused slots must be valid empty
// groups as well.
void DestroyInstanceGroupArray(rex::PPCContext& ctx, uint32_t first) {
  if (first == 0) return;
  rex::Memory& m = *ctx.memory;
  for (uint32_t i = m.heap().ArrayCount(first); i-- > 0;) FreeGroupBlocks(m, first + kGroupBytes * i);
  m.heap().FreeArray(first);
}

// Works on two levels: each table entry is a GrowArray whose data is itself a group array with its
// own stored count. The lists go first, as their addresses are lost with the table.
void DeleteGroupVectors(rex::PPCContext& ctx, uint32_t table) {
  if (table == 0) return;
  rex::Memory& m = *ctx.memory;
  for (uint32_t i = m.heap().ArrayCount(table); i-- > 0;) {
    const uint32_t list = table + sizeof(GrowArray) * i;
    if (Array(m, list)->data != 0) DestroyInstanceGroupArray(ctx, Array(m, list)->data);
  }
  m.heap().FreeArray(table);
}

}  // namespace zt::guest::render
