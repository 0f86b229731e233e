#pragma once
// The text records in console memory: the one Font with its faces, glyphs,
// kerning pairs, layout nodes and prepared-text slots, and the style
// records it owns. The game's data and the host's hooks read fields by
// these offsets, so every offset is asserted here.
#include <cstddef>
#include <cstdint>

#include "game/guest/ui/ui_records.h"
#include "runtime/rex/memory/be.h"

namespace zt::guest::ui {

// --- Glyph tables
// ------------------------------------------------------------------

// One glyph of a face; in the font data file little-endian in this order.
struct FontGlyph {
  be<uint16_t> code;  // +0: the 16-bit unit the glyph draws
  uint8_t pad2[2];
  be<float> u0, v0;       // +4: top-left texture coordinate, 0..1
  be<float> u1, v1;       // +12: bottom-right texture coordinate
  be<int16_t> offsetX;    // +20: design pixels from the pen to the cell's left edge
  be<int16_t> cellWidth;  // +22: cell width in design pixels
  be<int16_t> advance;    // +24: design pixels the pen moves beyond offsetX
  uint8_t pad26[2];
};
static_assert(sizeof(FontGlyph) == 28);
static_assert(offsetof(FontGlyph, u0) == 4);
static_assert(offsetof(FontGlyph, u1) == 12);
static_assert(offsetof(FontGlyph, offsetX) == 20);
static_assert(offsetof(FontGlyph, cellWidth) == 22);
static_assert(offsetof(FontGlyph, advance) == 24);

struct FontKerningPair {
  be<uint16_t> first;   // +0
  be<uint16_t> second;  // +2
  int8_t amount;        // +4: design pixels
  uint8_t pad5;
};
static_assert(sizeof(FontKerningPair) == 6);
static_assert(offsetof(FontKerningPair, amount) == 4);

// A face's glyph or kerning map: a chained hash map whose buckets and
// nodes come from the guest heap (font_maps.h).
struct FontMap {
  be<uint32_t> buckets;      // +0: array of bucketCount node addresses; 0 while empty
  be<uint32_t> bucketCount;  // +4
  be<uint32_t> size;         // +8: entries held
  uint8_t pad12[28];
};
static_assert(sizeof(FontMap) == 40);
static_assert(offsetof(FontMap, bucketCount) == 4);
static_assert(offsetof(FontMap, size) == 8);

// The glyph map's node: the key is the code zero-extended.
struct GlyphMapNode {
  be<uint32_t> next;  // +0: next node of the bucket, 0 at the end
  be<uint32_t> key;   // +4
  FontGlyph value;    // +8
};
static_assert(sizeof(GlyphMapNode) == 36);
static_assert(offsetof(GlyphMapNode, value) == 8);

// The kerning map's node: the key is (first << 16) | second.
struct KerningMapNode {
  be<uint32_t> next;  // +0
  be<uint32_t> key;   // +4
  be<float> value;    // +8: the pair's amount in design pixels
};
static_assert(sizeof(KerningMapNode) == 12);

struct FontFace {
  char faceName[128];     // +0: as in the file
  be<uint32_t> fileWord;  // +128: kept, not read
  uint8_t pad132[4];
  be<int32_t> textureWidth;   // +136: texels
  be<int32_t> textureHeight;  // +140
  be<int32_t> glyphCount;     // +144
  be<int32_t> designSize;     // +148: the pixel size the metrics refer to
  be<uint32_t> cellPadding;   // +152: empty pixels left of every cell
  be<int32_t> tightSpacing;   // +156: design pixels off each advance while tightSpacingOn
  be<float> wideOffset;       // +160: the wide face's vertical offset, a fraction of
                              // the size
  be<float> wideScale;        // +164: the wide face's quad and advance scale
  be<uint32_t> glyphs;        // +168: FontGlyph array; 0 without glyphs
  be<int32_t> kerningCount;   // +172
  be<uint32_t> kerningPairs;  // +176: FontKerningPair array; 0 without pairs
  FontMap glyphMap;           // +180
  FontMap kerningMap;         // +220
};
static_assert(sizeof(FontFace) == 260);
static_assert(offsetof(FontFace, fileWord) == 128);
static_assert(offsetof(FontFace, textureWidth) == 136);
static_assert(offsetof(FontFace, textureHeight) == 140);
static_assert(offsetof(FontFace, glyphCount) == 144);
static_assert(offsetof(FontFace, designSize) == 148);
static_assert(offsetof(FontFace, cellPadding) == 152);
static_assert(offsetof(FontFace, tightSpacing) == 156);
static_assert(offsetof(FontFace, wideOffset) == 160);
static_assert(offsetof(FontFace, wideScale) == 164);
static_assert(offsetof(FontFace, glyphs) == 168);
static_assert(offsetof(FontFace, kerningCount) == 172);
static_assert(offsetof(FontFace, kerningPairs) == 176);
static_assert(offsetof(FontFace, glyphMap) == 180);
static_assert(offsetof(FontFace, kerningMap) == 220);

// --- Layout nodes and styles
// -------------------------------------------------------

inline constexpr uint32_t kTextNodeKindGlyph = 2;

// One queued glyph or inline image of a layout call.
struct TextLayoutNode {
  be<uint32_t> next;  // +0: console address, 0 at the end
  be<uint32_t> prev;  // +4: 0 at the start
  be<uint32_t> kind;  // +8: kTextNodeKindGlyph, else the style record's kind
  uint8_t wide;       // +12: 1 when drawn from the wide face
  uint8_t pad13[3];
  be<float> x, y;           // +16: the quad's top-left corner
  be<float> width, height;  // +24
  be<float> u, v;           // +32: texture rectangle
  be<float> du, dv;         // +40
  uint8_t colours[4][4];    // +48: one per corner, alpha first
};
static_assert(sizeof(TextLayoutNode) == 64);
static_assert(offsetof(TextLayoutNode, kind) == 8);
static_assert(offsetof(TextLayoutNode, wide) == 12);
static_assert(offsetof(TextLayoutNode, x) == 16);
static_assert(offsetof(TextLayoutNode, width) == 24);
static_assert(offsetof(TextLayoutNode, u) == 32);
static_assert(offsetof(TextLayoutNode, du) == 40);
static_assert(offsetof(TextLayoutNode, colours) == 48);

// The Font's list of queued nodes; the head is the last queued.
struct TextNodeList {
  be<uint32_t> head;   // +0
  be<uint32_t> tail;   // +4
  be<uint32_t> count;  // +8
};
static_assert(sizeof(TextNodeList) == 12);

inline constexpr uint32_t kStyleNameUnits = 20;

// An inline image style, from the start-up scripts' style table.
struct StyleRecord {
  be<uint16_t> name[kStyleNameUnits];  // +0: zero-terminated, at most 19 units
  be<int32_t> kind;                    // +40: 2 draws from the font's texture
  uint8_t colour[4];                   // +44: alpha first
  be<float> u, v;                      // +48: texture rectangle
  be<float> du, dv;                    // +56
};
static_assert(sizeof(StyleRecord) == 64);
static_assert(offsetof(StyleRecord, kind) == 40);
static_assert(offsetof(StyleRecord, colour) == 44);
static_assert(offsetof(StyleRecord, u) == 48);
static_assert(offsetof(StyleRecord, v) == 52);
static_assert(offsetof(StyleRecord, du) == 56);
static_assert(offsetof(StyleRecord, dv) == 60);

// --- The Font
// ------------------------------------------------------------------------

inline constexpr uint32_t kFontFaceCapacity = 12;
inline constexpr uint32_t kPreparedTextSlots = 1024;
inline constexpr uint32_t kPreparedTextUnits = 512;
inline constexpr uint32_t kTextLayoutNodeCount = 512;
inline constexpr uint32_t kFontExtentRequestCount = 3;
// The first character drawn from the wide face.
inline constexpr uint16_t kFirstWideUnit = 0x3001;

// One of the three extent request words; the 12 bytes after it are unused.
struct FontExtentRequest {
  be<int32_t> request;  // +0: 3 asks the layout for the drawn text's extents
  uint8_t pad4[12];
};
static_assert(sizeof(FontExtentRequest) == 16);

struct Font {
  be<uint16_t> preparedTexts[kPreparedTextSlots][kPreparedTextUnits];  // +0x000000: slot n at +1024 n
  be<int32_t> preparedCount;                                           // +0x100000: slots in use this frame
  be<float> originX;                                                   // +0x100004: pen x at every line's start
  be<float> originY;                                                   // +0x100008: pen y of the first line
  be<uint32_t> callerWord;                                             // +0x10000C: DrawText's caller word, not read
  be<uint32_t> currentFace;  // +0x100010: the FontFace of the character in progress
  be<float> currentSize;     // +0x100014: text size of the call in progress
  uint8_t pad100018[4];
  uint8_t baseColour[4][4];  // +0x10001C: alpha first
  uint8_t textColour[4][4];  // +0x10002C: given to glyph quads
  UiQuadStyle glyphTexture;  // +0x10003C: copied into every glyph quad's style
  Matrix4 transform;         // +0x10004C: every text quad goes through it
  be<uint32_t> lineCount;    // +0x10008C: lines broken so far
  uint8_t colourLocked;      // +0x100090: non-zero ignores the text's colour codes
  uint8_t tightSpacingOn;    // +0x100091: non-zero takes tightSpacing off each advance
  uint8_t pad100092[2];
  be<float> resetZero;      // +0x100094: reset to zero, not read
  be<float> letterSpacing;  // +0x100098: added to every advance
  be<int32_t> charLimit;    // +0x10009C: characters still to draw; -1 no limit
  be<float> sizeScale;      // +0x1000A0: factor on the size for glyph scaling
  be<float> extentMinX;     // +0x1000A4: the last drawn text's left edge
  be<float> extentMaxX;     // +0x1000A8: its right edge
  uint8_t wideScreen;       // +0x1000AC: the start-up's copy of the wide-screen byte
  uint8_t pad1000AD[7];
  be<int32_t> digitMode;  // +0x1000B4: fixed-width figures: 0 off, 1 digits, 2
                          // all but digits, 3 all
  uint8_t resetBytes[2];  // +0x1000B8: reset to zero, not read
  uint8_t pad1000BA[2];
  be<float> lineSpacing;         // +0x1000BC: line advance of the call, in sizes
  be<float> defaultLineSpacing;  // +0x1000C0: taken for the no-value marker
  be<float> resetZeros[3];       // +0x1000C4: reset to zero, not read
  be<float> textLeft;            // +0x1000D0: first text's left edge since the reset; the
                                 // unset marker
  be<float> textTop;             // +0x1000D4: its top edge; the unset marker
  be<float> resetOnes[2];        // +0x1000D8: reset to one, not read
  be<float> resetUnset[2];       // +0x1000E0: reset to the unset marker, not read
  uint8_t pad1000E8[4];
  TextLayoutNode layoutNodes[kTextLayoutNodeCount];  // +0x1000EC
  be<uint32_t> layoutListener;                       // +0x1080EC: told about each drawn layout; 0 none
  be<uint32_t> styleRecords;                         // +0x1080F0: StyleRecord array, owned
  TextNodeList nodeList;                             // +0x1080F4
  uint8_t pad108100[4];
  FontExtentRequest extentRequests[kFontExtentRequestCount];  // +0x108104
  be<int32_t> faceCount;                                      // +0x108134: faces read from the font data file
  be<int32_t> styleCount;                                     // +0x108138
  FontFace wideFace;                                          // +0x10813C: characters from kFirstWideUnit
  uint8_t pad108240[2048];
  FontFace faces[kFontFaceCapacity];  // +0x108A40
};
static_assert(sizeof(Font) == 1087088);
static_assert(offsetof(Font, preparedCount) == 0x100000);
static_assert(offsetof(Font, originX) == 0x100004);
static_assert(offsetof(Font, originY) == 0x100008);
static_assert(offsetof(Font, callerWord) == 0x10000C);
static_assert(offsetof(Font, currentFace) == 0x100010);
static_assert(offsetof(Font, currentSize) == 0x100014);
static_assert(offsetof(Font, baseColour) == 0x10001C);
static_assert(offsetof(Font, textColour) == 0x10002C);
static_assert(offsetof(Font, glyphTexture) == 0x10003C);
static_assert(offsetof(Font, transform) == 0x10004C);
static_assert(offsetof(Font, transform) + 48 == 0x10007C);  // translation x
static_assert(offsetof(Font, lineCount) == 0x10008C);
static_assert(offsetof(Font, colourLocked) == 0x100090);
static_assert(offsetof(Font, tightSpacingOn) == 0x100091);
static_assert(offsetof(Font, resetZero) == 0x100094);
static_assert(offsetof(Font, letterSpacing) == 0x100098);
static_assert(offsetof(Font, charLimit) == 0x10009C);
static_assert(offsetof(Font, sizeScale) == 0x1000A0);
static_assert(offsetof(Font, extentMinX) == 0x1000A4);
static_assert(offsetof(Font, extentMaxX) == 0x1000A8);
static_assert(offsetof(Font, wideScreen) == 0x1000AC);
static_assert(offsetof(Font, digitMode) == 0x1000B4);
static_assert(offsetof(Font, resetBytes) == 0x1000B8);
static_assert(offsetof(Font, lineSpacing) == 0x1000BC);
static_assert(offsetof(Font, defaultLineSpacing) == 0x1000C0);
static_assert(offsetof(Font, resetZeros) == 0x1000C4);
static_assert(offsetof(Font, textLeft) == 0x1000D0);
static_assert(offsetof(Font, textTop) == 0x1000D4);
static_assert(offsetof(Font, resetOnes) == 0x1000D8);
static_assert(offsetof(Font, resetUnset) == 0x1000E0);
static_assert(offsetof(Font, layoutNodes) == 0x1000EC);
static_assert(offsetof(Font, layoutListener) == 0x1080EC);
static_assert(offsetof(Font, styleRecords) == 0x1080F0);
static_assert(offsetof(Font, nodeList) == 0x1080F4);
static_assert(offsetof(Font, extentRequests) == 0x108104);
static_assert(offsetof(Font, extentRequests) + 16 == 0x108114);
static_assert(offsetof(Font, extentRequests) + 32 == 0x108124);
static_assert(offsetof(Font, faceCount) == 0x108134);
static_assert(offsetof(Font, styleCount) == 0x108138);
static_assert(offsetof(Font, wideFace) == 0x10813C);
static_assert(offsetof(Font, faces) == 0x108A40);

// Offsets of the fields other code reads by address.
inline constexpr uint32_t kFontPreparedCountOffset = offsetof(Font, preparedCount);
inline constexpr uint32_t kFontNodeListOffset = offsetof(Font, nodeList);
inline constexpr uint32_t kFontFacesOffset = offsetof(Font, faces);
inline constexpr uint32_t kFontWideFaceOffset = offsetof(Font, wideFace);
// True for the index of one of the Font's faces.
constexpr bool FontFaceInRange(int64_t i) { return i >= 0 && i < int64_t(kFontFaceCapacity); }
// The console address of face i of the Font at `font`.
constexpr uint32_t FontFaceAddress(uint32_t font, uint32_t i) {
  return font + kFontFacesOffset + uint32_t(sizeof(FontFace)) * i;
}

}  // namespace zt::guest::ui
