#pragma once
// The shader sets and the built-in shaders: the table of 28 shader sets
// at the game's known address (slot 21, the sparks' set, lies at
// 0x822E7F84 and slot 26 at 0x822E7FC0).
#include <array>

#include "game/guest/image_data.h"

namespace zt::guest::image {

inline constexpr Address kShaderSetTable{"ShaderSetTable", 0x822E7E88, 28 * 12};
// The table as the built-in shader creation and the core's exit-time rows
// name it: ShaderSetSlots.
inline constexpr const Address& kShaderSetSlots = kShaderSetTable;

inline constexpr std::array<const Value*, 1> kShadersValues = {&kShaderSetTable};

}  // namespace zt::guest::image
