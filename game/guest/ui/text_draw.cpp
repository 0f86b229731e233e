// The text drawing and measuring entries over the layout: DrawText places a
// pooled or prepared text by its alignment and wraps it in its box; a
// centred or right-aligned text that does not fit goes line by line.
#include "game/guest/ui/text_draw.h"

#include <cstring>

#include <fmt/format.h>

#include "game/guest/core/first_notice.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_script.h"
#include "game/guest/image_data_text_layout.h"
#include "game/guest/ui/font_records.h"
#include "game/guest/ui/strings_file.h"
#include "game/guest/ui/text_units.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::ui {
namespace {

// The terminator is not counted, so a full line takes 256 units, or 512 bytes, of guest stack.
constexpr uint32_t kLineUnits = 255;

// The text of a handle: a prepared slot for a negative one, else the pool's;
// 0 (no text) for a handle past the last slot.
uint32_t HandleText(rex::PPCContext &ctx, uint32_t font, int32_t handle) {
  if (handle < 0) {
    // The complement maps -1 to slot 0 and -2 to slot 1, so it cannot be negative here and one
    // upper bound is enough. The slots start at the Font's own address.
    const int32_t slot = ~handle;
    if (slot >= kPreparedSlotCount)
      return 0;
    return font + uint32_t(slot) * kPreparedSlotBytes;
  }
  // The pool's address is read from the image on each call. An index at or above the pool's count
  // still yields a text, the pool's default one.
  return GetPooledString(ctx, image::Read(image::kStringPool), handle);
}

// The face of an index, 0 for one outside the Font's faces (an element's
// style word comes from its description table and can be anything): such
// a text is neither drawn nor measured, and the value is warned of once.
uint32_t FaceAt(uint32_t font, int32_t index) {
  if (FontFaceInRange(index))
    return FontFaceAddress(font, uint32_t(index));
  if (core::FirstNotice(fmt::format("text face {}", index)))
    REX_CORE_WARN("[ui] a text asked for face {}, outside the font's faces "
                  "0 to {}: it is not drawn",
                  index, kFontFaceCapacity - 1);
  return 0;
}

// `f`: the Font's view where the caller holds it, else null.
float Measure(rex::PPCContext &ctx, uint32_t font, Font *f, uint32_t text,
              uint32_t face, float size, float spacing) {
  // Passed as the wrap width, so the text is measured without a box limit.
  const float zero = image::Read(*ctx.memory, image::kTextZero);
  if (f == nullptr)
    return LayoutTextUtf16(ctx, font, text, face, 0, 0, kLayoutMeasure, size,
                           zero, spacing);
  return LayoutTextIn(ctx, font, f, text, face, kLayoutMeasure, size, zero,
                      spacing);
}

void SetColours(const rex::Memory &m, Font *f, uint32_t colour) {
  // The text colour starts as a copy of the base colour, so both must be set together before a
  // layout pass.
  m.ReadBytes(colour, f->baseColour, sizeof(f->baseColour));
  std::memcpy(f->textColour, f->baseColour, sizeof(f->textColour));
}

// The line buffer of the aligned lines: at most kLineUnits units and a
// terminator, on the guest stack.
class LineBuffer {
public:
  explicit LineBuffer(rex::PPCContext &ctx)
      : m_(*ctx.memory), scope_(ctx, (kLineUnits + 1) * 2) {}
  uint32_t address() const { return scope_.address(); }
  uint32_t size() const { return n_; }
  bool full() const { return n_ >= kLineUnits; }
  void Put(uint16_t u) {
    // Units past the limit are dropped, which keeps n_ at 255 or less and so leaves room for the
    // terminator.
    if (!full())
      m_.Write<uint16_t>(scope_.address() + 2 * n_++, u);
  }
  // The count does not move, so the next Put overwrites the terminator. The line can therefore be
  // measured half-way and then continued.
  void Terminate() const { m_.Write<uint16_t>(scope_.address() + 2 * n_, 0); }
  void Clear() { n_ = 0; }

private:
  const rex::Memory &m_;
  rex::StackScope scope_;
  uint32_t n_ = 0;
};

void DrawLine(rex::PPCContext &ctx, uint32_t font, LineBuffer &line,
              uint32_t face, int32_t alignment, float size, float spacing) {
  const rex::Memory &m = *ctx.memory;
  Font *f = m.View<Font>(font);
  line.Terminate();
  const float w = Measure(ctx, font, f, line.address(), face, size, spacing);
  if (alignment == kAlignCentre)
    f->originX = -(w * image::Read(m, image::kTextHalf));
  if (alignment == kAlignRight)
    f->originX = -w;
  LayoutTextIn(ctx, font, f, line.address(), face, kLayoutDraw, size,
               image::Read(m, image::kTextZero), spacing);
  // Moves down for the next line after the drawing: a lineSpacing of 1.5 at size 20 adds 30.
  f->originY = f->originY + f->lineSpacing * size;
  f->lineCount = f->lineCount + 1;
}

} // namespace

