// The small routines of the text layout: the prepared-text slots, the
// per-call reset of the Font, the line-fit test, the layout's node list and
// the corner colours.
#include <atomic>
#include <cstring>
#include <optional>

#include "console/crt/format.h"
#include "game/guest/image_data_text_font.h"
#include "game/guest/image_data_text_layout.h"
#include "game/guest/ui/font_records.h"
#include "game/guest/ui/text_draw.h"
#include "game/guest/ui/text_units.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::ui {

// Formats into the Font's next free slot and returns the complement of its number: slot 0 gives
// -1, slot 1 gives -2, and ~ turns the result back into the number. The slots start at the Font's
// own address, kPreparedSlotBytes apart.
int32_t FontPrepareTextWith(rex::PPCContext &ctx, uint32_t font,
                            uint32_t format, console::FormatArgs &args) {
  Font *f = ctx.memory->View<Font>(font);
  const int32_t n = f->preparedCount;
  if (n >= kPreparedSlotCount) {
    // The static flag limits the warning to one for the whole run, and exchange lets a single
    // thread find it false.
    static std::atomic<bool> noted{false};
    if (!noted.exchange(true))
      REX_CORE_WARN("[ui] all {} prepared-text slots of the frame are in use: "
                    "further texts are not drawn",
                    kPreparedSlotCount);
    return kPreparedNone;
  }
  console::CrtSwprintfS(ctx, font + uint32_t(n) * kPreparedSlotBytes,
                        kPreparedSlotUnits, format, args);
  f->preparedCount = n + 1;
  return ~n;
}

void FontPrepareTextEntry(rex::PPCContext &ctx, uint8_t *) {
  // The values to format start after the font and the format, which take the first two argument
  // places.
  console::ContextArgs args(ctx, 2);
  ctx.r[3] = rex::abi::ToRegister(
      FontPrepareTextWith(ctx, uint32_t(ctx.r[3]), uint32_t(ctx.r[4]), args));
}

int32_t FontPrepareText(rex::PPCContext &ctx, uint32_t font, uint32_t format,
                        uint32_t value) {
  const console::FormatValue values[] = {{false, value, 0}};
  console::ValueArgs args(values);
  return FontPrepareTextWith(ctx, font, format, args);
}

// Puts the options of one text call back to neutral. A charLimit of -1 means no limit, while 0
// would end Layout::Run before its first unit; unset textLeft and textTop make Layout::Emit take
// the origin instead. The origin, text colour and prepared count stay as they are.
void FontResetState(rex::PPCContext &ctx, uint32_t font) {
  const rex::Memory &m = *ctx.memory;
  const float zero = image::Read(m, image::kTextZero);
  const float one = image::Read(m, image::kTextOne);
  const float unset = image::Read(m, image::kFontUnsetMarker);
  Font *f = m.View<Font>(font);
  f->charLimit = -1;
  f->digitMode = 0;
  f->colourLocked = 0;
  f->tightSpacingOn = 0;
  f->resetBytes[0] = 0;
  f->resetBytes[1] = 0;
  f->resetZero = zero;
  f->letterSpacing = zero;
  for (auto &v : f->resetZeros)
    v = zero;
  f->sizeScale = one;
  for (auto &v : f->resetOnes)
    v = one;
  f->textLeft = unset;
  f->textTop = unset;
  for (auto &v : f->resetUnset)
    v = unset;
  // Without a listener and a request of 3, Layout::Emit makes no virtual call and skips its walk
  // for the extents.
  f->layoutListener = 0;
  for (auto &r : f->extentRequests)
    r.request = 0;
}

namespace {

// Measures single units through the layout's measuring mode with the
// Font's face, size and spacing of the call in progress.
// The Font is viewed at the first measure, unless the caller holds its
// view.
class UnitMeasure {
public:
  UnitMeasure(rex::PPCContext &ctx, uint32_t font, Font *f)
      : ctx_(ctx), font_(font), f_(f), buffer_(ctx, 4) {}
  float operator()(uint16_t unit) {
    const rex::Memory &m = *ctx_.memory;
    m.Write<uint16_t>(buffer_.address(), unit);
    m.Write<uint16_t>(buffer_.address() + 2, 0);
    Font *f = font_view();
    if (!zero_)
      zero_ = image::Read(m, image::kTextZero);
    // A wrap width of zero turns off Layout's wrap tests, so this nested layout cannot come back
    // into FontBreakNeededIn. The measuring mode also leaves the node list of the outer layout
    // alone.
    return LayoutTextIn(ctx_, font_, f, buffer_.address(), f->currentFace,
                        kLayoutMeasure, f->currentSize, *zero_, f->lineSpacing);
  }
  Font *font_view() {
    if (f_ == nullptr)
      f_ = ctx_.memory->View<Font>(font_);
    return f_;
  }

private:
  rex::PPCContext &ctx_;
  uint32_t font_;
  Font *f_;
  std::optional<float> zero_;
  rex::StackScope buffer_;
};

bool IsClosingMark(const rex::Memory &m, uint16_t unit) {
  if (unit == 0)
    return false;
  const image::WideString &marks = image::kTextClosingMarks;
  for (uint32_t i = 0; i + 2 <= marks.size; i += 2) {
    const uint16_t mark = m.Read<uint16_t>(marks.address + i);
    if (mark == 0)
      break;
    if (mark == unit)
      return true;
  }
  return false;
}

} // namespace

