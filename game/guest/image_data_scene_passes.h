#pragma once
// The registry's entries for the scene passes: the main scene pass's
// depth-key factors; the scene shading set-up's and the scene mesh pass's
// sampler value, path speed and lift of the moving models, and the globals
// these passes keep; the water surface's height and pyramid constants, its
// switch in the options block, and the backdrop's scale of the scene
// pre-pass and the pre-render passes. Included by image_data.h; the rules
// there hold. Values without an address are our chosen defaults; the
// player's game image supplies the real ones.
#include <cstddef>
#include <cstdint>

namespace zt::guest::image {

// === Main scene pass ============================================================
// key = trunc((z x scale + MeshConstantE) x range), z the clip depth of a
// batch's box centre. The scale is the scene pass's own, apart from the
// scene sprites' depth-key scale of the scene update.
inline constexpr Float kScenePassDepthKeyScale{"scene pass DepthKeyScale", 0, 1.0f / 4096.0f};
inline constexpr Float kScenePassDepthKeyRange{"scene pass DepthKeyRange", 0, 16777216.0f};

inline constexpr const Value* kScenePassKeyValues[] = {&kScenePassDepthKeyScale, &kScenePassDepthKeyRange};


// === Scene shading set-up and scene mesh pass ===================================
// Chosen: globals from kChosenBase + 0xF9000 (at most 0x1000 bytes).
inline constexpr uint32_t kSceneMeshPassGlobals = kChosenBase + 0xF9000;

// --- Scene shading ------------------------------------------------------------
// The value (float bits) sampler state F of samplers 0 to 2 takes.
inline constexpr Float kSceneSamplerFValue{"SceneSamplerFValue", 0, 0.0f};
// The start of the shading range: 0 from start-up (c12; c13 is one over the
// range's length).
inline constexpr Address kSceneRangeStart{"SceneRangeStart", kSceneMeshPassGlobals + 0x000, 4};
// The camera position and one, as the set-up uploads them (c0); the main
// scene pass hands it to the water surface as the eye.
inline constexpr Address kSceneEyePosition{"scene eye position", kSceneMeshPassGlobals + 0x010, 16};

// --- Scene mesh pass ------------------------------------------------------------
// Group B's speed in points per clock unit, also every group's look-ahead
// in clock units; group B's height above the water.
inline constexpr Float kPathRateB{"PathRateB", 0, 2.0f};
inline constexpr Float kPathLiftB{"PathLiftB", 0, 2.0f};
inline constexpr Address kSceneMeshClock{"SceneMeshClock", kSceneMeshPassGlobals + 0x020, 4};
inline constexpr Address kSceneMeshLastMusicTime{"SceneMeshLastMusicTime", kSceneMeshPassGlobals + 0x024, 4};
// The main view's view x projection the instance draws multiply by.
inline constexpr Address kSceneMeshViewProjection{"SceneMeshViewProjection", kSceneMeshPassGlobals + 0x040, 64};

inline constexpr const Value* kSceneMeshPassValues[] = {
    &kSceneSamplerFValue, &kSceneRangeStart, &kSceneEyePosition, &kPathRateB, &kPathLiftB,
    &kSceneMeshClock,     &kSceneMeshLastMusicTime, &kSceneMeshViewProjection,
};


// === Water surface, scene pre-pass and pre-render passes =========================
// --- Water surface ------------------------------------------------------------------
// The water's world height, written by the water pass every main view and
// read by the next camera update for its mirror (the same global). The
// chosen region starts zeroed, so the first frames mirror about height 0.
inline constexpr const Address& kWaterSurfaceHeight = kReflectionPlaneTerm;
// The options block's water switch (0 switches the water pass off). Its
// place in the block is not known, so it is a game variable of a chosen
// place, laid with 1 (on) at start-up by LayChosenVariables.
inline constexpr Address kWaterSurfaceSwitch{"GameOptions.waterSurfaceEnabled", kSceneMeshPassGlobals + 0x100, 1};
inline constexpr uint32_t kWaterSurfaceEnabledByte = kWaterSurfaceSwitch.address;
inline constexpr uint8_t kWaterSurfaceSwitchStart = 1;
// Height = SharedOptionEffectLevel x scale - offset: below the city's
// ground, higher as the option effect eases in.
inline constexpr Float kWaterHeightScale{"water height scale", 0, 1.0f};
inline constexpr Float kWaterHeightOffset{"water height offset", 0, 2.0f};
// The clipping pyramid: its far plane, and the y of the far rectangle's
// two horizontal edges in units of tan(half field of view) x far. A is the
// lower edge (corners 4 and 7), B the upper (5 and 6): the polygon then
// runs clockwise on screen, the front face under the main view's culling,
// which the water pass inherits.
inline constexpr Float kWaterFarDistance{"water far distance", 0, 2000.0f};
inline constexpr Float kWaterHeightFactorA{"water height factor A", 0, -1.0f};
inline constexpr Float kWaterHeightFactorB{"water height factor B", 0, 1.0f};
// The least extent along an axis by which an edge's parameter is measured.
inline constexpr Float kWaterAxisThreshold{"water axis threshold", 0, 0.001f};

// --- Scene pre-pass -------------------------------------------------------------------
// The uniform scale of the kind-0 backdrop.
inline constexpr Float kBackdropScale{"BackdropScale", 0, 1.0f};

inline constexpr const Value* kWaterPassValues[] = {
    &kWaterSurfaceSwitch,      &kWaterHeightScale,  &kWaterHeightOffset,  &kWaterFarDistance,
    &kWaterHeightFactorA,      &kWaterHeightFactorB, &kWaterAxisThreshold, &kBackdropScale,
};

}  // namespace zt::guest::image
