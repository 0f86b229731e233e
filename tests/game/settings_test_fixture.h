#pragma once
// A fixture for the game program's settings module: a temporary user
// folder, every flag the module touches back at its default, stand-ins for
// catalogue flags whose modules this test program does not link, a fixed
// display rate and captured log lines.
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/src/settings.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/cvar_detach.h"
#include "runtime/rex/display.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/process.h"
#include "runtime/rex/runtime_flags.h"
#include "settings/catalogue.h"
#include "tests/support/test_support.h"

namespace ztr::testing {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::RegisterLogCategory("core");
    // Links the runtime's own flags (fullscreen, vsync, keybind_*, ...).
    (void)rex::FLAG_fullscreen.get();
    rex::filesystem::SetUserFolderOverride(dir_.path());
    rex::display::SetRefreshRateOverride(0.0);
    for (const std::string& name : TouchedFlags()) {
      if (!rex::cvar::FlagExists(name)) AddStandIn(name);
      env_.push_back(std::make_unique<zt::testing::ScopedEnv>(EnvName(name), nullptr));
    }
    ResetFlags();
    internal::ResetSettingsState();
    // The modules that route their commands at start are absent here: each
    // test puts in the routes it needs. The start's routes come back after
    // it, for the program's other tests (whose order differs by system).
    for (CommandModule m : kModules) start_routes_.emplace_back(m, internal::GetCommandRoute(m));
    RemoveRoutes();
    // Capturing starts last, so LinesLogged() does not count lines written by the setup steps
    // above.
    log_ = std::make_unique<rex::LogCapture>();
  }

  static constexpr CommandModule kModules[] = {CommandModule::kMetronome, CommandModule::kHit,
                                               CommandModule::kSpeed,     CommandModule::kAutoplay,
                                               CommandModule::kKeyboard,  CommandModule::kProfiles};
  static void RemoveRoutes() {
    // An empty route stands for no handler, the state in which a test begins.
    for (CommandModule m : kModules) SetCommandRoute(m, {});
  }

  void TearDown() override {
    log_.reset();
    RemoveRoutes();
    // The routes are moved out of the saved list, so they can be put back once; the list is then
    // cleared.
    for (auto& [module, route] : start_routes_) SetCommandRoute(module, std::move(route));
    start_routes_.clear();
    SetKeepUiRect(nullptr);
    rex::process::SetStartOverride(nullptr);
    rex::process::SetEndOverride(nullptr);
    ResetFlags();
    internal::ResetSettingsState();
    for (const std::string& name : stand_ins_) rex::cvar::UnregisterFlag(name);
    env_.clear();
    rex::display::SetRefreshRateOverride(std::nullopt);
    rex::filesystem::SetUserFolderOverride(std::nullopt);
  }

  std::filesystem::path SettingsFile() const { return dir_.path() / "zantorra" / "settings.ini"; }
  void WriteSettings(std::string_view content) const { zt::testing::WriteFile(SettingsFile(), content); }

  // As if given on the command line at start.
  static void CommandLine(std::string_view name, std::string_view value) {
    // Clears the source left by an earlier set, so the value that follows is taken as a fresh
    // command line value.
    rex::cvar::internal::ResetSource(name);
    ASSERT_EQ(rex::cvar::SetFlagFromSource(name, value, rex::cvar::kSourceCommandLine), rex::cvar::SetResult::kOk)
        << name;
  }
  static std::string Flag(std::string_view name) { return rex::cvar::GetFlagByName(name); }
  static void SetFlag(std::string_view name, std::string_view value) {
    // A failed ASSERT leaves this helper but not the calling test, which carries on with its next
    // statement.
    ASSERT_TRUE(rex::cvar::SetFlagByName(name, value)) << name;
  }
  static std::string Command(std::string_view command, std::string_view first = "", std::string_view second = "") {
    return SettingsCommand(command, first, second);
  }
  bool Logged(std::string_view text) const { return log_->Contains(text); }
  size_t LinesLogged() const { return log_->lines().size(); }

  // Builds the environment name of a flag: "game_volume" becomes "REX_GAME_VOLUME". The cast to
  // unsigned char is needed because toupper is undefined for negative char values.
  static std::string EnvName(std::string_view name) {
    std::string out = "REX_";
    for (char c : name) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  }

  zt::testing::TempDir dir_;

 private:
  // The fixed names are joined by the catalogue's keys and the default key binds' flags, so a new
  // catalogue entry or bind is covered without a change here. A flag that a test alters outside
  // these sources has to be added by hand, or its value stays for later tests.
  static std::vector<std::string> TouchedFlags() {
    std::vector<std::string> names = {"game_volume",
                                      "window_mode",
                                      "frame_rate",
                                      "fullscreen",
                                      "window_borderless",
                                      "vsync",
                                      "vblank_display_sync",
                                      "video_mode_refresh_rate",
                                      "draw_resolution_scale_x",
                                      "draw_resolution_scale_y",
                                      "present_letterbox",
                                      "present_safe_area_x",
                                      "present_safe_area_y",
                                      "audio_maxqframes",
                                      "audio_sync_compensation"};
    for (const auto& s : zt::settings::GetSettingCatalogue()) names.push_back(s.key);
    for (const KeyBind& kb : DefaultKeyBinds()) names.push_back(kb.flag);
    return names;
  }

  void AddStandIn(const std::string& name) {
    values_[name];
    rex::cvar::RegisterFlag({name, rex::cvar::FlagKind::kString, "Test", "stand-in", "",
                             [this, name] { return values_[name]; },
                             [this, name](std::string_view t) {
                               values_[name] = std::string(t);
                               return true;
                             },
                             nullptr});
    stand_ins_.push_back(name);
  }

  static void ResetFlags() {
    for (const std::string& name : TouchedFlags()) rex::cvar::internal::ResetSource(name);
  }

  std::map<std::string, std::string> values_;
  std::vector<std::string> stand_ins_;
  std::vector<std::pair<CommandModule, CommandRoute>> start_routes_;
  std::vector<std::unique_ptr<zt::testing::ScopedEnv>> env_;
  std::unique_ptr<rex::LogCapture> log_;
};

}  // namespace ztr::testing
