/*
 * Lays out the settings menu as one constant table in which pages refer to settings, buttons and
 * other pages by text. Nothing here checks those texts, so an id renamed in the catalogue or in a
 * page must be renamed in the items too.
 */
#include "settings/menu_model.h"

namespace zt::settings {

const std::vector<MenuPage>& BuildMenuModel() {
  // The prefix separates kinds that share a name: "page:keyboard" links to the page, while plain
  // "keyboard" is the setting on it.
  static const std::vector<MenuPage> pages = {
      {"main",
       "ZTVX Settings",
       {"page:profiles", "page:timing", "page:video", "page:modifiers", "page:keyboard", "skip_intro", "layout"}},
      {"keyboard",
       "Keyboard",
       {"keyboard", "keyboard_dpad", "action:bind_a", "action:bind_b", "action:bind_x", "action:bind_y",
        "action:bind_lb", "action:bind_rb", "action:bind_triggers", "action:bind_start", "action:keys_reset"}},
      {"profiles",
       "Profiles",
       {"profile_p1", "profile_p2", "controller_p1", "action:rename_p1", "action:rename_p2", "action:new_profile"}},
      {"modifiers",
       "Modifiers",
       {"scroll_speed", "hit_timing", "assist_tick", "autoplay", "no_background", "camera_speed",
        "rocket_acceleration", "horizontal_drift", "ddr_mode", "visualizer"}},
      {"video",
       "Video Settings",
       {"resolution", "window", "aspect", "framerate", "hdr", "antialiasing", "aniso", "particles", "citylight",
        "waterglow", "glow"}},
      {"calibrate", "Auto Calibration", {}},
      {"timing", "Calibration", {"page:calibrate", "audio_offset", "input_offset"}},
  };
  return pages;
}

}  // namespace zt::settings
