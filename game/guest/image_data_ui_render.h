#pragma once
// The registry's entries for the interface's quads, render pass and
// sprites: the projection and clip constants, the shader paths and names,
// the bundle path, the sprite pool's places and the functions reached by
// address.
// Included by image_data_ui.h; the rules of image_data.h hold.
#include <cstdint>

namespace zt::guest::image {

// The render pass, which the presentation layer may take over.
inline constexpr Address kUiRenderPass{"UiRenderPass", 0x820A2D10, 4};

inline constexpr const Value* kUiRenderValues[] = {&kUiRenderPass};

}  // namespace zt::guest::image
