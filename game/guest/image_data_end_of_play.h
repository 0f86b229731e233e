#pragma once
// The registry's entries for the end of play: song state and results,
// entering play, the play state command, achievements and presence. The
// rules of image_data.h hold; the values are our own defaults, the
// player's game image supplies the real ones.
#include <cstdint>

namespace zt::guest::image {

// --- Song state and results: image constants and texts ----------------------
// 0x820006D8 (one), 0x820006E4 (half), 0x820006E8 (rest), 0x820006F0 (pitch
// base double), 0x8200085C and 0x820008AC are gameplay I's entries; the
// presence time threshold at 0x82000BA0 is kMinutesToSeconds.
inline constexpr Double kPlayDebugValue{{"play debug double, high word", 0x82001168, 0x3FF00000},
                                        {"play debug double, low word", 0x8200116C, 0}};
inline constexpr String kFatalAchievementEvent{"fatal text: achievement event", 0x820023A0, 56,
                                               "cannot create the achievement event"};
inline constexpr Float kHitPercentScale{"hit percentage scale", 0x82002534, 100.0f};
inline constexpr Float kMeanPointsCeiling{"mean points ceiling", 0x82002538, 5.0f};
inline constexpr String kDebugSongFinished{"debug text: song finished", 0x8200253C, 56, "song finished %f\n"};
inline constexpr String kSongFinishedEvent{"event: song finished", 0x82002574, 12, "SongEnd"};
inline constexpr String kSongStoppedEvent{"event: song stopped", 0x82002580, 12, "SongStop"};
inline constexpr String kSongOutroEvent{"event: song outro", 0x8200258C, 16, "SongOutro"};
inline constexpr String kLoopPassEvent{"event: music loop passed", 0x8200259C, 16, "LoopPassed"};
inline constexpr String kDebugEnterPlayDone{"debug text: enter play done", 0x820025DC, 40, "EnterPlay: done %f\n"};
inline constexpr String kDebugEnterPlayRearmed{"debug text: enter play re-armed", 0x82002604, 52,
                                               "EnterPlay: rockets re-armed %f\n"};
inline constexpr String kDebugEnterPlayChart{"debug text: enter play chart", 0x82002638, 44, "EnterPlay: chart read %f\n"};
inline constexpr String kDebugEnterPlayVolume{"debug text: enter play volume", 0x82002664, 44,
                                              "EnterPlay: music volume %f\n"};
inline constexpr String kDebugEnterPlayMusic{"debug text: enter play music", 0x82002690, 40, "EnterPlay: music loaded %f\n"};
inline constexpr String kDebugEnterPlayPresence{"debug text: enter play presence", 0x820026B8, 36,
                                                "EnterPlay: presence %f\n"};
inline constexpr String kDebugEnterPlayStart{"debug text: enter play start", 0x820026DC, 36, "EnterPlay: start %f\n"};
// The front end's empty file name.
inline constexpr String kEmptySongName{"empty song name", 0x8204B5EB, 1, ""};

// --- Console globals ----------------------------------------------------------
// The particles' time scale of each level in a two-player game.
inline constexpr Float kTwoPlayerLevelFloat0{"two-player level time scale 0", 0x821A0548, 1.0f};
inline constexpr Float kTwoPlayerLevelFloat1{"two-player level time scale 1", 0x821A054C, 1.0f};
inline constexpr Float kTwoPlayerLevelFloat2{"two-player level time scale 2", 0x821A0550, 1.0f};

// --- Entry points that play calls through the table (chosen) -----------------
inline constexpr uint32_t kEndOfPlayFunctions = kGameplayFunctions + 0x800;
// The controllers and the player slots' option mode.
inline constexpr Address kWasControlPressedEntry{"WasControlPressed", kEndOfPlayFunctions + 0x00, 4};
inline constexpr Address kEndPlayerOptionEntry{"EndPlayerOption", kEndOfPlayFunctions + 0x04, 4};
// The music stream's controls that play starts, holds and finishes with.
// The scene objects that entering play resets.
inline constexpr Address kRandomSpritesResetEntry{"RandomSpritesReset", kEndOfPlayFunctions + 0x30, 4};
inline constexpr Address kFlashListResetEntry{"FlashListReset", kEndOfPlayFunctions + 0x34, 4};
// Entry points of this half of play, for the script bindings.
inline constexpr Address kApplyPlayStateCommandEntry{"ApplyPlayStateCommand", kEndOfPlayFunctions + 0x40, 4};
inline constexpr Address kAwardAchievementsEntry{"AwardAchievements", kEndOfPlayFunctions + 0x44, 4};

inline constexpr const Value* kEndOfPlayValues[] = {
    &kPlayDebugValue.high, &kPlayDebugValue.low, &kFatalAchievementEvent, &kHitPercentScale,
    &kMeanPointsCeiling, &kDebugSongFinished, &kSongFinishedEvent, &kSongStoppedEvent, &kSongOutroEvent,
    &kLoopPassEvent, &kDebugEnterPlayDone, &kDebugEnterPlayRearmed, &kDebugEnterPlayChart,
    &kDebugEnterPlayVolume, &kDebugEnterPlayMusic, &kDebugEnterPlayPresence, &kDebugEnterPlayStart,
    &kEmptySongName, &kTwoPlayerLevelFloat0, &kTwoPlayerLevelFloat1, &kTwoPlayerLevelFloat2,
    &kWasControlPressedEntry, &kEndPlayerOptionEntry, &kRandomSpritesResetEntry, &kFlashListResetEntry, &kApplyPlayStateCommandEntry, &kAwardAchievementsEntry,
};

}  // namespace zt::guest::image
