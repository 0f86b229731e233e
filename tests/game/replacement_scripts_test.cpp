/*
 * Calls the game's script loader, strings-file loader and gcinfo at their guest addresses and
 * checks what the installed overrides make of each call. Host functions take the place of the Lua
 * functions, the allocator and the critical section; they share g_fake, which holds the Lua stack
 * and records what was asked. SetUp registers these fakes before the overrides, so that an
 * override can pass a call on to the game's function. Load and Bridge then make one guest call
 * each, and a test reads the status, g_fake and the captured log. The folder tests at the end need
 * no guest memory: they build directory trees and check which ui_scripts folder is chosen.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <string>
#include <variant>
#include <vector>

#include "console/exports.h"
#include "game/guest/image_data.h"
#include "game/guest/image_data_ui.h"
#include "game/src/guest_overrides.h"
#include "game/src/settings.h"
#include "game/src/ui_mod.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "tests/support/guest_env.h"
#include "tests/support/test_support.h"

namespace ztr {
namespace {
namespace image = zt::guest::image;
namespace addr = zt::console::addr;
using zt::testing::TempDir;
using zt::testing::WriteFile;

// Passed as the Lua state, but the Lua fakes never read memory through it: their stack is in
// g_fake.
constexpr uint32_t kState = 0x40000000;
constexpr uint32_t kName = 0x40000100;
constexpr uint32_t kPool = 0x40001000;
constexpr uint32_t kHeap = 0x40100000;  // the fake operator new's arena
constexpr uint32_t kHeapSize = 0x08000000;
constexpr uint32_t kTextOut = 0x40010000;

// A Lua stack of the fake script functions: nil, a number, a text or a table.
struct Table {};
using Value = std::variant<std::monostate, double, std::string, Table>;

// A fresh Fake clears everything the fakes have recorded, which is why loops over cases assign one
// at the start of a round. live_blocks is allocations minus frees, so zero after a call means that
// each buffer was given back.
struct Fake {
  std::vector<Value> stack;
  std::vector<std::string> game_loads;  // names the game's loader was asked for
  std::vector<std::string> buffers;     // chunks given to luaL_loadbuffer, with their names
  int gcinfo_calls = 0;
  int lock_depth = 0;
  int parsed = 0;
  std::string parsed_bytes;
  bool parsed_under_lock = false;
  bool fail_new = false;
  uint32_t next = kHeap;
  int live_blocks = 0;
};
Fake g_fake;

// Turns a Lua index into a vector position. With three entries, 1 becomes 0 and -1 becomes 2.
// Index 0 becomes -1, which FakeType treats as no value and FakeSetTop as an empty stack.
int32_t Index(int32_t i) { return i < 0 ? int32_t(g_fake.stack.size()) + i : i - 1; }

void FakeType(rex::PPCContext& ctx, uint8_t*) {
  const int32_t i = Index(int32_t(ctx.r[4]));
  if (i < 0 || i >= int32_t(g_fake.stack.size())) {
    // -1 is Lua's type for an index with no value, sign-extended to fill the 64-bit register.
    ctx.r[3] = uint64_t(int64_t(-1));
    return;
  }
  const Value& v = g_fake.stack[size_t(i)];
  // Maps the variant's position to Lua's type numbers: nil 0, number 3, string 4, table 5.
  // Reordering the alternatives of Value would break this.
  ctx.r[3] = v.index() == 0 ? 0 : v.index() == 1 ? 3 : v.index() == 2 ? 4 : 5;
}
void FakeToLString(rex::PPCContext& ctx, uint8_t*) {
  const int32_t i = Index(int32_t(ctx.r[4]));
  // An index outside the stack throws here, so a caller that reads an absent argument fails the
  // test.
  Value& v = g_fake.stack.at(size_t(i));
  if (auto* d = std::get_if<double>(&v)) v = fmt::format("{}", *d);  // converted in its slot
  const std::string* s = std::get_if<std::string>(&v);
  if (s == nullptr) {
    ctx.r[3] = 0;
    return;
  }
  // Every answer is written to the same address, so a text has to be copied before the next one is
  // asked for.
  ctx.memory->WriteCString(kTextOut, *s);
  if (uint32_t(ctx.r[5]) != 0) ctx.memory->Write<uint32_t>(uint32_t(ctx.r[5]), uint32_t(s->size()));
  ctx.r[3] = kTextOut;
}
void FakePushString(rex::PPCContext& ctx, uint8_t*) {
  const uint32_t text = uint32_t(ctx.r[4]);
  // As in Lua, a null text pushes nil.
  if (text == 0) {
    g_fake.stack.emplace_back();
  } else {
    g_fake.stack.emplace_back(ctx.memory->ReadCString(text));
  }
}
void FakeGetField(rex::PPCContext& ctx, uint8_t*) {
  // -10002 is the globals pseudo-index of Lua 5.1. Index cannot resolve it, so this fake checks it
  // and pushes a table without any lookup.
  EXPECT_EQ(int32_t(ctx.r[4]), -10002);
  EXPECT_EQ(uint32_t(ctx.r[5]), image::kStringKeyTableName.address);
  g_fake.stack.emplace_back(Table{});
}
// Negative values pop, as in Lua: with three entries, -2 gives position 1 and a new size of 2.
// Zero empties the stack.
void FakeSetTop(rex::PPCContext& ctx, uint8_t*) { g_fake.stack.resize(size_t(Index(int32_t(ctx.r[4])) + 1)); }
void FakeLoadBuffer(rex::PPCContext& ctx, uint8_t*) {
  // Read by its length and not as a C string, so that zero bytes in a chunk would be kept.
  std::string chunk(uint32_t(ctx.r[5]), '\0');
  ctx.memory->ReadBytes(uint32_t(ctx.r[4]), chunk.data(), uint32_t(chunk.size()));
  g_fake.buffers.push_back(chunk + "|" + ctx.memory->ReadCString(uint32_t(ctx.r[6])));
  // Escape followed by Lua opens a precompiled chunk. Status 3 is Lua's syntax error, and the
  // message is left on the stack as the real function does.
  if (chunk.starts_with("\x1bLua")) {
    g_fake.stack.emplace_back(std::string("precompiled chunks are not loaded"));
    ctx.r[3] = 3;
  } else if (chunk.find("syntax error") != std::string::npos) {
    g_fake.stack.emplace_back(std::string("startup.lua:1: unexpected symbol"));
    ctx.r[3] = 3;
  } else {
    g_fake.stack.emplace_back(Table{});
    ctx.r[3] = 0;
  }
}
void GameLoadFile(rex::PPCContext& ctx, uint8_t*) {
  g_fake.game_loads.push_back(uint32_t(ctx.r[4]) == 0 ? "(none)" : ctx.memory->ReadCString(uint32_t(ctx.r[4])));
  ctx.r[3] = 0;
}
void GameGcInfo(rex::PPCContext& ctx, uint8_t*) {
  ++g_fake.gcinfo_calls;
  // The game's answer is a number while the bridge answers with text, so the type on top of the
  // stack tells which one ran.
  g_fake.stack.emplace_back(42.0);
  ctx.r[3] = 1;
}
// Does nothing itself; the tests need a function at this entry for the override to run around.
void GameLoadStringsFile(rex::PPCContext&, uint8_t*) {}
void FakeParseStringsFile(rex::PPCContext& ctx, uint8_t*) {
  ++g_fake.parsed;
  // The strings table must still be on top of the stack, and the lock held, at the moment of
  // parsing.
  g_fake.parsed_under_lock = g_fake.lock_depth > 0 && std::holds_alternative<Table>(g_fake.stack.back());
  const uint32_t file = uint32_t(ctx.r[5]);
  EXPECT_EQ(uint32_t(ctx.r[3]), kPool);
  EXPECT_EQ(ctx.memory->Read<uint8_t>(file + 1), 1);
  EXPECT_EQ(ctx.memory->Read<uint32_t>(file + 8), 0u);
  // The file's bytes follow a 64-byte header: the word at 12 points to them and the word at 16
  // holds their count.
  EXPECT_EQ(ctx.memory->Read<uint32_t>(file + 12), file + 64);
  g_fake.parsed_bytes.resize(ctx.memory->Read<uint32_t>(file + 16));
  ctx.memory->ReadBytes(file + 64, g_fake.parsed_bytes.data(), uint32_t(g_fake.parsed_bytes.size()));
}
void FakeEnter(rex::PPCContext& ctx, uint8_t*) {
  // The critical section lies inside the pool, at offset 4008.
  EXPECT_EQ(uint32_t(ctx.r[3]), kPool + 4008);
  ++g_fake.lock_depth;
}
void FakeLeave(rex::PPCContext&, uint8_t*) { --g_fake.lock_depth; }
void FakeNew(rex::PPCContext& ctx, uint8_t*) {
  if (g_fake.fail_new) {
    ctx.r[3] = 0;
    return;
  }
  // Rounds up to 16 bytes: a request for 20 becomes 32.
  const uint32_t size = (uint32_t(ctx.r[3]) + 15u) & ~15u;
  // Blocks are handed out in sequence and FakeDelete only counts, so space is reused only when the
  // arena starts over.
  if (g_fake.next + size > kHeap + kHeapSize) g_fake.next = kHeap;
  ctx.r[3] = g_fake.next;
  g_fake.next += size;
  ++g_fake.live_blocks;
}
void FakeDelete(rex::PPCContext&, uint8_t*) { --g_fake.live_blocks; }

class ReplacementScriptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::RegisterLogCategory("core");
    internal::ResetUiMods();
    g_fake = Fake{};
    // Covers kState, kName, kPool and kTextOut, and ends at 0x40100000, exactly where the arena
    // begins.
    ASSERT_TRUE(env_.memory().Commit(kState, 0x00100000));
    ASSERT_TRUE(env_.memory().Commit(kHeap, kHeapSize));
    auto& t = env_.functions();
    t.Register(image::Read(image::kLuaType), &FakeType);
    t.Register(image::Read(image::kLuaToLString), &FakeToLString);
    t.Register(image::Read(image::kLuaPushString), &FakePushString);
    t.Register(image::Read(image::kLuaGetField), &FakeGetField);
    t.Register(image::Read(image::kLuaSetTop), &FakeSetTop);
    t.Register(image::Read(image::kLuaLoadBuffer), &FakeLoadBuffer);
    t.Register(image::Read(image::kLuaLoadFile), &GameLoadFile);
    t.Register(image::Read(image::kLuaGcInfo), &GameGcInfo);
    t.Register(image::Read(image::kLoadStringsFileEntry), &GameLoadStringsFile);
    t.Register(image::Read(image::kParseStringsFileEntry), &FakeParseStringsFile);
    t.Register(addr::kRtlEnterCriticalSection, &FakeEnter);
    t.Register(addr::kRtlLeaveCriticalSection, &FakeLeave);
    t.Register(addr::kOperatorNew, &FakeNew);
    t.Register(addr::kOperatorDelete, &FakeDelete);
    // Has to follow the registrations above, since the overrides take entries such as kLuaLoadFile
    // and kLuaGcInfo and still reach the function registered there: an orig: name ends up in
    // GameLoadFile.
    InstallGuestOverrides(t);
    scripts_ = root_.path() / "ui_scripts";
    std::filesystem::create_directories(scripts_);
    // Set directly, so these tests do not depend on the search for the folder.
    internal::SetUiScriptsFolder(scripts_);
  }
  void TearDown() override {
    // The flag outlives the fixture, so a test that turned it off, or stopped halfway, must not
    // affect the next one.
    rex::cvar::SetFlagByName("ui_mods", "true");
    internal::ResetUiMods();
  }
  // The loader's status for `name` (0 for none).
  uint32_t Load(const char* name) {
    uint32_t at = 0;
    if (name != nullptr) {
      env_.memory().WriteCString(kName, name);
      at = kName;
    }
    return rex::Call<uint32_t>(env_.ctx(), image::Read(image::kLuaLoadFile), kState, at);
  }
  uint32_t Bridge(std::vector<Value> args) {
    // The arguments become the whole stack. The answer is pushed above them, and the returned
    // value is the number of results.
    g_fake.stack = std::move(args);
    return rex::Call<uint32_t>(env_.ctx(), image::Read(image::kLuaGcInfo), kState);
  }

  TempDir root_;
  std::filesystem::path scripts_;
  zt::testing::GuestEnv env_;
};

// Names with a parent step or a drive go to the game unchanged, even where the path would lead
// back to an existing replacement. Only the orig: prefix is cut off. An empty or missing file also
// falls back to the game's script.
TEST_F(ReplacementScriptsTest, WhichNamesReadAReplacement) {
  WriteFile(scripts_ / "Main" / "Title.lua", "title replacement");
  WriteFile(scripts_ / "empty.lua", "");
  // Placed one level above the scripts folder, where a name that escaped the folder would find it.
  WriteFile(root_.path() / "outside.lua", "outside");
  struct Case {
    const char* name;
    const char* game_load;  // the game's loader asked for this, or null: the replacement ran
  };
  const Case cases[] = {
      {"Main\\Title.lua", nullptr},
      {"orig:Main\\Title.lua", "Main\\Title.lua"},
      {"Main\\..\\Main\\Title.lua", "Main\\..\\Main\\Title.lua"},
      {"C:Main\\Title.lua", "C:Main\\Title.lua"},
      {"..\\outside.lua", "..\\outside.lua"},
      {"/Main/Title.lua", nullptr},  // a rooted name stays in the folder
      {"\\outside.lua", "\\outside.lua"},
      {"empty.lua", "empty.lua"},
      {"missing.lua", "missing.lua"},
      {"NUL", "NUL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_fake = Fake{};
    rex::LogCapture capture;
    EXPECT_EQ(Load(c.name), 0u);
    if (c.game_load == nullptr) {
      ASSERT_EQ(g_fake.buffers.size(), 1u);
      // The chunk name is the requested name, unnormalised, behind the @ with which Lua marks a
      // file name.
      EXPECT_EQ(g_fake.buffers[0], std::string("title replacement|@") + c.name);
      EXPECT_TRUE(g_fake.game_loads.empty());
      EXPECT_TRUE(capture.Contains(std::string("[ui] loaded ") + c.name + " from ui_scripts"));
    } else {
      EXPECT_TRUE(g_fake.buffers.empty());
      EXPECT_EQ(g_fake.game_loads, std::vector<std::string>{c.game_load});
    }
    EXPECT_EQ(g_fake.live_blocks, 0);
  }
  Load(nullptr);
  EXPECT_EQ(g_fake.game_loads.back(), "(none)");
}

// Turning the mods off does not turn off the orig: prefix: it is still removed, so both calls ask
// the game for the same name.
TEST_F(ReplacementScriptsTest, OffLoadsTheGamesScriptsOnly) {
  WriteFile(scripts_ / "startup.lua", "replacement");
  ASSERT_TRUE(rex::cvar::SetFlagByName("ui_mods", "false"));
  Load("startup.lua");
  Load("orig:startup.lua");
  EXPECT_TRUE(g_fake.buffers.empty());
  EXPECT_EQ(g_fake.game_loads, (std::vector<std::string>{"startup.lua", "startup.lua"}));
}

// The limit itself is still accepted: a file of kMaxReplacementScript bytes is loaded and one byte
// more is refused. Two refusals of the same file log one line.
TEST_F(ReplacementScriptsTest, AFileOverTheLimitLoadsTheGamesScript) {
  WriteFile(scripts_ / "big.lua", std::string(kMaxReplacementScript + 1, ' '));
  WriteFile(scripts_ / "edge.lua", std::string(kMaxReplacementScript, ' '));
  rex::LogCapture capture;
  Load("big.lua");
  Load("big.lua");
  EXPECT_EQ(g_fake.game_loads, (std::vector<std::string>{"big.lua", "big.lua"}));
  int lines = 0;
  for (const rex::LoggedLine& l : capture.lines())
    lines += l.message.find("big.lua in ui_scripts is larger") != std::string::npos;
  EXPECT_EQ(lines, 1);
  Load("edge.lua");
  EXPECT_EQ(g_fake.buffers.size(), 1u);
}

// A replacement that exists but does not compile is not swapped for the game's script. The caller
// gets Lua's status and finds the message on top of the stack, as it would from the game's loader.
TEST_F(ReplacementScriptsTest, AFailedCompileReturnsItsStatusAndMessage) {
  WriteFile(scripts_ / "startup.lua", "syntax error here");
  WriteFile(scripts_ / "compiled.lua", "\x1bLuaQ precompiled");
  rex::LogCapture capture;
  EXPECT_EQ(Load("startup.lua"), 3u);
  EXPECT_TRUE(capture.Contains("[ui] startup.lua failed to load: startup.lua:1: unexpected symbol"));
  ASSERT_FALSE(g_fake.stack.empty());
  EXPECT_EQ(std::get<std::string>(g_fake.stack.back()), "startup.lua:1: unexpected symbol");
  EXPECT_EQ(Load("compiled.lua"), 3u);
  EXPECT_TRUE(capture.Contains("[ui] compiled.lua failed to load: precompiled chunks are not loaded"));
  EXPECT_TRUE(g_fake.game_loads.empty());
}

TEST_F(ReplacementScriptsTest, NoMemoryForTheBufferLoadsTheGamesScript) {
  WriteFile(scripts_ / "startup.lua", "replacement");
  g_fake.fail_new = true;
  Load("startup.lua");
  EXPECT_EQ(g_fake.game_loads, std::vector<std::string>{"startup.lua"});
}

TEST_F(ReplacementScriptsTest, ThePortStringsAreAddedAfterEveryStringsFileLoad) {
  // The result is little-endian UTF-16 behind a byte order mark, with the line feed widened to CR
  // LF: five characters become six units, and 2 + 12 bytes make 14. The length is given because
  // the text contains zeros, and the literal is split because the A would otherwise be read as
  // part of the hex escape.
  EXPECT_EQ(PortStringsFileBytes("A=b\nC"), std::string("\xFF\xFE"
                                                        "A\0=\0b\0\r\0\n\0C\0",
                                                        14));
  auto load_strings = [&] { rex::Call(env_.ctx(), image::Read(image::kLoadStringsFileEntry), kPool, kState); };
  // No strings file has been loaded yet, so there is nothing to add to.
  Load("a.lua");
  EXPECT_EQ(g_fake.parsed, 0);
  // Loading a strings file leaves the addition pending, and the next script load carries it out.
  // The capture starts in between, so the log line must come from that script load.
  load_strings();
  rex::LogCapture capture;
  Load("a.lua");
  EXPECT_EQ(g_fake.parsed, 1);
  EXPECT_TRUE(g_fake.parsed_under_lock);
  EXPECT_EQ(g_fake.lock_depth, 0);
  EXPECT_TRUE(g_fake.stack.empty());  // the table is popped again
  EXPECT_EQ(g_fake.parsed_bytes, PortStringsFileBytes(PortStringTable()));
  EXPECT_TRUE(capture.Contains("[ui] added the Vornax strings to the game's text table"));
  // The pending addition has been used up, so another script load adds nothing until a strings
  // file is loaded again.
  Load("a.lua");
  EXPECT_EQ(g_fake.parsed, 1);
  load_strings();
  Load("a.lua");
  EXPECT_EQ(g_fake.parsed, 2);
  EXPECT_EQ(g_fake.live_blocks, 0);

  // Off: the load stays pending until the mods are on again.
  load_strings();
  ASSERT_TRUE(rex::cvar::SetFlagByName("ui_mods", "false"));
  Load("a.lua");
  EXPECT_EQ(g_fake.parsed, 2);
  ASSERT_TRUE(rex::cvar::SetFlagByName("ui_mods", "true"));
  Load("a.lua");
  EXPECT_EQ(g_fake.parsed, 3);
}

// A failed allocation uses up the pending addition: the second script load has memory again and
// still parses nothing.
TEST_F(ReplacementScriptsTest, NoMemoryForTheStringsSkipsThemUntilTheNextLoad) {
  rex::Call(env_.ctx(), image::Read(image::kLoadStringsFileEntry), kPool, kState);
  g_fake.fail_new = true;
  Load("a.lua");
  g_fake.fail_new = false;
  Load("a.lua");
  EXPECT_EQ(g_fake.parsed, 0);
}

class ScriptCommandBridgeTest : public ReplacementScriptsTest {};

// The dot belongs to the prefix: ztvx alone goes to the game's gcinfo, while ztvx. with no command
// after it is already answered with text. No argument, or a number, goes to the game too.
TEST_F(ScriptCommandBridgeTest, OnlyZtvxCommandsReachTheSettings) {
  struct Case {
    std::vector<Value> args;
    bool plain;  // the game's gcinfo answers
  };
  const Case cases[] = {
      {{}, true},
      {{5.0}, true},
      {{std::string("count")}, true},
      {{std::string("ztvx")}, true},
      {{std::string("ztvx.")}, false},
      {{std::string("ztvx.time")}, false},
  };
  for (const Case& c : cases) {
    g_fake = Fake{};
    // Both sides return one result, so a script sees the same call shape whoever answers.
    EXPECT_EQ(Bridge(c.args), 1u);
    EXPECT_EQ(g_fake.gcinfo_calls, c.plain ? 1 : 0);
    ASSERT_FALSE(g_fake.stack.empty());
    EXPECT_EQ(std::holds_alternative<double>(g_fake.stack.back()), c.plain);
    if (!c.plain) {
      EXPECT_TRUE(std::holds_alternative<std::string>(g_fake.stack.back()));
    }
    EXPECT_EQ(g_fake.live_blocks, 0);
  }
}

// A number arrives in its text form, 2.5 here, while a table or nil arrives as empty text and
// still logs a line.
TEST_F(ScriptCommandBridgeTest, ArgumentsArriveAsText) {
  struct Case {
    Value second;
    std::string logged;
  };
  const Case cases[] = {
      {std::string("hello there"), "[ui] hello there"},
      {2.5, "[ui] 2.5"},
      {Table{}, "[ui] "},
      {std::monostate{}, "[ui] "},
  };
  for (const Case& c : cases) {
    rex::LogCapture capture;
    Bridge({std::string("ztvx.log"), c.second});
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].message, c.logged);
  }
  // With one entry on the stack, reading the second as text would throw in FakeToLString.
  Bridge({std::string("ztvx.log")});  // no second argument at all
}

TEST_F(ScriptCommandBridgeTest, NoMemoryForTheAnswerPushesNil) {
  g_fake.fail_new = true;
  EXPECT_EQ(Bridge({std::string("ztvx.time")}), 1u);
  // The command is still at the bottom and the nil above it; the call reports one result even so.
  ASSERT_EQ(g_fake.stack.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(g_fake.stack.back()));
}

}  // namespace
}  // namespace ztr

namespace ztr {
namespace {

// Going up from c, the search finds no ui_scripts there, passes over the symlink in b and the
// plain file in a, and takes the real folder in root.
TEST(ReplacementScriptsFolder, TheNearestFolderAboveTheProgramFoundOnce) {
  rex::RegisterLogCategory("core");
  TempDir root;
  std::filesystem::create_directories(root / "a" / "b" / "c");
  std::filesystem::create_directories(root / "ui_scripts");
  std::filesystem::create_directories(root / "elsewhere");
  std::filesystem::create_directory_symlink(root / "elsewhere", root / "a" / "b" / "ui_scripts");
  WriteFile(root / "a" / "ui_scripts", "a file, not a folder");
  rex::filesystem::SetExecutableFolderOverride(root / "a" / "b" / "c");
  // Drops whatever folder an earlier test left behind, so the first call below has to search.
  internal::ResetUiMods();
  rex::LogCapture capture;
  EXPECT_EQ(UiScriptsFolder(), root / "ui_scripts");
  // This folder is nearer, but the answer of the first call is kept, so it is not picked up and no
  // second line is logged.
  std::filesystem::create_directories(root / "a" / "b" / "c" / "ui_scripts");
  EXPECT_EQ(UiScriptsFolder(), root / "ui_scripts");
  int lines = 0;
  for (const rex::LoggedLine& l : capture.lines()) lines += l.message.starts_with("[ui] replacement scripts from ");
  EXPECT_EQ(lines, 1);
  // The override is global and would otherwise still name a folder of this test.
  rex::filesystem::SetExecutableFolderOverride(std::nullopt);
  internal::ResetUiMods();
}

#ifndef _WIN32
// A bind mount named ui_scripts nearer the program does not count. The
// mount is made in a child's own mount namespace, so nothing outside sees it.
TEST(ReplacementScriptsFolder, AMountPointDoesNotCount) {
  TempDir root;
  std::filesystem::create_directories(root / "a" / "ui_scripts");
  std::filesystem::create_directories(root / "ui_scripts");
  std::filesystem::create_directories(root / "elsewhere");
  // The child gets its own copy of the process state, so neither its mounts nor its folder
  // override reach the parent.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // A new user namespace lets an unprivileged process mount, where the system permits it.
    // Marking the whole tree private comes before the bind mount, so that the mount does not
    // spread to other namespaces.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount((root / "elsewhere").c_str(), (root / "a" / "ui_scripts").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      // _exit runs no destructors or exit handlers, so the child leaves root and the test runner's
      // state to the parent.
      _exit(2);
    }
    // A failed expectation in the child would not reach the parent, so each check has its own exit
    // code: 3 for the mount not recognised, 4 for a plain folder taken for one, 5 for the wrong
    // folder chosen.
    if (!rex::filesystem::IsLinkOrMountPoint(root / "a" / "ui_scripts")) _exit(3);
    if (rex::filesystem::IsLinkOrMountPoint(root / "ui_scripts")) _exit(4);
    rex::filesystem::SetExecutableFolderOverride(root / "a");
    internal::ResetUiMods();
    _exit(UiScriptsFolder() == root / "ui_scripts" ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Code 2 means the mounts could not be set up, which says nothing about the search, so the test
  // is skipped.
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The root directory is a mount point without any set-up, and a path that does not exist counts
  // as neither link nor mount.
  EXPECT_TRUE(rex::filesystem::IsLinkOrMountPoint("/"));
  EXPECT_FALSE(rex::filesystem::IsLinkOrMountPoint(root / "missing"));
}
#endif

}  // namespace
}  // namespace ztr
