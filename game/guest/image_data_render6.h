#pragma once
// The registry's entries for the water surface, the scene pre-pass and the
// pre-render passes: the water's height and pyramid constants, its switch
// in the options block, and the backdrop's scale. Included by
// image_data.h; the rules there hold. Values without an address are our
// chosen defaults; the player's game image supplies the real ones.
#include <cstddef>
#include <cstdint>

namespace zt::guest::image {

// --- Water surface ------------------------------------------------------------------
// The water's world height, written by the water pass every main view and
// read by the next camera update for its mirror (the same global). The
// chosen region starts zeroed, so the first frames mirror about height 0.
inline constexpr const Address& kWaterSurfaceHeight = kReflectionPlaneTerm;
// The options block's water switch: the byte at +44 (0x821A0464). The word
// laid here holds it as its first byte, 1 in our image.
inline constexpr Word kWaterSurfaceEnabledWord{"options: water surface switch word", 0x821A0464, 0x01000000};
inline constexpr uint32_t kWaterSurfaceEnabledByte = kWaterSurfaceEnabledWord.address;
// Height = SharedOptionEffectLevel x scale - offset: below the city's
// ground, higher as the option effect eases in.
inline constexpr Float kWaterHeightScale{"water height scale", 0, 1.0f};
inline constexpr Float kWaterHeightOffset{"water height offset", 0, 2.0f};
// The clipping pyramid: its far plane, and the y of the far rectangle's
// two horizontal edges in units of tan(half field of view) x far.
inline constexpr Float kWaterFarDistance{"water far distance", 0, 2000.0f};
inline constexpr Float kWaterHeightFactorA{"water height factor A", 0, 1.0f};
inline constexpr Float kWaterHeightFactorB{"water height factor B", 0, -1.0f};
// The least extent along an axis by which an edge's parameter is measured.
inline constexpr Float kWaterAxisThreshold{"water axis threshold", 0, 0.001f};

// --- Scene pre-pass -------------------------------------------------------------------
// The uniform scale of the kind-0 backdrop.
inline constexpr Float kBackdropScale{"BackdropScale", 0, 1.0f};

inline constexpr const Value* kRender6Values[] = {
    &kWaterSurfaceEnabledWord, &kWaterHeightScale,  &kWaterHeightOffset,  &kWaterFarDistance,
    &kWaterHeightFactorA,      &kWaterHeightFactorB, &kWaterAxisThreshold, &kBackdropScale,
};

}  // namespace zt::guest::image
