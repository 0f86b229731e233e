/*
 * Loads a font data file into the faces of a Font held in console memory. LoadFontFile opens the
 * file, passes over a leading word, reads the face count and calls ReadFace once per face.
 * ReadFace copies the fixed part, reads the glyph and kerning arrays through ReadRecords, then
 * hands the face to InsertFontRecords to build its maps. All steps share the one file position, so
 * the order of reads is the file format: a read left out or resized shifts everything after it.
 */
#include "game/guest/ui/font_file.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include <fmt/format.h>

#include "console/crt/runtime_library.h"
#include "game/guest/core/fatal_error.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/image_data_text_font.h"
#include "game/guest/ui/data_file.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::ui {
namespace {

constexpr uint32_t kFaceNameBytes = 128;
// The eight words from textureWidth to wideScale.
constexpr uint32_t kFaceWordsOffset = offsetof(FontFace, textureWidth);
constexpr uint32_t kFaceWordCount = 8;
// ReadFace fills these words in a loop with a step of 4, so they must stay adjacent: 136 + 4 * 7 =
// 164, the offset of wideScale.
static_assert(offsetof(FontFace, wideScale) == kFaceWordsOffset + 4 * (kFaceWordCount - 1));

// The loader's frame: the file record, a scratch word and the dropped name.
struct LoaderFrame {
  DataFile file;
  be<uint32_t> word;
  char droppedName[kFaceNameBytes];
};

// The file is little-endian and the console records big-endian, so the word is read straight to
// its destination and then swapped there.
void ReadWord(rex::PPCContext& ctx, uint32_t file, uint32_t dest) {
  FileRead(ctx, file, dest, 4);
  Swap32InPlace(ctx, dest);
}

// The bytes of the file not read yet (read straight from the file, the
// position counts the bytes consumed).
uint64_t Remaining(const rex::Memory& m, uint32_t file) {
  const DataFile* f = m.View<DataFile>(file);
  const uint32_t size = f->size, position = f->position;
  // A position at or past the end gives 0; the plain unsigned subtraction would wrap to a huge
  // remainder.
  return position < size ? size - position : 0;
}

// Reads `count` records of `record_size` bytes into a new zero-filled
// array converted by `layout`; 0 for none. A negative count, or records
// that would run past the end of the file, is a damaged file.
uint32_t ReadRecords(rex::PPCContext& ctx, uint32_t file, int32_t count, uint32_t record_size,
                     const image::String& layout) {
  if (count == 0) return 0;
  // Widened before multiplying: 200,000,000 records of 28 bytes are 5,600,000,000, which 32 bits
  // cannot hold. Once the check below has passed, the size is at most the remaining file size, so
  // the casts to uint32_t lose nothing.
  const uint64_t bytes = uint64_t(uint32_t(count)) * record_size;
  if (count < 0 || bytes > Remaining(*ctx.memory, file)) {
    const DataFile* f = ctx.memory->View<DataFile>(file);
    core::DamagedFileError(
        ctx, console::StringRead(*ctx.memory, file + uint32_t(offsetof(DataFile, path))),
        count < 0 ? fmt::format("is refused by the font reader: a record count of {} at offset {}", count,
                                uint32_t(f->position))
                  : fmt::format("is refused by the font reader: {} records of {} bytes at offset {} run past its "
                                "end ({} bytes left)",
                                count, record_size, uint32_t(f->position), Remaining(*ctx.memory, file)));
  }
  const uint32_t array = console::OperatorNewArray(ctx, uint32_t(bytes));
  ctx.memory->Fill(array, 0, uint32_t(bytes));
  FileRead(ctx, file, array, uint32_t(bytes));
  SwapRecordsByLayout(ctx, array, layout.address, uint32_t(count));
  return array;
}

// Reads one face block into `face`; answers its glyph count.
int32_t ReadFace(rex::PPCContext& ctx, uint32_t file, uint32_t face, uint32_t scratch) {
  // The fixed part is 128 + 4 + 128 + 8 * 4 + 4 = 296 bytes, with the glyph records lying before
  // the last word, the kerning count.
  rex::Memory& m = *ctx.memory;
  FileRead(ctx, file, face, kFaceNameBytes);
  ReadWord(ctx, file, face + offsetof(FontFace, fileWord));
  // The second name is read just to move the position past it; each face overwrites the same
  // scratch bytes.
  FileRead(ctx, file, scratch, kFaceNameBytes);
  for (uint32_t i = 0; i < kFaceWordCount; ++i) ReadWord(ctx, file, face + kFaceWordsOffset + 4 * i);
  // glyphCount is one of the eight words read by the loop above, so it is valid from here on.
  const int32_t glyph_count = m.View<FontFace>(face)->glyphCount;
  const uint32_t glyphs = ReadRecords(ctx, file, glyph_count, sizeof(FontGlyph), image::kFontGlyphLayoutString);
  m.View<FontFace>(face)->glyphs = glyphs;
  ReadWord(ctx, file, face + offsetof(FontFace, kerningCount));
  const int32_t pair_count = m.View<FontFace>(face)->kerningCount;
  const uint32_t pairs = ReadRecords(ctx, file, pair_count, sizeof(FontKerningPair), image::kFontKerningLayoutString);
  m.View<FontFace>(face)->kerningPairs = pairs;
  // Needs both counts and both array addresses stored in the face, since it takes them from there.
  InsertFontRecords(ctx, face);
  return glyph_count;
}

}  // namespace

