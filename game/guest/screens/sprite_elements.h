#pragma once
// The sprite elements: the two emitters (types 8 and 9), which start pool
// sprites from their box at a steady rate; the sprite group (type 11),
// four parts that events light or copy into the pool; the two-quad element
// (type 10), a quad with a glow copy whose texture an event switches for a
// while; and the pulse that the list's title effect applies to its glyphs.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "game/guest/scene/math.h"
#include "game/guest/ui/ui_records.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}  // namespace rex

namespace zt::guest::ui {

struct SpriteEmitterElement {
  UiElement base;                  // +0
  be<float> timer;                 // +692: counted down by the frame time; sprites are due below zero
  be<float> interval;              // +696: added to the timer per sprite; none while not above zero
  be<float> life, lifeSpread;      // +700, +704
  Vector3 rotation;                // +708
  Vector3 rotationSpread;          // +720
  Vector3 spin;                    // +732
  Vector3 spinSpread;              // +744
  be<float> size, sizeSpread;      // +756, +760
  be<float> growth, growthSpread;  // +764, +768
  Vector3 velocity;                // +772
  Vector3 acceleration;            // +784
  Vector3 extent;                  // +796
};
static_assert(sizeof(SpriteEmitterElement) == 808);
static_assert(offsetof(SpriteEmitterElement, timer) == 692);
static_assert(offsetof(SpriteEmitterElement, interval) == 696);
static_assert(offsetof(SpriteEmitterElement, life) == 700);
static_assert(offsetof(SpriteEmitterElement, rotation) == 708);
static_assert(offsetof(SpriteEmitterElement, rotationSpread) == 720);
static_assert(offsetof(SpriteEmitterElement, spin) == 732);
static_assert(offsetof(SpriteEmitterElement, spinSpread) == 744);
static_assert(offsetof(SpriteEmitterElement, size) == 756);
static_assert(offsetof(SpriteEmitterElement, growth) == 764);
static_assert(offsetof(SpriteEmitterElement, velocity) == 772);
static_assert(offsetof(SpriteEmitterElement, acceleration) == 784);
static_assert(offsetof(SpriteEmitterElement, extent) == 796);

// One part of a sprite group: its activation (the scale the draw grows it
// by), its place, its quad and the sprite it starts.
struct SpriteGroupPart {
  be<float> activation;  // +0: one when lit, falling back to zero
  Vector3 position;      // +4: the element's position plus the part's offset
  UiQuad quad;           // +16
  UiSprite sprite;       // +168: the template copied into the pool
};
static_assert(sizeof(SpriteGroupPart) == 388);
static_assert(offsetof(SpriteGroupPart, position) == 4);
static_assert(offsetof(SpriteGroupPart, quad) == 16);
static_assert(offsetof(SpriteGroupPart, sprite) == 168);

inline constexpr uint32_t kSpriteGroupParts = 4;

struct SpriteGroupElement {
  UiElement base;                            // +0
  be<int32_t> trigger;                       // +692: the player; -1 answers every event
  SpriteGroupPart parts[kSpriteGroupParts];  // +696
};
static_assert(sizeof(SpriteGroupElement) == 2248);
static_assert(offsetof(SpriteGroupElement, trigger) == 692);
static_assert(offsetof(SpriteGroupElement, parts) == 696);

struct DoubleQuadElement {
  UiElement base;       // +0
  be<int32_t> trigger;  // +692: the player the event must name
  be<float> timer;      // +696: the switched texture's time left
  uint8_t running;      // +700
  uint8_t pad701[3];
  UiQuad first;   // +704: drawn with the element's texture, or the second set's while the timer runs
  UiQuad second;  // +856: the glow copy of the first
};
static_assert(sizeof(DoubleQuadElement) == 1008);
static_assert(offsetof(DoubleQuadElement, timer) == 696);
static_assert(offsetof(DoubleQuadElement, running) == 700);
static_assert(offsetof(DoubleQuadElement, first) == 704);
static_assert(offsetof(DoubleQuadElement, second) == 856);

// The low byte of a value truncated toward zero to 64 bits, as the console
// converts: saturating, NaN the lowest value.
inline uint8_t LowByteOf(float v) {
  if (std::isnan(v) || v <= -9.2233720368547758e18f) return 0;
  if (v >= 9.2233720368547758e18f) return 0xFF;
  return uint8_t(uint64_t(int64_t(v)) & 0xFF);
}

// The quad's four corners: the unit corners less anchor point `anchor`,
// scaled by `size`, through `matrix`.
void PlaceQuadCorners(rex::PPCContext& ctx, UiQuad& quad, const scene::Mat4& matrix, int32_t anchor, scene::Vec3 size);

// --- The emitters (sprite_emitter.cpp) --------------------------------------------------
// The alpha byte of each of the four colours at `block` = the low byte of
// the value truncated.
void SetCornerAlpha(rex::PPCContext& ctx, uint32_t block, float value);
// One sprite from the pool started from the element's ranges; 0 when the
// pool is full.
uint32_t EmitUiSprite(rex::PPCContext& ctx, uint32_t element);
void ConfigureSpriteEmitter(rex::PPCContext& ctx, uint32_t element, uint32_t state);
// Both emitters' update: the timer less the frame step.
void SubtractFromSparkleAccumulator(rex::PPCContext& ctx, uint32_t element, float step);
// The draws: the sprites due (timer below zero, interval above it), each
// adding the interval. Type 8's keep a random start colour for their life.
void EmitDueUiSprites(rex::PPCContext& ctx, uint32_t element);
void EmitElementSparkles(rex::PPCContext& ctx, uint32_t element);

// --- The sprite group (sprite_group.cpp) -------------------------------------------------
uint32_t CopyUiSprite(rex::PPCContext& ctx, uint32_t target, uint32_t source);
// One part's quad, grown by its activation, through the element's
// transforms (`position` is the element's +4).
void DrawSpriteSlot(rex::PPCContext& ctx, uint32_t part, uint32_t position);
void DrawSpriteGroupElement(rex::PPCContext& ctx, uint32_t element);
void SpriteGroupElementEvent(rex::PPCContext& ctx, uint32_t element, uint32_t event);
void ConfigureSpriteSlotElement(rex::PPCContext& ctx, uint32_t element, uint32_t state);
// The part's template sprite: its place, `size` wide and high, the layer
// at `layer` (an element's texture-coordinate set), the colour at `colour`
// for its whole life (no fade).
void InitSpriteSlotTemplate(rex::PPCContext& ctx, uint32_t part, uint32_t layer, uint32_t colour, float size);
// Each part's activation falls by activation x step x the decay rate.
void DecaySpriteSlotScales(rex::PPCContext& ctx, uint32_t element, float step);

// --- The two-quad element (two_quad_element.cpp) -----------------------------------------
void ConfigureTwoQuadElement(rex::PPCContext& ctx, uint32_t element, uint32_t state);
void UpdateTwoQuadElement(rex::PPCContext& ctx, uint32_t element, float step);
void DoubleQuadElementEvent(rex::PPCContext& ctx, uint32_t element, uint32_t event);
void DrawTwoQuadElement(rex::PPCContext& ctx, uint32_t element);

// --- The title pulse (quad_pulse.cpp) -----------------------------------------------------
// The kind-3 text effect's apply: each glyph of the Font's node list at
// `list`, from the head, scaled about its centre by 1 + sin(K phase) x the
// effect's amplitude.
void PulseQuadList(rex::PPCContext& ctx, uint32_t effect, uint32_t list);

// Every entry above, and the class-table slots they fill.
void RegisterSpriteEmitterFunctions(rex::FunctionTable& table);
void RegisterSpriteGroupFunctions(rex::FunctionTable& table);
void RegisterTwoQuadFunctions(rex::FunctionTable& table);
void RegisterQuadPulseFunctions(rex::FunctionTable& table);
inline void RegisterSpriteElementFunctions(rex::FunctionTable& table) {
  RegisterSpriteEmitterFunctions(table);
  RegisterSpriteGroupFunctions(table);
  RegisterTwoQuadFunctions(table);
  RegisterQuadPulseFunctions(table);
}

}  // namespace zt::guest::ui
