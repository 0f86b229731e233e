/*
 * Drives the Lua `screen` and `ui` bindings from script chunks and checks what reaches the
 * interface code behind them. The first two tests put recorders in place of the callees, so they
 * see only whether a call gets through and with which name. The others let the calls run and then
 * read the screen manager, the interface root and the text records in guest memory. Lua `assert`
 * failures surface as a non-zero `Run`, with the message in `last_error`.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/crt/platform_string.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "tests/guest/script/script_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace ui;

// GoogleTest builds a new fixture and calls SetUp for each test, so run counters and pending names
// don't carry over between tests.
class ScreenBindingsTest : public ScriptTest {
 protected:
  void SetUp() override {
    // Each script counts its own runs, so an assert on 1 fails both when the script was skipped
    // and when it ran twice. "Title" has no extension because the screen's name itself is looked
    // up as the file.
    InstallArchive({{"init.lua", ""},
                    {"Title", "screen_runs = (screen_runs or 0) + 1"},
                    {"overlay.lua", "overlay_runs = (overlay_runs or 0) + 1"}});
    CreateState();
  }
  // Counts the values a call returns: an explicit nil counts as 1, no value as 0. A Lua error
  // gives -1, so expecting 0 also proves that the call didn't raise.
  int Results(const std::string& call) {
    if (Run("results = select('#', " + call + ")") != 0) return -1;
    return int(Number("results"));
  }
  // This and root() read a global holding an object's guest address; field offsets are added to
  // the result.
  uint32_t manager() const { return image::Read(image::kScreenManager); }
  uint32_t root() const { return image::Read(image::kUiRootGlobal); }
  // A zero word at offset 24 is answered as an empty string, without calling StringRead.
  std::string Name(uint32_t s) {
    return memory().Read<uint32_t>(s + 24) == 0 ? "" : console::StringRead(memory(), s);
  }
};

TEST_F(ScreenBindingsTest, StringArgumentsMustBeStrings) {
  RecordAll({&image::kScreenManagerSetScreenNowEntry, &image::kRequestScreenChangeEntry,
             &image::kUiRootSetPendingScriptEntry, &image::kUiRootRunPendingScriptEntry,
             &image::kUiRootSetPendingScreenEntry, &image::kRunScriptFileEntry, &image::kClearUiSpritesEntry,
             &image::kTextRecordAtEntry});
  // Numbers aren't converted to strings here, nor '1' to a number. ClearUiSprites goes by the
  // argument count, so even an explicit nil stops it.
  const char* calls[] = {
      "screen.SetScreenNow(5)",   "screen.ChangeScreen(5)",         "screen.LoadScreenScript({})",
      "screen.SetPendingScreen(5)", "screen.SetScreenManagerValue(1)", "screen.SetUiRootValue('1', 2)",
      "ui.RunFile(3)",            "ui.ClearUiSprites(1)",           "ui.ClearUiSprites(nil)",
      "ui.GetTextRecord('1')",
  };
  for (const char* call : calls) EXPECT_EQ(Results(call), 0) << call << " " << last_error;
  EXPECT_TRUE(log.calls().empty());
  EXPECT_EQ(Results("ui.ClearUiSprites()"), 0);
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"ClearUiSprites"}));
}

TEST_F(ScreenBindingsTest, CalleesGetTheScriptsNames) {
  std::vector<std::string> seen;
  auto named = [&](const image::Address& entry, int reg) {
    // The lambda keeps a reference to `entry`, so `named` must be given the lasting image
    // constants, not a temporary. A zero register is logged as "-", which tells a null name from
    // an empty one.
    Record(entry, [&seen, &entry, reg, this](rex::PPCContext& c) {
      uint32_t name = uint32_t(c.r[reg]);
      seen.push_back(std::string(entry.role) + (name ? " " + Text(name) : " -"));
    });
  };
  named(image::kScreenManagerSetScreenNowEntry, 4);
  named(image::kRequestScreenChangeEntry, 4);
  named(image::kUiRootSetPendingScriptEntry, 4);
  named(image::kUiRootSetPendingScreenEntry, 4);
  named(image::kRunScriptFileEntry, 4);
  Record(image::kUiRootRunPendingScriptEntry);
  EXPECT_EQ(Run("screen.SetScreenNow('Menu'); screen.ChangeScreen('Play'); screen.LoadScreenScript('o.lua')\n"
                "screen.SetPendingScreen('Next'); screen.SetPendingScreen(); screen.SetPendingScreen(nil)\n"
                "ui.RunFile('file.lua')"),
            0)
      << last_error;
  EXPECT_EQ(seen, (std::vector<std::string>{"ScreenManagerSetScreenNow Menu", "RequestScreenChange Play",
                                            "UiRootSetPendingScript o.lua", "UiRootSetPendingScreen Next",
                                            "UiRootSetPendingScreen -", "UiRootSetPendingScreen -",
                                            "RunScriptFile file.lua"}));
  // Logged by the plain recorder, not in `seen`; the chunk's single LoadScreenScript accounts for
  // the one run.
  EXPECT_EQ(log.count("UiRootRunPendingScript"), 1u);
}

TEST_F(ScreenBindingsTest, ScreensChangeAndTheirScriptsRun) {
  EXPECT_EQ(Run("screen.SetScreenNow('Title')\nassert(screen_runs == 1)\n"
                "assert(screen.GetScreenName() == 'Title')\n"
                "screen.ChangeScreen('Other')\nassert(screen.GetScreenName() == 'Title')\n"
                "screen.LoadScreenScript('overlay.lua')\nassert(overlay_runs == 1)\n"
                "screen.SetPendingScreen()"),
            0)
      << last_error;
  // ChangeScreen only stores the name: the chunk still read 'Title' as the current screen after
  // it.
  EXPECT_EQ(Name(manager() + kScreenPendingName), "Other");
  EXPECT_EQ(memory().Read<int32_t>(manager() + kScreenState), 3);
  EXPECT_EQ(memory().Read<uint8_t>(root() + kRootScriptPending), 1);
  EXPECT_EQ(Name(root() + kUiRootPendingScript), "overlay.lua");
  EXPECT_EQ(Name(root() + kUiRootPendingScreen), "");  // no name: no next screen
  EXPECT_EQ(memory().Read<int32_t>(root() + kRootState), 3);
}

TEST_F(ScreenBindingsTest, DurationsAreSinglePrecision) {
  EXPECT_EQ(Results("screen.SetScreenManagerValue(0.1, 2.5)"), 0);
  // 1e40 exceeds the largest float, about 3.4e38, so infinity is stored; -3 is kept without
  // clamping.
  EXPECT_EQ(Results("screen.SetUiRootValue(1e40, -3)"), 0);
  EXPECT_EQ(memory().Read<float>(manager() + kScreenEnterTime), 0.1f);
  EXPECT_EQ(memory().Read<float>(manager() + kScreenLeaveTime), 2.5f);
  EXPECT_EQ(memory().Read<float>(root() + kRootEnterTime), float(1e40));
  EXPECT_EQ(memory().Read<float>(root() + kRootLeaveTime), -3.0f);
}

TEST_F(ScreenBindingsTest, InterfaceValuesReachTheScript) {
  uint32_t records = image::Read(image::kTextRecords);
  memory().WriteCString(records + kTextRecordSize, "record one");
  memory().Fill(records + 2 * kTextRecordSize, 'q', kTextRecordSize);  // no terminator in the record
  memory().Write<uint8_t>(image::Read(image::kUiQuadListGlobal) + kUiQuadListWide, 1);
  // 4294967297 is 2^32 + 1, whose low 32 bits select record 1. Indexes -1, 128 and 200 give one
  // nil result, unlike the string '1' above, which gives none.
  EXPECT_EQ(Run("assert(ui.GetTextRecord(1) == 'record one')\n"
                "assert(ui.GetTextRecord(4294967297) == 'record one')\n"
                "assert(ui.GetTextRecord(-1) == nil and ui.GetTextRecord(128) == nil)\n"
                "assert(#ui.GetTextRecord(2) == 256)\n"
                "assert(ui.GetUiQuadFlag() == true)\n"
                "assert(select('#', ui.GetTextRecord(200)) == 1)"),
            0)
      << last_error;
  memory().Write<uint8_t>(image::Read(image::kUiQuadListGlobal) + kUiQuadListWide, 0);
  EXPECT_EQ(Run("assert(ui.GetUiQuadFlag() == false)"), 0);
  EXPECT_EQ(lua_gettop(L()), 0);
}

}  // namespace
}  // namespace zt::guest::testing
