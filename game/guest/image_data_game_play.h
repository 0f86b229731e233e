#pragma once
// The game module's modes, play and play records: description keys, table keys,
// scales and debug texts.
#include "game/guest/image_data.h"
#include "game/guest/image_data_script.h"

namespace zt::guest::image {

// Chosen: functions from kScriptFunctions + 0x100, globals from kScriptGlobals + 0x1000.
inline constexpr uint32_t kGamePlayBindingsFunctions = kScriptFunctions + 0x100;
inline constexpr uint32_t kGamePlayBindingsGlobals = kScriptGlobals + 0x1000;

inline constexpr String kModeTrackNameKey{"mode description: track name key", 0, 16, "track"};

inline constexpr const Value* kGamePlayBindingValues[] = {
    &kModeTrackNameKey,
};

}  // namespace zt::guest::image
