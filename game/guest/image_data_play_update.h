#pragma once
// The registry's entries for the play update and the heads-up arrows. The
// rules of image_data.h hold; the values are our own defaults, the
// player's game image supplies the real ones.
#include <cstdint>

namespace zt::guest::image {

// --- Play update: image constants and texts -----------------------------------
// 0x820006D8 (one), 0x820006E4 (half), 0x820006E8 (rest), 0x820006EC (two),
// the beat rate factor at 0x8200230C and the debug double at 0x82001168 are
// earlier entries; the camera distance at 0x82000D9C is the bursts' default
// speed.
inline constexpr const Float& kSpriteSizeDistance = kFireworkDefaultSpeed;
inline constexpr Float kCountInThreshold{"count-in threshold", 0x82001F18, 0.0f};
inline constexpr Float kPitchToggleBackParameter{"pitch toggle effect value, back", 0x82002384, 0.0f};
inline constexpr Float kCountInThresholdLooped{"count-in threshold, music effect", 0x820025AC, -0.1f};
inline constexpr Float kCountInLength{"count-in length", 0x820025B0, 2.0f};
inline constexpr Float kCountInSampleSeconds{"count-in seconds per sample", 0x820025B4, 1.0f / 48000.0f};
inline constexpr String kPlayerLevelEvent{"event: player level", 0x820025B8, 16, "PlayerLevel"};
inline constexpr Float kSpriteSizeScale{"sprite size scale", 0x820025C8, 1.0f};
inline constexpr Float kSpriteSizeFactor{"sprite size factor", 0x820025CC, 0.0025f};
inline constexpr Double kCameraHalfAngle{{"camera half angle double, high word", 0x820025D0, 0x3FD99999},
                                         {"camera half angle double, low word", 0x820025D4, 0x9999999A}};
inline constexpr Float kPitchToggleValue{"pitch toggle value", 0x820025D8, 1.0f};

// --- Play update: console globals ---------------------------------------------
inline constexpr Float kZoomSmoothing{"zoom smoothing", 0x821A0778, 0.9f};
inline constexpr Float kBeatZoomScale{"beat zoom scale", 0x821A077C, 5.0f};
inline constexpr Float kBeatRumbleLow{"beat rumble low pulse", 0x821A0780, 0.2f};
inline constexpr Float kBeatRumbleHigh{"beat rumble high pulse", 0x821A0784, 0.8f};
inline constexpr Float kBurstTierDecay{"burst tier decay factor", 0x821A0788, 0.9f};
inline constexpr Float kBurstTierDrop{"burst tier decay step", 0x821A078C, 0.01f};
inline constexpr Float kRumbleBurstWeight{"rumble burst weight", 0x821A0790, 0.75f};
// Options floats +136 and +140 of the options block.
inline constexpr Float kBeatRumbleStrength{"beat rumble strength", 0x821A04C0, 0.5f};
inline constexpr Float kBeatRumbleExponent{"beat rumble exponent", 0x821A04C4, 2.0f};
inline constexpr Word kScreenDimension{"screen dimension", 0x821AA71C, 720};
inline constexpr Float kCameraTargetDrop{"camera target drop factor", 0x821C1418, 0.5f};
// The word holding the address of the scene clock.
inline constexpr Address kSceneClockPointer{"scene clock pointer", 0x822E75B8, 4};

// --- Heads-up arrows -----------------------------------------------------------
// 0x8200085C, 0x820008AC and 0x82000A58 are earlier entries; the arrow size
// at 0x821A04F8 is kArrowSizeFactor.
inline constexpr const Float& kHudCellThirdColumn = kPlayK085C;
inline constexpr const Float& kHudCellWidth = kPlayK08AC;
inline constexpr const Float& kHudStyle2Row = kPaletteKeyStepFour;
inline constexpr Float kHudWideAspect{"heads-up widescreen aspect", 0x82000D40, 0.5625f};
inline constexpr Float kHudCellHeight{"heads-up cell height", 0x82000D44, 0.25f};
inline constexpr Float kHudStyle1Row{"heads-up style 1 row", 0x82000D48, 0.5f};
inline constexpr Float kHudStyle1Size{"heads-up style 1 size factor", 0x821A04FC, 1.5f};
// The display record of the device set-up (RenderConfig): byte +0
// widescreen, float +288 the aspect ratio.
inline constexpr const Address& kDisplayRecord = kRenderConfig;
inline constexpr uint32_t kDisplayAspectOffset = 288;
// The graphics device the heads-up arrows draw with.
inline constexpr const Address& kHudDevice = kSecondDeviceWord;
inline constexpr Address kDrawHud{"DrawHud", 0x8206A600, 4};

// --- Entry points that play calls through the table (chosen) -----------------
inline constexpr uint32_t kPlayUpdateFunctions = kGameplayFunctions + 0xA00;
// The scene's and renderer's per-frame updates of play. The camera's move
// along its own axes (the zoom); its shake is kCameraShakeUpdateEntry.
inline constexpr Address kFrameMoveLocalEntry{"FrameMoveLocal", kPlayUpdateFunctions + 0x00, 4};
// The rocket pool's update (UpdateFlyingRockets); +0x04..+0x0F unused.
inline constexpr const Address& kCollectObjectSpritesEntry = kUpdateFlyingRocketsEntry;
inline constexpr Address kFlashListUpdateEntry{"FlashListUpdate", kPlayUpdateFunctions + 0x10, 4};
inline constexpr Address kAdvanceClockEntry{"AdvanceClock", kPlayUpdateFunctions + 0x14, 4};
// The overlay pass's draw of the arrow list.
inline constexpr Address kDrawHudListEntry{"DrawHudList", kPlayUpdateFunctions + 0x18, 4};

inline constexpr const Value* kPlayUpdateValues[] = {
    &kCountInThreshold, &kPitchToggleBackParameter, &kCountInThresholdLooped, &kCountInLength,
    &kCountInSampleSeconds, &kPlayerLevelEvent, &kSpriteSizeScale, &kSpriteSizeFactor, &kCameraHalfAngle.high,
    &kCameraHalfAngle.low, &kPitchToggleValue, &kZoomSmoothing, &kBeatZoomScale, &kBeatRumbleLow,
    &kBeatRumbleHigh, &kBurstTierDecay, &kBurstTierDrop, &kRumbleBurstWeight, &kBeatRumbleStrength,
    &kBeatRumbleExponent, &kScreenDimension, &kCameraTargetDrop, &kSceneClockPointer, &kHudWideAspect,
    &kHudCellHeight, &kHudStyle1Row, &kHudStyle1Size, &kDrawHud,
    &kFrameMoveLocalEntry,
    &kFlashListUpdateEntry, &kAdvanceClockEntry, &kDrawHudListEntry,
};

}  // namespace zt::guest::image
