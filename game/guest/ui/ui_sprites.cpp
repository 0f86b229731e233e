/*
 * Keeps a fixed pool of interface sprites, moves them each frame and turns each live one into a
 * coloured quad with up to two texture layers. Remaining life is the only mark of use: above zero
 * a slot is taken, otherwise AllocUiSprite may hand it out again. The holder is a single word with
 * the array's address, and the pool functions do nothing while it is zero. In a frame
 * UpdateUiSprites runs first, then DrawUiSprites, whose quads join the elements' quads in the
 * shared list.
 */
#include "game/guest/ui/ui_sprites.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "console/crt/runtime_library.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/scene/math.h"
#include "game/guest/ui/ui_quads.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::ui {
namespace {

constexpr uint8_t kConstructedColour[4] = {0xDA, 0xFD, 0xFE, 0xED};

// Does not check the array address or the index; callers test the holder's word first and keep i
// below kUiSpriteCount.
uint32_t SpriteAt(const rex::Memory& m, uint32_t holder, uint32_t i) {
  return m.Read<uint32_t>(holder + kUiSpritePoolArray) + i * uint32_t(sizeof(UiSprite));
}

// Strictly above zero, so a sprite with a life of exactly zero is free.
bool Live(const UiSprite* s, float zero) { return float(s->life) > zero; }

}  // namespace

void UiSpriteConstruct(rex::PPCContext& ctx, uint32_t sprite) {
  UiSprite* s = ctx.memory->View<UiSprite>(sprite);
  const float z = image::Read(*ctx.memory, image::kUiZero);
  for (Vector3* v : {&s->position, &s->velocity, &s->acceleration, &s->extent, &s->rotation, &s->spin}) {
    v->x = z;
    v->y = z;
    v->z = z;
  }
  s->delay = z;
  // A life of zero makes a newly built sprite a free one.
  s->life = z;
  for (UiSpriteLayer& layer : s->layers) layer.on = 0;
  // Only the first corner colour of each set is written here, while drawing reads all four, so the
  // colours have to be filled in before the sprite is shown.
  std::copy(std::begin(kConstructedColour), std::end(kConstructedColour), s->startColours[0]);
  std::copy(std::begin(kConstructedColour), std::end(kConstructedColour), s->endColours[0]);
  s->style.control = 0;
}

void UiSpritePoolInit(rex::PPCContext& ctx, uint32_t pool) {
  const uint32_t array = console::OperatorNewArray(ctx, kUiSpriteCount * uint32_t(sizeof(UiSprite)));
  if (array != 0) {
    for (uint32_t i = 0; i < kUiSpriteCount; ++i) UiSpriteConstruct(ctx, array + i * uint32_t(sizeof(UiSprite)));
  }
  // Stored even when the allocation failed: the zero is what makes the other pool functions return
  // early.
  ctx.memory->Write<uint32_t>(pool + kUiSpritePoolArray, array);
  if (array == 0) return;
  const float z = image::Read(*ctx.memory, image::kUiZero);
  for (uint32_t i = 0; i < kUiSpriteCount; ++i) ctx.memory->View<UiSprite>(SpriteAt(*ctx.memory, pool, i))->life = z;
}

// Takes the first slot that is not live. The slot stays free until the caller gives it a life
// above zero, so a second call before that returns the same address. Position, velocity,
// acceleration, extent and colours keep the values of the slot's last use and are the caller's to
// set.
uint32_t AllocUiSprite(rex::PPCContext& ctx, uint32_t holder) {
  const rex::Memory& m = *ctx.memory;
  if (m.Read<uint32_t>(holder + kUiSpritePoolArray) == 0) return 0;
  const float z = image::Read(m, image::kUiZero), o = image::Read(m, image::kUiOne);
  for (uint32_t i = 0; i < kUiSpriteCount; ++i) {
    const uint32_t address = SpriteAt(m, holder, i);
    UiSprite* s = m.View<UiSprite>(address);
    if (Live(s, z)) continue;
    s->delay = z;
    // With no total life the sprite is drawn in its start colours, without a fade.
    s->totalLife = z;
    for (Vector3* v : {&s->rotation, &s->spin}) {
      v->x = z;
      v->y = z;
      v->z = z;
    }
    s->growth = z;
    s->scale = o;
    s->layers[0].on = 1;
    s->layers[1].on = 0;
    s->style.control = 0;
    return address;
  }
  return 0;
}

