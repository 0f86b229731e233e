#pragma once
// The system module: event names and values, constants, the guest player's
// name and debug texts.
#include "game/guest/image_data.h"
#include "game/guest/image_data_script.h"

namespace zt::guest::image {

// Chosen: functions from kScriptFunctions + 0x300, globals from kScriptGlobals + 0x1800.
inline constexpr uint32_t kSystemBindingsFunctions = kScriptFunctions + 0x300;
inline constexpr uint32_t kSystemBindingsGlobals = kScriptGlobals + 0x1800;

inline constexpr String kGuestPlayerName{"guest player name", 0, 16, "Guest"};

inline constexpr const Value* kSystemBindingValues[] = {
    &kGuestPlayerName,
};

}  // namespace zt::guest::image
