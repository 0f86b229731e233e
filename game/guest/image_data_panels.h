#pragma once
// The registry's entries for the framed panels: the nine-quad panel's
// border keys and proportions, the player meter's keys and constants, its
// mode re-lay, and the leaderboard column reader. Included by
// image_data_lists.h; the rules of image_data.h hold.
#include <cstdint>
#include <iterator>

#include "game/guest/image_data_lists_shared.h"

namespace zt::guest::image {

// --- Functions ---------------------------------------------------------------------
// The meter's mode re-lay (the bar layout of the fill quads' second
// coordinates), and one leaderboard column from its description table,
// which the leaderboard screen's configure calls per column.
inline constexpr Address kParamPanelApplyModeEntry{"ParamPanelApplyMode", kPanelFunctions + 0x00, 4};
inline constexpr Address kReadLeaderboardColumnEntry{"ReadLeaderboardColumn", kPanelFunctions + 0x04, 4};

// --- The nine-quad panel --------------------------------------------------------------
// A corner's share of the panel's width or height at most, and the number
// of corners across (chosen values).
inline constexpr Float kPanelCornerShare{"panel corner share", 0, 0.5f};
inline constexpr Float kPanelCornerCount{"panel corner count", 0, 2.0f};
// The border keys.
inline constexpr String kPanelKeyBorderV{"panel key border v", 0x82004678, 12, "borderV"};
inline constexpr String kPanelKeyBorderU{"panel key border u", 0x82004684, 12, "borderU"};
inline constexpr String kPanelKeyBorderHeight{"panel key border height", 0x82004690, 12, "borderH"};
inline constexpr String kPanelKeyBorderWidth{"panel key border width", 0x8200469C, 12, "borderW"};

// --- The leaderboard column -------------------------------------------------------------
// The kind key is the element type key's place, the alignment key the
// anchor key's; the x key is also the selector's title offset key.
inline constexpr const String& kPanelColumnKindKey = kListsColumnKindKey;     // 0x82003C0C
inline constexpr const String& kPanelColumnAlignmentKey = kElementKeyAnchor;  // 0x82003C78
inline constexpr String kPanelColumnHighKey{"leaderboard column key range high", 0x820046B4, 12, "showUntil"};
inline constexpr String kPanelColumnLowKey{"leaderboard column key range low", 0x820046C0, 12, "from"};
inline constexpr String kPanelOffsetKey{"panel key offset (column x, title offset)", 0x820046CC, 8, "offset"};
// The range a column without its keys keeps: always shown.
inline constexpr const Float& kPanelColumnUnset = kListsDefault;  // 0x82000944

// --- The player meter -------------------------------------------------------------------
// The frame's width per element width, the markers' gap and step per frame
// width, the fill's start and length per element width.
inline constexpr const Float& kMeterFrame = kListsFrame;          // 0x82000A0C
inline constexpr const Float& kMeterMarkerGap = kListsMarkerGap;  // 0x820008AC
inline constexpr Float kMeterFillStart{"meter fill start", 0x820046A8, 0.1f};
inline constexpr Float kMeterFillLength{"meter fill length", 0x820046AC, 0.8f};
inline constexpr Float kMeterMarkerStep{"meter marker step", 0x820046B0, 1.25f};
// The middle pieces' texture span, the ends counted in the fill, the
// approach per frame.
inline constexpr const Float& kMeterMidSpan = kListsMidSpan;    // 0x82000860
inline constexpr const Float& kMeterEnds = kListsEnds;          // 0x820006EC
inline constexpr const Float& kMeterApproach = kListsApproach;  // 0x82000724
// The options' limit (option mode) and maximum (table value mode).
inline constexpr const Float& kMeterOptionLimit = kListsOptionT;   // 0x821A0418
inline constexpr const Float& kMeterTableMaximum = kListsOptionV;  // 0x821A041C
// The bar layout's share of the height-to-width ratio and the factor its
// middle loses (chosen values).
inline constexpr Float kMeterBarAspectShare{"meter bar aspect share", 0, 0.5f};
inline constexpr Float kMeterBarMiddleFactor{"meter bar middle factor", 0, 2.0f};
// The player key, also the selector's.
inline constexpr String kPanelPlayerKey{"panel key player", 0x82004818, 8, "player"};
// The meter's description keys.
inline constexpr String kMeterKeyColour{"meter key fill colour", 0x820049FC, 12, "fillColour"};
inline constexpr String kMeterKeySnap{"meter key snap", 0x82004A08, 12, "snap"};
inline constexpr String kMeterKeyBarHeight{"meter key bar height", 0x82004A14, 16, "barHeight"};
inline constexpr String kMeterKeyBarLength{"meter key bar length", 0x82004A24, 16, "barLength"};
inline constexpr String kMeterKeyBarY1{"meter key bar y 1", 0x82004A34, 12, "barY1"};
inline constexpr String kMeterKeyBarX1{"meter key bar x 1", 0x82004A40, 12, "barX1"};
inline constexpr String kMeterKeyBarY0{"meter key bar y 0", 0x82004A4C, 12, "barY0"};
inline constexpr String kMeterKeyBarX0{"meter key bar x 0", 0x82004A58, 12, "barX0"};
inline constexpr String kMeterKeyFillVSpan{"meter key fill v span", 0x82004A64, 12, "fillVSpan"};
inline constexpr String kMeterKeyFillUSpan{"meter key fill u span", 0x82004A70, 12, "fillUSpan"};
inline constexpr String kMeterKeyFillV{"meter key fill v", 0x82004A7C, 8, "fillV"};
inline constexpr String kMeterKeyFillU{"meter key fill u", 0x82004A84, 8, "fillU"};
inline constexpr String kMeterKeyFrameVSpan{"meter key frame v span", 0x82004A8C, 16, "frameVSpan"};
inline constexpr String kMeterKeyFrameUSpan{"meter key frame u span", 0x82004A9C, 16, "frameUSpan"};
inline constexpr String kMeterKeyFrameV{"meter key frame v", 0x82004AAC, 12, "frameV"};
inline constexpr String kMeterKeyFrameU{"meter key frame u", 0x82004AB8, 12, "frameU"};

inline constexpr const Value* kPanelValues[] = {
    &kParamPanelApplyModeEntry,
    &kReadLeaderboardColumnEntry,
    &kPanelCornerShare,
    &kPanelCornerCount,
    &kPanelKeyBorderV,
    &kPanelKeyBorderU,
    &kPanelKeyBorderHeight,
    &kPanelKeyBorderWidth,
    &kPanelColumnHighKey,
    &kPanelColumnLowKey,
    &kPanelOffsetKey,
    &kMeterFillStart,
    &kMeterFillLength,
    &kMeterMarkerStep,
    &kMeterBarAspectShare,
    &kMeterBarMiddleFactor,
    &kPanelPlayerKey,
    &kMeterKeyColour,
    &kMeterKeySnap,
    &kMeterKeyBarHeight,
    &kMeterKeyBarLength,
    &kMeterKeyBarY1,
    &kMeterKeyBarX1,
    &kMeterKeyBarY0,
    &kMeterKeyBarX0,
    &kMeterKeyFillVSpan,
    &kMeterKeyFillUSpan,
    &kMeterKeyFillV,
    &kMeterKeyFillU,
    &kMeterKeyFrameVSpan,
    &kMeterKeyFrameUSpan,
    &kMeterKeyFrameV,
    &kMeterKeyFrameU,
};

}  // namespace zt::guest::image
