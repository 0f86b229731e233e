#pragma once
// The registry's entries for the second menu elements: one header per
// element family. Only the interface's own files include it; the rules of
// image_data.h hold.
#include "game/guest/image_data_menu_pages.h"
