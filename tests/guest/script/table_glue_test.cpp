/*
 * Runs the script table helpers against a live Lua state and checks three things: the value each
 * one delivers, its conversion, and that the Lua stack ends at the height it had. The field
 * helpers work on the table t, which SetUp leaves on the stack, and the readers store their result
 * in the guest memory block at out. The key-table reads look up the global Strings instead and
 * return numbers, one by one or in a batch. The tests go from plain conversions to raising
 * metamethods, a call hook, reads inside a protected call and a full heap.
 */
#include "game/guest/script/table_glue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tests/guest/script/script_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace script;

class TableGlueTest : public ScriptTest {
 protected:
  void SetUp() override {
    CreateState();
    // The values sit at the edges of the conversions: c is above the largest int32 but fits in 32
    // bits, e needs more than 16 bits, and 0/0 makes a NaN.
    ASSERT_EQ(Run("t = {a = 3.9, b = -3.9, c = 3000000000, d = -1, e = 70000, s42 = '42', sx = 'x',"
                  " nan = 0/0, zero = 0, f = false, five = 5}"),
              0)
        << last_error;
    // t stays on the stack as its only value, which is why later tests expect a height of 1.
    lua_getfield(L(), LUA_GLOBALSINDEX, "t");
    out = Block(16);
  }
  uint32_t out = 0;
};

TEST_F(TableGlueTest, ReadersConvertAsTheirContractsSayAndLeaveTheStack) {
  using Reader = void (*)(rex::PPCContext&, uint32_t, const char*, uint32_t);
  // bytes is the width the reader stores. For 3000000000 the plain reader saturates to 0x7FFFFFFF
  // while the To reader keeps the low 32 bits, 0xB2D05E00; the short reader turns 70000 into 70000
  // - 65536 = 4464. The bool reader follows Lua truth, so the number 0 gives 1.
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
    // The pattern matches no expected value, so a reader that stored nothing for an absent key
    // would be noticed.
    memory().Write<uint32_t>(out, 0xDEADBEEF);
    int top = lua_gettop(L());
    c.read(ctx(), state(), c.key, out);
    EXPECT_EQ(lua_gettop(L()), top) << c.key;
    // Reads back just the bytes the reader stores; a wider read would take in the rest of the
    // pattern.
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
  // The field holds a number, so its text has to be made during the read.
  GetTableStringField(ctx(), state(), "five", out);
  uint32_t text = memory().Read<uint32_t>(out);
  EXPECT_TRUE(memory().heap().Contains(text));
  // A full collection frees strings nothing refers to; the caller holds a bare address, so the
  // text has to outlast it.
  lua_gc(L(), LUA_GCCOLLECT, 0);
  EXPECT_EQ(memory().ReadCString(text), "5");
  EXPECT_EQ(lua_gettop(L()), 1);
}

TEST_F(TableGlueTest, WritersStoreTheirValues) {
  int top = lua_gettop(L());
  // The same 32 bits must reach Lua as -1 here and as 4294967295 through the unsigned writer.
  SetTableNumberField(ctx(), state(), "n", int32_t(0xFFFFFFFF));
  SetTableUnsignedField(ctx(), state(), "u", 0xFFFFFFFF);
  // Has to arrive as a double: 0.1 narrowed to float would not equal Lua's 0.1.
  SetTableFloatField(ctx(), state(), "r", 0.1);
  // The low byte of 256 is 0, and the script below expects false.
  SetTableBoolField(ctx(), state(), "b256", 256);
  SetTableBoolField(ctx(), state(), "b1", 1);
  EXPECT_EQ(lua_gettop(L()), top);
  EXPECT_EQ(Run("assert(t.n == -1 and t.u == 4294967295 and t.r == 0.1 and t.b256 == false and t.b1 == true)"), 0)
      << last_error;
}

TEST_F(TableGlueTest, ProbesAnswerThroughMetamethodsAndTheKeyTable) {
  ASSERT_EQ(Run("setmetatable(t, {__index = function(_, k) if k == 'virtual' then return 'v' end end})"), 0);
  // The result is Lua's type code: 4 for a string, 3 for a number, 0 for nil. The value itself
  // does not stay on the stack.
  EXPECT_EQ(PushTableField(ctx(), state(), "virtual"), 4u);
  EXPECT_EQ(PushTableField(ctx(), state(), "five"), 3u);
  EXPECT_EQ(PushTableField(ctx(), state(), "nothing"), 0u);
  EXPECT_EQ(lua_gettop(L()), 1);
  // Without a Strings table the answer is -1; once the table exists, a key it lacks gives 0.
  EXPECT_EQ(GetScriptTableNumber(ctx(), holder(), "A"), -1);
  ASSERT_EQ(Run("Strings = {A = 12.7}"), 0);
  EXPECT_EQ(GetScriptTableNumber(ctx(), holder(), "A"), 12);
  EXPECT_EQ(GetScriptTableNumber(ctx(), holder(), "B"), 0);
  EXPECT_EQ(lua_gettop(L()), 1);
}

