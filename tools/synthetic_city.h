#pragma once
// The synthetic game copy's city: a small scene of quads over a few
// textures, objects of every kind named with the game's keywords, lights,
// and point sets for the three path lists; and the scene bundle that holds
// every texture it names and the three fixed scene textures. Each texture
// is of one plain, opaque colour, so that a drawn frame shows known things.
#include <array>
#include <cstdint>
#include <vector>

#include "tools/bundle_writer.h"
#include "tools/font_file_writer.h"
#include "tools/scene_file_writer.h"

namespace zt::tools {

// The wall that faces the camera of the game's front end (at the origin,
// looking along +z with y up): a square of `kFacadeHalfSize` about the
// point (0, 0, `kFacadeDistance`) of the scene file, in one plain colour.
// Seen from the origin its size does not depend on the scene's scale.
inline constexpr float kFacadeDistance = 60.0f;
inline constexpr float kFacadeHalfSize = 12.0f;
inline constexpr std::array<uint8_t, 4> kFacadeColour{0xE0, 0x28, 0x20, 0xFF};  // R, G, B, A
// The backdrop above the camera.
inline constexpr std::array<uint8_t, 4> kSkyColour{0x10, 0x18, 0x50, 0xFF};

SceneFileSpec SyntheticCity();
std::vector<BundleEntry> SyntheticCityBundle();

// The interface's bundle: texture 0 the font's atlas, textures 1 to 18 of
// the registry's texture names each 4 x 4 plain opaque texels.
// Texture 1 is pure magenta and texture 2 pure cyan, colours the city does
// not show; texture 3 is plain white, so that a quad through it shows its
// own colours.
inline constexpr std::array<uint8_t, 4> kUiMagenta{0xFF, 0x00, 0xFF, 0xFF};  // R, G, B, A
inline constexpr std::array<uint8_t, 4> kUiCyan{0x00, 0xFF, 0xFF, 0xFF};
inline constexpr std::array<uint8_t, 4> kUiWhite{0xFF, 0xFF, 0xFF, 0xFF};
std::vector<BundleEntry> SyntheticInterfaceBundle(const FontAtlas& font_atlas);

}  // namespace zt::tools
