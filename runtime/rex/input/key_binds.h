#pragma once
// The keyboard as a pad: the 25 `keybind_*` flags, each a list of key names
// separated by ",", name the keys of one control (buttons; triggers fully
// pressed; stick directions fully deflected; the guide key has no bit and
// does nothing).
#include <cstdint>
#include <set>
#include <string_view>

#include "runtime/rex/input/input_system.h"

namespace rex::input {

struct KeyBindFlag {
  std::string_view flag;
  enum Target : uint8_t { kButton, kLeftTrigger, kRightTrigger, kLeftStickX, kLeftStickY, kRightStickX, kRightStickY, kNothing };
  Target target;
  int32_t value;  // the button bit, or the stick's full deflection (+32767 / -32768)
};
inline constexpr size_t kKeyBindFlags = 25;
extern const KeyBindFlag kKeyBinds[kKeyBindFlags];

// The pad the pressed keys (virtual-key codes) make under the flags'
// current texts. A name no key has is ignored, with one warning per name.
GamepadState KeyboardPad(const std::set<uint32_t>& keys_down);

}  // namespace rex::input
