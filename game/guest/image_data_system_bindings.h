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

// The interface events of the profile jobs and the storage device
// selector, and the number each carries as both of its values.
inline constexpr String kProfileJobRefusedEventName{"profile job refused event name", 0, 32, "ProfileJobRefused"};
inline constexpr Float kProfileJobRefusedEventValue{"profile job refused event value", 0, 0.0f};
inline constexpr String kNoDeviceEventName{"no storage device event name", 0, 32, "NoStorageDevice"};
inline constexpr String kDeviceChosenEventName{"storage device chosen event name", 0, 32, "StorageDeviceChosen"};
inline constexpr Float kDeviceEventValue{"storage device event value", 0, 0.0f};

// What the profile command and a started save give the script.
inline constexpr Word kProfileCommandResult{"profile command result", 0, 1};
inline constexpr Word kProfileSaveStartedResult{"profile save started result", 0, 1};

// The global script hooks called when a profile load or save starts.
inline constexpr Word kProfileLoadHook{"profile load started hook", 0, 1};
inline constexpr Word kProfileSaveHook{"profile save started hook", 0, 2};

// Debug texts.
inline constexpr String kDebugProfileJobPending{"debug text: profile job pending", 0, 64,
                                                "System: a profile job is pending\n"};
inline constexpr String kDebugProfileLoadBusy{"debug text: profile load not started", 0, 64,
                                              "System: profile load for player %d not started\n"};
inline constexpr String kDebugProfileSaveBusy{"debug text: profile save not started", 0, 64,
                                              "System: profile save for player %d not started\n"};
inline constexpr String kDebugProfileUser{"debug text: profile user bound", 0, 64,
                                          "System: player %d bound to user %d\n"};
inline constexpr String kDebugProfilePlayer{"debug text: current profile player", 0, 64,
                                            "System: current player %d\n"};

inline constexpr const Value* kSystemBindingValues[] = {
    &kGuestPlayerName,        &kProfileJobRefusedEventName, &kProfileJobRefusedEventValue,
    &kNoDeviceEventName,      &kDeviceChosenEventName,      &kDeviceEventValue,
    &kProfileCommandResult,   &kProfileSaveStartedResult,   &kProfileLoadHook,
    &kProfileSaveHook,        &kDebugProfileJobPending,     &kDebugProfileLoadBusy,
    &kDebugProfileSaveBusy,   &kDebugProfileUser,           &kDebugProfilePlayer,
};

}  // namespace zt::guest::image
