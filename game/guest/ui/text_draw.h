#pragma once
// The text layout and drawing over the Font: the prepared-text slots, the
// per-call reset, the line-fit test, the layout's node list, the layout
// itself (draw wrapped, draw, measure, count lines), the drawing entries
// and the style table. Every function stands in the guest function table
// at its entry (image_data_text_layout.h, image_data_script.h); calls that
// an override may replace go through it.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}
namespace zt::console {
class FormatArgs;
}

namespace zt::guest::ui {

struct Font;

// Layout modes.
inline constexpr int32_t kLayoutDrawWrapped = 0;
inline constexpr int32_t kLayoutDraw = 1;
inline constexpr int32_t kLayoutMeasure = 2;
inline constexpr int32_t kLayoutCountLines = 3;

// Alignments of DrawText.
inline constexpr int32_t kAlignLeft = 0;
inline constexpr int32_t kAlignCentre = 1;
inline constexpr int32_t kAlignRight = 2;

// Prepared texts: 1024 slots of 512 units at the Font's start; handle ~n
// names slot n. A full pool answers kPreparedNone, a handle past the last
// slot that draws and measures as no text (-1 would name slot 0).
inline constexpr int32_t kPreparedSlotCount = 1024;
inline constexpr uint32_t kPreparedSlotBytes = 1024;
inline constexpr uint32_t kPreparedSlotUnits = 512;
inline constexpr int32_t kPreparedNone = ~kPreparedSlotCount;

// Formats `format` (16-bit) with `args` into the next free slot: its
// handle, or kPreparedNone when every slot is in use (logged once).
int32_t FontPrepareTextWith(rex::PPCContext &ctx, uint32_t font,
                            uint32_t format, console::FormatArgs &args);
// The table entry: the Font in r3, the format in r4, its values from r5 on.
void FontPrepareTextEntry(rex::PPCContext &ctx, uint8_t *base);
// A call through the entry with one value (its signature for CallEntry).
int32_t FontPrepareText(rex::PPCContext &ctx, uint32_t font, uint32_t format,
                        uint32_t value);

void FontResetState(rex::PPCContext &ctx, uint32_t font);
// 1 when the word (or wide character) at `text` does not fit between `pen`
// and `limit`.
uint32_t FontBreakNeeded(rex::PPCContext &ctx, uint32_t font, uint32_t unused,
                         uint32_t text, float pen, float limit);
void NodeListPushFront(rex::PPCContext &ctx, uint32_t list, uint32_t node);
void NodeListClear(rex::PPCContext &ctx, uint32_t list);
void FillCornerColours(rex::PPCContext &ctx, uint32_t dest, uint32_t colour);

// Lays out `text` (16-bit, or 0) with `face` in `mode`: the width of its
// last line.
float LayoutTextUtf16(rex::PPCContext &ctx, uint32_t font, uint32_t text,
                      uint32_t face, uint32_t unused1, uint32_t unused2,
                      int32_t mode, float size, float wrap_width,
                      float line_spacing);
// The same and FontBreakNeeded for a caller that holds the Font's view `f`
// (the record's range is then not checked again; FontBreakNeededIn takes
// null too and views the Font when it first needs it).
float LayoutTextIn(rex::PPCContext &ctx, uint32_t font, Font *f, uint32_t text,
                   uint32_t face, int32_t mode, float size, float wrap_width,
                   float line_spacing);
uint32_t FontBreakNeededIn(rex::PPCContext &ctx, uint32_t font, Font *f,
                           uint32_t text, float pen, float limit);

// Draws the text of `handle` (a pool index, or a prepared text when
// negative; a handle past the last slot draws nothing) with face `face_index`; `texture_words` is the first stack
// argument.
void DrawText(rex::PPCContext &ctx, uint32_t font, uint32_t colour,
              int32_t handle, int32_t alignment, int32_t face_index,
              uint32_t unused1, uint32_t unused2, uint32_t caller_word,
              uint32_t texture_words, float size, float box_width,
              float line_spacing);
// Draws a centred or right-aligned text line by line, each placed by its
// own width.
void DrawTextAlignedLines(rex::PPCContext &ctx, uint32_t font, uint32_t text,
                          uint32_t face, uint32_t unused1, uint32_t unused2,
                          int32_t alignment, float size, float box_width,
                          float line_spacing);

// The measuring entries: the width of a text by address (A) or by handle
// (B), and the number of lines a handle's text takes when wrapped (C).
float DrawTextVariantA(rex::PPCContext &ctx, uint32_t font, uint32_t text,
                       int32_t face_index, float size, float line_spacing);
float DrawTextVariantB(rex::PPCContext &ctx, uint32_t font, int32_t handle,
                       int32_t face_index, float size, float line_spacing);
float DrawTextVariantC(rex::PPCContext &ctx, uint32_t font, int32_t handle,
                       int32_t face_index, float size, float wrap_width,
                       float line_spacing);

// Converts the scripts' style table into the Font's style records.
void LoadStyleTable(rex::PPCContext &ctx, uint32_t font, uint32_t state);

void RegisterTextLayoutEntries(rex::FunctionTable &table);

} // namespace zt::guest::ui
