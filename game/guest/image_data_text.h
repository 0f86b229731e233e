#pragma once
// The registry's text entries: the strings file and pool, the text ids, the
// font, the layout and drawing, and the text element with its effects. The
// rules of image_data.h hold.
#include "game/guest/image_data_text_element.h"
#include "game/guest/image_data_text_font.h"
#include "game/guest/image_data_text_ids.h"
#include "game/guest/image_data_text_layout.h"
#include "game/guest/image_data_text_strings.h"
