#pragma once
// The registry's entries for the selector (the buffered panel, type 6): the
// keys of its description table and the box width its texts are drawn in.
// The image places it shares with the other menu elements are the
// references of image_data_lists.h. Included at the end of
// image_data_lists.h; the rules of image_data.h hold.
#include <cstdint>

#include "game/guest/image_data_panels.h"

namespace zt::guest::image {

// --- Functions ----------------------------------------------------------------------
// The deleting destructor (slot 0).
inline constexpr Address kBufferedPanelElementDeletingDestructEntry{"BufferedPanelElementDeletingDestruct",
                                                                    kSelectorFunctions + 0x000, 4};

// --- Description keys ---------------------------------------------------------------
// The four text looks: title and shown entry, enabled and disabled.
inline constexpr String kSelectorKeyTitleLook{"selector key title look", 0x82004924, 20, "titleLook"};
inline constexpr String kSelectorKeyTitleLookDisabled{"selector key title look disabled", 0x82004910, 20,
                                                      "titleLookOff"};
inline constexpr String kSelectorKeyEntryLook{"selector key entry look", 0x820048FC, 20, "entryLook"};
inline constexpr String kSelectorKeyEntryLookDisabled{"selector key entry look disabled", 0x820048E8, 20,
                                                      "entryLookOff"};
// The text sub-table and its fields: face, title offset, size, title text.
inline constexpr String kSelectorKeyText{"selector key text table", 0x820048DC, 12, "textInfo"};
inline constexpr const String& kSelectorKeyFace = kTextElementKeyFace;     // 0x820048D4
inline constexpr const String& kSelectorKeyTitleOffset = kPanelOffsetKey;  // 0x820046CC
inline constexpr const String& kSelectorKeyTextSize = kElementKeyHeight;   // 0x82003C80
inline constexpr const String& kSelectorKeyTitleText = kListsTextKey;      // 0x82004624
// The player whose events move the selection (-1 when not a number).
inline constexpr const String& kSelectorKeyPlayer = kPanelPlayerKey;  // 0x82004818
// The bar: its height and its three quads' descriptions.
inline constexpr String kSelectorKeyBarHeight{"selector key bar height", 0x820048C8, 12, "barHeight"};
inline constexpr String kSelectorKeyBarLeft{"selector key bar left", 0x820048BC, 12, "barLeft"};
inline constexpr String kSelectorKeyBarMiddle{"selector key bar middle", 0x820048A8, 20, "barMiddle"};
inline constexpr String kSelectorKeyBarRight{"selector key bar right", 0x8200489C, 12, "barRight"};
// The colour text of the four highlight colours.
inline constexpr String kSelectorKeyHighlight{"selector key highlight", 0x8200488C, 16, "highlight"};
// The look's colour key is the style table's.
inline constexpr const String& kSelectorKeyLookColour = kListsColourKey;  // 0x82003C5C

// --- Constants ----------------------------------------------------------------------
// The box width both texts are drawn in (a chosen value: the screen's width).
inline constexpr Float kSelectorBoxWidth{"selector box width", 0x82003250, 640.0f};

inline constexpr const Value* kSelectorValues[] = {
    &kBufferedPanelElementDeletingDestructEntry,
    &kSelectorKeyTitleLook,
    &kSelectorKeyTitleLookDisabled,
    &kSelectorKeyEntryLook,
    &kSelectorKeyEntryLookDisabled,
    &kSelectorKeyText,
    &kSelectorKeyBarHeight,
    &kSelectorKeyBarLeft,
    &kSelectorKeyBarMiddle,
    &kSelectorKeyBarRight,
    &kSelectorKeyHighlight,
    &kSelectorBoxWidth,
};

}  // namespace zt::guest::image