void DrawText(rex::PPCContext &ctx, uint32_t font, uint32_t colour,
              int32_t handle, int32_t alignment, int32_t face_index, uint32_t,
              uint32_t, uint32_t caller_word, uint32_t texture_words,
              float size, float box_width, float line_spacing) {
  const rex::Memory &m = *ctx.memory;
  const uint32_t text = HandleText(ctx, font, handle);
  // The face is looked up only when there is a text, so a missing text causes no warning about its
  // face. FontResetState at the end runs in either case.
  const uint32_t face = text != 0 ? FaceAt(font, face_index) : 0;
  if (face != 0) {
    Font *f = m.View<Font>(font);
    const float zero = image::Read(m, image::kTextZero);
    f->callerWord = caller_word;
    f->originX = zero;
    f->originY = zero;
    m.ReadBytes(texture_words, &f->glyphTexture, sizeof(f->glyphTexture));
    SetColours(m, f, colour);
    const float w = Measure(ctx, font, f, text, face, size, line_spacing);
    // A box width of zero means no limit. A width of 300 fits a box of 0 or 300 but not one of
    // 200.
    const bool fits = !(w > box_width) || box_width == zero;
    // Too wide a text has two ways: any alignment but left needs each line's own width and goes
    // through DrawTextAlignedLines, while a left-aligned one is wrapped inside the layout by
    // kLayoutDrawWrapped.
    if (alignment != kAlignLeft && !fits) {
      DrawTextAlignedLines(ctx, font, text, face, 0, 0, alignment, size,
                           box_width, line_spacing);
    } else {
      // Set again because the measuring pass has run over the same Font state; drawing must start
      // from the given colour and a zero origin.
      SetColours(m, f, colour);
      f->originX = zero;
      f->originY = zero;
      if (alignment == kAlignCentre)
        f->originX = w * image::Read(m, image::kDrawTextCentring);
      if (alignment == kAlignRight)
        f->originX = -w;
      LayoutTextIn(ctx, font, f, text, face,
                   fits ? kLayoutDraw : kLayoutDrawWrapped, size, box_width,
                   line_spacing);
    }
  }
  FontResetState(ctx, font);
}

void DrawTextAlignedLines(rex::PPCContext &ctx, uint32_t font, uint32_t text,
                          uint32_t face, uint32_t, uint32_t, int32_t alignment,
                          float size, float box_width, float line_spacing) {
  const rex::Memory &m = *ctx.memory;
  Font *f = m.View<Font>(font);
  const float zero = image::Read(m, image::kTextZero);
  const TextUnits units(m, text);
  LineBuffer line(ctx);
  uint32_t i = 0;
  if (units[0] != 0) {
    // At the top of each pass units[i] is not the terminator: the check above covers the first
    // pass, the look-ahead below covers the skipped space, and the check at the loop's end covers
    // the rest.
    while (!line.full()) {
      const uint16_t c = units[i];
      if (units[i + 1] == 0) {
        line.Put(c);
        DrawLine(ctx, font, line, face, alignment, size, line_spacing);
        break;
      }
      // A line can break at a space or before any unit from kFirstWideUnit up, so wide text needs
      // no spaces to wrap. A box width of zero turns breaking off.
      if (box_width != zero && (c == kSpaceUnit || c >= kFirstWideUnit)) {
        line.Terminate();
        const float w =
            Measure(ctx, font, f, line.address(), face, size, line_spacing);
        // The line so far is measured without the current unit; the test gets that width and the
        // text from this unit on.
        if (FontBreakNeededIn(ctx, font, f, units.address(i), w, box_width) !=
            0) {
          DrawLine(ctx, font, line, face, alignment, size, line_spacing);
          line.Clear();
          // The space at a break is swallowed, while a wide unit goes on to open the new line. For
          // "AB CD" broken at the space, "AB" is drawn and the next line starts with C.
          if (c == kSpaceUnit) {
            ++i;
            continue;
          }
        }
      }
      // The unit, and a whole code after a tilde, up to the text's end or
      // a full line.
      line.Put(c);
      ++i;
      // A code is copied in one go, without break tests, so a space inside it cannot split it over
      // two lines. In "~c1~X" the copy stops after the second tilde, with i at X.
      if (c == kTildeUnit && units[i] != 0) {
        const uint16_t kind = units[i];
        line.Put(kind);
        ++i;
        for (uint16_t u = units[i]; u != 0 && !line.full(); u = units[i]) {
          line.Put(u);
          ++i;
          if (u == kTildeUnit)
            break;
        }
        // When the kind is itself a tilde, the unit after the closing tilde is taken along, so no
        // break can part them: "~~5~X" is copied whole, with the X.
        if (kind == kTildeUnit && units[i - 1] == kTildeUnit && units[i] != 0 &&
            !line.full()) {
          line.Put(units[i]);
          ++i;
        }
      }
      // A text whose last unit is a code's closing tilde also ends up here, since the copying
      // above has already passed the look-ahead for the last unit.
      if (units[i] == 0) { // the text ended inside a code
        DrawLine(ctx, font, line, face, alignment, size, line_spacing);
        break;
      }
    }
  }
  // Only the horizontal origin is put back; originY stays below the last line drawn.
  f->originX = zero;
}

