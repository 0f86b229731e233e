/*
 * Counts, from Lua, the functions in each binding module's table once the script state exists, and
 * compares each count with a fixed number. Four functions are then probed by name, so that a right
 * total cannot hide the loss of one of these.
 */
#include <string>

#include <gtest/gtest.h>

#include "game/guest/image_data.h"
#include "tests/guest/script/script_fixture.h"

namespace zt::guest::testing {
namespace {

class BindingModulesTest : public ScriptTest {
 protected:
  void SetUp() override {
    InstallArchive({{"init.lua", ""}});
    CreateState();
  }
};

// Every module registers its whole table: none is cut at a cap.
TEST_F(BindingModulesTest, EachModuleHoldsAllItsFunctions) {
  const struct {
    const char* module;
    int functions;
  } cases[] = {{"element", 20}, {"game", 38}, {"screen", 7}, {"ui", 4}, {"system", 21}, {"online", 8}};
  for (const auto& c : cases) {
    // The script sets n to 0 before it counts, so no module's total carries over to the next.
    ASSERT_EQ(Run(std::string("n = 0 for _, f in pairs(") + c.module +
                  ") do if type(f) == 'function' then n = n + 1 end end"),
              0)
        << last_error;
    EXPECT_EQ(Number("n"), c.functions) << c.module;
  }
  ASSERT_EQ(Run("ok = tostring(type(game.StartGameMode) == 'function' and type(game.ShowGamerCard) == 'function' and "
                "type(system.StartFriendsList) == 'function' and type(online.SessionStart) == 'function')"),
            0);
  EXPECT_EQ(Global("ok"), "true");
}

}  // namespace
}  // namespace zt::guest::testing
