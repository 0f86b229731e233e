#pragma once
// The shader sets and the built-in shaders: the table of 28 shader sets
// at the game's known address (slot 21, the sparks' set, lies at
// 0x822E7F84 and slot 26 at 0x822E7FC0).
#include <array>

#include "game/guest/image_data.h"

namespace zt::guest::image {

inline constexpr Address kShaderSetTable{"ShaderSetTable", 0x822E7E88, 28 * 12};
// The core's global-object rows name the table by this name.
inline constexpr const Address& kShaderSetsGlobal = kShaderSetTable;

inline constexpr std::array<const Value*, 1> kShadersValues = {&kShaderSetTable};

}  // namespace zt::guest::image
