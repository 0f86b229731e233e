/*
 * Runs a fixed pool of short-lived texts on top of one text element. Configuration reads the
 * description table and puts the addresses of the element's own records on the free list, so it
 * has to come before the other steps. A matching event moves one record from the free list to the
 * active list, the update moves expired ones back, and drawing walks the active list without
 * changing it. The records stay in the element's storage; the lists only pass their addresses
 * around. The start and the update also share a flag that limits starts to one between two
 * updates.
 */
#include "game/guest/screens/text_list_element.h"

#include <cmath>
#include <cstring>
#include <string>

#include "console/crt/format.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_menus.h"
#include "game/guest/scene/math.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/font_records.h"
#include "game/guest/ui/table_quads.h"
#include "game/guest/ui/text_draw.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::ui {
namespace {

// The largest kind key the pattern may make, its terminator included.
constexpr uint32_t kKindKeyBytes = 32;

TextListElement* View(rex::PPCContext& ctx, uint32_t element) { return ctx.memory->View<TextListElement>(element); }

uint32_t At(uint32_t element, size_t offset) { return element + uint32_t(offset); }

// The description's keys, out of the image before Lua is entered.
struct ListKeys {
  TableKey trigger, velocity_x, velocity_y, change_x, change_y, life, text;
  TableKey kinds[kTextListKindCount];
};

// Kind k's key: the image's pattern with k, empty when it does not fit
// (the bounded print leaves its buffer empty).
TableKey KindKey(const rex::Memory& m, uint32_t kind) {
  const console::TypedValue values[] = {console::TypedValue::Integer(kind)};
  console::TypedArgs args(values);
  const std::string key = console::FormatText(m, image::Read(m, image::kTextListKindKeyPattern), args);
  TableKey k{};
  // The key was zero-filled above, so the copied bytes keep a terminator behind them: 31
  // characters still fit, while 32 leave the key empty.
  if (key.size() + 1 <= kKindKeyBytes) std::memcpy(k.text, key.data(), key.size());
  return k;
}

ListKeys LoadListKeys(const rex::Memory& m) {
  ListKeys k{KeyOf(m, image::kPagesTriggerKey),      KeyOf(m, image::kTextListKeyVelocityX),
             KeyOf(m, image::kTextListKeyVelocityY), KeyOf(m, image::kTextListKeyChangeX),
             KeyOf(m, image::kTextListKeyChangeY),   KeyOf(m, image::kTextListKeyLife),
             KeyOf(m, image::kPagesTextKey),         {}};
  for (uint32_t i = 0; i < kTextListKindCount; ++i) k.kinds[i] = KindKey(m, i);
  return k;
}

// Carries the arguments through the callback's single void pointer. It and the keys it points to
// live in the frame of ConfigureTextListElement, so they hold only while RunGuarded runs.
struct KindsCall {
  rex::PPCContext* ctx;
  uint32_t state;
  uint32_t element;
  const ListKeys* keys;
};

// Each kind whose key holds a table: its text number and texture record.
void KindsBody(lua_State* L, void* data) {
  auto& c = *static_cast<KindsCall*>(data);
  rex::PPCContext& ctx = *c.ctx;
  for (uint32_t k = 0; k < kTextListKindCount; ++k) {
    const char* key = c.keys->kinds[k].text;
    // A kind without a table is skipped, and its text number and texture keep the values they had.
    if (script::PushTableField(ctx, c.state, key) != LUA_TTABLE) continue;
    lua_pushstring(L, key);
    lua_gettable(L, -2);
    // Entries are 4 bytes apart: kind 3's text number lands at 1284 + 12 = 1296, which
    // DrawTextListElement reads as kindTexts[3].
    script::GetTableNumberField(ctx, c.state, c.keys->text.text,
                                At(c.element, offsetof(TextListElement, kindTexts)) + 4 * k);
    ReadTableVec3(ctx, At(c.element, offsetof(TextListElement, kindTextures)) + uint32_t(sizeof(UiQuadStyle)) * k,
                  c.state);
    // Drops one value, the one lua_gettable left in place of the key.
    lua_settop(L, -2);
  }
}

}  // namespace

