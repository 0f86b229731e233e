#pragma once
// The font data file and the faces' glyph and kerning maps. The file holds
// the faces one after the other, little-endian: a face block is 296 bytes
// plus 28 per glyph and 6 per kerning pair. The loader turns each face's
// arrays into two maps in console memory, which the text layout searches.
#include <cstdint>

#include "game/guest/ui/font_records.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
class Memory;
}  // namespace rex

namespace zt::guest::ui {

// Reads the font data file at the zero-terminated `path` into the Font's
// faces (at most kFontFaceCapacity; a damaged file ends in the disc error)
// and sets the default line spacing.
void LoadFontFile(rex::PPCContext &ctx, uint32_t font, uint32_t path);
// Fills the face's glyph and kerning maps from its arrays; a repeated code
// or pair keeps the later record.
void InsertFontRecords(rex::PPCContext &ctx, uint32_t face);
// Frees every node and the bucket arrays of the face's two maps (kerning
// map first) and leaves them empty.
void FontFaceMapsDestroy(rex::PPCContext &ctx, uint32_t face);

// The map look-ups of the text layout. The glyph map's key is the code;
// the kerning map's (first << 16) | second.
// The address of the face's glyph record for `code`, 0 when it has none.
uint32_t FindFontGlyph(const rex::Memory &memory, uint32_t face, uint32_t code);
// The kerning amount of the pair, in design pixels; 0.0 when absent.
float FindFontKerning(const rex::Memory &memory, uint32_t face, uint32_t key);
// The same on a face the caller has viewed (its maps' records are then
// not checked again).
uint32_t FindFontGlyph(const rex::Memory &memory, const FontFace &face, uint32_t code);
float FindFontKerning(const rex::Memory &memory, const FontFace &face, uint32_t key);
// The key of the kerning pair (first, second).
constexpr uint32_t KerningKey(uint32_t first, uint32_t second) { return (first << 16) | (second & 0xFFFF); }

void RegisterFontFile(rex::FunctionTable &table);

}  // namespace zt::guest::ui
