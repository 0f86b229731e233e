#pragma once
// The registry's entries for the scene state, its update, its sprites and
// the sprite pass. Included by image_data.h; the rules there hold (values
// by role, addresses only where they are known, chosen addresses in the
// chosen region). Places that other subsystems already name are references.
#include <array>
#include <cstdint>

namespace zt::guest::image {

// --- Scene state ---------------------------------------------------------------
// The two sprite textures loaded at start-up and the three start-up failures.
inline constexpr String kSceneSpriteTextureA{"scene sprite texture A", 0, 64, "game:\\scenesprite0.dds"};
inline constexpr String kSceneSpriteTextureB{"scene sprite texture B", 0, 64, "game:\\scenesprite1.dds"};
inline constexpr String kSceneFatalTextureA{"scene fatal: sprite texture A", 0, 64,
                                            "Could not load the scene sprite texture A"};
inline constexpr String kSceneFatalTextureB{"scene fatal: sprite texture B", 0, 64,
                                            "Could not load the scene sprite texture B"};
inline constexpr String kSceneFatalVertexBuffer{"scene fatal: sprite vertex buffer", 0, 64,
                                                "Could not create a scene sprite vertex buffer"};
// The end-of-life level of the sprites' red, green and blue (one value with
// the bursts' stretch).
inline constexpr const Float& kSpriteEndLevel = kBurstStretch;

// --- Scene update --------------------------------------------------------------
// The sprites' drift per unit of clock: x is the path basis weight Ka.
inline constexpr const Float& kSpriteDriftX = kPathBasisKa;
inline constexpr Float kSpriteRise{"SpriteRise", 0, 0.5f};
inline constexpr Float kLightFalloff{"LightFalloff", 0, 0.01f};
inline constexpr Float kDepthKeyScale{"DepthKeyScale", 0, 16777216.0f};

// --- Scene sprite spawning -----------------------------------------------------
inline constexpr Float kSpriteAngleRange{"SpriteAngleRange", 0, 6.28318548f};
inline constexpr Float kSprayLifetimeScale{"SprayLifetimeScale", 0, 4.65661287e-10f};
inline constexpr Float kSprayLifetimeBase{"SprayLifetimeBase", 0, 1.0f};
inline constexpr Float kSpraySizeStart{"SpraySizeStart", 0, 1.0f};
inline constexpr Float kSpraySizeEndScale{"SpraySizeEndScale", 0, 9.31322575e-10f};
inline constexpr Float kSpraySizeEndBase{"SpraySizeEndBase", 0, 2.0f};
inline constexpr Float kPuffLifetimeBase{"PuffLifetimeBase", 0, 0.5f};
inline constexpr Float kPuffSizeEndScale{"PuffSizeEndScale", 0, 4.65661287e-10f};
inline constexpr Float kPuffSizeEndBase{"PuffSizeEndBase", 0, 1.5f};

// --- Scene sprites pass --------------------------------------------------------
// The first three lanes of vertex constant 4 (the fourth is SpriteEndLevel).
inline constexpr Float kSpritePassLevel{"scene sprite pass level", 0, 1.0f};
// The shader set of the scene sprites.
inline constexpr uint32_t kSceneSpriteShaderSet = 18;

// --- Visualizer launcher ------------------------------------------------------
inline constexpr Float kLaunchK2{"launcher K2", 0, 2.0f};
inline constexpr Float kLaunchRandScale{"launcher rand scale", 0, 1.0f / 32767.0f};
inline constexpr Float kGroup0Sensitivity{"launcher group 0 sensitivity", 0, 1.5f};
inline constexpr Float kOddSensitivity{"launcher odd group sensitivity", 0, 1.3f};
inline constexpr Float kPeakDivisorB{"launcher peak divisor B", 0, 2.0f};
inline constexpr Float kStartThreshold{"launcher start threshold", 0, 1.0f};
inline constexpr Float kStartAverage{"launcher start average", 0, 1.0f};
inline constexpr Float kWindowScale{"launcher window scale", 0, 1.0f / 23.0f};
inline constexpr Word kQuietLevelHigh{"launcher quiet level, high word", 0, 0x3F50624D};  // 0.001
inline constexpr Word kQuietLevelLow{"launcher quiet level, low word", 0, 0xD2F1A9FC};
inline constexpr Float kQuietAverageA{"launcher quiet average A", 0, 0.5f};
inline constexpr Float kQuietAverageB{"launcher quiet average B", 0, 0.3f};
inline constexpr Float kQuietAverageC{"launcher quiet average C", 0, 0.4f};
inline constexpr Float kMinHeight{"launcher lowest burst height", 0, 10.0f};
inline constexpr Float kLaunchHeight0{"launch slot 0 height", 0, 40.0f};
inline constexpr Float kLaunchHeight1{"launch slot 1 height", 0, 60.0f};
inline constexpr const Float& kLaunchHeight2 = kQuietAverageA;
inline constexpr const Float& kLaunchHeight3 = kStartAverage;
inline constexpr Float kLaunchHeight4{"launch slot 4 height", 0, 80.0f};
inline constexpr Float kMinIntensity0{"launch slot 0 minimum intensity", 0, 0.1f};
inline constexpr Float kMinIntensity1{"launch slot 1 minimum intensity", 0, 0.2f};
inline constexpr Float kMinIntensity2{"launch slot 2 minimum intensity", 0, 0.15f};
inline constexpr Float kMinIntensity3{"launch slot 3 minimum intensity", 0, 0.15f};
inline constexpr Float kMinIntensity4{"launch slot 4 minimum intensity", 0, 0.25f};
inline constexpr Float kBigBurstLift{"big burst lift", 0, 50.0f};
inline constexpr Float kBigBurstScale{"big burst lifetime scale", 0, 1.5f};
// The half-widths of the random burst offset (signed integers) and the y of
// the point the patterns store in the game object.
inline constexpr Word kSpreadX{"launcher spread x", 0, 100};
inline constexpr Word kSpreadY{"launcher spread y", 0, 30};
inline constexpr Word kSpreadZ{"launcher spread z", 0, 100};
inline constexpr Float kPointY{"launcher point y", 0, 0.0f};

// --- Visualizer mode -----------------------------------------------------------
inline constexpr Float kQuietFactor{"visualizer quiet factor", 0, 1.0f};
inline constexpr Float kQuietLimit{"visualizer quiet limit", 0, 0.01f};
inline constexpr Float kLoudnessScale{"visualizer loudness scale", 0, 1.0f / 23.0f};
inline constexpr Float kLoudnessFloorLimit{"visualizer loudness floor limit", 0, 0.05f};
inline constexpr Float kLoudnessFloor{"visualizer loudness floor", 0, 0.05f};
inline constexpr Float kBigBurstStart{"visualizer big burst threshold start", 0, 1.0f};
inline constexpr Float kBigBurstFactorStart{"visualizer big burst factor start", 0, 3.0f};
inline constexpr Float kLoudnessStart{"visualizer loudness start", 0, 0.1f};
inline constexpr Float kVisCamHeight{"visualizer camera height", 0, 50.0f};
inline constexpr Float kVisStartTargetX{"visualizer start target x", 0, 0.0f};
inline constexpr Float kVisStartTargetY{"visualizer start target y", 0, 40.0f};
inline constexpr Float kVisStartTargetZ{"visualizer start target z", 0, 100.0f};

// Chosen: functions from kChosenBase + 0xF6000, globals from + 0xF7000.
inline constexpr uint32_t kSceneStateFunctions = kChosenBase + 0xF6000;
inline constexpr uint32_t kSceneStateGlobals = kChosenBase + 0xF7000;
inline constexpr Address kDrawSceneSpritesPassEntry{"DrawSceneSpritesPass", kSceneStateFunctions + 0x00, 4};
// The launcher's band groups, point, big-burst counter and window counter.
inline constexpr Address kVisualizerLaunchState{"VisualizerLaunchState", kSceneStateGlobals + 0x000, 372};

namespace detail {
inline constexpr const Value* kSceneStateList[] = {
    &kSceneSpriteTextureA, &kSceneSpriteTextureB, &kSceneFatalTextureA, &kSceneFatalTextureB,
    &kSceneFatalVertexBuffer, &kSpriteRise, &kLightFalloff, &kDepthKeyScale, &kSpriteAngleRange,
    &kSprayLifetimeScale, &kSprayLifetimeBase, &kSpraySizeStart, &kSpraySizeEndScale, &kSpraySizeEndBase,
    &kPuffLifetimeBase, &kPuffSizeEndScale, &kPuffSizeEndBase, &kSpritePassLevel, &kDrawSceneSpritesPassEntry,
    &kLaunchK2, &kLaunchRandScale, &kGroup0Sensitivity, &kOddSensitivity, &kPeakDivisorB, &kStartThreshold,
    &kStartAverage, &kWindowScale, &kQuietLevelHigh, &kQuietLevelLow, &kQuietAverageA, &kQuietAverageB,
    &kQuietAverageC, &kMinHeight, &kLaunchHeight0, &kLaunchHeight1, &kLaunchHeight4, &kMinIntensity0,
    &kMinIntensity1, &kMinIntensity2, &kMinIntensity3, &kMinIntensity4, &kBigBurstLift, &kBigBurstScale,
    &kSpreadX, &kSpreadY, &kSpreadZ, &kPointY, &kVisualizerLaunchState, &kQuietFactor, &kQuietLimit,
    &kLoudnessScale, &kLoudnessFloorLimit, &kLoudnessFloor, &kBigBurstStart, &kBigBurstFactorStart,
    &kLoudnessStart, &kVisCamHeight, &kVisStartTargetX, &kVisStartTargetY, &kVisStartTargetZ,
};
}  // namespace detail
inline constexpr auto kSceneStateValues = std::to_array(detail::kSceneStateList);

}  // namespace zt::guest::image