void LoadFontFile(rex::PPCContext& ctx, uint32_t font, uint32_t path) {
  rex::Memory& m = *ctx.memory;
  rex::StackScope frame(ctx, sizeof(LoaderFrame));
  const uint32_t file = frame.address() + offsetof(LoaderFrame, file);
  DataFileInit(ctx, file, true);
  // When the open fails the Font has not been written to yet, so its face count and line spacing
  // keep their values.
  if (!FileOpenForRead(ctx, file, path)) {
    FileObjectDestroy(ctx, file);
    return;
  }
  // This word is not used afterwards; reading it brings the position to the face count.
  ReadWord(ctx, file, frame.address() + offsetof(LoaderFrame, word));
  const uint32_t face_count_at = font + offsetof(Font, faceCount);
  ReadWord(ctx, file, face_count_at);
  // The Font holds kFontFaceCapacity faces; further faces are not read.
  const int32_t listed = m.Read<int32_t>(face_count_at);
  // With 15 faces listed, 12 are read and 12 is written back, so faceCount does not point past the
  // faces array.
  const int32_t faces = std::clamp<int32_t>(listed, 0, kFontFaceCapacity);
  if (listed > faces) {
    REX_CORE_WARN("[text] font file {}: {} faces listed, the first {} read", m.ReadCString(path), listed, faces);
    m.Write<int32_t>(face_count_at, faces);
  }
  int64_t glyphs = 0;
  for (int32_t i = 0; i < faces; ++i) {
    glyphs +=
        ReadFace(ctx, file, FontFaceAddress(font, uint32_t(i)), frame.address() + offsetof(LoaderFrame, droppedName));
  }
  FileClose(ctx, file);
  m.Write<float>(font + offsetof(Font, defaultLineSpacing), image::Read(m, image::kFontDefaultLineSpacing));
  REX_CORE_INFO("[text] font file {}: {} faces, {} glyphs", m.ReadCString(path), faces, glyphs);
  // The total is also zero when the file lists no faces.
  if (glyphs == 0) REX_CORE_WARN("[text] font file {} gives no glyphs: no text can be drawn with it", m.ReadCString(path));
  FileObjectDestroy(ctx, file);
}

void RegisterFontFile(rex::FunctionTable& table) { RegisterEntry<&LoadFontFile>(table, image::kLoadFontFileEntry); }

}  // namespace zt::guest::ui
