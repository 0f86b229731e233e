/*
 * Gets App ready for the first frame and starts the game program. InitApp comes first: it sets the
 * paths, reads both settings files and fills the state that the settings tab draws. RunPlayOption
 * depends on the install state found there, and goes through the same StartGame as a start from
 * the interface. StartGame reports failure through statusText, which RunPlayOption puts into a
 * message box. The placement functions are plain arithmetic on the display scale.
 */
#include "launcher/ui/startup.h"

#include <algorithm>

#include "launcher/ui/settings_tab.h"
#include "runtime/rex/process.h"
#include "runtime/rex/ui/message_box.h"
#include "settings/menu_model.h"
#include "settings/profiles_file.h"

namespace zt::launcher {
namespace fs = std::filesystem;

void InitApp(App& app, const fs::path& launcherFolder) {
  app.launcherFolder = launcherFolder;
  app.RefreshInstallState();

  // The video page of the settings menu, then two general settings.
  std::vector<std::string> ids;
  for (const settings::MenuPage& page : settings::BuildMenuModel()) {
    if (page.id == "video") ids = page.items;
  }
  ids.push_back("skip_intro");
  ids.push_back("layout");
  const std::vector<settings::SettingDef>& catalogue = settings::GetSettingCatalogue();
  app.shownSettings.clear();
  // The order of ids becomes the order of rows in the tab; an id the catalogue lacks is left out.
  // shownSettings keeps pointers into the catalogue, whose entries must therefore stay where they
  // are.
  for (const std::string& id : ids) {
    for (const settings::SettingDef& def : catalogue) {
      if (def.id == id) app.shownSettings.push_back(&def);
    }
  }

  app.settingsPath = settings::GetSettingsPath();
  settings::ReadSettingsLines(app.settingsLines, app.settingsPath);
  for (const settings::SettingDef* def : app.shownSettings) {
    const std::string fallback = def->choices.empty() ? std::string() : def->choices[def->defaultIndex].value;
    std::string value = settings::SettingsGetValue(app.settingsLines, def->key, fallback);
    // Older files said "fullscreen = true/false" instead of a window mode.
    if (def->key == "window_mode" && !settings::SettingsHasKey(app.settingsLines, "window_mode") &&
        settings::SettingsHasKey(app.settingsLines, "fullscreen")) {
      // Anything but "false" counts as fullscreen. The result is used for the choice index alone;
      // the lines read from the file are not changed here.
      value = settings::SettingsGetValue(app.settingsLines, "fullscreen", "true") == "false" ? "windowed" : "fullscreen";
    }
    app.choiceIndex[def->key] = ChoiceIndex(*def, value);
  }

  app.profilesPath = settings::GetProfilesPath();
  settings::ReadProfileLines(app.profileLines, app.profilesPath);
  SetGamertagBuffer(app, settings::GetPlayer1Gamertag(app.profileLines));
}

GameCommand GameStartCommand(const App& app, const std::vector<std::string>& launcherArgs) {
  GameCommand command;
  command.program = app.launcherFolder / kGameProgramName;
  for (const std::string& arg : launcherArgs) {
    // Drops "--play" wherever it stands and however often, and keeps the order of the rest.
    if (arg != "--play") command.args.push_back(arg);
  }
  return command;
}

bool StartGame(App& app, const std::vector<std::string>& launcherArgs) {
  const GameCommand command = GameStartCommand(app, launcherArgs);
  std::error_code ec;
  // With an error_code, status does not throw, so a missing program ends in the message below and
  // not in an exception.
  if (!fs::exists(fs::status(command.program, ec))) {
    app.statusText = std::string("The game program (") + kGameProgramName +
                     ") is not in the launcher's folder. Download the release again and keep its files together.";
    app.statusColour = kRed;
    return false;
  }
  // An argument list on every system: each argument reaches the game as it
  // was given (the Windows command line escapes quotes and backslashes).
  const uint32_t error = rex::process::StartProcess(command.program, command.args, app.launcherFolder);
  if (error != 0) {
#ifdef _WIN32
    app.statusText = "Could not start the game (Windows error " + std::to_string(error) + ").";
#else
    app.statusText = "Could not start the game (system error " + std::to_string(error) + ").";
#endif
    app.statusColour = kRed;
    return false;
  }
  // mainWindow is null when --play starts the game before there is a window.
  if (app.closeOnStart && app.mainWindow) app.mainWindow->Close();
  return true;
}

bool StartGame(App& app) { return StartGame(app, rex::process::OwnArguments()); }

bool PlayRequested(const std::vector<std::string>& launcherArgs) {
  return std::find(launcherArgs.begin(), launcherArgs.end(), "--play") != launcherArgs.end();
}

std::optional<int> RunPlayOption(App& app, const std::vector<std::string>& launcherArgs) {
  // installState must have been refreshed by InitApp before this test.
  if (!PlayRequested(launcherArgs) || !app.installState.installed) return std::nullopt;
  if (StartGame(app, launcherArgs)) return 0;
  rex::ui::ShowMessageBox(
      {.caption = kWindowTitle, .text = app.statusText, .icon = rex::ui::MessageBoxIcon::kError});
  return 1;
}

// A 1920 x 1040 area at scale 1 gives x = (1920 - 980) / 2 = 470 and y = (1040 - 760) / 2 = 140.
// At scale 2 the window is 1960 x 1520, larger than the area; max then turns the negative offsets
// into 0, which keeps the title bar inside.
WindowPlacement CentredPlacement(int left, int top, int right, int bottom, float scale) {
  WindowPlacement p;
  p.width = static_cast<int>(980 * scale);
  p.height = static_cast<int>(760 * scale);
  p.x = left + std::max(0, (right - left - p.width) / 2);
  p.y = top + std::max(0, (bottom - top - p.height) / 2);
  return p;
}

// Fills in the size alone and leaves x and y at 0. Scale 1.5 gives 1140 x 840.
WindowPlacement MinimumWindowSize(float scale) {
  WindowPlacement p;
  p.width = static_cast<int>(760 * scale);
  p.height = static_cast<int>(560 * scale);
  return p;
}

}  // namespace zt::launcher