uint32_t FontBreakNeeded(rex::PPCContext &ctx, uint32_t font, uint32_t,
                         uint32_t text, float pen, float limit) {
  return FontBreakNeededIn(ctx, font, nullptr, text, pen, limit);
}

// Answers 1 when the next piece would reach the limit. From a space, the piece is that space and
// the units up to the next space, line feed or end; from a wide unit, it is that unit and a
// closing mark after it. Any other first unit answers 0.
uint32_t FontBreakNeededIn(rex::PPCContext &ctx, uint32_t font, Font *f,
                           uint32_t text, float pen, float limit) {
  const rex::Memory &m = *ctx.memory;
  const TextUnits units(m, text);
  UnitMeasure measure(ctx, font, f);
  const uint16_t first = units[0];
  float w;
  if (first == kSpaceUnit) {
    w = measure(kSpaceUnit);
    uint32_t i = 1;
    for (uint16_t u = units[i]; u != kSpaceUnit && u != kLineFeedUnit && u != 0;
         u = units[i]) {
      if (u != kTildeUnit) {
        w = w + measure(u);
        ++i;
        continue;
      }
      if (units[i + 1] == kTildeUnit) {
        // A long code: a forced break starts the pen at the origin again;
        // every code counts one text size.
        if (units[i + 2] == '/' && units[i + 3] == 'n')
          pen = measure.font_view()->originX;
        // With i on the first tilde of ~~/n~, i + 2 is the slash and the result is i + 5. The unit
        // after the closing tilde is skipped too, as in Layout::LongCode.
        i = units.SkipPastTilde(i + 2);
        if (units[i] != 0)
          ++i;
        w = w + measure.font_view()->currentSize;
      } else if (units[i + 1] != 0) {
        // A short code: its letter, up to the next tilde, and a doubled
        // tilde after it.
        i = units.SkipPastTilde(i + 2);
        if (units[i] == kTildeUnit)
          ++i;
      } else {
        ++i; // a tilde ending the text
      }
    }
    // Ending exactly on the limit does not fit: pen 90, width 10 and limit 100 give 1.
    return limit > pen + w ? 0 : 1;
  }
  if (first < kFirstWideUnit)
    return 0;
  w = measure(first);
  if (IsClosingMark(m, units[1]))
    w = w + measure(units[1]);
  return limit > pen + w ? 0 : 1;
}

// Nodes go in at the front, so Layout::Emit, walking from the head, draws the last one first. The
// node must not be in the list already, since both its links are overwritten.
void NodeListPushFront(rex::PPCContext &ctx, uint32_t list, uint32_t node) {
  const rex::Memory &m = *ctx.memory;
  TextNodeList *l = m.View<TextNodeList>(list);
  TextLayoutNode *n = m.View<TextLayoutNode>(node);
  const uint32_t head = l->head;
  n->prev = 0;
  n->next = head;
  if (head != 0) {
    m.View<TextLayoutNode>(head)->prev = node;
  } else {
    l->tail = node;
  }
  l->head = node;
  l->count = l->count + 1;
}

void NodeListClear(rex::PPCContext &ctx, uint32_t list) {
  const rex::Memory &m = *ctx.memory;
  TextNodeList *l = m.View<TextNodeList>(list);
  // Pops from the head, keeping tail and count in step. Nothing is freed, because the layout's
  // nodes lie inside the Font.
  while (l->head != 0) {
    const uint32_t next = m.View<TextLayoutNode>(l->head)->next;
    if (next != 0)
      m.View<TextLayoutNode>(next)->prev = 0;
    l->head = next;
    if (next == 0)
      l->tail = 0;
    l->count = l->count - 1;
  }
}

void FillCornerColours(rex::PPCContext &ctx, uint32_t dest, uint32_t colour) {
  // One word per corner, so dest needs 16 bytes.
  for (uint32_t i = 0; i < 4; ++i)
    ctx.memory->Write<uint32_t>(dest + 4 * i, colour);
}

} // namespace zt::guest::ui
