// The leaderboard screen's draw: in state 5 one line per sorted row, from
// the first row (friends mode) or the top, and in each line one text per
// column entry, formatted by the column's kind.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_leaderboard.h"
#include "game/guest/image_data_text_ids.h"
#include "game/guest/image_data_text_layout.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/scene/math.h"
#include "game/guest/screens/leaderboard_records.h"
#include "game/guest/screens/leaderboard_screen.h"
#include "game/guest/screens/panel_records.h"
#include "game/guest/screens/sweep_text_element.h"
#include "game/guest/script/stats_rows.h"
#include "game/guest/ui/font_records.h"
#include "game/guest/ui/text_draw.h"
#include "game/guest/ui/text_ids.h"
#include "game/guest/ui/ui_sprites.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::ui {
namespace {

// Turns the rows of a finished read into text on screen, and draws nothing in any other state.
// DrawLeaderboardScreen walks the sorted index, asks CellText for a prepared text handle per row
// and column, then stores a transform in the font and draws the handle with it. CellText finds its
// value through FindLeaderboardColumn and formats it in one scratch block that the cells share in
// turn, so a cell's scratch contents last only until the next cell. The font's digitMode is shared
// state too: numeric cells set it and nothing here resets it.
constexpr uint32_t kRowSize = sizeof(script::StatsRow);
constexpr uint32_t kFormatUnits = 16;
constexpr uint32_t kTextBytes = 32;
// A prepared handle that draws nothing.
constexpr int32_t kNoText = 0x7FFFFFFF;

// The draw's guest scratch: the chosen format and an 8-bit cell text.
struct Scratch {
  uint32_t format;  // kFormatUnits 16-bit units
  uint32_t text;    // kTextBytes bytes
};

// The format is copied into guest memory first because the font call takes guest addresses. The
// last argument is one 32-bit word: a text address for string formats, or the integer itself for
// kind 4.
int32_t Prepare(rex::PPCContext& ctx, const Scratch& s, const image::WideString& format, uint32_t text) {
  CopyImageWideText(*ctx.memory, format, s.format, kFormatUnits);
  return CallEntry<&FontPrepareText>(ctx, image::kFontPrepareTextEntry, image::Read(image::kFont), s.format, text);
}

// Goes to the same entry as Prepare, but with a signature whose last argument is a double, so the
// value is passed as a floating-point argument.
int32_t PrepareNumber(rex::PPCContext& ctx, const Scratch& s, const image::WideString& format, double value) {
  CopyImageWideText(*ctx.memory, format, s.format, kFormatUnits);
  return rex::Call<int32_t, uint32_t, uint32_t, double>(ctx, image::Read(image::kFontPrepareTextEntry),
                                                        image::Read(image::kFont), s.format, value);
}

// An 8-bit registry text into the scratch text.
void CopyText(const rex::Memory& m, const image::String& text, uint32_t dest) {
  const std::string t = image::Read(m, text);
  // At most 31 bytes are kept, so the terminator written at dest + n still falls inside the
  // 32-byte buffer. A 40-byte text is cut to 31.
  const uint32_t n = uint32_t(std::min<size_t>(t.size(), kTextBytes - 1));
  m.WriteBytes(dest, t.data(), n);
  m.Write<uint8_t>(dest + n, 0);
}

// Builds the number from eight bytes, most significant first, so the result does not depend on the
// host's byte order. The bytes 3F F0 followed by six zeros give 1.0.
double ColumnDouble(const script::StatsColumn& c) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | c.value[i];
  double d;
  std::memcpy(&d, &bits, sizeof(d));
  return d;
}

// Uses only the first four value bytes, most significant first: 00 00 01 02 gives 258. The cast
// before each shift keeps a high top byte from being shifted into the sign of an int.
int32_t ColumnInt(const script::StatsColumn& c) {
  return int32_t(uint32_t(c.value[0]) << 24 | uint32_t(c.value[1]) << 16 | uint32_t(c.value[2]) << 8 | c.value[3]);
}

