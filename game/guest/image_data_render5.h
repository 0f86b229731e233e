#pragma once
// The registry's entries for the scene shading set-up and the scene mesh
// pass: the scene samplers' level-of-detail value, the path speed and lift
// of the moving models, and the globals these passes keep. Included by
// image_data.h; the rules there hold. Values without an address are our
// chosen defaults; the player's game image supplies the real ones.
#include <cstdint>

namespace zt::guest::image {

// Chosen: globals from kChosenBase + 0xF9000 (at most 0x1000 bytes).
inline constexpr uint32_t kRender5Globals = kChosenBase + 0xF9000;

// --- Scene shading ------------------------------------------------------------
// The value (float bits) sampler state F of samplers 0 to 2 takes.
inline constexpr Float kSceneSamplerFValue{"SceneSamplerFValue", 0, 0.0f};
// The start of the shading range: 0 from start-up (c12; c13 is one over the
// range's length).
inline constexpr Address kSceneRangeStart{"SceneRangeStart", kRender5Globals + 0x000, 4};
// The camera position and one, as the set-up uploads them (c0); the main
// scene pass hands it to the water surface as the eye.
inline constexpr Address kSceneEyePosition{"scene eye position", kRender5Globals + 0x010, 16};

// --- Scene mesh pass ------------------------------------------------------------
// Group B's speed in points per clock unit, also every group's look-ahead
// in clock units; group B's height above the water.
inline constexpr Float kPathRateB{"PathRateB", 0, 2.0f};
inline constexpr Float kPathLiftB{"PathLiftB", 0, 2.0f};
inline constexpr Address kSceneMeshClock{"SceneMeshClock", kRender5Globals + 0x020, 4};
inline constexpr Address kSceneMeshLastMusicTime{"SceneMeshLastMusicTime", kRender5Globals + 0x024, 4};
// The main view's view x projection the instance draws multiply by.
inline constexpr Address kSceneMeshViewProjection{"SceneMeshViewProjection", kRender5Globals + 0x040, 64};

inline constexpr const Value* kRender5Values[] = {
    &kSceneSamplerFValue, &kSceneRangeStart, &kSceneEyePosition, &kPathRateB, &kPathLiftB,
    &kSceneMeshClock,     &kSceneMeshLastMusicTime, &kSceneMeshViewProjection,
};

}  // namespace zt::guest::image