// Ending every life is enough to free the slots; the other fields stay as they are.
void ClearUiSprites(rex::PPCContext& ctx, uint32_t pool) {
  const rex::Memory& m = *ctx.memory;
  if (m.Read<uint32_t>(pool + kUiSpritePoolArray) == 0) return;
  const float z = image::Read(m, image::kUiZero);
  for (uint32_t i = 0; i < kUiSpriteCount; ++i) m.View<UiSprite>(SpriteAt(m, pool, i))->life = z;
}

uint32_t UpdateUiSprite(rex::PPCContext& ctx, uint32_t sprite, float dt) {
  UiSprite* s = ctx.memory->View<UiSprite>(sprite);
  const float z = image::Read(*ctx.memory, image::kUiZero);
  if (!Live(s, z)) return 0;
  // While the delay lasts, the sprite neither moves nor ages, though it is drawn, since drawing
  // looks only at life. With a delay of 0.02 and steps of 0.016, the first step leaves 0.004 and
  // returns; the second goes below zero and moves the sprite by a full step.
  if (float(s->delay) > z) {
    s->delay = float(s->delay) - dt;
    if (float(s->delay) > z) return 1;
  }
  auto step = [dt](Vector3& v, const Vector3& rate) {
    v.x = float(v.x) + float(rate.x) * dt;
    v.y = float(v.y) + float(rate.y) * dt;
    v.z = float(v.z) + float(rate.z) * dt;
  };
  // Position uses the velocity from before this step's acceleration. From rest with acceleration
  // 10 and steps of 0.1, the first step moves nothing and sets the velocity to 1; the second moves
  // by 0.1.
  step(s->position, s->velocity);
  step(s->velocity, s->acceleration);
  step(s->rotation, s->spin);
  const float growth = s->growth;
  if (!(growth == z)) {
    float scale = std::fma(growth, dt, float(s->scale));
    // A shrinking sprite stops at zero size instead of turning inside out.
    if (scale < z) scale = z;
    s->scale = scale;
  }
  // The step that uses up the last of the life still returns 1.
  s->life = float(s->life) - dt;
  return 1;
}

void UpdateUiSprites(rex::PPCContext& ctx, uint32_t holder, float frame_step) {
  if (ctx.memory->Read<uint32_t>(holder + kUiSpritePoolArray) == 0) return;
  for (uint32_t i = 0; i < kUiSpriteCount; ++i) UpdateUiSprite(ctx, SpriteAt(*ctx.memory, holder, i), frame_step);
}

// Emits no quad: it returns the address of an anchor point, and the first call fills the table.
// Bit 0 of the built word records that, and its other bits are kept.
uint32_t EmitSpriteQuad(rex::PPCContext& ctx, uint32_t, int32_t n) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t table = image::Read(image::kUiAnchorTable);
  const uint32_t built = image::Read(image::kUiAnchorTableBuilt);
  if ((m.Read<uint32_t>(built) & 1) == 0) {
    m.Write<uint32_t>(built, m.Read<uint32_t>(built) | 1);
    const float steps[3] = {image::Read(m, image::kUiZero), image::Read(m, image::kUiHalf),
                            image::Read(m, image::kUiOne)};
    // Points are 12 bytes apart. Point 5 lies at table + 60 and holds x = 1 (5 mod 3 is 2), y =
    // 0.5 (5 div 3 is 1) and z = 0.
    for (uint32_t i = 0; i < 9; ++i) scene::StoreVector(m, table + 12 * i, {steps[i % 3], steps[i / 3], steps[0]});
  }
  // The table has nine points; any other index is taken as point 0.
  if (n < 0 || n > 8) n = 0;
  return table + 12 * uint32_t(n);
}

