/*
 * Runs a screen element made of four sprite parts, from its Lua description to its drawn quads.
 * Configuring gives each described part a position, a quad and a sprite template; an event then
 * either lights a part by setting its activation or copies its template into a new pool sprite.
 * Drawing turns the activation into extra size, and the decay step lets that size sink back. The
 * activation is thus the state that events, decay and drawing share. Elements, parts and sprites
 * are passed as guest addresses, and the functions reach one another through their image entries.
 */
#include <cmath>
#include <cstring>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_menus.h"
#include "game/guest/scene/math.h"
#include "game/guest/screens/sprite_elements.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/element_config.h"
#include "game/guest/ui/table_quads.h"
#include "game/guest/ui/ui_quads.h"
#include "game/guest/ui/ui_sprites.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::ui {
namespace {

SpriteGroupElement* View(rex::PPCContext& ctx, uint32_t element) {
  return ctx.memory->View<SpriteGroupElement>(element);
}

// Gives a guest address and not a host pointer, because the entries that take a part expect one. k
// has to be below kSpriteGroupParts; nothing here checks it.
uint32_t PartAt(uint32_t element, uint32_t k) {
  return element + uint32_t(offsetof(SpriteGroupElement, parts)) + k * uint32_t(sizeof(SpriteGroupPart));
}

// The compare stops at the size of the event's name field, so a name that fills the field without
// a terminator is still read within bounds.
bool NameIs(const rex::Memory& m, const UiEvent& event, const image::String& name) {
  const TableKey key = KeyOf(m, name);
  return std::strncmp(event.name, key.text, sizeof(event.name)) == 0;
}

// The description's keys, out of the image before Lua is entered.
struct GroupKeys {
  TableKey player, sprite_size, spacing, texture;
  TableKey parts[kSpriteGroupParts];
  TableKey u, v, width, height, colour;
};

GroupKeys LoadKeys(const rex::Memory& m) {
  // The initialisers follow the order of the members. The empty braces hold the place of parts,
  // which the loop fills from the table of key names.
  GroupKeys k{KeyOf(m, image::kSpritesPlayerKey),
              KeyOf(m, image::kSpriteGroupKeySpriteSize),
              KeyOf(m, image::kSpriteGroupKeySpacing),
              KeyOf(m, image::kSpriteGroupKeyTexture),
              {},
              KeyOf(m, image::kSpriteGroupKeyU),
              KeyOf(m, image::kSpriteGroupKeyV),
              KeyOf(m, image::kSpriteGroupKeyWidth),
              KeyOf(m, image::kSpriteGroupKeyHeight),
              KeyOf(m, image::kSpriteGroupKeyColour)};
  for (uint32_t i = 0; i < kSpriteGroupParts; ++i) k.parts[i] = KeyOf(m, *image::kSpriteGroupPartKeys[i]);
  return k;
}

// Scratch words of the configure, on the guest stack.
enum Scratch : uint32_t {
  kSize = 0,     // the sprite size
  kSpacing = 4,  // the parts' spacing
  kTexture = 8,  // the parts' texture
  kWindow = 16,  // a part's texture window: u, v, width, height
  kText = 32,    // a part's colour text
  kColour = 36,  // its parsed colour
  // The last word ends at byte 40; the block is rounded up to 48, a multiple of 16.
  kScratchSize = 48,
};

// RunGuarded hands its body a single pointer, so all that the body needs travels in this record.
// It lives in the frame of ConfigureSpriteSlotElement.
struct ConfigureCall {
  rex::PPCContext* ctx;
  uint32_t element;
  uint32_t state;
  GroupKeys keys;
  uint32_t scratch;
};

// Reads the trigger and the values shared by all parts first, then builds the parts one by one.
// The table glue writes its results to guest addresses, hence the detour through the scratch
// block.
void ConfigureBody(lua_State* L, void* data) {
  auto& c = *static_cast<ConfigureCall*>(data);
  rex::PPCContext& ctx = *c.ctx;
  const rex::Memory& m = *ctx.memory;
  const uint32_t s = c.scratch;
  SpriteGroupElement* e = View(ctx, c.element);

  // -1 stands for no trigger: SpriteGroupElementEvent then accepts an event whatever its first
  // value is. It stays when the description has no number under the player key.
  e->trigger = -1;
  if (script::PushTableField(ctx, c.state, c.keys.player.text) == LUA_TNUMBER) {
    script::GetTableNumberField(ctx, c.state, c.keys.player.text,
                                c.element + uint32_t(offsetof(SpriteGroupElement, trigger)));
  }
  script::GetTableFloatField(ctx, c.state, c.keys.sprite_size.text, s + kSize);
  script::GetTableFloatField(ctx, c.state, c.keys.spacing.text, s + kSpacing);
  script::GetTableNumberField(ctx, c.state, c.keys.texture.text, s + kTexture);
  const float size = m.Read<float>(s + kSize), spacing = m.Read<float>(s + kSpacing);
  const float zero = image::Read(m, image::kSpritesZero);

  for (uint32_t k = 0; k < kSpriteGroupParts; ++k) {
    // A part that the description leaves out keeps its position, quad and template as they were.
    // The jump also passes over the pop at the end of the loop body.
    if (script::PushTableField(ctx, c.state, c.keys.parts[k].text) != LUA_TTABLE) continue;
    lua_pushstring(L, c.keys.parts[k].text);
    // Swaps the key on the stack top for the part's own table, so the reads below look there and
    // not in the whole description.
    lua_gettable(L, -2);
    script::GetTableFloatField(ctx, c.state, c.keys.u.text, s + kWindow + 0);
    script::GetTableFloatField(ctx, c.state, c.keys.v.text, s + kWindow + 4);
    script::GetTableFloatField(ctx, c.state, c.keys.width.text, s + kWindow + 8);
    script::GetTableFloatField(ctx, c.state, c.keys.height.text, s + kWindow + 12);
    script::GetTableStringField(ctx, c.state, c.keys.colour.text, s + kText);
    // Starts each part's colour from 0, so that nothing of the previous part's colour is left in
    // the word before parsing.
    m.Write<uint32_t>(s + kColour, 0);
    ParseColourText(ctx, s + kColour, m.Read<uint32_t>(s + kText));

    const uint32_t part = PartAt(c.element, k);
    SpriteGroupPart* p = m.View<SpriteGroupPart>(part);
    const image::Float* const* offset = image::kSpriteGroupPartOffsets[k];
    // Offsets count in units of the spacing: with a base x of 100, a spacing of 20 and an offset
    // of -1, the part lands at 80.
    p->position.x = float(e->base.position.x) + image::Read(m, *offset[0]) * spacing;
    p->position.y = float(e->base.position.y) + image::Read(m, *offset[1]) * spacing;
    p->position.z = float(e->base.position.z) + image::Read(m, *offset[2]) * zero;
    // Reads the part's position through its address, so the position has to be stored first. The
    // vertex colours and the texture are written after the call and therefore stand whatever it
    // leaves there.
    DrawTransformedQuad(ctx, part + uint32_t(offsetof(SpriteGroupPart, quad)),
                        part + uint32_t(offsetof(SpriteGroupPart, position)),
                        c.element + uint32_t(offsetof(UiElement, local)), e->base.size.x, e->base.size.y,
                        m.Read<float>(s + kWindow + 0), m.Read<float>(s + kWindow + 4), m.Read<float>(s + kWindow + 8),
                        m.Read<float>(s + kWindow + 12));
    // The quad takes the element's four corner colours. The part's own parsed colour goes to the
    // sprite template.
    for (uint32_t i = 0; i < 4; ++i) std::memcpy(p->quad.vertices[i].colour, e->base.colours[i], 4);
    p->quad.textures[0] = m.Read<int32_t>(s + kTexture);
    // Has to follow the position writes, since the template copies the part's position.
    CallEntry<&InitSpriteSlotTemplate>(ctx, image::kInitSpriteSlotTemplateEntry, part,
                                       c.element + uint32_t(offsetof(UiElement, uvSets)), s + kColour, size);
    // Pops the part's table, which puts the description back on top for the next key.
    lua_settop(L, -2);
  }
}

}  // namespace

