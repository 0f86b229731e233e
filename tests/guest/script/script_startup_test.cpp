/*
 * Runs the whole script start-up and checks its order, the constants it registers, its report and
 * how it carries on after script errors. The order test replaces the steps with recorders that
 * look at registers and memory at the moment they are called. The other tests let the script steps
 * run for real on small archives and read the outcome from Lua globals, the log and the driver
 * flags. Steps that need game files are replaced in the fixture's constructor.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/sys/system.h"
#include "game/guest/script/script_startup.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/script/script_fixture.h"

namespace zt::guest::testing {
namespace {

// The tables that start-up fills with constants. Registration adds to them but does not create
// them, so an archive without this text gets no constants.
constexpr char kInit[] = "Const = {}\nConsole = {}\n";

class ScriptStartupTest : public ScriptTest {
 protected:
  uint32_t driver() const { return image::Read(image::kUiFrameFlags); }
  // The interface's shader files, texture bundle, font, strings file and
  // text-lines file are game files, which these tests do not lay; a test
  // that records the steps itself replaces these.
  ScriptStartupTest() {
    RecordAll({&image::kCreateUiRenderResourcesEntry, &image::kLoadUiResourceBundleEntry, &image::kLoadFontFileEntry,
               &image::kLoadStringsFileEntry, &image::kLoadTextLinesFileEntry});
  }
  // 0x1234 is a recognisable value that the first step must receive in r4.
  void Startup() { script::ScriptStartup(ctx(), driver(), 0x1234); }
  // The start-up report's line, or "" when there is none.
  std::string Report() {
    for (const auto& line : capture.lines()) {
      if (line.message.find("[script] start-up scripts:") != std::string::npos) return line.message;
    }
    return "";
  }
};

TEST_F(ScriptStartupTest, TheFifteenStepsRunInOrder) {
  InstallArchive({{"init.lua", kInit}, {"startup.lua", "function OnStartup(n) started = n end"}});
  // Set before start-up so that the wide bytes of the quad list and the font can be seen turning
  // from unset to 1 between steps.
  memory().Write<uint8_t>(image::Read(image::kPresentParameters), 1);
  // A pattern that start-up does not write: it shows at the last step that the flags are still
  // untouched, and at the end that all eight bytes were set.
  memory().Fill(driver(), 0xEE, 8);
  const uint32_t quads = image::Read(image::kUiQuadListGlobal);
  const uint32_t font = image::Read(image::kFont);
  std::vector<std::string> seen;
  // Installs a recorder that notes the entry's role and then runs the optional check. `check` and
  // `role` are captured by value because the recorder runs long after this lambda has returned.
  auto step = [&](const image::Address& entry, std::function<void(rex::PPCContext&)> check = {}) {
    Record(entry, [&, check, role = std::string(entry.role)](rex::PPCContext& c) {
      seen.push_back(role);
      if (check) check(c);
    });
  };
  step(image::kCreateUiRenderResourcesEntry, [&](rex::PPCContext& c) {
    EXPECT_EQ(uint32_t(c.r[3]), quads);
    EXPECT_EQ(uint32_t(c.r[4]), 0x1234u);
    EXPECT_EQ(memory().Read<uint8_t>(quads + ui::kUiQuadListWide), 0);
  });
  step(image::kLoadUiResourceBundleEntry,
       [&](rex::PPCContext&) { EXPECT_EQ(memory().Read<uint8_t>(quads + ui::kUiQuadListWide), 1); });
  step(image::kLoadFontFileEntry, [&](rex::PPCContext& c) {
    EXPECT_EQ(uint32_t(c.r[3]), font);
    EXPECT_EQ(Text(uint32_t(c.r[4])), image::kFontFileName.text);
  });
  // Pins the state's creation between two steps: here the holder is still 0, and in the next
  // recorder it has an address, which is also passed in r4.
  step(image::kScreenManagerInitEntry, [&](rex::PPCContext&) {
    EXPECT_EQ(memory().Read<uint8_t>(font + script::kFontWideByte), 1);
    EXPECT_EQ(memory().Read<uint32_t>(holder()), 0u);  // the state comes after
  });
  step(image::kRegisterScriptConstantTablesEntry, [&](rex::PPCContext& c) {
    EXPECT_NE(memory().Read<uint32_t>(holder()), 0u);
    EXPECT_EQ(uint32_t(c.r[4]), memory().Read<uint32_t>(holder()));
  });
  step(image::kLoadStringsFileEntry,
       [&](rex::PPCContext& c) { EXPECT_EQ(uint32_t(c.r[3]), image::Read(image::kStringPool)); });
  step(image::kPublishUiEnumsEntry,
       [&](rex::PPCContext& c) { EXPECT_EQ(uint32_t(c.r[3]), image::Read(image::kElementTypeRegistry)); });
  step(image::kPublishUiEnumsBEntry);
  step(image::kPublishUiEnumsCEntry);
  step(image::kRunStartupScriptsEntry, [&](rex::PPCContext& c) { EXPECT_EQ(uint32_t(c.r[4]), 0u); });
  step(image::kRegisterScriptConstantsEntry);
  step(image::kLoadStyleTableEntry, [&](rex::PPCContext& c) { EXPECT_EQ(uint32_t(c.r[3]), font); });
  step(image::kLoadTextLinesFileEntry, [&](rex::PPCContext& c) {
    EXPECT_EQ(uint32_t(c.r[3]), image::Read(image::kScreensTextLinesGlobal));
    EXPECT_EQ(Text(uint32_t(c.r[4])), image::kTextLinesFileName.text);
    EXPECT_EQ(memory().Read<uint8_t>(driver()), 0xEE);  // the driver flags come last
  });
  Startup();
  // Thirteen steps are recorded by name. The state's creation and the writing of the driver flags
  // have no recorder and are seen through memory instead.
  EXPECT_EQ(seen, (std::vector<std::string>{"CreateUiRenderResources", "LoadUiResourceBundle", "LoadFontFile",
                                            "ScreenManagerInit", "RegisterScriptConstantTables", "LoadStringsFile",
                                            "PublishUiEnums", "PublishUiEnumsB", "PublishUiEnumsC",
                                            "RunStartupScripts", "RegisterScriptConstants", "LoadStyleTable",
                                            "LoadTextLinesFile"}));
  uint8_t flags[8];
  memory().ReadBytes(driver(), flags, 8);
  EXPECT_EQ(std::vector<uint8_t>(flags, flags + 8), (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 0, 0}));
}

TEST_F(ScriptStartupTest, TheConstantTablesHoldTheirCountsAndValues) {
  InstallArchive({{"init.lua", kInit}, {"startup.lua", ""}});
  Startup();
  // `check` takes a flat list of names and values, so HAlign's 8 items stand for 4 entries.
  // Comparing the count as well as the values also catches a name that should not be there. Const
  // must hold 9 + 12 = 21 tables in all.
  EXPECT_EQ(Run(R"(
    local n = 0
    for _ in pairs(Const) do n = n + 1 end
    assert(n == 9 + 12, 'sub-tables: ' .. n)  -- the constant tables and the interface's enumeration tables
    local function check(t, expected)
      local count = 0
      for _ in pairs(t) do count = count + 1 end
      assert(count == #expected / 2, 'count')
      for i = 1, #expected, 2 do assert(t[expected[i]] == expected[i + 1], expected[i]) end
    end
    check(Const.HAlign, {'Left', 0, 'Center', 1, 'Right', 2, 'Stretch', 3})
    check(Const.Button, {'A', 61, 'B', 62, 'X', 63, 'Y', 64, 'Start', 65})
    check(Const.Digit, {'Zero', 0, 'One', 1, 'Two', 2, 'Three', 3, 'Four', 4, 'Five', 5, 'Six', 6,
                        'Seven', 7, 'Eight', 8, 'Nine', 9})
    check(Const.Player, {'P1', 0, 'P2', 1, 'P3', 2, 'P4', 3, 'All', 4})
    check(Const.Difficulty, {'Easy', 0, 'Normal', 1, 'Hard', 2})
    check(Const.TextAlign, {'Left', 0, 'Middle', 1, 'Right', 2})
    check(Const.Phase, {'Enter', 0, 'Run', 1, 'Leave', 2})
    check(Const.Sound, {'Click', 249, 'Back', 250})
    check(Const.Language, {'English', 0, 'French', 1, 'Spanish', 2, 'German', 3, 'Italian', 4})
    assert(Console.Language == 0)
  )"),
            0)
      << last_error;
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ScriptStartupTest, WithoutTheGlobalTablesNothingIsRegisteredAndNothingFails) {
  // Covers both bad forms: Const is missing and Console is a number. Registration must leave both
  // as they are and raise no error.
  InstallArchive({{"init.lua", "Console = 5"}, {"startup.lua", ""}});
  Startup();
  EXPECT_EQ(Run("assert(Const == nil and Console == 5)"), 0) << last_error;
  EXPECT_FALSE(capture.Contains("[script] error in"));
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ScriptStartupTest, TheLanguageValueFollowsTheConsoleLanguage) {
  InstallArchive({{"init.lua", kInit}});
  CreateState();
  // The flag belongs to the process, so its value is put back at the end for the tests that
  // follow.
  const int32_t saved = FLAG_console_language.get();
  const struct {
    int32_t locale;
    // The value is the game's own language number, as in Const.Language: locale 3 gives 3
    // (German), 4 gives 1 (French), 5 gives 2 (Spanish) and 6 gives 4 (Italian). The other locales
    // tried fall back to 0, English.
    int32_t value;
  } cases[] = {{3, 3}, {4, 1}, {5, 2}, {6, 4}, {2, 0}, {9, 0}, {1, 0}};
  for (const auto& c : cases) {
    FLAG_console_language.set(c.locale);
    script::RegisterScriptConstants(ctx(), 0, state());
    // Number reads globals, so the field is copied to one first.
    EXPECT_EQ(Run("result = Console.Language"), 0);
    EXPECT_EQ(Number("result"), c.value) << c.locale;
  }
  FLAG_console_language.set(saved);
}

// A script that fails still counts as run: init.lua, startup.lua and bad.lua give "3 run, 1
// failed". An error in OnStartup adds a failure but no run, since it is a function and not a file.
// A syntax error in startup.lua is one failure, and the start function it therefore lacks is not
// counted again.
TEST_F(ScriptStartupTest, TheReportCountsTheScriptsThatRanAndFailed) {
  const struct {
    const char* startup;
    const char* report;
    bool warned;
  } cases[] = {
      {"dofile('ok.lua')\nfunction OnStartup() end", "3 run, 0 failed", false},
      {"dofile('bad.lua')\nfunction OnStartup() end", "3 run, 1 failed", true},
      {"function OnStartup() error('in start') end", "2 run, 1 failed", true},
      {"local x = 1", "2 run, 0 failed", true},  // no start function: a warning, not a failure
      {"syntax error here", "2 run, 1 failed", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startup);
    InstallArchive({{"init.lua", kInit},
                    {"startup.lua", c.startup},
                    {"ok.lua", "ok = true"},
                    {"bad.lua", "local a = 1\nerror('bad script')"}});
    // Each case starts with an empty holder, as at the first start-up.
    memory().Write<uint32_t>(holder(), 0);
    capture.Clear();
    Startup();
    EXPECT_NE(Report().find(c.report), std::string::npos) << Report();
    bool warned = false;
    for (const auto& line : capture.lines()) {
      warned |= line.level == spdlog::level::warn;
    }
    EXPECT_EQ(warned, c.warned);
  }
  // The log was cleared at the start of each round, so this sees the last case, the syntax error.
  EXPECT_TRUE(capture.Contains("[script] error in startup.lua: startup.lua:1:"));
}

TEST_F(ScriptStartupTest, AStartFunctionErrorIsLoggedAndStartUpGoesOn) {
  // The function receives 0, so the message to look for is "start 0".
  InstallArchive({{"init.lua", kInit}, {"startup.lua", "function OnStartup(n) error('start ' .. n) end"}});
  // The style table is loaded after the start-up scripts, so reaching it shows that the error did
  // not end the sequence.
  bool styles = false;
  Record(image::kLoadStyleTableEntry, [&](rex::PPCContext&) { styles = true; });
  Startup();
  EXPECT_TRUE(capture.Contains("start 0"));
  EXPECT_TRUE(styles);
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ScriptStartupTest, RaisingGlobalsAreLoggedAndStartUpGoesOn) {
  InstallArchive({{"init.lua", kInit},
                  {"startup.lua",
                   "function OnStartup() end\nConsole = nil\n"
                   "setmetatable(_G, {__index = function(t, k) error('no global ' .. k) end})"}});
  Startup();
  EXPECT_TRUE(capture.Contains("no global Console"));
  // A lookup that raises gives -1, logs the message and leaves the stack level.
  EXPECT_EQ(script::GetScriptTableNumber(ctx(), holder(), "KEY"), -1);
  EXPECT_TRUE(capture.Contains("no global Strings"));
  // The driver flags are written last, so a 1 here means that start-up ran to its end.
  EXPECT_EQ(memory().Read<uint8_t>(driver()), 1);
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ScriptStartupTest, RunScriptFileGivesTheLuaStatus) {
  InstallArchive({{"init.lua", kInit}, {"ran.lua", "ran = (ran or 0) + 1"}, {"bad.lua", "error('x')"}});
  CreateState();
  const struct {
    const char* name;
    bool ok;
  } cases[] = {{"ran.lua", true}, {"bad.lua", false}, {"absent.lua", false}};
  for (const auto& c : cases) {
    // Goes through the function's console address with the name as console text, as a caller in
    // the game would. Zero means that the script ran; a script that raises and a missing one both
    // give another status.
    int32_t status = rex::Call<int32_t>(ctx(), image::Read(image::kRunScriptFileEntry), holder(), GuestText(c.name));
    EXPECT_EQ(status == 0, c.ok) << c.name;
  }
  EXPECT_EQ(Number("ran"), 1);
  EXPECT_EQ(lua_gettop(L()), 0);
}

}  // namespace
}  // namespace zt::guest::testing
