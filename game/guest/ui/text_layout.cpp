// The text layout: walks a 16-bit text with a face of the Font, handling
// its inline codes, wrapping, kerning, fixed-width figures and the
// character limit; queues a node per glyph or inline image and turns them
// into interface quads, or only measures, or counts lines. Every sum and
// product is single precision, rounded where it is written.
#include <algorithm>
#include <cstring>
#include <optional>

#include "console/crt/format.h"
#include "console/crt/wide_text.h"
#include "game/guest/image_data_text_font.h"
#include "game/guest/image_data_text_layout.h"
#include "game/guest/ui/font_file.h"
#include "game/guest/ui/font_records.h"
#include "game/guest/ui/table_quads.h"
#include "game/guest/ui/text_draw.h"
#include "game/guest/ui/text_units.h"
#include "game/guest/ui/ui_quads.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::ui {
namespace {

// Frame-local code buffers: a long code's name, a colour's units, a
// number's digits (each with its terminator).
constexpr uint32_t kCodeUnits = 32;
constexpr uint32_t kColourUnits = 9;
constexpr uint32_t kNumberUnits = 4;

// Scratch on the guest stack: the buffers the C runtime reads, the quad
// being emitted and its origin point.
struct LayoutScratch {
  be<uint16_t> code[kCodeUnits];
  be<uint16_t> colour[kColourUnits];
  be<uint16_t> number[kNumberUnits];
  uint8_t pad[2];
  be<uint32_t> scanned;
  be<float> point[3];
  uint8_t pad2[4];
  UiQuad quad;
};

bool IsDigit(uint16_t c) { return c >= '0' && c <= '9'; }

class Layout {
public:
  Layout(rex::PPCContext &ctx, uint32_t font, Font *f, uint32_t text,
         uint32_t face, int32_t mode, float size, float wrap)
      : ctx_(ctx), m_(*ctx.memory), font_(font), f_(f),
        units_(m_, text), face_(face), mode_(mode),
        draws_(mode == kLayoutDrawWrapped || mode == kLayoutDraw), size_(size),
        wrap_(wrap), zero_(image::Read(m_, image::kTextZero)) {}

  float Run(float spacing);

private:
  bool WrapTests() const { return wrap_ != zero_; }
  bool BreakCandidate(uint16_t c) const {
    return c == kSpaceUnit || c >= kFirstWideUnit;
  }
  uint32_t ListAddress() const { return font_ + kFontNodeListOffset; }
  // True when the word at position `at` does not fit before the box's edge.
  bool BreakNeeded(uint32_t at) {
    const float limit = f_->originX + wrap_;
    return FontBreakNeededIn(ctx_, font_, f_, units_.address(at), pen_x_,
                             limit) != 0;
  }
  void LineBreak() {
    pen_x_ = f_->originX;
    pen_y_ = pen_y_ + f_->lineSpacing * size_;
    f_->lineCount = f_->lineCount + 1;
  }
  uint32_t TakeNode() {
    if (nodes_ >= kTextLayoutNodeCount)
      return 0;
    return font_ + uint32_t(offsetof(Font, layoutNodes)) +
           uint32_t(sizeof(TextLayoutNode)) * nodes_++;
  }
  void Code();
  void LongCode(uint32_t length);
  void ColourCode();
  void InlineImage();
  int32_t CodeNumber();
  // false: the face in use has no glyph array, and the call ends.
  bool Glyph(uint16_t c);
  void Emit();