// Works like an assignment: copying a sprite onto itself does nothing, and the target's address is
// the result in both cases.
uint32_t CopyUiSprite(rex::PPCContext& ctx, uint32_t target, uint32_t source) {
  if (target != source)
    std::memmove(ctx.memory->View<UiSprite>(target), ctx.memory->View<UiSprite>(source), sizeof(UiSprite));
  return target;
}

// Places and queues one part. Its size follows the activation, while the transforms, anchor and
// base size come from the element.
void DrawSpriteSlot(rex::PPCContext& ctx, uint32_t part, uint32_t position) {
  const rex::Memory& m = *ctx.memory;
  // The caller passes the address of the element's position, and the element is found by stepping
  // back from it. Any other vector's address would give a wrong element.
  const uint32_t element = position - uint32_t(offsetof(UiElement, position));
  const UiElement* e = m.View<UiElement>(element);
  SpriteGroupPart* p = m.View<SpriteGroupPart>(part);
  const scene::Unit u = scene::ReadUnit(m);

  // Scale is activation * half + one. With image values of 0.5 and 1, a freshly lit part at
  // activation 1 is drawn at 1.5 times its size, and a part at 0 at its plain size.
  const float s =
      std::fma(float(p->activation), image::Read(m, image::kSpritesHalf), image::Read(m, image::kSpritesOne));
  scene::Mat4 grow = scene::Identity(u);
  for (int i = 0; i < 3; ++i) grow.m[i][i] = s;
  const scene::Mat4 placed = scene::TranslateLocal(scene::Load(e->local), scene::Load(p->position), u);
  // The growth is the last factor, after the placement and the element's second transform. Matrix
  // products depend on their order, so the factors can't be swapped.
  const scene::Mat4 matrix = scene::MultiplyAffine(scene::MultiplyAffine(placed, scene::Load(e->second), u), grow, u);

  PlaceQuadCorners(ctx, p->quad, matrix, e->anchor, scene::Load(e->size));
  AddUiQuad(ctx, image::Read(image::kUiQuadListGlobal), part + uint32_t(offsetof(SpriteGroupPart, quad)));
}

