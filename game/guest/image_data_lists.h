#pragma once
// The registry's entries for the menu elements that let the player choose:
// the shared places (image_data_lists_shared.h), then each element
// family's own header. Only the interface's own files include it; the rules
// of image_data.h hold.
#include "game/guest/image_data_lists_shared.h"

// The nine-quad panel and player meter, the list entries, the selector,
// the song list.
#include "game/guest/image_data_list_element.h"
#include "game/guest/image_data_list_entries.h"
#include "game/guest/image_data_panels.h"
#include "game/guest/image_data_selector.h"
