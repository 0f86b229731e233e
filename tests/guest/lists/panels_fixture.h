#pragma once
// A console with the script runtime, the element types and the interface
// quad list: panels made by the element binding from description tables,
// drawn through their class tables, and the quads they appended.
#include <cstdint>
#include <string>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_lists.h"
#include "game/guest/scene/math.h"
#include "game/guest/screens/panel_records.h"
#include "game/guest/ui/ui_elements.h"
#include "game/guest/ui/ui_quads.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/script/script_fixture.h"

namespace zt::guest::testing {

class PanelsTest : public ScriptTest {
 protected:
  void SetUp() override {
    InstallArchive({{"init.lua", ""}});
    CreateState();
    ui::RegisterElementTypes(ctx(), image::Read(image::kElementTypeRegistry));
    ui::UiQuadListInit(ctx(), list());
  }

  uint32_t list() const { return image::Read(image::kUiQuadListGlobal); }
  ui::UiQuadList* l() const { return memory().View<ui::UiQuadList>(list()); }
  uint32_t appended() const { return l()->count; }
  const ui::UiQuad& Appended(uint32_t i) const { return memory().View<ui::UiQuad>(l()->quads)[i]; }
  void ClearQuads() { l()->count = 0; }

  // An element made by the script binding from `fields` (a table body); 0
  // when the script failed.
  uint32_t Make(int32_t type, const std::string& fields) {
    if (Run("id = element.CreateElement({type = " + std::to_string(type) + ", " + fields + "})") != 0) return 0;
    return CallEntry<&ui::FindElementById>(ctx(), image::kFindElementByIdEntry,
                                           image::Read(image::kElementTypeRegistry), int32_t(Number("id")));
  }
  // An element straight from its type's creator (no configure).
  uint32_t Create(int32_t type) {
    return rex::Call<uint32_t>(ctx(), image::Read(image::kElementCreators) + 4 * uint32_t(type));
  }
  void Draw(uint32_t e) { rex::CallVirtual<void>(ctx(), e, ui::kSlotDraw); }
  // Configures `e` through slot 2 from the table body `table`; false when
  // the table's script failed.
  bool Configure(uint32_t e, const std::string& table) {
    if (Run("desc = {" + table + "}") != 0) return false;
    lua_getglobal(L(), "desc");
    rex::CallVirtual<void>(ctx(), e, ui::kSlotConfigure, state());
    lua_settop(L(), 0);
    return true;
  }
  // Identity transforms, at (x, y) with size w x h, every change bit set.
  void Place(uint32_t e, float x, float y, float w, float h) {
    ui::UiElement* b = memory().View<ui::UiElement>(e);
    const scene::Mat4 identity = scene::Identity(scene::ReadUnit(memory()));
    scene::Store(b->local, identity);
    scene::Store(b->second, identity);
    b->position = {x, y, 0.0f};
    b->size = {w, h, 1.0f};
    b->changeMask = ui::kChangeAll;
  }
  // The element's first texture set as the rectangle (u, v) to (eu, ev).
  void SetTexture(uint32_t e, float u, float v, float eu, float ev, int32_t id) {
    ui::ElementUvSet& s = memory().View<ui::UiElement>(e)->uvSets[0];
    const float uv[4][2] = {{u, v}, {eu, v}, {eu, ev}, {u, ev}};
    for (int k = 0; k < 4; ++k) {
      s.uv[k][0] = uv[k][0];
      s.uv[k][1] = uv[k][1];
    }
    s.used = 1;
    s.texture = id;
  }
  // Creating then deleting (slot 0, flag 1) an element of `type` from
  // `fields` through the binding leaves the heap's live blocks as they
  // were, once the element's list node is discounted.
  void ExpectCreateDeleteKeepsTheHeap(int32_t type, const std::string& fields) {
    ASSERT_EQ(Run("desc = {type = " + std::to_string(type) + ", " + fields + "}"), 0) << last_error;
    ASSERT_EQ(Run("element.CreateElement(desc)"), 0) << last_error;  // the keys become the state's
    lua_gc(L(), LUA_GCCOLLECT, 0);
    lua_gc(L(), LUA_GCSTOP, 0);
    lua_getglobal(L(), "element");
    lua_getfield(L(), -1, "CreateElement");
    lua_getglobal(L(), "desc");
    const uint64_t live = memory().heap().live_blocks();
    ASSERT_EQ(lua_pcall(L(), 1, 1, 0), 0) << lua_tostring(L(), -1);
    const int32_t id = int32_t(lua_tonumber(L(), -1));
    lua_settop(L(), 0);
    const uint32_t e = CallEntry<&ui::FindElementById>(ctx(), image::kFindElementByIdEntry,
                                                       image::Read(image::kElementTypeRegistry), id);
    ASSERT_NE(e, 0u);
    EXPECT_EQ(memory().View<ui::UiElement>(e)->type, type);
    EXPECT_EQ(memory().heap().live_blocks(), live + 2) << "the element and its list node";
    rex::CallVirtual<uint32_t>(ctx(), e, ui::kSlotDeletingDestruct, 1u);
    EXPECT_EQ(memory().heap().live_blocks(), live + 1) << "only the list node stays";
    lua_gc(L(), LUA_GCRESTART, 0);
  }
};

}  // namespace zt::guest::testing