void DrawUiSprite(rex::PPCContext& ctx, uint32_t sprite) {
  const rex::Memory& m = *ctx.memory;
  const scene::Unit u = scene::ReadUnit(m);
  const float z = image::Read(m, image::kUiZero), o = image::Read(m, image::kUiOne);
  const UiSprite* s = m.View<UiSprite>(sprite);
  if (!Live(s, z)) return;

  uint32_t colours[4];
  const float total = s->totalLife;
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t start = m.Read<uint32_t>(sprite + uint32_t(offsetof(UiSprite, startColours)) + 4 * k);
    const uint32_t end = m.Read<uint32_t>(sprite + uint32_t(offsetof(UiSprite, endColours)) + 4 * k);
    // Also avoids dividing by zero.
    if (total == z) {
      colours[k] = start;
    } else {
      // t falls from 1 to 0 as life runs out, which is why the end colour is passed first. With
      // 0.5 left of 2, t is 0.25. The clamp covers a life set longer than the total.
      float t = float(s->life) / total;
      t = t < z ? z : (t > o ? o : t);
      colours[k] = LerpColour(m, end, start, t);
    }
  }

  rex::StackScope frame(ctx, sizeof(UiQuad));
  const uint32_t quad = frame.address();
  UiQuadConstruct(ctx, quad);
  // Point 4 is (0.5, 0.5, 0), the centre.
  const scene::Vec3 a = scene::LoadVector(m, EmitSpriteQuad(ctx, 0, 4));

  scene::Mat4 matrix = scene::Identity(u);
  const float scale = s->scale;
  if (scale != o) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) matrix.m[r][c] = r == c ? scale : z * scale;
    }
  }
  const scene::Vec3 rotation = scene::Load(s->rotation);
  const float angles[3] = {rotation.x, rotation.y, rotation.z};
  scene::Mat4 (*const rotations[3])(float, scene::Unit) = {scene::RotationX, scene::RotationY, scene::RotationZ};
  // The turns are applied in the order X, Y, Z, and another order would give another result. Zero
  // angles are skipped.
  for (int axis = 0; axis < 3; ++axis) {
    if (angles[axis] == z) continue;
    scene::Copy4x3(matrix, scene::MultiplyAffine(matrix, rotations[axis](angles[axis], u), u));
  }
  const scene::Vec3 p = scene::Load(s->position);
  // Added after scale and rotation, so neither of them affects the position.
  matrix.m[3][0] = matrix.m[3][0] + p.x;
  matrix.m[3][1] = matrix.m[3][1] + p.y;
  matrix.m[3][2] = matrix.m[3][2] + p.z;

  const scene::Vec3 extent = scene::Load(s->extent);
  UiQuad* q = m.View<UiQuad>(quad);
  for (uint32_t k = 0; k < 4; ++k) {
    const scene::Vec3 c = scene::LoadVector(m, image::kUiCornerTable + 12 * k);
    // Corners are measured from the anchor, so the sprite turns and grows about its centre. A
    // corner at (1, 0, 0) with extent (40, 20, 0) gives the offset (20, -10, 0).
    const scene::Vec3 offset{float(c.x - a.x) * extent.x, float(c.y - a.y) * extent.y, float(c.z - a.z) * extent.z};
    const scene::Vec3 at = scene::TransformPoint(matrix, offset);
    q->vertices[k].x = at.x;
    q->vertices[k].y = at.y;
    q->vertices[k].z = at.z;
    m.Write<uint32_t>(quad + 32 * k + uint32_t(offsetof(UiQuadVertex, colour)), colours[k]);
  }
  for (uint32_t layer = 0; layer < 2; ++layer) {
    const UiSpriteLayer& l = s->layers[layer];
    // A layer that is off leaves the quad's texture and coordinates as UiQuadConstruct set them.
    if (l.on == 0) continue;
    for (uint32_t k = 0; k < 4; ++k) {
      if (layer == 0) {
        q->vertices[k].u0 = l.uv[k][0];
        q->vertices[k].v0 = l.uv[k][1];
      } else {
        q->vertices[k].u1 = l.uv[k][0];
        q->vertices[k].v1 = l.uv[k][1];
      }
    }
    q->textures[layer] = int32_t(uint32_t(l.texture));
  }
  q->style = s->style;
  AddUiQuad(ctx, image::Read(image::kUiQuadListGlobal), quad);
}

void DrawUiSprites(rex::PPCContext& ctx, uint32_t holder) {
  if (ctx.memory->Read<uint32_t>(holder + kUiSpritePoolArray) == 0) return;
  // Quads are added in slot order, not by age: a new sprite in a low slot comes before older ones
  // in higher slots.
  for (uint32_t i = 0; i < kUiSpriteCount; ++i) DrawUiSprite(ctx, SpriteAt(*ctx.memory, holder, i));
}

}  // namespace zt::guest::ui