  rex::PPCContext &ctx_;
  const rex::Memory &m_;
  uint32_t font_;
  Font *f_;
  TextUnits units_;
  uint32_t face_;
  // The face's record, viewed once for the call.
  const FontFace *face_view_ = nullptr;
  int32_t mode_;
  bool draws_;
  float size_;
  float wrap_;
  float zero_;
  uint32_t pos_ = 0;
  float pen_x_ = 0;
  float pen_y_ = 0;
  // The digit '0' of the face, looked up when fixed-width figures first
  // need it.
  uint32_t Reference();
  bool reference_known_ = false;
  uint32_t reference_ = 0;
  int32_t limit_ = -1;
  uint8_t start_colour_[16] = {};
  uint32_t nodes_ = 0;
  // The scratch block, reserved and zeroed when first used (a plain
  // measure needs none).
  uint32_t Scratch();
  std::optional<rex::StackScope> scope_;
  uint32_t scratch_ = 0;
  uint16_t code_[kCodeUnits] = {};
  // The image's factors, read when first needed.
  float SpaceFactor();
  float SpacingFactor();
  std::optional<float> space_factor_;
  std::optional<float> spacing_factor_;
};

float Layout::SpaceFactor() {
  if (!space_factor_)
    space_factor_ = image::Read(m_, image::kTextSpaceFactor);
  return *space_factor_;
}

float Layout::SpacingFactor() {
  if (!spacing_factor_)
    spacing_factor_ = image::Read(m_, image::kTextSpacingFactor);
  return *spacing_factor_;
}

float Layout::Run(float spacing) {
  if (draws_) {
    NodeListClear(ctx_, ListAddress());
    Scratch(); // the quad's block, below every call the layout makes
  }

  const FontFace *face = m_.View<FontFace>(face_);
  face_view_ = face;
  const float padding = size_ * float(uint32_t(face->cellPadding)) /
                        float(int32_t(face->designSize));
  pen_x_ = f_->originX - padding;
  pen_y_ = f_->originY;
  f_->currentFace = face_;
  f_->currentSize = size_;
  std::memcpy(start_colour_, f_->textColour, sizeof(start_colour_));
  f_->lineSpacing = spacing == image::Read(m_, image::kTextNoValueMarker)
                        ? float(f_->defaultLineSpacing)
                        : spacing;
  limit_ = f_->charLimit;

  for (uint16_t c0 = units_[pos_]; c0 != 0; c0 = units_[pos_]) {
    if (limit_ != -1 && limit_ < 1)
      break;
    if ((mode_ == kLayoutDrawWrapped || mode_ == kLayoutCountLines) &&
        WrapTests() && BreakCandidate(c0) && BreakNeeded(pos_)) {
      if (c0 == kSpaceUnit)
        ++pos_;
      LineBreak();
      if (units_[pos_] == 0)
        break; // the text ended with the break space
    }
    const uint16_t c = units_[pos_++];
    f_->currentFace = face_;
    if (c == kTildeUnit) {
      Code();
      continue;
    }
    if (!Glyph(c))
      return zero_;
  }

  if (draws_)
    Emit();
  return (pen_x_ + padding) - f_->originX;
}

bool Layout::Glyph(uint16_t c) {
  const bool wide = c >= kFirstWideUnit;
  uint32_t in_use = face_;
  if (wide) {
    in_use = font_ + kFontWideFaceOffset;
    f_->currentFace = in_use;
  }
  if (c == kSpaceUnit || c == kNoBreakSpaceUnit) {
    pen_x_ = pen_x_ + size_ * SpaceFactor();
    return true;
  }
  const FontFace *face = wide ? m_.View<FontFace>(in_use) : face_view_;
  uint32_t glyph = face->glyphs;
  if (face->glyphCount != 0) {
    const uint32_t found = FindFontGlyph(m_, *face, c);
    if (found != 0)
      glyph = found;
  }
  if (glyph == 0)
    return false;
  const FontGlyph *g = m_.View<FontGlyph>(glyph);
  const float design = float(int32_t(face->designSize));
  const float scale = size_ * f_->sizeScale / design;
  const int32_t digit_mode = f_->digitMode;
  const uint32_t reference = digit_mode != 0 ? Reference() : 0;
  const bool fixed = digit_mode != 0 && reference != 0 &&
                     (digit_mode == 3 || (digit_mode == 1 && IsDigit(c)) ||
                      (digit_mode == 2 && !IsDigit(c)));
  const float spacing = f_->letterSpacing * SpacingFactor();
  const int16_t reference_advance =
      reference != 0 ? int16_t(m_.View<FontGlyph>(reference)->advance) : 0;

  const uint32_t node = draws_ ? TakeNode() : 0;
  if (node != 0) {
    TextLayoutNode *n = m_.View<TextLayoutNode>(node);
    float x = pen_x_ + float(int16_t(g->offsetX)) * scale;
    float y = pen_y_;
    float width = float(int16_t(g->cellWidth)) * scale;
    float height = size_;
    if (fixed) {
      const float cell = (float(reference_advance) + spacing) * scale;
      x = x + (cell - width) * image::Read(m_, image::kTextHalf);
    }
    if (wide) {
      y = pen_y_ + face->wideOffset * size_;
      height = size_ * face->wideScale;
      width = width * face->wideScale;
    }
    const float tw = float(int32_t(face->textureWidth));
    const float th = float(int32_t(face->textureHeight));
    const float tw1 = float(int32_t(face->textureWidth) - 1);
    const float th1 = float(int32_t(face->textureHeight) - 1);
    const float u0 = g->u0 * tw1 / tw, v0 = g->v0 * th1 / th;
    const float u1 = g->u1 * tw1 / tw, v1 = g->v1 * th1 / th;
    n->x = x;
    n->y = y;
    n->width = width;
    n->height = height;
    n->u = u0;
    n->v = v0;
    n->du = u1 - u0;
    n->dv = v1 - v0;
    n->kind = kTextNodeKindGlyph;
    n->wide = wide ? 1 : 0;
    std::memcpy(n->colours, f_->textColour, sizeof(n->colours));
    NodeListPushFront(ctx_, ListAddress(), node);
  }

  float advance;
  if (wide) {
    advance = float(int32_t(int16_t(g->advance)) + 2) * face->wideScale;
  } else if (fixed) {
    advance = float(reference_advance) + spacing;
  } else {
    advance =
        float(int32_t(int16_t(g->offsetX)) + int32_t(int16_t(g->advance))) +
        spacing;
  }
  pen_x_ = pen_x_ + advance * scale;
  if (f_->tightSpacingOn != 0)
    pen_x_ = pen_x_ - float(int32_t(face->tightSpacing)) * size_ / design;

  const uint16_t next = units_[pos_];
  if (mode_ != kLayoutMeasure && WrapTests() && BreakCandidate(next) &&
      BreakNeeded(pos_)) {
    if (next == kSpaceUnit)
      ++pos_;
    LineBreak();
  }
  if (!fixed)
    pen_x_ = pen_x_ + FindFontKerning(m_, *face, KerningKey(c, next)) * scale;
  if (limit_ > 0)
    --limit_;
  return true;
}

uint32_t Layout::Reference() {
  if (!reference_known_) {
    reference_known_ = true;
    reference_ = FindFontGlyph(m_, *face_view_, '0');
    if (reference_ == 0)
      reference_ = face_view_->glyphs;
  }
  return reference_;
}

// The stack pointer stands where Run found it whenever this is first called
// (every call in between gives it back), so the block lies where a scope
// taken at the start would.
uint32_t Layout::Scratch() {
  if (!scope_) {
    scope_.emplace(ctx_, uint32_t(sizeof(LayoutScratch)));
    m_.Fill(scope_->address(), 0, sizeof(LayoutScratch));
    scratch_ = scope_->address();
  }
  return scratch_;
}

// The units after a tilde (at pos_).
void Layout::Code() {
  const uint16_t first = units_[pos_];
  if (first == 'r') {
    std::memcpy(f_->textColour, start_colour_, sizeof(start_colour_));
    ++pos_;
    return;
  }
  if (first == kTildeUnit) {
    ++pos_;
    // The name up to the closing tilde or the text's end; a name longer
    // than the buffer is cut there.
    uint32_t length = 0;
    for (uint16_t u = units_[pos_]; u != 0 && u != kTildeUnit;
         u = units_[++pos_]) {
      if (length + 1 < kCodeUnits)
        code_[length++] = u;
    }
    code_[length] = 0;
    if (units_[pos_] == kTildeUnit)
      ++pos_;
    LongCode(length);
    return;
  }
  if (first != 0)
    ColourCode();
}

void Layout::LongCode(uint32_t length) {
  const bool forced_break =
      length >= 2 &&
      ((code_[0] == '/' && (code_[1] == 'n' || code_[1] == 'N')) ||
       (code_[0] == 'n' && code_[1] == 'n'));
  if (forced_break && units_[pos_] == kSpaceUnit)
    ++pos_;
  if (units_[pos_] != 0)
    ++pos_; // the unit after the closing tilde
  if (forced_break) {
    if (mode_ != kLayoutMeasure)
      LineBreak();
    return;
  }
  if (length >= 1 && code_[0] == '/') {
    const uint16_t kind = length >= 2 ? code_[1] : 0;
    if (kind == 't' || kind == 'T') {
      pen_x_ = f_->originX + float(CodeNumber());
    } else if (kind == 'y' || kind == 'Y') {
      pen_y_ = pen_y_ + float(CodeNumber());
    } else if (kind == 's' || kind == 'S') {
      const float resized = size_ * float(CodeNumber()) *
                            image::Read(m_, image::kTextSizeCodeFactor);
      pen_y_ =
          pen_y_ + (size_ - resized) *
                       (1.0f - image::Read(m_, image::kTextSizeCodeAnchor));
      size_ = resized;
    }
    return;
  }
  if (draws_)
    InlineImage();
  pen_x_ = pen_x_ + f_->lineSpacing * size_;
}

// The code's units from the third on, at most three, as a decimal number.
int32_t Layout::CodeNumber() {
  LayoutScratch *s = m_.View<LayoutScratch>(Scratch());
  uint32_t n = 0;
  for (uint32_t i = 2; code_[i] != 0 && n + 1 < kNumberUnits; ++i)
    s->number[n++] = code_[i];
  s->number[n] = 0;
  return console::CrtTextToLongB(
      ctx_, scratch_ + uint32_t(offsetof(LayoutScratch, number)));
}

// A tilde, eight units of colour and one more; fewer before the text's end
// parse as far as they go.
void Layout::ColourCode() {
  LayoutScratch *s = m_.View<LayoutScratch>(Scratch());
  uint32_t n = 0;
  for (uint16_t u = units_[pos_]; u != 0 && n + 1 < kColourUnits;
       u = units_[pos_]) {
    s->colour[n++] = u;
    ++pos_;
  }
  s->colour[n] = 0;
  if (n + 1 == kColourUnits && units_[pos_] != 0)
    ++pos_;
  if (!draws_ || f_->colourLocked != 0)
    return;
  s->scanned = 0;
  const console::FormatValue targets[] = {
      {false, scratch_ + uint32_t(offsetof(LayoutScratch, scanned)), 0}};
  console::ValueArgs args(targets);
  console::CrtScanWithEngineB(
      ctx_, scratch_ + uint32_t(offsetof(LayoutScratch, colour)),
      image::kTextColourFormat.address, args);
  uint32_t colour = s->scanned;
  const uint32_t alpha = (colour >> 24) & f_->textColour[0][0];
  colour = (alpha << 24) | (colour & 0x00FFFFFF);
  FillCornerColours(ctx_, font_ + uint32_t(offsetof(Font, textColour)), colour);
}

void Layout::InlineImage() {
  const int32_t count = f_->styleCount;
  if (nodes_ >= kTextLayoutNodeCount || count <= 0 || f_->styleRecords == 0)
    return;
  const uint32_t records = f_->styleRecords;
  for (int32_t i = 0; i < count; ++i) {
    const StyleRecord *r = m_.View<StyleRecord>(
        records + uint32_t(i) * uint32_t(sizeof(StyleRecord)));
    uint32_t k = 0;
    while (k < kStyleNameUnits && code_[k] != 0 &&
           uint16_t(r->name[k]) == code_[k])
      ++k;
    const uint16_t name_unit = k < kStyleNameUnits ? uint16_t(r->name[k]) : 0;
    if (name_unit != code_[k])
      continue;
    const uint32_t node = TakeNode();
    TextLayoutNode *n = m_.View<TextLayoutNode>(node);
    n->kind = uint32_t(int32_t(r->kind));
    n->wide = 0;
    n->x = pen_x_;
    n->y = pen_y_;
    n->width = size_;
    n->height = size_;
    n->u = r->u;
    n->v = r->v;
    n->du = r->du;
    n->dv = r->dv;
    const uint32_t alpha = uint32_t(r->colour[0]) * f_->textColour[0][0] / 255;
    const uint32_t colour = alpha << 24 | uint32_t(r->colour[1]) << 16 |
                            uint32_t(r->colour[2]) << 8 | r->colour[3];
    FillCornerColours(ctx_, node + uint32_t(offsetof(TextLayoutNode, colours)),
                      colour);
    NodeListPushFront(ctx_, ListAddress(), node);
    return;
  }
}

void Layout::Emit() {
  const float unset = image::Read(m_, image::kFontUnsetMarker);
  if (f_->textLeft == unset || f_->textTop == unset) {
    f_->textLeft = f_->originX;
    f_->textTop = f_->originY;
  }
  float min_x = image::Read(m_, image::kTextExtentMinStart);
  float max_x = image::Read(m_, image::kTextExtentMaxStart);
  const bool extents =
      std::any_of(std::begin(f_->extentRequests), std::end(f_->extentRequests),
                  [](const FontExtentRequest &r) { return r.request == 3; });
  if (extents) {
    for (uint32_t node = f_->nodeList.head; node != 0;
         node = m_.View<TextLayoutNode>(node)->next) {
      const TextLayoutNode *n = m_.View<TextLayoutNode>(node);
      min_x = std::min<float>(min_x, n->x);
      max_x = std::max<float>(max_x, n->x + n->width);
    }
  }
  f_->extentMinX = min_x;
  f_->extentMaxX = max_x;
  if (f_->layoutListener != 0)
    rex::CallVirtual(ctx_, f_->layoutListener, 1, ListAddress());

  const uint32_t quad = Scratch() + uint32_t(offsetof(LayoutScratch, quad));
  const uint32_t list = image::Read(image::kUiQuadListGlobal);
  const uint32_t default_style =
      list + uint32_t(offsetof(UiQuadList, defaultStyle));
  // The Font's transform and the corner table hold for the whole list.
  const TransformedQuads quads(m_, font_ + uint32_t(offsetof(Font, transform)));
  // The scratch quad and its point, viewed once for the list, and the
  // interface's zero that every quad starts from.
  UiQuad *q = m_.View<UiQuad>(quad);
  be<float> *at = m_.View<LayoutScratch>(scratch_)->point;
  const float quad_zero = image::Read(m_, image::kUiZero);
  for (uint32_t node = f_->nodeList.head; node != 0;) {
    const TextLayoutNode *n = m_.View<TextLayoutNode>(node);
    UiQuadConstruct(*q, quad_zero);
    if (n->kind == kTextNodeKindGlyph) {
      std::memcpy(&q->style, &f_->glyphTexture, sizeof(UiQuadStyle));
    } else {
      std::memcpy(&q->style, m_.View<UiQuadStyle>(default_style),
                  sizeof(UiQuadStyle));
    }
    at[0] = n->x;
    at[1] = n->y;
    at[2] = zero_;
    quads.Lay(quad, {n->x, n->y, zero_}, n->width, n->height,
              {n->u, n->v, n->du, n->dv});
    for (uint32_t i = 0; i < 4; ++i)
      std::memcpy(q->vertices[i].colour, n->colours[i], 4);
    AddUiQuad(ctx_, list, quad);
    node = n->next;
  }
}

} // namespace

float LayoutTextUtf16(rex::PPCContext &ctx, uint32_t font, uint32_t text,
                      uint32_t face, uint32_t, uint32_t, int32_t mode,
                      float size, float wrap_width, float line_spacing) {
  if (text == 0)
    return image::Read(*ctx.memory, image::kTextZero);
  return LayoutTextIn(ctx, font, ctx.memory->View<Font>(font), text, face,
                      mode, size, wrap_width, line_spacing);
}

float LayoutTextIn(rex::PPCContext &ctx, uint32_t font, Font *f, uint32_t text,
                   uint32_t face, int32_t mode, float size, float wrap_width,
                   float line_spacing) {
  if (text == 0)
    return image::Read(*ctx.memory, image::kTextZero);
  Layout layout(ctx, font, f, text, face, mode, size, wrap_width);
  return layout.Run(line_spacing);
}

} // namespace zt::guest::ui
