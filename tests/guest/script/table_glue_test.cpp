#include "game/guest/script/table_glue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/guest/script/script_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace script;

class TableGlueTest : public ScriptTest {
 protected:
  void SetUp() override {
    CreateState();
    ASSERT_EQ(Run("t = {a = 3.9, b = -3.9, c = 3000000000, d = -1, e = 70000, s42 = '42', sx = 'x',"
                  " nan = 0/0, zero = 0, f = false, five = 5}"),
              0)
        << last_error;
    lua_getfield(L(), LUA_GLOBALSINDEX, "t");
    out = Block(16);
  }
  uint32_t out = 0;
};

TEST_F(TableGlueTest, ReadersConvertAsTheirContractsSayAndLeaveTheStack) {
  using Reader = void (*)(rex::PPCContext&, uint32_t, const char*, uint32_t);
  struct Case {
    Reader read;
    const char* key;
    uint32_t bytes;
    uint32_t expected;
  } cases[] = {
      {&GetTableNumberField, "a", 4, 3},
      {&GetTableNumberField, "b", 4, uint32_t(-3)},
      {&GetTableNumberField, "c", 4, 0x7FFFFFFF},
      {&GetTableNumberField, "nan", 4, 0x80000000},
      {&GetTableNumberField, "s42", 4, 42},
      {&GetTableNumberField, "sx", 4, 0},
      {&GetTableNumberField, "absent", 4, 0},
      {&GetTableNumberFieldTo, "c", 4, 0xB2D05E00},
      {&GetTableNumberFieldTo, "d", 4, 0xFFFFFFFF},
      {&GetTableShortFieldTo, "d", 2, 0xFFFF},
      {&GetTableShortFieldTo, "e", 2, 4464},
      {&GetTableBoolField, "zero", 1, 1},
      {&GetTableBoolField, "f", 1, 0},
      {&GetTableBoolField, "absent", 1, 0},
  };
  for (const Case& c : cases) {
    memory().Write<uint32_t>(out, 0xDEADBEEF);
    int top = lua_gettop(L());
    c.read(ctx(), state(), c.key, out);
    EXPECT_EQ(lua_gettop(L()), top) << c.key;
    uint32_t got = c.bytes == 4   ? memory().Read<uint32_t>(out)
                   : c.bytes == 2 ? memory().Read<uint16_t>(out)
                                  : memory().Read<uint8_t>(out);
    EXPECT_EQ(got, c.expected) << c.key;
  }
  GetTableFloatField(ctx(), state(), "a", out);
  EXPECT_EQ(memory().Read<float>(out), 3.9f);
}

TEST_F(TableGlueTest, StringReadsGiveConsoleTextsThatStayValid) {
  GetTableStringField(ctx(), state(), "sx", out);
  EXPECT_EQ(memory().ReadCString(memory().Read<uint32_t>(out)), "x");
  GetTableStringField(ctx(), state(), "absent", out);
  EXPECT_EQ(memory().Read<uint32_t>(out), 0u);
  GetTableStringField(ctx(), state(), "five", out);
  uint32_t text = memory().Read<uint32_t>(out);
  EXPECT_TRUE(memory().heap().Contains(text));
  lua_gc(L(), LUA_GCCOLLECT, 0);
  EXPECT_EQ(memory().ReadCString(text), "5");
  EXPECT_EQ(lua_gettop(L()), 1);
}

TEST_F(TableGlueTest, WritersStoreTheirValues) {
  int top = lua_gettop(L());
  SetTableNumberField(ctx(), state(), "n", int32_t(0xFFFFFFFF));
  SetTableUnsignedField(ctx(), state(), "u", 0xFFFFFFFF);
  SetTableFloatField(ctx(), state(), "r", 0.1);
  SetTableBoolField(ctx(), state(), "b256", 256);
  SetTableBoolField(ctx(), state(), "b1", 1);
  EXPECT_EQ(lua_gettop(L()), top);
  EXPECT_EQ(Run("assert(t.n == -1 and t.u == 4294967295 and t.r == 0.1 and t.b256 == false and t.b1 == true)"), 0)
      << last_error;
}

TEST_F(TableGlueTest, ProbesAnswerThroughMetamethodsAndTheKeyTable) {
  ASSERT_EQ(Run("setmetatable(t, {__index = function(_, k) if k == 'virtual' then return 'v' end end})"), 0);
  EXPECT_EQ(PushTableField(ctx(), state(), "virtual"), 4u);
  EXPECT_EQ(PushTableField(ctx(), state(), "five"), 3u);
  EXPECT_EQ(PushTableField(ctx(), state(), "nothing"), 0u);
  EXPECT_EQ(lua_gettop(L()), 1);
  EXPECT_EQ(GetScriptTableNumber(ctx(), holder(), "A"), -1);
  ASSERT_EQ(Run("Strings = {A = 12.7}"), 0);
  EXPECT_EQ(GetScriptTableNumber(ctx(), holder(), "A"), 12);
  EXPECT_EQ(GetScriptTableNumber(ctx(), holder(), "B"), 0);
  EXPECT_EQ(lua_gettop(L()), 1);
}

TEST_F(TableGlueTest, RaisingMetamethodsOutsideAScriptAreLoggedAndTheDefaultsStand) {
  ASSERT_EQ(Run("setmetatable(t, {__index = function() error('table trap') end})"
                "setmetatable(_G, {__index = function() error('globals trap') end})"),
            0);
  EXPECT_EQ(PushTableField(ctx(), state(), "missing"), 0u);
  EXPECT_EQ(GetScriptTableNumber(ctx(), holder(), "A"), -1);
  GetTableNumberField(ctx(), state(), "a", out);
  EXPECT_EQ(memory().Read<int32_t>(out), 3);
  EXPECT_EQ(lua_gettop(L()), 1);
  EXPECT_TRUE(capture.Contains("table trap"));
  EXPECT_TRUE(capture.Contains("globals trap"));
}

// A binding that makes a protected entry of its own.
int EnterProtected(rex::PPCContext& ctx, lua_State* L) {
  PushMessage(ctx, L, "from the hook");
  lua_pop(L, 1);
  return 0;
}

// A call hook runs before the read's runner starts; a protected entry made
// there leaves the read its own body.
TEST_F(TableGlueTest, AnEntryFromACallHookLeavesTheReadItsOwnBody) {
  lua_pushcfunction(L(), &Trampoline<&EnterProtected>);
  lua_setfield(L(), LUA_GLOBALSINDEX, "enter");
  ASSERT_EQ(Run("Strings = {A = 12} hooked = 0 debug.sethook(function() hooked = hooked + 1 enter() end, 'c')"), 0)
      << last_error;
  EXPECT_EQ(GetScriptTableNumber(ctx(), holder(), "A"), 12);
  EXPECT_EQ(GetScriptTableNumber(ctx(), holder(), "B"), 0);
  ASSERT_EQ(Run("debug.sethook()"), 0) << last_error;
  EXPECT_GT(Number("hooked"), 2);
  EXPECT_EQ(lua_gettop(L()), 1);
}

}  // namespace
}  // namespace zt::guest::testing
