#pragma once
// The registry entries of the game, system and online binding modules.
// Included by the registry's own source and the modules' files only.
#include "game/guest/image_data_game_play.h"
#include "game/guest/image_data_game_songs.h"
#include "game/guest/image_data_system_bindings.h"
#include "game/guest/image_data_online_bindings.h"
