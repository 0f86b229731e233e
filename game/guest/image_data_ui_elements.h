#pragma once
// The registry's entries for the interface elements: the element types'
// class tables and creators, the operations their slots hold, the list
// passes reached by address, and the animation's constants.
// Included by image_data_ui.h; the rules of image_data.h hold.
#include <cstdint>

namespace zt::guest::image {

// The element list draw, which the presentation layer may take over.
inline constexpr Address kDrawElementList{"DrawElementList", 0x8208B648, 4};

inline constexpr const Value* kUiElementValues[] = {&kDrawElementList};

}  // namespace zt::guest::image
