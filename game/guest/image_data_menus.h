#pragma once
// The registry's entries for the second share of the menu elements: one
// header per element family. Included by image_data.h; the rules there
// hold.
#include "game/guest/image_data_leaderboard.h"
