#pragma once
// The online module: the score submission's step and debug texts.
#include "game/guest/image_data.h"
#include "game/guest/image_data_script.h"

namespace zt::guest::image {

// Chosen: functions from kScriptFunctions + 0x400, globals from kScriptGlobals + 0x1C00.
inline constexpr uint32_t kOnlineBindingsFunctions = kScriptFunctions + 0x400;
inline constexpr uint32_t kOnlineBindingsGlobals = kScriptGlobals + 0x1C00;

inline constexpr Address kScoreSubmitStep{"ScoreSubmitStep", kOnlineBindingsGlobals + 0x00, 4};

inline constexpr const Value* kOnlineBindingValues[] = {
    &kScoreSubmitStep,
};

}  // namespace zt::guest::image
