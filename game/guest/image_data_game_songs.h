#pragma once
// The game module's songs, leaderboard views, system panels and content job:
// event names and values, constants, the launch path and debug texts.
#include "game/guest/image_data.h"
#include "game/guest/image_data_script.h"

namespace zt::guest::image {

// Chosen: functions from kScriptFunctions + 0x200, globals from kScriptGlobals + 0x1400.
inline constexpr uint32_t kGameSongBindingsFunctions = kScriptFunctions + 0x200;
inline constexpr uint32_t kGameSongBindingsGlobals = kScriptGlobals + 0x1400;

// The event that tells the scripts the content job has ended (or never
// started), with both of its values.
inline constexpr String kContentScanDoneEvent{"content scan completion event", 0, 32, "ContentScanDone"};
inline constexpr Float kContentScanDoneValue{"content scan completion value", 0, 0.0f};
// What GetCurrentSongWord answers when the current song is in no pack.
inline constexpr Float kNoSongWord{"current song word without a pack", 0, -1.0f};
// A locked firework's icon lies at this value less the pack's icon size
// (the progress records' volume default).
inline constexpr const Float& kSongIconConstant = kProgressVolumeConstant;
// The play time and its timer after the end-of-song steps.
inline constexpr Float kPlayTimerReset{"play timers after the end-of-song steps", 0, 0.0f};
// The program image the title launch starts.
inline constexpr String kTitleImagePath{"title launch image path", 0, 64, "game:\\default.xex"};

inline constexpr String kDebugScanStarted{"debug text: content scan started", 0, 48, "StartContentScan: started\n"};
inline constexpr String kDebugScanRefused{"debug text: content scan refused", 0, 48,
                                          "StartContentScan: the job thread is busy\n"};
inline constexpr String kDebugScanFinished{"debug text: content scan finished", 0, 48,
                                           "PollWorkerThread: job finished\n"};
inline constexpr String kDebugScanIdle{"debug text: content scan idle", 0, 48, "PollWorkerThread: no job\n"};
inline constexpr String kDebugScanNotReleased{"debug text: job not released", 0, 48,
                                              "PollWorkerThread: job not released\n"};
inline constexpr String kDebugAwardAchievements{"debug text: award achievements", 0, 48,
                                                "AwardAchievements: bits %08x\n"};

inline constexpr const Value* kGameSongBindingValues[] = {
    &kContentScanDoneEvent,   &kContentScanDoneValue, &kNoSongWord,        &kPlayTimerReset, &kTitleImagePath,
    &kDebugScanStarted,       &kDebugScanRefused,     &kDebugScanFinished, &kDebugScanIdle,  &kDebugScanNotReleased,
    &kDebugAwardAchievements,
};

}  // namespace zt::guest::image
