// The runtime's script bindings over the interface's real entries, as small
// scripts run in protected mode.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/ui/element_lists.h"
#include "game/guest/ui/screen_manager.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/memory/heap.h"
#include "tests/guest/ui/ui_screen_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace ui;

// Scripts run against a started screen manager and the real element registry, and each test then
// reads guest memory to see what a binding changed. The one screen script notes its two callbacks,
// so the order in which they ran can be checked as text.
class UiBindingsTest : public UiScreenTest {
 protected:
  // The sprite pool has to be set up before a script runs, because one test follows the pool's
  // global to the sprite records. Its initialiser goes through its image entry and gets the
  // address stored in that global.
  void SetUp() override {
    Start({{"a.lua", "function ScreenInit() note('init') end function ScreenStart() note('start') end"}});
    CallEntry<&UiSpritePoolInit>(ctx(), image::kUiSpritePoolInitEntry, image::Read(image::kUiSpritePoolGlobal));
  }
  uint32_t registry() const { return image::Read(image::kElementTypeRegistry); }
  // The count is a word 8 bytes into a list, and `list` is the list's offset within the registry,
  // not an address.
  uint32_t Count(uint32_t list) const { return memory().Read<uint32_t>(registry() + list + 8); }
  static constexpr uint32_t kScreenList = offsetof(ElementTypeRegistry, screenList);
  static constexpr uint32_t kOverlayList = offsetof(ElementTypeRegistry, overlayList);
};

// The root's script-pending byte picks the list: 0 adds to the screen list, 1 to the overlay list.
// The id returned is the count before the call, so with 5 elements present the next one gets id 5.
TEST_F(UiBindingsTest, CreateElementAddsEveryTypeToTheActiveList) {
  for (int pending = 0; pending < 2; ++pending) {
    memory().Write<uint8_t>(root() + kRootScriptPending, uint8_t(pending));
    const uint32_t list = pending ? kOverlayList : kScreenList;
    for (int type = 0; type < kElementTypeCount; ++type) {
      const uint32_t before = Count(list);
      ASSERT_EQ(Run("id = element.CreateElement({type = " + std::to_string(type) + "})"), 0) << last_error;
      EXPECT_EQ(Count(list), before + 1) << "type " << type;
      EXPECT_EQ(Number("id"), double(before)) << "type " << type;
    }
    // A type outside the table must add nothing to the active list and hand the script -1, instead
    // of failing the script.
    for (int type : {-1, 13, 1000}) {
      const uint32_t before = Count(list);
      ASSERT_EQ(Run("id = element.CreateElement({type = " + std::to_string(type) + "})"), 0) << last_error;
      EXPECT_EQ(Count(list), before) << "type " << type;
      EXPECT_EQ(Number("id"), -1.0);
    }
  }
}

TEST_F(UiBindingsTest, TheScreenBindingsReachTheScreenManager) {
  ASSERT_EQ(Run("screen.SetScreenNow('a.lua')"), 0) << last_error;
  EXPECT_EQ(TakeCalls(), "init;start;");
  EXPECT_EQ(Name(manager() + kScreenCurrentName), "a.lua");
  EXPECT_EQ(state(), kScreenEntering);
  // A change goes through the function at its table address.
  std::string asked;
  // The recorder stands in at the entry's address, so the request is captured and no change to
  // b.lua takes place. The requested name arrives as a guest address in r4.
  Record(image::kRequestScreenChangeEntry, [&](rex::PPCContext& c) { asked = Text(uint32_t(c.r[4])); });
  ASSERT_EQ(Run("screen.ChangeScreen('b.lua')"), 0) << last_error;
  EXPECT_EQ(asked, "b.lua");
  // A name is stored first, so that the empty name afterwards shows the binding cleared it and was
  // not just finding it unset.
  AssignPlatformName(ctx(), root() + kUiRootPendingScreen, GuestText("old.lua"));
  ASSERT_EQ(Run("screen.SetPendingScreen()"), 0) << last_error;
  EXPECT_EQ(Name(root() + kUiRootPendingScreen), "");
  EXPECT_EQ(root_state(), 3);
}

TEST_F(UiBindingsTest, TheQuadFlagAndTheSpritePool) {
  const uint32_t quads = image::Read(image::kUiQuadListGlobal);
  memory().Write<uint8_t>(quads + offsetof(UiQuadList, wide), 1);
  // In Lua 1 == true is false, so this passes only if the binding pushes a boolean and not the raw
  // byte.
  EXPECT_EQ(Run("assert(ui.GetUiQuadFlag() == true)"), 0) << last_error;
  // Two reads are needed: the image global gives the address of a cell, and that cell holds the
  // pool's address.
  const uint32_t pool = memory().Read<uint32_t>(image::Read(image::kUiSpritePoolGlobal));
  ASSERT_NE(pool, 0u);
  for (uint32_t i = 0; i < kUiSpriteCount; ++i) memory().Write<float>(pool + i * sizeof(UiSprite) + 52, 1.0f);
  ASSERT_EQ(Run("ui.ClearUiSprites()"), 0) << last_error;
  for (uint32_t i = 0; i < kUiSpriteCount; ++i) {
    // A cleared sprite may have any life of 0 or below; an exact 0 is not required.
    EXPECT_LE(memory().Read<float>(pool + i * sizeof(UiSprite) + offsetof(UiSprite, life)), 0.0f) << "sprite " << i;
  }
}

// The table holds a real type field, so the metamethod first fires on some other key, when the
// configuration is already under way.
TEST_F(UiBindingsTest, AnErrorInsideTheConfigurationReturnsToTheScriptsProtectedCall) {
  const std::string code =
      "element.CreateElement(setmetatable({type = 0}, {__index = function(t, k) error('no key ' .. k) end}))";
  // The element made before the error stays in its list until the list is
  // emptied; Lua's own garbage is collected before each count.
  auto live = [this] {
    ClearElementList(ctx(), registry() + kScreenList);
    lua_gc(L(), LUA_GCCOLLECT, 0);
    return memory().heap().live_blocks();
  };
  // The baseline is taken after one failing run, so whatever a first run leaves behind for good is
  // in both counts. Only a block lost on each failure would make the second count larger.
  Run(code);
  const uint64_t blocks = live();
  const uint64_t r1 = ctx().r[1];
  EXPECT_NE(Run(code), 0);
  EXPECT_NE(last_error.find("no key"), std::string::npos) << last_error;
  // r1 is the guest stack pointer. The error leaves the guest calls without their normal returns,
  // so the register must be put back or each failure would use up guest stack.
  EXPECT_EQ(ctx().r[1], r1);
  EXPECT_EQ(live(), blocks);
  EXPECT_EQ(lua_gettop(L()), 0);
}

}  // namespace
}  // namespace zt::guest::testing
