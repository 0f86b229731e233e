/*
 * Exercises the path from a script archive in the program module to code running on the Lua state:
 * entry lookup, block reads, loading, running and error reporting. A test first installs an
 * archive and then creates the state, because creation looks for the archive and already loads
 * init.lua from it. Scripts leave their results in Lua globals or in the captured log, and the
 * tests read them there. Reading an entry is stateful: opening selects it, and the reads that
 * follow advance through that selection.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/crt/platform_string.h"
#include "game/guest/script/script_archive.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/script/script_fixture.h"

namespace zt::guest::testing {
namespace {

using tools::ScriptArchiveFile;

class ScriptArchiveTest : public ScriptTest {
 protected:
  // Reads the open entry to its end in blocks of `capacity`; the sizes.
  std::vector<uint32_t> ReadBlocks(uint32_t capacity, std::string* text = nullptr) {
    std::vector<uint32_t> sizes;
    std::vector<uint8_t> buffer(capacity);
    // The bound ends the loop if a reader never reports the end. The closing 0 is part of the
    // returned sizes, so callers can check that the end was signalled.
    for (int i = 0; i < 10000; ++i) {
      uint32_t n = script::ReadScriptArchiveEntry(ctx(), buffer.data(), capacity);
      sizes.push_back(n);
      if (text) text->append(reinterpret_cast<const char*>(buffer.data()), n);
      if (n == 0) break;
    }
    return sizes;
  }

  // Gives the loader's error text, or "" when the file loads. The loader pushes one value either
  // way, the chunk or the message, so the height must grow by one before the stack is reset.
  std::string LoadMessage(const std::string& name) {
    int top = lua_gettop(L());
    int status = script::LuaLoadFile(ctx(), state(), GuestText(name));
    std::string message = status != 0 ? script::MessageText(L(), -1) : "";
    EXPECT_EQ(lua_gettop(L()), top + 1);
    lua_settop(L(), top);
    return message;
  }
};

TEST_F(ScriptArchiveTest, FindsEntriesByNameIgnoringCaseAndTakesTheFirstOfTwo) {
  // Both spellings of two.lua match the second and the third entry; the value 2 shows that the
  // earlier one wins.
  InstallArchive({{"one.lua", "which = 1"}, {"Two.LUA", "which = 2"}, {"two.lua", "which = 3"}});
  CreateState();
  struct Case {
    const char* name;
    double which;
  } cases[] = {{"ONE.lua", 1}, {"two.lua", 2}, {"tWo.lUa", 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(DoFile(c.name), 0) << c.name;
    EXPECT_EQ(Number("which"), c.which) << c.name;
  }
}

TEST_F(ScriptArchiveTest, AnEntryArrivesInBlocksOf512AndThenNothing) {
  std::string text(1300, 'x');
  // 512 is not a multiple of 26, so each block starts at another letter and a repeated or skipped
  // block would change the text.
  for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i % 26);
  InstallArchive({{"big.txt", text}});
  CreateState();
  ASSERT_TRUE(script::OpenScriptArchiveEntry(ctx(), "big.txt"));
  std::string read;
  // 1300 = 512 + 512 + 276, and then the read that finds nothing left.
  EXPECT_EQ(ReadBlocks(512, &read), (std::vector<uint32_t>{512, 512, 276, 0}));
  EXPECT_EQ(read, text);
  uint8_t more[16];
  EXPECT_EQ(script::ReadScriptArchiveEntry(ctx(), more, sizeof(more)), 0u);  // after the end
  // Opening again restarts from the first byte.
  ASSERT_TRUE(script::OpenScriptArchiveEntry(ctx(), "big.txt"));
  read.clear();
  ReadBlocks(512, &read);
  EXPECT_EQ(read, text);
}

TEST_F(ScriptArchiveTest, TheSameScriptTwiceRunsTwice) {
  InstallArchive({{"count.lua", "n = (n or 0) + 1"}});
  CreateState();
  EXPECT_EQ(DoFile("count.lua"), 0);
  EXPECT_EQ(DoFile("count.lua"), 0);
  EXPECT_EQ(Number("n"), 2);
}

TEST_F(ScriptArchiveTest, ARunTimeErrorIsLoggedAndHandedToTheErrorFunction) {
  InstallArchive({{"fail.lua", "local x = 1\nerror('broken')\n"},
                  {"handler.lua", "function OnScriptError(m) seen = m end"}});
  CreateState();
  // The round without a handler has to come first: once handler.lua has run, OnScriptError stays
  // defined in the state.
  for (bool with_handler : {false, true}) {
    if (with_handler) {
      ASSERT_EQ(DoFile("handler.lua"), 0);
    }
    capture.Clear();
    // The 7 is a marker below the call. LuaDoFile is called directly here because the fixture's
    // DoFile resets the stack itself and would hide a value left behind.
    lua_pushinteger(L(), 7);
    int top = lua_gettop(L());
    EXPECT_NE(script::LuaDoFile(ctx(), L(), "fail.lua"), 0);
    EXPECT_EQ(lua_gettop(L()), top);
    EXPECT_EQ(lua_tointeger(L(), -1), 7);
    lua_settop(L(), 0);
    EXPECT_TRUE(capture.Contains("[script] error in fail.lua: fail.lua:2: broken"));
    EXPECT_EQ(Global("seen"), with_handler ? "fail.lua:2: broken" : "");
  }
}

TEST_F(ScriptArchiveTest, AnErrorInsideTheErrorFunctionIsLoggedWithBothMessages) {
  InstallArchive({{"fail.lua", "error('first')"}, {"handler.lua", "function OnScriptError(m) error('second') end"}});
  CreateState();
  ASSERT_EQ(DoFile("handler.lua"), 0);
  EXPECT_NE(DoFile("fail.lua"), 0);
  EXPECT_EQ(lua_gettop(L()), 0);
  // One log line has to carry both messages; two lines with one message each do not count.
  bool both = false;
  for (const auto& line : capture.lines()) {
    both |= line.message.find("first") != std::string::npos && line.message.find("second") != std::string::npos;
  }
  EXPECT_TRUE(both);
}

// A binding that runs the script file named by its argument, as the
// game's own bindings do.
int RunNamedFile(rex::PPCContext& ctx, lua_State* L) {
  // The name is read from the calling state, while the file runs on the state that the holder
  // records.
  script::LuaDoFile(ctx, script::HolderState(ctx), luaL_checkstring(L, 1));
  return 0;
}

// Has the callback shape RunProtected expects; the untyped pointer carries the context.
void RunFailLua(lua_State* L, void* data) {
  script::LuaDoFile(*static_cast<rex::PPCContext*>(data), L, "fail.lua");
}

TEST_F(ScriptArchiveTest, AnErrorInsideTheErrorFunctionTravelsToTheEnclosingProtectedCall) {
  // Level 0 keeps error from putting a position in front of the handler's message, so the text is
  // exactly "second: " and the message received. The counter shows how often the handler ran.
  InstallArchive({{"fail.lua", "error('first')"},
                  {"handler.lua", "function OnScriptError(m) handled = handled + 1; error('second: ' .. m, 0) end"},
                  {"caught.lua", "local ok, m = pcall(run, 'fail.lua')\nresult = tostring(ok) .. '|' .. m"},
                  {"uncaught.lua", "run('fail.lua')\nafter = true"}});
  CreateState();
  lua_pushcfunction(L(), &script::Trampoline<&RunNamedFile>);
  lua_setfield(L(), LUA_GLOBALSINDEX, "run");
  ASSERT_EQ(DoFile("handler.lua"), 0);
  // The handler adds to this global, so it has to be a number before the first failure.
  ASSERT_EQ(Run("handled = 0"), 0);

  // The script's own pcall takes it; the run that enclosed it goes on.
  EXPECT_EQ(DoFile("caught.lua"), 0);
  EXPECT_EQ(Global("result"), "false|second: fail.lua:1: first");
  EXPECT_EQ(Number("handled"), 1);
  EXPECT_TRUE(capture.Contains("[script] error in fail.lua: fail.lua:1: first"));
  EXPECT_FALSE(capture.Contains("error function")) << "not caught where it was raised";

  // Without one it ends the enclosing run, which reports it in turn; its
  // own error function's error is caught at the outermost entry.
  capture.Clear();
  EXPECT_NE(DoFile("uncaught.lua"), 0);
  EXPECT_EQ(Global("after"), "");
  // The count goes from 1 to 3: once for fail.lua and once more for uncaught.lua, which the first
  // handler's error ended.
  EXPECT_EQ(Number("handled"), 3);
  EXPECT_TRUE(capture.Contains("[script] error in uncaught.lua: second: fail.lua:1: first"));
  // The handler for uncaught.lua receives "second: fail.lua:1: first" and puts its own "second: "
  // before it, hence the doubled word.
  EXPECT_TRUE(capture.Contains("[script] error in the error function for uncaught.lua (second: fail.lua:1: first): "
                               "second: second: fail.lua:1: first"));

  // A protected entry of game code that runs the file directly takes it too.
  capture.Clear();
  EXPECT_FALSE(script::RunProtected(ctx(), L(), &RunFailLua, &ctx(), "a nested run"));
  // One more, for fail.lua alone: RunProtected logs the error that reaches it without calling the
  // script's error function.
  EXPECT_EQ(Number("handled"), 4);
  EXPECT_TRUE(capture.Contains("[script] error in a nested run: second: fail.lua:1: first"));
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ScriptArchiveTest, APrecompiledConsoleChunkLoadsLikeText) {
  const char* text = "function twice(x) return 2 * x end\nresult = twice(21) .. 'ok'";
  // The third field makes the writer store the same source as a precompiled chunk, so both entries
  // must give the same result.
  InstallArchive({{"text.lua", text}, {"chunk.lua", text, true}});
  CreateState();
  for (const char* name : {"text.lua", "chunk.lua"}) {
    // Without this reset the second round could pass on the first round's result.
    lua_pushnil(L());
    lua_setfield(L(), LUA_GLOBALSINDEX, "result");
    EXPECT_EQ(DoFile(name), 0) << name;
    EXPECT_EQ(Global("result"), "42ok") << name;
  }
}

TEST_F(ScriptArchiveTest, AMissOrALongNameLoadsNothingAndSaysWhy) {
  InstallArchive({{"one.lua", "ran = true"}});
  CreateState();
  // Leaves one.lua selected, so that a failed lookup which went on reading would run the wrong
  // script and set `ran`.
  ASSERT_TRUE(script::OpenScriptArchiveEntry(ctx(), "one.lua"));
  EXPECT_EQ(LoadMessage("missing.lua"), "cannot find missing.lua in the script archive");
  // 272 characters are refused for their length, while 271 still reach the lookup and get the
  // ordinary miss. Searching backwards from position 0 makes this a prefix test, as the message
  // goes on after it.
  EXPECT_EQ(LoadMessage(std::string(272, 'a')).rfind("script name longer than 271 characters", 0), 0u);
  EXPECT_EQ(LoadMessage(std::string(271, 'a')), "cannot find " + std::string(271, 'a') + " in the script archive");
  EXPECT_EQ(DoFile("missing.lua"), LUA_ERRFILE);
  EXPECT_EQ(Global("ran"), "");  // the earlier selection was not loaded
}

TEST_F(ScriptArchiveTest, EveryLoadOfDoFileGoesThroughTheLoadersTableEntry) {
  InstallArchive({{"init.lua", "x = 1"}, {"a.lua", "dofile('b.lua')"}, {"b.lua", "y = 2"}});
  std::vector<std::string> loads;
  // Recorded before the state is created, so the load of init.lua is seen too. The body notes the
  // name, whose console address is in r4, and passes the call on to the real loader.
  Record(image::kLuaLoadFile, [&](rex::PPCContext& c) {
    loads.push_back(c.memory->ReadCString(uint32_t(c.r[4])));
    rex::Thunk<&script::LuaLoadFile>(c, nullptr);
  });
  CreateState();
  EXPECT_EQ(DoFile("a.lua"), 0);
  EXPECT_EQ(loads, (std::vector<std::string>{"init.lua", "a.lua", "b.lua"}));
  EXPECT_EQ(Number("y"), 2);
}

// A section of an archive with one entry, then damaged by `damage`.
std::vector<uint8_t> OneEntry() { return *tools::WriteScriptArchive({{"a.lua", "ok = true"}}); }
// Stores the word big-endian, as the archive holds it: 0x10000 becomes the bytes 00 01 00 00.
void PutWord(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// In this archive of one entry the count is at byte 4, the name's offset at 8, the data's offset
// at 12 and a size at 20, with the name itself from 24. Cutting the section to 24 + 5 bytes
// therefore keeps "a.lua" but drops its terminator.
TEST_F(ScriptArchiveTest, DamagedArchivesAreRefusedWithoutReadingOutsideTheSection) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
    const char* log;
  } cases[] = {
      {"a count beyond the section", [](std::vector<uint8_t>& b) { PutWord(b, 4, 0x7FFFFFFF); },
       "[script] script archive damaged"},
      {"a name outside", [](std::vector<uint8_t>& b) { PutWord(b, 8, 0x10000); }, nullptr},
      {"data outside", [](std::vector<uint8_t>& b) { PutWord(b, 12, 0xFFFFFFF0); }, "outside the archive"},
      {"a size beyond the end", [](std::vector<uint8_t>& b) { PutWord(b, 20, 0x1000); }, "outside the archive"},
      {"an unterminated name", [](std::vector<uint8_t>& b) { b.resize(24 + 5); }, nullptr},
      {"corrupt zlib data", [](std::vector<uint8_t>& b) {
         // Skips the 24 bytes before the name, the 6 of "a.lua" with its null, and zlib's two-byte
         // header, so the damage is in the compressed stream.
         for (size_t i = 24 + 6 + 2; i < b.size(); ++i) b[i] ^= 0x5A;
       }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = OneEntry();
    c.damage(bytes);
    // The section is a heap block of exactly its size, so a read beyond it
    // shows in the sanitizer build.
    InstallSection(bytes);
    capture.Clear();
    CreateState();
    EXPECT_NE(DoFile("a.lua"), 0);
    EXPECT_EQ(Global("ok"), "");
    // A null `log` means that just the general error line below is required.
    if (c.log) {
      EXPECT_TRUE(capture.Contains(c.log));
    }
    EXPECT_TRUE(capture.Contains("[script] error in a.lua"));
  }
}

TEST_F(ScriptArchiveTest, WithoutAnArchiveTheStateStillHasItsLibraries) {
  CreateState();
  ASSERT_NE(L(), nullptr);
  EXPECT_TRUE(capture.Contains("[script] no script archive"));
  EXPECT_EQ(Run("assert(string.format('%d', 5) == '5')"), 0) << last_error;
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ScriptArchiveTest, TheStateLivesInConsoleMemory) {
  uint64_t before = memory().heap().live_bytes();
  InstallArchive({{"init.lua", "t = {}"}});
  CreateState();
  // The holder's first word is the state's console address, and StateAt turns it back into the
  // pointer that L() gives.
  uint32_t address = memory().Read<uint32_t>(holder());
  EXPECT_TRUE(memory().heap().Contains(address));
  EXPECT_EQ(script::StateAt(memory(), address), L());
  EXPECT_EQ(console::StringRead(memory(), holder() + 4), "ScriptStateHolder");
  uint64_t created = memory().heap().live_bytes();
  EXPECT_GT(created, before + 1000);
  // The repeated parts alone come to 49000 characters (40 rounds of 0 to 49). The appended number
  // makes each string distinct, and the table keeps them from being collected.
  EXPECT_EQ(Run("for i = 1, 2000 do t[i] = string.rep('x', i % 50) .. i end"), 0);
  EXPECT_GT(memory().heap().live_bytes(), created + 20000);
}

}  // namespace
}  // namespace zt::guest::testing

namespace zt::guest::testing {
namespace {

TEST_F(ScriptArchiveTest, AnEntryThatInflatesBeyondTheLimitIsRefused) {
  // Spaces are valid Lua, so the size is the one reason to refuse them. The second entry starts
  // with Lua's precompiled signature, which brings it under the other message; it is 4 bytes over
  // the limit.
  std::string spaces(script::kMaxPrecompiledEntry + 1, ' ');
  std::string chunk = "\x1bLua" + std::string(script::kMaxPrecompiledEntry, 0);
  InstallArchive({{"text.lua", spaces}, {"chunk.lua", chunk}});
  CreateState();
  EXPECT_EQ(DoFile("text.lua"), LUA_ERRSYNTAX);
  EXPECT_EQ(DoFile("chunk.lua"), LUA_ERRSYNTAX);
  EXPECT_TRUE(capture.Contains("text.lua: entry larger than 16777216 bytes"));
  EXPECT_TRUE(capture.Contains("chunk.lua: precompiled entry larger than 16777216 bytes"));
}

}  // namespace
}  // namespace zt::guest::testing
