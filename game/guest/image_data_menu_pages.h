#pragma once
// The registry's entries for the text list (type 5), the scrolling text
// page (type 12) and its text-lines file: the page's configure, the keys of
// both descriptions, the text list's key pattern and the page's fade and
// scroll constants. Image places that earlier parts entered are named here
// as references to their entries (one entry per place). Only the interface's
// own files include it; the rules of image_data.h hold.
#include <cstdint>

#include "game/guest/image_data_panels.h"
#include "game/guest/image_data_text.h"
#include "game/guest/image_data_ui.h"

namespace zt::guest::image {

// --- Chosen places ----------------------------------------------------------------------
inline constexpr uint32_t kPagesFunctions = kChosenBase + 0x88400;

// The page's configure, which its class table's configure slot continues in.
inline constexpr Address kConfigureStyledTextElementEntry{"ConfigureStyledTextElement", kPagesFunctions + 0x00, 4};

// --- Shared image places as these elements read them --------------------------------------
inline constexpr const Float& kPagesZero = kClearedFieldFloat;          // 0x820006E8
inline constexpr const Float& kPagesOne = kUnitFloat;                   // 0x820006D8
inline constexpr const Float& kPagesColourScale = kUiLerpLimit;         // 0x82004554
inline constexpr const Float& kPagesLineSpacing = kPlayUpY;             // 0x82000944
inline constexpr const Float& kPagesHeadingGap = kPlayK085C;            // 0x8200085C
inline constexpr const Float& kPagesScaleBase = kPlayK08B8;             // 0x820008B8
inline constexpr const Float& kPagesScaleSlope = kBurstSecondTilt;      // 0x82000A0C
inline constexpr const String& kPagesTriggerEvent = kNoteHitEvent;      // 0x82000A90
inline constexpr const String& kPagesTextKey = kTextElementKeyText;     // 0x82004624
inline constexpr const WideString& kPagesLineFormat = kTextFormatWide;  // 0x820043D0

// --- The text list ------------------------------------------------------------------------
// The trigger id's key (the players' key of the menu elements).
inline constexpr const String& kPagesTriggerKey = kPanelPlayerKey;  // 0x82004818
// The start velocity, the velocity change per update and the full life.
inline constexpr String kTextListKeyVelocityX{"text list key velocity x", 0, 12, "velocityX"};
inline constexpr String kTextListKeyVelocityY{"text list key velocity y", 0, 12, "velocityY"};
inline constexpr String kTextListKeyChangeX{"text list key velocity change x", 0, 12, "changeX"};
inline constexpr String kTextListKeyChangeY{"text list key velocity change y", 0, 12, "changeY"};
inline constexpr String kTextListKeyLife{"text list key life", 0, 8, "life"};
// The pattern of the seven kinds' sub-table keys (the kind as its number).
inline constexpr String kTextListKindKeyPattern{"text list kind key pattern", 0x82004C70, 8, "kind%d"};

// --- The text page ------------------------------------------------------------------------
// The description's keys: the face, the body and heading sizes and looks.
inline constexpr String kTextPageKeyFace{"text page key face", 0, 12, "textStyle"};
inline constexpr String kTextPageKeyBodySize{"text page key body size", 0, 12, "bodySize"};
inline constexpr String kTextPageKeyHeadingSize{"text page key heading size", 0, 12, "headingSize"};
inline constexpr String kTextPageKeyBodyLook{"text page key body look", 0, 12, "bodyLook"};
inline constexpr String kTextPageKeyHeadingLook{"text page key heading look", 0, 12, "headingLook"};
// The scroll speed an update leaves for the next one, in units per second,
// and the scroll position the page restarts from once it has passed.
inline constexpr Float kTextPageRestingSpeed{"text page resting speed", 0x82004850, 40.0f};
inline constexpr Float kTextPageRestartScroll{"text page restart scroll", 0x82004854, -360.0f};
// The fade: lines above the top band's end fade in from the page's top,
// lines from the bottom band's start fade out; the factor turns a distance
// into a level.
inline constexpr Float kTextPageTopBandEnd{"text page top band end", 0x82004858, 160.0f};
inline constexpr Float kTextPageFadeFactor{"text page fade factor", 0x8200485C, 0.025f};
inline constexpr Float kTextPageBottomBandStart{"text page bottom band start", 0x82004860, 400.0f};
// The gap before a body line, as a fraction of the element's height.
inline constexpr Float kTextPageBodyGap{"text page body gap", 0x82004864, 0.25f};
// The impulse events: the first adds the step to the scroll speed, the
// second clears it.
inline constexpr String kTextPagePushEvent{"text page push event", 0, 16, "PAGE_PUSH"};
inline constexpr String kTextPageStopEvent{"text page stop event", 0, 16, "PAGE_STOP"};
inline constexpr Float kTextPagePushStep{"text page push step", 0, 120.0f};

inline constexpr const Value* kMenuPagesValues[] = {
    &kConfigureStyledTextElementEntry,
    &kTextListKeyVelocityX,
    &kTextListKeyVelocityY,
    &kTextListKeyChangeX,
    &kTextListKeyChangeY,
    &kTextListKeyLife,
    &kTextListKindKeyPattern,
    &kTextPageKeyFace,
    &kTextPageKeyBodySize,
    &kTextPageKeyHeadingSize,
    &kTextPageKeyBodyLook,
    &kTextPageKeyHeadingLook,
    &kTextPageRestingSpeed,
    &kTextPageRestartScroll,
    &kTextPageTopBandEnd,
    &kTextPageFadeFactor,
    &kTextPageBottomBandStart,
    &kTextPageBodyGap,
    &kTextPagePushEvent,
    &kTextPageStopEvent,
    &kTextPagePushStep,
};

}  // namespace zt::guest::image
