#pragma once
// The game module's modes, play and play records: description keys, table keys,
// scales and debug texts.
#include "game/guest/image_data.h"
#include "game/guest/image_data_script.h"

namespace zt::guest::image {

// Chosen: functions from kScriptFunctions + 0x100, globals from kScriptGlobals + 0x1000.
inline constexpr uint32_t kGamePlayBindingsFunctions = kScriptFunctions + 0x100;
inline constexpr uint32_t kGamePlayBindingsGlobals = kScriptGlobals + 0x1000;

// The keys of the mode description that starts a game mode.
inline constexpr String kModeTrackNameKey{"mode description: track name key", 0, 16, "track"};
inline constexpr String kModeKindKey{"mode description: mode kind key", 0, 16, "kind"};
inline constexpr String kModeFirstFlagKey{"mode description: first player's flag key", 0, 16, "player1"};
inline constexpr String kModeSecondFlagKey{"mode description: second player's flag key", 0, 16, "player2"};
inline constexpr String kModeLevelKey{"mode description: level key", 0, 16, "level"};
inline constexpr String kModeTwoPlayerKey{"mode description: two-player argument key", 0, 16, "argument"};

// The game option: a boolean field of a global table, true while a started
// mode runs.
inline constexpr String kGameOptionTable{"game option table", 0, 32, "GameOptions"};
inline constexpr String kGameOptionKey{"game option key", 0, 32, "playing"};

// The player flags' table: the slot is ready, and its option byte.
inline constexpr String kPlayerReadyKey{"player flags: ready key", 0, 16, "ready"};
inline constexpr String kPlayerOptionKey{"player flags: option key", 0, 16, "option"};
// A slot is ready while its speed value is not below the records' default
// volume: one constant of the game serves both.
inline constexpr const Float& kPlayerReadyThreshold = kProgressVolumeConstant;
// The player table's one field: the set-up's mode argument.
inline constexpr String kPlayerTableKey{"player table key", 0, 16, "argument"};

// The play-record settings table.
inline constexpr String kRecordFirstSettingKey{"play record: first setting key", 0, 16, "style"};
inline constexpr String kRecordEffectsVolumeKey{"play record: effects volume key", 0, 16, "sfx"};
inline constexpr String kRecordMusicVolumeKey{"play record: music volume key", 0, 16, "music"};
inline constexpr String kRecordSecondSettingKey{"play record: second setting key", 0, 16, "option"};
// The scripts see volumes as percentages; stored volumes are fractions.
inline constexpr Float kRecordReadScale{"play record: volume read scale", 0, 100.0f};
inline constexpr Float kRecordWriteScale{"play record: volume write scale", 0, 0.01f};
// The volumes a settings reset stores: the records' own default.
inline constexpr const Float& kRecordDefaultVolume = kProgressVolumeConstant;

inline constexpr String kDbgGetPlayRecord{"debug: play record read", 0, 48, "GetPlayRecordTable: player %d\n"};
inline constexpr String kDbgSetPlayRecord{"debug: play record write", 0, 48, "SetPlayRecordTable: player %d\n"};

inline constexpr const Value* kGamePlayBindingValues[] = {
    &kModeTrackNameKey,       &kModeKindKey,          &kModeFirstFlagKey,       &kModeSecondFlagKey,
    &kModeLevelKey,           &kModeTwoPlayerKey,     &kGameOptionTable,        &kGameOptionKey,
    &kPlayerReadyKey,         &kPlayerOptionKey,      &kPlayerTableKey,         &kRecordFirstSettingKey,
    &kRecordEffectsVolumeKey, &kRecordMusicVolumeKey, &kRecordSecondSettingKey, &kRecordReadScale,
    &kRecordWriteScale,       &kDbgGetPlayRecord,     &kDbgSetPlayRecord,
};

}  // namespace zt::guest::image
