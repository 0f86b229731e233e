/*
 * Checks which Lua libraries scripts get and how their loading and file functions are confined to
 * the archive and to console files. SetUp installs an archive and creates the state, and the
 * checks are mostly Lua asserts run through Run, whose failure text is printed from last_error.
 * Some tests replace a function's table entry with a counting body that passes the call on.
 */
#include <string>

#include <gtest/gtest.h>

#include "console/platform.h"
#include "console/sys/vfs.h"
#include "runtime/rex/guest_error.h"
#include "runtime/rex/ppc/call.h"
#include "game/guest/script/script_libraries.h"
#include "tests/guest/script/script_fixture.h"
#include "tests/support/test_support.h"

namespace zt::guest::testing {
namespace {

class ScriptLibrariesTest : public ScriptTest {
 protected:
  void SetUp() override {
    InstallArchive({{"init.lua", "first = true"}, {"mod/thing.lua", "return {answer = 42}"}});
    CreateState();
  }
};

TEST_F(ScriptLibrariesTest, TheGamesLibrarySetIsPresentWithoutOs) {
  EXPECT_EQ(Run("assert(first and os == nil and coroutine and table and io and string and math and debug"
                " and package)"),
            0)
      << last_error;
  EXPECT_EQ(Run("print('nothing to see')"), 0);
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ScriptLibrariesTest, RequireFindsArchiveEntriesAndNativeLibrariesAreGone) {
  // The dot in 'mod.thing' becomes the slash of the entry mod/thing.lua. In the last pattern the
  // dots around absent.lua stand for the quotes in the message.
  EXPECT_EQ(Run("assert(package.loadlib == nil)\n"
                "assert(require('mod.thing').answer == 42)\n"
                "local ok, err = pcall(require, 'absent')\n"
                "assert(not ok and err:find('no entry .absent.lua. in the script archive'))"),
            0)
      << last_error;
}

TEST_F(ScriptLibrariesTest, PrecompiledChunksAreRefusedOutsideTheArchive) {
  // Covers both ways in: a string, and a reader function that hands over the dumped chunk and then
  // nil. Source text must still load.
  EXPECT_EQ(Run("local f, err = loadstring(string.dump(function() return 1 end))\n"
                "assert(f == nil and err:find('precompiled'))\n"
                "local parts = {string.dump(function() end)}\n"
                "local g, err2 = load(function() return table.remove(parts) end)\n"
                "assert(g == nil and err2:find('precompiled'))\n"
                "assert(loadstring('return 5')() == 5)"),
            0)
      << last_error;
}

TEST_F(ScriptLibrariesTest, DofileAndLoadfileGoThroughTheLoadersEntry) {
  int loads = 0;
  Record(image::kLuaLoadFile, [&](rex::PPCContext& c) {
    ++loads;
    rex::Thunk<&script::LuaLoadFile>(c, nullptr);
  });
  EXPECT_EQ(Run("dofile('init.lua')\nassert(loadfile('mod/thing.lua')().answer == 42)\n"
                "local f, err = loadfile('none.lua')\nassert(f == nil and err:find('cannot find'))"),
            0)
      << last_error;
  // dofile, loadfile and the loadfile that finds nothing make three; init.lua was loaded in SetUp,
  // before the recorder was in place.
  EXPECT_EQ(loads, 3);
}

TEST_F(ScriptLibrariesTest, IoReadsConsoleFilesOnly) {
  zt::testing::TempDir dir;
  zt::testing::WriteFile(dir.path() / "data.txt", "hello");
  ASSERT_TRUE(console::platform().vfs().Mount("game", dir.path()));
  std::string host = (dir.path() / "data.txt").string();
  EXPECT_EQ(Run("local f = assert(io.open('game:\\\\data.txt'))\nassert(f:read('*a') == 'hello')\nf:close()"), 0)
      << last_error;
  // The same file by its host path, and a path that climbs above the mount; neither may open.
  for (std::string path : {host, std::string("game:\\\\..\\\\data.txt")}) {
    EXPECT_EQ(Run("local f, err = io.open('" + path + "')\nassert(f == nil and err:find('io.open'))"), 0)
        << path << ": " << last_error;
  }
  // The file exists and can be read, so the mode alone causes this refusal.
  EXPECT_EQ(Run("local f, err = io.open('game:\\\\data.txt', 'w')\nassert(f == nil and err:find('only for reading'))"),
            0)
      << last_error;
  EXPECT_NE(Run("io.popen('ls')"), 0);
  EXPECT_NE(last_error.find("io.popen is not available"), std::string::npos) << last_error;
}

TEST_F(ScriptLibrariesTest, GcinfoCallsThroughItsKnownAddress) {
  int calls = 0;
  Record(image::kLuaGcInfo, [&](rex::PPCContext& c) {
    ++calls;
    rex::Thunk<&script::LuaGcInfo>(c, nullptr);
  });
  EXPECT_EQ(Run("assert(gcinfo() > 0)"), 0) << last_error;
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace zt::guest::testing

namespace zt::guest::testing {
namespace {

TEST_F(ScriptLibrariesTest, AHostFailureInsideABindingReachesTheEntryAndTheStateGoesOn) {
  // The body lowers the stack register and then reads an uncommitted address, which throws a host
  // exception. That exception has to pass the script's pcall and leave ProtectedCall, with r1 and
  // the Lua stack as they were before, so that the state can run more code.
  Record(image::kLuaGcInfo, [](rex::PPCContext& c) {
    c.r[1] -= 0x100;  // a frame the failure leaves behind
    c.memory->Read<uint32_t>(0x00000010);  // not committed
  });
  uint64_t r1 = ctx().r[1];
  luaL_loadstring(L(), "local ok = pcall(gcinfo) reached = true");
  EXPECT_THROW(script::ProtectedCall(ctx(), L(), 0, 0, 0), rex::GuestAccessError);
  EXPECT_EQ(ctx().r[1], r1);
  EXPECT_EQ(Global("reached"), "");  // the script's pcall did not swallow it
  EXPECT_EQ(lua_gettop(L()), 0);
  EXPECT_EQ(Run("after = 1 + 1"), 0) << last_error;
  EXPECT_EQ(Number("after"), 2);
}

}  // namespace
}  // namespace zt::guest::testing