float DrawTextVariantA(rex::PPCContext &ctx, uint32_t font, uint32_t text,
                       int32_t face_index, float size, float line_spacing) {
  const uint32_t face = FaceAt(font, face_index);
  // An index without a face measures as the image's zero, and no layout is run.
  if (face == 0)
    return image::Read(*ctx.memory, image::kTextZero);
  return Measure(ctx, font, nullptr, text, face, size, line_spacing);
}

float DrawTextVariantB(rex::PPCContext &ctx, uint32_t font, int32_t handle,
                       int32_t face_index, float size, float line_spacing) {
  const uint32_t face = FaceAt(font, face_index);
  if (face == 0)
    return image::Read(*ctx.memory, image::kTextZero);
  return Measure(ctx, font, nullptr, HandleText(ctx, font, handle), face, size,
                 line_spacing);
}

float DrawTextVariantC(rex::PPCContext &ctx, uint32_t font, int32_t handle,
                       int32_t face_index, float size, float wrap_width,
                       float line_spacing) {
  const rex::Memory &m = *ctx.memory;
  const uint32_t face = FaceAt(font, face_index);
  if (face == 0)
    return image::Read(m, image::kTextZero);
  Font *f = m.View<Font>(font);
  const uint32_t text = HandleText(ctx, font, handle);
  // DrawLine adds to the same counter, so without this reset lines drawn earlier would be counted
  // in.
  f->lineCount = 0;
  LayoutTextUtf16(ctx, font, text, face, 0, 0, kLayoutCountLines, size,
                  wrap_width, line_spacing);
  // The image's one is added to what the pass counted, so even a pass that counts nothing gives
  // that one and not zero.
  return float(uint32_t(f->lineCount)) + image::Read(m, image::kTextOne);
}

void RegisterTextLayoutEntries(rex::FunctionTable &table) {
  // Registered directly as a plain function pointer, while the entries below go through
  // RegisterEntry as template arguments.
  table.Register(image::Read(image::kFontPrepareTextEntry),
                 &FontPrepareTextEntry);
  RegisterEntry<&FontResetState>(table, image::kFontResetStateEntry);
  RegisterEntry<&FontBreakNeeded>(table, image::kFontBreakNeededEntry);
  RegisterEntry<&NodeListPushFront>(table, image::kNodeListPushFrontEntry);
  RegisterEntry<&NodeListClear>(table, image::kNodeListClearEntry);
  RegisterEntry<&FillCornerColours>(table, image::kFillCornerColoursEntry);
  RegisterEntry<&LayoutTextUtf16>(table, image::kLayoutTextUtf16Entry);
  RegisterEntry<&DrawText>(table, image::kDrawTextEntry);
  RegisterEntry<&DrawTextAlignedLines>(table,
                                       image::kDrawTextAlignedLinesEntry);
  RegisterEntry<&DrawTextVariantA>(table, image::kDrawTextVariantAEntry);
  RegisterEntry<&DrawTextVariantB>(table, image::kDrawTextVariantBEntry);
  RegisterEntry<&DrawTextVariantC>(table, image::kDrawTextVariantCEntry);
  RegisterEntry<&LoadStyleTable>(table, image::kLoadStyleTableEntry);
}

} // namespace zt::guest::ui