TEST_F(TableGlueTest, RaisingMetamethodsOutsideAScriptAreLoggedAndTheDefaultsStand) {
  // Lua asks __index just for keys a table lacks, so "missing" and the undefined global Strings
  // spring the traps, while the present field "a" is read normally below.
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
  // Lua turns hooks off while one runs, so the call to enter() does not set off the hook again.
  ASSERT_EQ(Run("Strings = {A = 12} hooked = 0 debug.sethook(function() hooked = hooked + 1 enter() end, 'c')"), 0)
      << last_error;
  EXPECT_EQ(GetScriptTableNumber(ctx(), holder(), "A"), 12);
  // B starts at 5 so that the 0 expected for an absent key shows the entry was written.
  ScriptTableRead reads[] = {{"A", 0}, {"B", 5}};
  GetScriptTableNumbers(ctx(), holder(), reads);
  EXPECT_EQ(reads[0].number, 12);
  EXPECT_EQ(reads[1].number, 0);
  ASSERT_EQ(Run("debug.sethook()"), 0) << last_error;
  // The chunk that removes the hook accounts for two call events, itself and debug.sethook; the
  // rest come from calls before it.
  EXPECT_GT(Number("hooked"), 2);
  EXPECT_EQ(lua_gettop(L()), 1);
}

// The reads of several keys under one entry give what each read alone gives.
TEST_F(TableGlueTest, SeveralKeyTableReadsGiveWhatEachReadAloneGives) {
  const char* keys[] = {"A", "NUM", "TEXT", "ABSENT", "NEG", "BIG"};
  // Captures keys by reference, so the replacement of keys[3] further down takes effect in later
  // calls.
  auto expect_alike = [&](const char* what) {
    ScriptTableRead reads[std::size(keys)];
    for (size_t i = 0; i < std::size(keys); ++i) reads[i] = {keys[i], 0x5A5A};
    const int top = lua_gettop(L());
    GetScriptTableNumbers(ctx(), holder(), reads);
    EXPECT_EQ(lua_gettop(L()), top) << what;
    for (size_t i = 0; i < std::size(keys); ++i) {
      EXPECT_EQ(reads[i].number, GetScriptTableNumber(ctx(), holder(), keys[i])) << what << " " << keys[i];
    }
    return std::vector<int32_t>{reads[0].number, reads[1].number, reads[2].number,
                                reads[3].number, reads[4].number, reads[5].number};
  };
  EXPECT_EQ(expect_alike("no table"), std::vector<int32_t>(6, -1));
  ASSERT_EQ(Run("Strings = {A = 12.7, NUM = '42', TEXT = 'x', NEG = -3.5, BIG = 1e12}"), 0) << last_error;
  EXPECT_EQ(expect_alike("table"), (std::vector<int32_t>{12, 42, 0, 0, -3, 0x7FFFFFFF}));
  GetScriptTableNumbers(ctx(), holder(), {});
  // Inside Lua (a protected call encloses them) the reads run directly.
  struct Inside {
    rex::PPCContext* ctx;
    uint32_t holder;
    ScriptTableRead reads[2];
  } inside{&ctx(), holder(), {{"A", 0}, {"ABSENT", 5}}};
  // The callback captures nothing, so the context, holder and reads travel through the data
  // pointer.
  EXPECT_TRUE(RunProtected(
      ctx(), L(),
      [](lua_State*, void* data) {
        auto& in = *static_cast<Inside*>(data);
        GetScriptTableNumbers(*in.ctx, in.holder, in.reads);
      },
      &inside, "the reads"));
  EXPECT_EQ(inside.reads[0].number, 12);
  EXPECT_EQ(inside.reads[1].number, 0);

  // A read that raises (here: the heap cannot hold a key's text) gives -1
  // and the reads after it go on.
  lua_gc(L(), LUA_GCCOLLECT, 0);
  // With the collector stopped, no collection can make room again while the filler holds the heap.
  lua_gc(L(), LUA_GCSTOP, 0);
  std::vector<uint32_t> filler;
  // Takes blocks of each size until none is left, then halves the size, down to 16 bytes.
  for (uint32_t size = 1u << 30; size >= 16; size /= 2) {
    while (uint32_t block = memory().heap().Allocate(size)) filler.push_back(block);
  }
  // The table's own keys already exist as Lua strings; this new one needs memory, so its read
  // alone fails.
  keys[3] = "NOT_YET_A_TEXT_OF_THE_STATE";
  EXPECT_EQ(expect_alike("full heap"), (std::vector<int32_t>{12, 42, 0, -1, -3, 0x7FFFFFFF}));
  EXPECT_TRUE(capture.Contains("NOT_YET_A_TEXT_OF_THE_STATE"));
  for (uint32_t block : filler) memory().heap().Free(block);
  lua_gc(L(), LUA_GCRESTART, 0);

  // A Lua error in the table's fetch: every read gives -1, as alone.
  ASSERT_EQ(Run("Strings = nil setmetatable(_G, {__index = function() error('globals trap') end})"), 0);
  EXPECT_EQ(expect_alike("raising fetch"), std::vector<int32_t>(6, -1));
}

}  // namespace
}  // namespace zt::guest::testing
