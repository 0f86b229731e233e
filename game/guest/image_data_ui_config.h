#pragma once
// The registry's entries for the interface's readers of script tables and
// data files: the description keys of elements, quads, tracks and steps,
// the colour scan format, and the enumeration tables' names and keys.
// Included by image_data_ui.h; the rules of image_data.h hold.
#include <cstdint>

namespace zt::guest::image {

// The scan format of colour texts: four integers, filling its 12 bytes.
inline constexpr String kUiColourScanFormat{"interface colour scan format", 0x82003B88, 12, "%d %d %d %d"};

inline constexpr const Value* kUiConfigValues[] = {&kUiColourScanFormat};

}  // namespace zt::guest::image
