#pragma once
// Key names of the keyboard bindings: the name of a virtual-key code (the
// Windows numbering, which the window layer's key events carry) and back.
#include <cstdint>
#include <string>
#include <string_view>

namespace rex::ui {

// "A".."Z", "0".."9", "Return", "Space", "Up", "Numpad8", "F1", ...; empty
// for a code without a name.
std::string VirtualKeyToString(uint32_t code);
// The code of a name VirtualKeyToString gives (letters in either case);
// 0 for an unknown name.
uint32_t StringToVirtualKey(std::string_view name);

}  // namespace rex::ui
