#pragma once
// The records of the framed panels: the nine-quad panel (type 3), the
// player meter (type 4) and the leaderboard screen's column entry that the
// panel readers fill.
#include <cstddef>
#include <cstdint>

#include "game/guest/ui/ui_records.h"

namespace zt::guest::ui {

// The nine-quad panel: a frame or background whose corners keep their size
// while the edges and the centre stretch.
inline constexpr uint32_t kPanelPieceCount = 9;
// The pieces, in drawing order.
enum PanelPiece : uint32_t {
  kPieceCornerOrigin = 0,
  kPieceCornerAlongX = 1,
  kPieceCornerAlongY = 2,
  kPieceCornerOpposite = 3,
  kPieceCentre = 4,
  kPieceEdgeXNear = 5,
  kPieceEdgeYNear = 6,
  kPieceEdgeXFar = 7,
  kPieceEdgeYFar = 8,
};

struct PanelElement {
  UiElement base;                   // +0
  UiQuad pieces[kPanelPieceCount];  // +692
  be<float> borderWidth;            // +2060: the largest corner width
  be<float> borderHeight;           // +2064: the largest corner height
  be<float> borderU;                // +2068: a corner's width in texture coordinates
  be<float> borderV;                // +2072: a corner's height in texture coordinates
};
static_assert(sizeof(PanelElement) == 2076);
static_assert(offsetof(PanelElement, pieces) == 692);
static_assert(offsetof(PanelElement, borderWidth) == 2060);
static_assert(offsetof(PanelElement, borderHeight) == 2064);
static_assert(offsetof(PanelElement, borderU) == 2068);
static_assert(offsetof(PanelElement, borderV) == 2072);

// The player meter: a frame strip, three markers and a fill strip whose
// length follows a fraction of one player's slot.
inline constexpr uint32_t kMeterQuadCount = 9;
enum MeterQuad : uint32_t {
  kMeterFillLeft = 0,
  kMeterFillMiddle = 1,
  kMeterFillRight = 2,
  kMeterMarkerFirst = 3,
  kMeterFrameLeft = 6,
  kMeterFrameMiddle = 7,
  kMeterFrameRight = 8,
};
inline constexpr uint32_t kMeterFillQuads = 3;
inline constexpr uint32_t kMeterMarkers = 3;

// The bar positions of the two modes and the bar's size, which the mode
// re-lay writes into the fill quads' second coordinates.
struct MeterBarLayout {
  be<float> unused0;       // +740
  be<float> origin[2][3];  // +744: mode 0's x, y, z; +756: mode 1's
  be<float> length;        // +768: L
  be<float> height;        // +772: B
  be<float> unused36;      // +776
};
static_assert(sizeof(MeterBarLayout) == 40);
static_assert(offsetof(MeterBarLayout, origin) == 4);
static_assert(offsetof(MeterBarLayout, length) == 28);
static_assert(offsetof(MeterBarLayout, height) == 32);

struct ParamPanelElement {
  UiElement base;                 // +0
  be<int32_t> playerIndex;        // +692: the player slot shown
  be<float> frameU;               // +696: the frame's and markers' texture rectangle
  be<float> frameV;               // +700
  be<float> unused704;            // +704
  be<float> frameUSpan;           // +708
  be<float> frameVSpan;           // +712
  be<float> unused716;            // +716
  be<float> fillU;                // +720: the fill's texture rectangle
  be<float> fillV;                // +724
  be<float> unused728;            // +728
  be<float> fillUSpan;            // +732: both ends together
  be<float> fillVSpan;            // +736
  MeterBarLayout bar;             // +740
  UiQuad quads[kMeterQuadCount];  // +780: fill left, middle, right; markers; frame left, middle, right
  uint8_t fillColour[4];          // +2148: all corners of the fill quads
  be<float> shownFraction;        // +2152
  uint8_t snapPending;            // +2156: the next change jumps to its target
  uint8_t lastOption;             // +2157: the slot's option byte as last seen
  uint8_t pad2158[2];
};
static_assert(sizeof(ParamPanelElement) == 2160);
static_assert(offsetof(ParamPanelElement, playerIndex) == 692);
static_assert(offsetof(ParamPanelElement, frameU) == 696);
static_assert(offsetof(ParamPanelElement, frameUSpan) == 708);
static_assert(offsetof(ParamPanelElement, fillU) == 720);
static_assert(offsetof(ParamPanelElement, fillUSpan) == 732);
static_assert(offsetof(ParamPanelElement, fillVSpan) == 736);
static_assert(offsetof(ParamPanelElement, bar) == 740);
static_assert(offsetof(ParamPanelElement, quads) == 780);
static_assert(offsetof(ParamPanelElement, fillColour) == 2148);
static_assert(offsetof(ParamPanelElement, shownFraction) == 2152);
static_assert(offsetof(ParamPanelElement, snapPending) == 2156);
static_assert(offsetof(ParamPanelElement, lastOption) == 2157);

// One column of the leaderboard screen (an array of them at the screen's
// +692).
struct LeaderboardColumn {
  be<int32_t> columnKind;  // +0: kinds 0 to 5 name the statistics column read
  be<uint32_t> unused4;    // +4
  be<float> columnX;       // +8: where the column's texts start
  be<float> rangeLow;      // +12: the shown range of the screen's first track
  be<float> rangeHigh;     // +16
  be<int32_t> alignment;   // +20: the texts' alignment
  be<uint32_t> unused24;   // +24
};
static_assert(sizeof(LeaderboardColumn) == 28);
static_assert(offsetof(LeaderboardColumn, columnX) == 8);
static_assert(offsetof(LeaderboardColumn, rangeLow) == 12);
static_assert(offsetof(LeaderboardColumn, rangeHigh) == 16);
static_assert(offsetof(LeaderboardColumn, alignment) == 20);

}  // namespace zt::guest::ui
