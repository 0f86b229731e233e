// Replacement interface scripts in the game's real script runtime: the
// loader override finds a file in a temporary "ui_scripts" folder, the
// chunk runs in the real Lua state, and its gcinfo("ztvx....") calls reach
// the settings commands through the command bridge.
#include <gtest/gtest.h>

#include <string>

#include "game/guest/image_data.h"
#include "game/src/guest_overrides.h"
#include "game/src/modifiers_internal.h"
#include "game/src/ui_mod.h"
#include "runtime/rex/cvar.h"
#include "tests/guest/script/script_fixture.h"
#include "tests/support/test_support.h"

namespace zt::guest::testing {
namespace {

class ReplacementScriptsLua : public ScriptTest {
 protected:
  ReplacementScriptsLua() {
    ztr::internal::ResetUiMods();
    ztr::internal::SetUiScriptsFolder(folder_.path());
    // Only the loader and the bridge stand in the table here.
    for (const ztr::GuestOverride& o : ztr::GuestOverrides()) {
      if (o.address == image::kLuaLoadFile.address || o.address == image::kLuaGcInfo.address) {
        env().functions().Override(o.address, o.function);
      }
    }
  }
  ~ReplacementScriptsLua() override {
    for (const char* flag : {"scroll_speed", "ui_mods"}) rex::cvar::internal::ResetSource(flag);
    ztr::internal::ResetUiMods();
  }

  zt::testing::TempDir folder_;
};

TEST_F(ReplacementScriptsLua, AReplacementRunsInTheRealStateAndItsCommandsReachTheSettings) {
  InstallArchive({{"Menus\\Options.lua", "answer = 'game'"}, {"Menus\\Broken.lua", "broken_game = 1"}});
  CreateState();
  zt::testing::WriteFile(folder_.path() / "Menus" / "Options.lua",
                         "answer = gcinfo('ztvx.get', 'scroll_speed')\n"
                         "choices = gcinfo('ztvx.choices', 'scroll_speed')\n"
                         "plain = type(gcinfo())\n");
  zt::testing::WriteFile(folder_.path() / "Menus" / "Broken.lua", "x = = 1\n");
  (void)ztr::modifiers::ScrollSpeedFlag();  // links the flag's module
  ASSERT_TRUE(rex::cvar::SetFlagByName("scroll_speed", "2"));

  ASSERT_EQ(DoFile("Menus\\Options.lua"), 0);
  EXPECT_TRUE(capture.Contains("[ui] loaded Menus\\Options.lua from ui_scripts"));
  EXPECT_EQ(Global("answer"), "8");  // 2x is the eighth of the quarter steps
  EXPECT_EQ(Global("choices"), "16");
  EXPECT_EQ(Global("plain"), "number");  // the game's own gcinfo answers

  // "orig:" runs the game's script under its own name.
  ASSERT_EQ(DoFile("orig:Menus\\Options.lua"), 0);
  EXPECT_EQ(Global("answer"), "game");

  // A replacement that does not compile gives Lua's status and message; the
  // game's script is not tried.
  capture.Clear();
  EXPECT_EQ(DoFile("Menus\\Broken.lua"), LUA_ERRSYNTAX);
  EXPECT_TRUE(capture.Contains("[ui] Menus\\Broken.lua failed to load: Menus\\Broken.lua:1:")) << [&] {
    std::string all;
    for (const auto& l : capture.lines()) all += l.message + "\n";
    return all;
  }();
  EXPECT_EQ(Number("broken_game"), 0);

  // With the setting off the game's script loads.
  ASSERT_TRUE(rex::cvar::SetFlagByName("ui_mods", "false"));
  ASSERT_EQ(DoFile("Menus\\Options.lua"), 0);
  EXPECT_EQ(Global("answer"), "game");
  ASSERT_EQ(DoFile("Menus\\Broken.lua"), 0);
  EXPECT_EQ(Number("broken_game"), 1);
}

}  // namespace
}  // namespace zt::guest::testing