// The prepared text of one cell; kNoText when the cell stays empty.
int32_t CellText(rex::PPCContext& ctx, uint32_t screen, const Scratch& s, int32_t kind, uint32_t row) {
  const rex::Memory& m = *ctx.memory;
  Font* font = m.View<Font>(image::Read(image::kFont));
  // Turns the row's address back into its place in the rows array, which is what
  // FindLeaderboardColumn expects. This is the order of the read, not the line on screen.
  const uint32_t row_index = (row - uint32_t(m.View<LeaderboardScreen>(screen)->rows)) / kRowSize;
  auto column = [&](uint32_t id) -> const script::StatsColumn* {
    const int32_t i = FindLeaderboardColumn(ctx, screen, row_index, id);
    return i < 0 ? nullptr : &m.View<script::StatsRow>(row)->columns[i];
  };
  // The numeric kinds lay out in fixed-width figures (also when the
  // column is missing: the mode stays for the next text).
  if (kind >= 1 && kind <= kBoardKindRating) font->digitMode = 1;
  switch (kind) {
    case 0: {
      const script::StatsColumn* c = column(2);
      if (c == nullptr) return kNoText;
      // As an unsigned number a negative value becomes very large, so the single bound check below
      // rejects it as well: -1 becomes 4294967295.
      const uint32_t v = uint32_t(ColumnInt(*c));
      if (v >= image::kBoardKindTextCount) return kNoText;
      CopyText(m, *image::kBoardKindTexts[v], s.text);
      return Prepare(ctx, s, image::kBoardPlainFormat, s.text);
    }
    case 1: {
      const script::StatsColumn* c = column(1);
      if (c == nullptr) return kNoText;
      const double scale = image::Read(m, image::kBoardKind1Scale);
      return PrepareNumber(ctx, s, image::kBoardValueFormatA, ColumnDouble(*c) * scale);
    }
    case 2:
    case 3: {
      // Kind 2 reads id 3 and kind 3 reads id 4. These pairs must agree with ColumnIdOfKind, which
      // decides the ids a read asks for; otherwise the cell finds no column and stays empty.
      const script::StatsColumn* c = column(kind == 2 ? 3 : 4);
      if (c == nullptr) return kNoText;
      return PrepareNumber(ctx, s, kind == 2 ? image::kBoardValueFormatA : image::kBoardValueFormatB, ColumnDouble(*c));
    }
    case 4: {
      const script::StatsColumn* c = column(5);
      if (c == nullptr) return kNoText;
      return Prepare(ctx, s, image::kBoardValueFormatC, uint32_t(ColumnInt(*c)));
    }
    case 5: {
      const script::StatsColumn* c = column(6);
      if (c == nullptr) return kNoText;
      CallEntry<&FormatDurationText>(ctx, image::kFormatDurationTextEntry, s.text, 0u, kTextBytes, ColumnDouble(*c));
      return Prepare(ctx, s, image::kBoardPlainFormat, s.text);
    }
    case kBoardKindRank:
    case kBoardKindRating: {
      const script::StatsRow* r = m.View<script::StatsRow>(row);
      // Rank is widened without a sign, while rating is taken as a signed 64-bit number and passed
      // on as its bit pattern.
      const uint64_t value = kind == kBoardKindRank ? uint64_t(uint32_t(r->rank)) : uint64_t(int64_t(r->rating));
      CallEntry<&FormatNumberGrouped>(ctx, image::kFormatNumberGroupedEntry, s.text, value, kTextBytes);
      return Prepare(ctx, s, image::kBoardPlainFormat, s.text);
    }
    case kBoardKindName:
      // The name is formatted straight from the row's own field, without passing through the
      // scratch text.
      return Prepare(ctx, s, image::kBoardNameFormat, row + uint32_t(offsetof(script::StatsRow, name)));
    default:
      return kNoText;
  }
}

}  // namespace