void DrawSpriteGroupElement(rex::PPCContext& ctx, uint32_t element) {
  for (uint32_t k = 0; k < kSpriteGroupParts; ++k) {
    CallEntry<&DrawSpriteSlot>(ctx, image::kDrawSpriteSlotEntry, PartAt(element, k),
                               element + uint32_t(offsetof(UiElement, position)));
  }
}

// Drops events meant for another trigger, then tries the copy event, then the four light events.
// An event with another name changes nothing.
void SpriteGroupElementEvent(rex::PPCContext& ctx, uint32_t element, uint32_t event) {
  const rex::Memory& m = *ctx.memory;
  SpriteGroupElement* e = View(ctx, element);
  const UiEvent* ev = m.View<UiEvent>(event);
  const int32_t trigger = e->trigger;
  if (trigger != -1 && float(trigger) != float(ev->value1)) return;

  if (NameIs(m, *ev, image::kSpriteGroupCopyEvent)) {
    const uint32_t k = LowByteOf(ev->value2);
    // Only four parts hold a template: a larger index names none.
    if (k >= kSpriteGroupParts) return;
    const uint32_t sprite = AllocUiSprite(ctx, image::Read(image::kUiSpritePoolGlobal));
    // If the pool gives no sprite, the event ends without effect. Otherwise the whole template is
    // copied, so the part can be used again for the next copy.
    if (sprite != 0) {
      CallEntry<&CopyUiSprite>(ctx, image::kCopyUiSpriteEntry, sprite,
                               PartAt(element, k) + uint32_t(offsetof(SpriteGroupPart, sprite)));
    }
    return;
  }
  const image::String* lights[kSpriteGroupParts] = {&image::kSpriteGroupPart0Event, &image::kSpriteGroupPart1Event,
                                                    &image::kSpriteGroupPart3Event, &image::kSpriteGroupPart2Event};
  // Runs in step with lights: entry 2 pairs the part 3 event with part 3, entry 3 the part 2 event
  // with part 2. A change of order in one array needs the same change in the other.
  const uint32_t parts[kSpriteGroupParts] = {0, 1, 3, 2};
  for (uint32_t i = 0; i < kSpriteGroupParts; ++i) {
    if (!NameIs(m, *ev, *lights[i])) continue;
    // Sets the value and does not add to it, so a repeated event starts the decay again from full
    // and can't pile up size.
    e->parts[parts[i]].activation = image::Read(m, image::kSpritesOne);
    return;
  }
}

