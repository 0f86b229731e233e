#pragma once
// The registry's entries for the second menu elements: one header per
// element family. Only the interface's own files include it; the rules of
// image_data.h hold.

// The sprite emitters, the sprite group, the two-quad element, the pulse.
#include "game/guest/image_data_lists.h"
#include "game/guest/image_data_menu_pages.h"
#include "game/guest/image_data_menu_sprites.h"
// The leaderboard screen.
#include "game/guest/image_data_leaderboard.h"
