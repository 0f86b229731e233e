#pragma once
// The catalogue of the settings a player can change: one constant table
// shared by the launcher and the game program, so that both agree on every
// settings.ini key and every stored text.
#include <cstdint>
#include <string>
#include <vector>

namespace zt::settings {

// One choice of a setting.
struct SettingChoice {
  std::string value;  // what settings.ini holds
  std::string label;  // what the player is shown
};

// One setting.
struct SettingDef {
  std::string id;     // menu item id
  std::string key;    // settings.ini key (and flag name)
  std::string label;  // name shown
  std::vector<SettingChoice> choices;  // in offering order
  uint64_t defaultIndex = 0;           // index into choices
  std::string page;                    // group: "main", "video", "modifiers" or "keyboard"
  bool restartRequired = false;        // takes effect only after a restart
};

// A new list of the 26 settings in catalogue order.
std::vector<SettingDef> BuildSettingCatalogue();
// The same, filled into `out` (emptied first).
void BuildSettingCatalogue(std::vector<SettingDef>& out);

// The process-wide catalogue, built once on first use (thread-safe) and
// never changed afterwards.
const std::vector<SettingDef>& GetSettingCatalogue();

}  // namespace zt::settings