void DrawLeaderboardScreen(rex::PPCContext& ctx, uint32_t screen) {
  const rex::Memory& m = *ctx.memory;
  LeaderboardScreen* e = m.View<LeaderboardScreen>(screen);
  if (e->state != kBoardRowsReady) return;

  // The base transform: the element placed at its position, less its
  // anchor point scaled by its size.
  const scene::Unit u = scene::ReadUnit(m);
  const scene::Vec3 a = scene::LoadVector(m, EmitSpriteQuad(ctx, 0, e->base.anchor));
  e = m.View<LeaderboardScreen>(screen);
  const scene::Vec3 size = scene::Load(e->base.size);
  // The anchor is a fraction of the size: an anchor x of 0.5 on a width of 200 moves the content
  // back by 100.
  const scene::Vec3 anchor{a.x * size.x, a.y * size.y, a.z * size.z};
  const scene::Mat4 base =
      scene::TranslateLocal(scene::TranslateLocal(scene::Load(e->base.local), scene::Load(e->base.position), u),
                            {-anchor.x, -anchor.y, -anchor.z}, u);
  const float window = e->base.tracks[0].value;
  const float unset = image::Read(m, image::kBoardUnsetValue);
  const float line_base = image::Read(m, image::kBoardLineBase);

  const int32_t count = e->sortedRows.count;
  // A friends read fetches the whole list, so paging happens here by skipping firstRow sorted
  // entries. The other modes already read just their page and start at 0.
  int32_t i = e->mode == kBoardModeFriends ? int32_t(e->firstRow) : 0;
  // Covers an empty list, a negative first row and one past the end; each draws nothing.
  if (i < 0 || i >= count) return;

  // One block of 64 bytes: the format takes the first 32 and the cell text the 32 after it.
  rex::StackScope scratch(ctx, 2 * kFormatUnits + kTextBytes);
  const Scratch s{scratch.address(), scratch.address() + 2 * kFormatUnits};
  const uint32_t font = image::Read(image::kFont);
  const uint32_t colours = screen + uint32_t(offsetof(UiElement, colours));
  const uint32_t own_style = screen + uint32_t(offsetof(UiElement, textureFlags));
  const uint32_t highlight_style = screen + uint32_t(offsetof(LeaderboardScreen, highlightStyle));

  float y = line_base;
  for (uint32_t lines = 0; lines < uint32_t(e->rowsToShow) && i < count; ++lines, ++i, y += float(e->lineSpacing)) {
    e = m.View<LeaderboardScreen>(screen);
    // Each index record is 8 bytes and its value is the address of a row, so the lines follow the
    // index order without the rows being moved.
    const uint32_t row = m.View<render::SortKeyRecord>(e->sortedRows.data + uint32_t(i) * 8)->value;
    const uint32_t rank = m.View<script::StatsRow>(row)->rank;
    const uint32_t columns = e->columns;
    const uint32_t n = columns != 0 ? uint32_t(e->columnCount) : 0;
    for (uint32_t c = 0; c < n; ++c) {
      const LeaderboardColumn col = *m.View<LeaderboardColumn>(columns + c * uint32_t(sizeof(LeaderboardColumn)));
      const float low = col.rangeLow;
      // The range includes its low end and excludes its high end: with 1 to 2 the column shows at
      // 1.5 but not at 2. A low end equal to the unset value shows the column at any window value.
      if (low != unset && !(low <= window && window < float(col.rangeHigh))) continue;
      const int32_t text = CellText(ctx, screen, s, col.columnKind, row);
      if (text == kNoText) continue;
      e = m.View<LeaderboardScreen>(screen);
      // The match is by rank, so a highlighted rank of 0 marks no line: rows of rank 0 never enter
      // the index.
      const uint32_t style = rank == uint32_t(e->highlightedRank) ? highlight_style : own_style;
      const scene::Mat4 placed = scene::TranslateLocal(scene::Load(e->base.second), {col.columnX, y, line_base}, u);
      // The transform must be in the font before DrawText runs, since it is not among the call's
      // arguments.
      scene::Store4x3(m.View<Font>(font)->transform, scene::MultiplyAffine(placed, base, u));
      CallEntry<&DrawText>(ctx, image::kDrawTextEntry, font, colours, text, int32_t(col.alignment),
                           int32_t(e->textStyle), 0u, style, -1, style, float(e->base.size.y), float(e->base.size.x),
                           unset);
    }
  }
}

}  // namespace zt::guest::ui