// Lua errors can cross this frame (the table glue runs in the creating
// script): it holds only trivially destructible values, and gives the
// guest stack back by hand (after an error the enclosing entry does).
void ConfigureSpriteSlotElement(rex::PPCContext& ctx, uint32_t element, uint32_t state) {
  const rex::Memory& m = *ctx.memory;
  lua_State* L = script::StateAt(m, state);
  // Leaves before the guest stack is touched, so there is nothing to give back.
  if (L == nullptr) return;
  ConfigureCall call{&ctx, element, state, LoadKeys(m), 0};
  // r1 is the guest stack pointer. It is saved before PushGuestBlock takes the scratch block, and
  // writing it back afterwards releases that block.
  const uint64_t r1 = ctx.r[1];
  call.scratch = script::PushGuestBlock(ctx, kScratchSize);
  script::RunGuarded(ctx, L, &ConfigureBody, &call, "a sprite group description");
  ctx.r[1] = r1;
}

// Fills the part's template sprite, which the copy event later duplicates. layer and colour are
// guest addresses, and the part's position must be set already.
void InitSpriteSlotTemplate(rex::PPCContext& ctx, uint32_t part, uint32_t layer, uint32_t colour, float size) {
  const rex::Memory& m = *ctx.memory;
  SpriteGroupPart* p = m.View<SpriteGroupPart>(part);
  UiSprite& s = p->sprite;
  const float zero = image::Read(m, image::kSpritesZero);
  s.position = p->position;
  for (Vector3* v : {&s.velocity, &s.acceleration, &s.rotation, &s.spin}) *v = Vector3{zero, zero, zero};
  s.extent = Vector3{size, size, zero};
  s.delay = zero;
  // A copy lives for a fixed time in its one colour (no fade) and grows.
  s.life = image::Read(m, image::kSpriteGroupSpriteLife);
  s.totalLife = zero;
  s.scale = image::Read(m, image::kSpritesOne);
  s.growth = image::Read(m, image::kSpriteGroupSpriteGrowth);
  // The element's texture-coordinate set has a layer's form.
  m.ReadBytes(layer, &s.layers[0], sizeof(UiSpriteLayer));
  uint8_t c[4];
  // The colour is moved as four raw bytes, so their order stays as parsed.
  m.ReadBytes(colour, c, sizeof(c));
  for (auto& corner : s.startColours) std::memcpy(corner, c, sizeof(c));
  // The three flag bytes, 0xFF, 0 and 1 in the game: the first layer on,
  // the second off, and the style's control byte, which here stays 0 (a
  // drawn quad). The quad list takes a control byte of 1 as its clip
  // command: a copy would never show, and would clip away the interface
  // queued after it.
  s.layers[0].on = 0xFF;
  // The layer copy above fills layers[0] whole, its on byte included, so the flags have to be set
  // after it.
  s.layers[1].on = 0;
  s.style.control = 0;
}

// Each activation loses a share of itself, not a fixed amount. With step * rate at 0.25, 1 falls
// to 0.75 and then to 0.5625. A positive value stays positive as long as step * rate is below 1.
void DecaySpriteSlotScales(rex::PPCContext& ctx, uint32_t element, float step) {
  const float rate = image::Read(*ctx.memory, image::kSpriteGroupDecayRate);
  for (SpriteGroupPart& p : View(ctx, element)->parts) {
    const float s = p.activation;
    const float fall = s * step * rate;
    p.activation = s - fall;
  }
}

// Ties each image entry to its function. The pairs must agree with those in the CallEntry calls
// above, which name the same entries.
void RegisterSpriteGroupFunctions(rex::FunctionTable& table) {
  RegisterEntry<&CopyUiSprite>(table, image::kCopyUiSpriteEntry);
  RegisterEntry<&DrawSpriteSlot>(table, image::kDrawSpriteSlotEntry);
  RegisterEntry<&InitSpriteSlotTemplate>(table, image::kInitSpriteSlotTemplateEntry);
  RegisterEntry<&ConfigureSpriteSlotElement>(table, image::kConfigureSpriteSlotElementEntry);
  RegisterEntry<&DecaySpriteSlotScales>(table, image::kDecaySpriteSlotScalesEntry);
  RegisterEntry<&SpriteGroupElementEvent>(table, image::kSpriteGroupElementEventEntry);
  RegisterEntry<&DrawSpriteGroupElement>(table, image::kDrawSpriteGroupElementEntry);
}

}  // namespace zt::guest::ui
