#pragma once
// The settings menu: its pages, their titles and their items in order.
#include <string>
#include <vector>

namespace zt::settings {

// One page of the settings menu. An item is "page:<id>" (a link),
// "action:<name>" (a button the game program runs), the id of a catalogue
// setting, or one of the game program's own items (keyboard_dpad,
// profile_p1, profile_p2, controller_p1).
struct MenuPage {
  std::string id;
  std::string title;
  std::vector<std::string> items;
};

// The process-wide list of the seven pages, built once on first use
// (thread-safe); "main" is the root.
const std::vector<MenuPage>& BuildMenuModel();

}  // namespace zt::settings
