#pragma once
// The places in the game's data that the widescreen module keeps rewritten
// with the chosen aspect ratio.
#include "game/guest/image_data.h"

namespace zt::guest::image {

// The range of the game's data searched for words holding its 16:9 camera
// aspect (the limits only: the first word and the end of the range).
inline constexpr Address kAspectScanStart{"camera aspect scan start", 0x821A0000, 0};
inline constexpr Address kAspectScanEnd{"camera aspect scan end", 0x822EE000, 0};

inline constexpr const Value* kWidescreenValues[] = {&kAspectScanStart, &kAspectScanEnd};

}  // namespace zt::guest::image
