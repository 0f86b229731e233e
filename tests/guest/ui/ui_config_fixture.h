#pragma once
// A script state and guest blocks for the readers of description tables:
// a test describes a table in Lua, the fixture leaves it at the stack top,
// and each reader is checked to leave the stack as it found it.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "game/guest/image_data_ui.h"
#include "game/guest/ui/ui_records.h"
#include "tests/guest/script/script_fixture.h"

namespace zt::guest::testing {

class UiConfigTest : public ScriptTest {
 protected:
  void SetUp() override { ASSERT_NE(CreateState(), nullptr); }

  // Evaluates `table` and leaves the value at the stack top.
  void Describe(const std::string& table) {
    lua_settop(L(), 0);
    ASSERT_EQ(Run("desc = " + table), 0) << last_error;
    lua_getfield(L(), LUA_GLOBALSINDEX, "desc");
  }
  // Runs a reader on the described table; the stack must be as before.
  template <typename F>
  void Read(F&& reader) {
    int top = lua_gettop(L());
    reader();
    EXPECT_EQ(lua_gettop(L()), top);
  }

  // A zeroed element block of the quad element's size.
  uint32_t NewElement() { return Block(844); }
  ui::UiElement& E(uint32_t element) { return *memory().View<ui::UiElement>(element); }
};

}  // namespace zt::guest::testing
