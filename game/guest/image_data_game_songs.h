#pragma once
// The game module's songs, leaderboard views, system panels and content job:
// event names and values, constants, the launch path and debug texts.
#include "game/guest/image_data.h"
#include "game/guest/image_data_script.h"

namespace zt::guest::image {

// Chosen: functions from kScriptFunctions + 0x200, globals from kScriptGlobals + 0x1400.
inline constexpr uint32_t kGameSongBindingsFunctions = kScriptFunctions + 0x200;
inline constexpr uint32_t kGameSongBindingsGlobals = kScriptGlobals + 0x1400;

inline constexpr String kContentScanDoneEvent{"content scan completion event", 0, 32, "ContentScanDone"};

inline constexpr const Value* kGameSongBindingValues[] = {
    &kContentScanDoneEvent,
};

}  // namespace zt::guest::image
