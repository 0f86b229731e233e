#pragma once
// The rockets' entries of the image-data registry: the flight callbacks'
// constants and trail floats, the rocket pool's and the trail sprites'
// constants, and their functions reached by address. Included from
// image_data.h; listed in kAll through kRocketsValues.
#include <array>

namespace zt::guest::image {

inline constexpr uint32_t kRocketsChosen = kChosenBase + 0xEB400;

// --- Flight callbacks -------------------------------------------------------
// The game's one, zero and two as the callbacks read them.
inline constexpr const Float& kRocketOne = kMusicStreamResetVolume;  // 0x820006D8
inline constexpr const Float& kRocketTwo = kPlayK06EC;               // 0x820006EC
// The beat pulse's cube is scaled by the game's half before the one is added.
inline constexpr const Float& kPulseCubeFactor = kRingJitterCentre;  // 0x820006E4
// The C runtime's rand to [0, 1].
inline constexpr const Float& kRandToUnit = kStickUpScale;  // 0x82000868
inline constexpr Float kGlintPointValue{"rocket glint point value", 0x82001EE0, 0.6f};
inline constexpr Float kTrailParticleRate{"rocket trail particles per second", 0x82001EE4, 40.0f};
// The trail floats of the game's data.
inline constexpr Float kTrailRingSpeed{"trail ring speed", 0x821A02AC, 0.8f};
inline constexpr Float kTrailSpreadSpeed{"trail spread speed", 0x821A02B0, 0.6f};
inline constexpr Float kTrailCarryFactor{"trail carry factor", 0x821A02B4, 0.3f};
inline constexpr Float kTrailRingAngleRate{"trail ring angle rate", 0x821A02C4, 12.0f};
inline constexpr Float kTrailGlintThreshold{"trail glint threshold", 0x821A02C8, 0.02f};
inline constexpr Float kTrailShortestLife{"trail shortest lifetime", 0x821A02D0, 0.4f};
inline constexpr Float kTrailLifeRange{"trail lifetime range", 0x821A02D4, 0.6f};

// --- Rocket pool --------------------------------------------------------------
// Flight-callback runs per second of frame time (at most the pool's
// maxSubSteps a frame).
inline constexpr Float kSubStepRate{"SubStepRate", 0, 60.0f};

// --- Trail sprites ------------------------------------------------------------
inline constexpr Float kSparkleDamping{"SparkleDamping", 0, 1.5f};
inline constexpr Float kSpawnIntervalScale{"SpawnIntervalScale", 0, 0x1p-32f};
inline constexpr Float kSpawnIntervalBase{"SpawnIntervalBase", 0, 0.5f};
inline constexpr Float kSpawnRate{"SpawnRate", 0, 60.0f};
inline constexpr Float kSparkleSpeed{"SparkleSpeed", 0, 0.5f};
inline constexpr Float kSparkleLifetimeScale{"SparkleLifetimeScale", 0, 0x1p-33f};
inline constexpr String kFatalTrailBuffers{"fatal text: trail sprite buffers", 0, 64,
                                           "cannot create the trail sprite buffers"};

// --- Chosen places: functions reached by address ------------------------------
inline constexpr Address kUpdateFlyingRocketsEntry{"UpdateFlyingRockets", kRocketsChosen + 0x00, 4};
inline constexpr Address kDrawRocketSpritesEntry{"DrawRocketSprites", kRocketsChosen + 0x04, 4};
inline constexpr Address kRandomSpritesUpdateEntry{"RandomSpritesUpdate", kRocketsChosen + 0x08, 4};
inline constexpr Address kRandomSpritesFillEntry{"RandomSpritesFill", kRocketsChosen + 0x0C, 4};
inline constexpr Address kDrawRandomSpritesEntry{"DrawRandomSprites", kRocketsChosen + 0x10, 4};

inline constexpr const Value* kRocketsList[] = {
    &kGlintPointValue, &kTrailParticleRate, &kTrailRingSpeed, &kTrailSpreadSpeed, &kTrailCarryFactor,
    &kTrailRingAngleRate, &kTrailGlintThreshold, &kTrailShortestLife, &kTrailLifeRange, &kSubStepRate,
    &kSparkleDamping, &kSpawnIntervalScale, &kSpawnIntervalBase, &kSpawnRate, &kSparkleSpeed,
    &kSparkleLifetimeScale, &kFatalTrailBuffers, &kUpdateFlyingRocketsEntry, &kDrawRocketSpritesEntry,
    &kRandomSpritesUpdateEntry, &kRandomSpritesFillEntry, &kDrawRandomSpritesEntry,
};
inline constexpr auto kRocketsValues = std::to_array(kRocketsList);

}  // namespace zt::guest::image