// Lua errors can cross this frame (the table glue runs in the creating
// script): it holds only trivially destructible values.
void ConfigureTextListElement(rex::PPCContext& ctx, uint32_t element, uint32_t state) {
  const rex::Memory& m = *ctx.memory;
  const ListKeys keys = LoadListKeys(m);
  script::GetTableNumberField(ctx, state, keys.trigger.text, At(element, offsetof(TextListElement, trigger)));
  CallEntry<&ConfigureTextElement>(ctx, image::kConfigureTextElementEntry, element, state);
  script::GetTableFloatField(ctx, state, keys.velocity_x.text, At(element, offsetof(TextListElement, startVelocity)));
  script::GetTableFloatField(ctx, state, keys.velocity_y.text,
                             At(element, offsetof(TextListElement, startVelocity)) + 4);
  script::GetTableFloatField(ctx, state, keys.change_x.text, At(element, offsetof(TextListElement, velocityChange)));
  script::GetTableFloatField(ctx, state, keys.change_y.text,
                             At(element, offsetof(TextListElement, velocityChange)) + 4);
  script::GetTableFloatField(ctx, state, keys.life.text, At(element, offsetof(TextListElement, fullLife)));

  const uint32_t free_list = At(element, offsetof(TextListElement, freeList));
  // Fills the pool; the 32 is the record size, so record 3 sits at 772 + 96 = 868. The loop
  // expects an empty free list, since it pushes all the records without looking for duplicates.
  // Starts take from the back, so record 15 goes first.
  for (uint32_t i = 0; i < kTextListRecordCount; ++i) {
    console::ListPushBack(ctx, free_list, At(element, offsetof(TextListElement, records)) + 32 * i);
  }

  lua_State* L = script::StateAt(m, state);
  // The pool is already filled here, so without a Lua state only the kinds stay unread.
  if (L == nullptr) return;
  KindsCall call{&ctx, state, element, &keys};
  script::RunGuarded(ctx, L, &KindsBody, &call, "a text list description");
}

void StartTextListRecord(rex::PPCContext& ctx, uint32_t element, uint32_t event) {
  const rex::Memory& m = *ctx.memory;
  TextListElement* e = View(ctx, element);
  const UiEvent* ev = m.View<UiEvent>(event);
  if (e->startedThisFrame != 0) return;
  // Both sides are compared as floats, so ids beyond 16777216 may not be told apart from their
  // neighbours.
  if (float(int32_t(e->trigger)) != float(ev->value1)) return;
  const std::string name = image::Read(m, image::kPagesTriggerEvent);
  if (strncmp(ev->name, name.c_str(), sizeof(ev->name)) != 0) return;
  const uint32_t free_list = At(element, offsetof(TextListElement, freeList));
  // With all 16 records in flight the event is dropped, and the flag stays clear for a later one.
  if (console::ListSize(m, free_list) == 0) return;

  // The free list's last node.
  const uint32_t node = m.View<console::PlatformListNode>(console::ListEnd(m, free_list))->prev;
  const uint32_t record = console::ListValue(m, node);
  TextListRecord* r = m.View<TextListRecord>(record);
  // Only the low byte is kept: 258 becomes kind 2, and -1 becomes 255, which occupies a record but
  // is not drawn.
  r->kind = uint8_t(script::SaturatingInt(float(ev->value2)));
  r->life = float(e->fullLife);
  r->position = e->text.base.position;
  r->velocity = e->startVelocity;
  // The record's address was read from the node before this erase; the record itself is not part
  // of the node and can go straight onto the other list.
  console::CrtListErase(ctx, free_list, node);
  console::ListPushFront(ctx, At(element, offsetof(TextListElement, activeList)), record);
  View(ctx, element)->startedThisFrame = 1;
}

