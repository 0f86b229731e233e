#pragma once
// The menu elements over a script state: the element registry built, the
// quad list and the sprite pool made, rand seeded; elements made by their
// creators, configured from tables described in Lua through their class
// tables' slots, sent events and drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "console/crt/runtime_library.h"
#include "game/guest/image_data_menus.h"
#include "game/guest/ui/ui_elements.h"
#include "game/guest/ui/ui_quads.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_services.h"
#include "game/guest/ui/ui_sprites.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/script/script_fixture.h"

namespace zt::guest::testing {

class MenusTest : public ScriptTest {
 protected:
  void SetUp() override {
    ASSERT_NE(CreateState(), nullptr);
    ui::RegisterElementTypes(ctx(), image::Read(image::kElementTypeRegistry));
    ui::UiQuadListInit(ctx(), quad_list());
    ui::UiSpritePoolInit(ctx(), pool());
    console::CrtSrand(ctx(), 1);
  }

  uint32_t quad_list() const { return image::Read(image::kUiQuadListGlobal); }
  uint32_t pool() const { return image::Read(image::kUiSpritePoolGlobal); }
  ui::UiQuadList* l() const { return memory().View<ui::UiQuadList>(quad_list()); }
  const ui::UiQuad& Queued(uint32_t i) const { return memory().View<ui::UiQuad>(l()->quads)[i]; }
  uint32_t Sprite(uint32_t i) const { return memory().Read<uint32_t>(pool()) + i * uint32_t(sizeof(ui::UiSprite)); }
  ui::UiSprite* S(uint32_t sprite) const { return memory().View<ui::UiSprite>(sprite); }
  // The pool's live sprites.
  uint32_t Live() const {
    uint32_t n = 0;
    for (uint32_t i = 0; i < ui::kUiSpriteCount; ++i) n += float(S(Sprite(i))->life) > 0.0f ? 1 : 0;
    return n;
  }

  // An element of a real type, straight from its creator.
  uint32_t Create(int32_t type) {
    return rex::Call<uint32_t>(ctx(), image::Read(image::kElementCreators) + 4 * uint32_t(type));
  }
  template <typename T>
  T* As(uint32_t element) const {
    return memory().View<T>(element);
  }
  uint32_t Slot(uint32_t element, uint32_t slot) const {
    return memory().Read<uint32_t>(memory().Read<uint32_t>(element) + 4 * slot);
  }

  // The element's configure slot over the table that `table` evaluates to.
  void Configure(uint32_t element, const std::string& table) {
    lua_settop(L(), 0);
    ASSERT_EQ(Run("desc = " + table), 0) << last_error;
    lua_getfield(L(), LUA_GLOBALSINDEX, "desc");
    rex::CallVirtual<void>(ctx(), element, ui::kSlotConfigure, state());
    EXPECT_EQ(lua_gettop(L()), 1) << "the configure leaves the stack as it found it";
    lua_settop(L(), 0);
  }
  void Update(uint32_t element, float step) { rex::CallVirtual<void>(ctx(), element, ui::kSlotUpdate, step); }
  void Draw(uint32_t element) { rex::CallVirtual<void>(ctx(), element, ui::kSlotDraw); }
  void Event(uint32_t element, const char* name, float value1, float value2 = 0.0f) {
    const uint32_t event = Block(sizeof(ui::UiEvent));
    ui::UiEvent* e = memory().View<ui::UiEvent>(event);
    std::strncpy(e->name, name, sizeof(e->name) - 1);
    e->value1 = value1;
    e->value2 = value2;
    rex::CallVirtual<void>(ctx(), element, ui::kSlotEvent, event);
  }
  std::string Name(const image::String& s) const { return image::Read(memory(), s); }
};

}  // namespace zt::guest::testing
