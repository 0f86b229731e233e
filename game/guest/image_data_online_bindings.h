#pragma once
// The online module: the score submission's step and debug texts.
#include "game/guest/image_data.h"
#include "game/guest/image_data_script.h"

namespace zt::guest::image {

// Chosen: functions from kScriptFunctions + 0x400, globals from kScriptGlobals + 0x1C00.
inline constexpr uint32_t kOnlineBindingsFunctions = kScriptFunctions + 0x400;
inline constexpr uint32_t kOnlineBindingsGlobals = kScriptGlobals + 0x1C00;

// The score submission's step, 0 (idle) to 5.
inline constexpr Address kScoreSubmitStep{"ScoreSubmitStep", kOnlineBindingsGlobals + 0x00, 4};

// Debug texts: the session's owner (its 16-bit name, its console user) and
// a queue call with nothing to queue (the session's state).
inline constexpr String kDebugSessionStartUser{"debug text: session start user", 0, 48,
                                               "SessionStart: %ls (user %d)\n"};
inline constexpr String kDebugSessionQueueIdle{"debug text: session queue idle", 0, 48,
                                               "SessionQueueOps: nothing to queue (state %d)\n"};

inline constexpr const Value* kOnlineBindingValues[] = {
    &kScoreSubmitStep,
    &kDebugSessionStartUser,
    &kDebugSessionQueueIdle,
};

}  // namespace zt::guest::image