void DrawTextListElement(rex::PPCContext& ctx, uint32_t element) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t font = image::Read(image::kFont);
  const float scale_full = image::Read(m, image::kPagesColourScale);
  const float slope = image::Read(m, image::kPagesScaleSlope);
  const float base = image::Read(m, image::kPagesScaleBase);
  const float spacing = image::Read(m, image::kPagesLineSpacing);
  const scene::Unit u = scene::ReadUnit(m);
  const uint32_t active = At(element, offsetof(TextListElement, activeList));

  for (uint32_t node = console::ListBegin(m, active); node != console::ListEnd(m, active);
       node = console::ListNext(m, node)) {
    const TextListRecord* r = m.View<TextListRecord>(console::ListValue(m, node));
    const uint32_t kind = r->kind;
    // Keeps the index inside kindTexts and kindTextures, as a record's kind can be anything up to
    // 255.
    if (kind >= kTextListKindCount) continue;
    TextListElement* e = View(ctx, element);
    // The share of life left drives both brightness and size. With 0.5 left of 2, f is 0.25, the
    // level is a quarter of the full scale, and the size factor is 0.25 x slope + base.
    const float f = float(r->life) / float(e->fullLife);
    const float level_value = f * scale_full;
    const uint8_t level = uint8_t(script::SaturatingInt(level_value));
    // Overwrites the element's own corner colours, which DrawText is handed below, so each record
    // sets them afresh. Byte 0 of each corner is left as it was.
    for (auto& corner : e->text.base.colours) corner[1] = corner[2] = corner[3] = level;
    const float scale = std::fmaf(f, slope, base);

    const scene::Mat4 placed = scene::TranslateLocal(scene::Load(e->text.base.local), scene::Load(r->position), u);
    scene::Store4x3(m.View<Font>(font)->transform, scene::MultiplyAffine(placed, scene::Load(e->text.base.second), u));

    const uint32_t colours = At(element, offsetof(UiElement, colours));
    const uint32_t texture =
        At(element, offsetof(TextListElement, kindTextures)) + uint32_t(sizeof(UiQuadStyle)) * kind;
    // Only the y size shrinks with the remaining life; the x size is passed unscaled.
    CallEntry<&DrawText>(ctx, image::kDrawTextEntry, font, colours, int32_t(e->kindTexts[kind]), e->text.base.anchor,
                         e->text.face, 0u, texture, -1, texture, float(e->text.base.size.y) * scale,
                         float(e->text.base.size.x), spacing);
  }
}

// Each record moves with its old velocity before the change is added. From velocity 10 with a
// change of -1 and a step of 0.5, it moves 5, then 4.5. Because the change ignores the step, the
// path depends on how often this runs.
void UpdateParticleList(rex::PPCContext& ctx, uint32_t element, float step) {
  const rex::Memory& m = *ctx.memory;
  const float zero = image::Read(m, image::kPagesZero);
  const uint32_t active = At(element, offsetof(TextListElement, activeList));
  const uint32_t free_list = At(element, offsetof(TextListElement, freeList));
  const Vector3 change = View(ctx, element)->velocityChange;

  uint32_t node = console::ListBegin(m, active);
  while (node != console::ListEnd(m, active)) {
    const uint32_t record = console::ListValue(m, node);
    TextListRecord* r = m.View<TextListRecord>(record);
    r->position.x = float(r->position.x) + float(r->velocity.x) * step;
    r->position.y = float(r->position.y) + float(r->velocity.y) * step;
    r->position.z = float(r->position.z) + float(r->velocity.z) * step;
    // The change is per update, not per second.
    r->velocity.x = float(r->velocity.x) + float(change.x);
    r->velocity.y = float(r->velocity.y) + float(change.y);
    r->velocity.z = float(r->velocity.z) + float(change.z);
    r->life = float(r->life) - step;
    if (float(r->life) < zero) {
      // The erase gives the following node, which the loop must continue from, since the erased
      // one can no longer be asked for its successor. The record joins the front of the free list,
      // so it is reused after those already waiting.
      node = console::CrtListErase(ctx, active, node);
      console::ListPushFront(ctx, free_list, record);
    } else {
      node = console::ListNext(m, node);
    }
  }
  // Cleared even when no record is active; otherwise the first start would block all later ones.
  View(ctx, element)->startedThisFrame = 0;
}

// The configure and start functions have the same signature, so swapping their entries would still
// compile.
void RegisterTextListFunctions(rex::FunctionTable& table) {
  RegisterEntry<&ConfigureTextListElement>(table, image::kConfigureTextListElementEntry);
  RegisterEntry<&StartTextListRecord>(table, image::kStartTextListRecordEntry);
  RegisterEntry<&DrawTextListElement>(table, image::kDrawTextListElementEntry);
  RegisterEntry<&UpdateParticleList>(table, image::kUpdateParticleListEntry);
}

}  // namespace zt::guest::ui
