#pragma once
// The registry's entries for the screen manager and the interface frame
// driver: the script function and event names, the button table, the
// frame timer's factor and cap, and the functions reached by address.
// Included by image_data_ui.h; the rules of image_data.h hold.
#include <cstdint>

namespace zt::guest::image {

// The frame timer read, which the presentation layer may take over.
inline constexpr Address kReadFrameTimer{"ReadFrameTimer", 0x820A3FB0, 4};

inline constexpr const Value* kUiScreenValues[] = {&kReadFrameTimer};

}  // namespace zt::guest::image
