/*
 * Builds a pad from the set of held keys by looking up the keys bound to each control. The flag
 * texts are parsed again on each call that has a key down, so an edited binding takes effect at
 * the next one. Nothing is kept between calls except the set of unknown names already reported,
 * which has its own mutex.
 */
#include "runtime/rex/input/key_binds.h"

#include <mutex>
#include <string>
#include <vector>

#include "runtime/rex/cvar.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/ui/virtual_key.h"

namespace rex::input {

using B = KeyBindFlag;
const KeyBindFlag kKeyBinds[kKeyBindFlags] = {
    {"keybind_a", B::kButton, buttons::kA},
    {"keybind_b", B::kButton, buttons::kB},
    {"keybind_x", B::kButton, buttons::kX},
    {"keybind_y", B::kButton, buttons::kY},
    {"keybind_dpad_up", B::kButton, buttons::kDpadUp},
    {"keybind_dpad_down", B::kButton, buttons::kDpadDown},
    {"keybind_dpad_left", B::kButton, buttons::kDpadLeft},
    {"keybind_dpad_right", B::kButton, buttons::kDpadRight},
    {"keybind_left_shoulder", B::kButton, buttons::kLeftShoulder},
    {"keybind_right_shoulder", B::kButton, buttons::kRightShoulder},
    {"keybind_left_trigger", B::kLeftTrigger, 255},
    {"keybind_right_trigger", B::kRightTrigger, 255},
    {"keybind_start", B::kButton, buttons::kStart},
    {"keybind_back", B::kButton, buttons::kBack},
    {"keybind_guide", B::kNothing, 0},
    {"keybind_lstick_up", B::kLeftStickY, 32767},
    {"keybind_lstick_down", B::kLeftStickY, -32768},
    {"keybind_lstick_left", B::kLeftStickX, -32768},
    {"keybind_lstick_right", B::kLeftStickX, 32767},
    {"keybind_lstick_press", B::kButton, buttons::kLeftThumb},
    {"keybind_rstick_up", B::kRightStickY, 32767},
    {"keybind_rstick_down", B::kRightStickY, -32768},
    {"keybind_rstick_left", B::kRightStickX, -32768},
    {"keybind_rstick_right", B::kRightStickX, 32767},
    {"keybind_rstick_press", B::kButton, buttons::kRightThumb},
};

namespace {

std::mutex g_warned_mutex;
std::set<std::string> g_warned;

void WarnOnce(std::string_view flag, const std::string& name) {
  std::lock_guard lock(g_warned_mutex);
  // The texts are parsed again and again, so without this set one bad name would fill the log. The
  // entry includes the flag: the same bad name under two flags is reported twice.
  if (!g_warned.insert(std::string(flag) + "=" + name).second) return;
  REX_CORE_WARN("[input] {}: no key is named '{}'; it is ignored", flag, name);
}

// The codes of a flag's key list: split at ",", blanks trimmed, empty
// names dropped.
std::vector<uint32_t> Keys(std::string_view flag) {
  std::vector<uint32_t> codes;
  const std::string text = cvar::GetFlagByName(flag);
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(at, end - at);
    const size_t first = name.find_first_not_of(" \t");
    const size_t last = name.find_last_not_of(" \t");
    // An all-blank piece must not reach substr, which throws when its start is npos. For example,
    // "W, ,Up" gives "W", an empty name that is dropped, and "Up".
    name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    if (!name.empty()) {
      if (uint32_t code = ui::StringToVirtualKey(name)) {
        codes.push_back(code);
      } else {
        WarnOnce(flag, name);
      }
    }
    at = end + 1;
  }
  return codes;
}

}  // namespace

GamepadState KeyboardPad(const std::set<uint32_t>& keys_down) {
  GamepadState pad;
  // With no key held no flag is read, so an unknown name is first reported when some key is down.
  if (keys_down.empty()) return pad;
  for (const KeyBindFlag& bind : kKeyBinds) {
    // Skipped before its text is parsed, so names bound to such a flag are never looked up or
    // warned about.
    if (bind.target == B::kNothing) continue;
    bool down = false;
    for (uint32_t code : Keys(bind.flag)) down = down || keys_down.count(code) != 0;
    if (!down) continue;
    switch (bind.target) {
      case B::kButton: pad.buttons |= uint16_t(bind.value); break;
      case B::kLeftTrigger: pad.left_trigger = 255; break;
      case B::kRightTrigger: pad.right_trigger = 255; break;
      // Stick values are assigned, not summed, so with opposite directions held the later table
      // row wins: left and right together give 32767, and up and down together give -32768.
      case B::kLeftStickX: pad.left_x = int16_t(bind.value); break;
      case B::kLeftStickY: pad.left_y = int16_t(bind.value); break;
      case B::kRightStickX: pad.right_x = int16_t(bind.value); break;
      case B::kRightStickY: pad.right_y = int16_t(bind.value); break;
      case B::kNothing: break;
    }
  }
  return pad;
}

}  // namespace rex::input
