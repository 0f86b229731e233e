#include "game/guest/sound/song_info_file.h"

#include "console/crt/runtime_library.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "game/guest/ui/data_file.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::sound {
namespace {

constexpr uint32_t kValueBytes = 255;
constexpr uint32_t kSongInfoRowSize = 12;  // a SongInfoRow: three floats
constexpr uint8_t kCr = 13, kLf = 10;

// The text from `from` to `end` as a number: copied into a 255-byte buffer
// with the bounded copy (a value that does not fit reads as 0), then atof,
// rounded to single precision.
float Number(rex::PPCContext& ctx, uint32_t value_buffer, uint32_t from, uint32_t end) {
  console::CrtStrncpyS(ctx, value_buffer, kValueBytes, from, end - from);
  return float(console::CrtAtof(ctx, value_buffer));
}

// The keyword lines: each recognised only where the previous one ended.
// A value runs to the next carriage return, or to the end of the text
// when there is none.
uint32_t ReadKeywords(rex::PPCContext& ctx, uint32_t record, uint32_t text, uint32_t end, uint32_t buffer) {
  rex::Memory& m = *ctx.memory;
  const image::String* keywords[] = {&image::kShapeKeyword1, &image::kShapeKeyword2, &image::kShapeKeyword3};
  uint32_t p = text;
  for (uint32_t k = 0; k < 3; ++k) {
    const std::string keyword = image::Read(m, *keywords[k]);
    const uint32_t length = uint32_t(keyword.size());
    core::GuestText key(ctx, keyword);
    if (end - p < length || console::CrtStrncmp(ctx, p, key.address(), length) != 0) continue;
    uint32_t cr = console::CrtStrchr(ctx, p + length, kCr);
    const uint32_t value_end = cr != 0 ? cr : end;
    m.Write<float>(record + 4 + 4 * k, Number(ctx, buffer, p + length, value_end));
    p = cr != 0 && cr + 2 <= end ? cr + 2 : end;
  }
  return p;
}

// One file into `record`; false when it cannot be opened or read.
bool ParseOne(rex::PPCContext& ctx, uint32_t record, uint32_t path) {
  rex::Memory& m = *ctx.memory;
  core::ModelShape* shape = m.View<core::ModelShape>(record);
  if (shape->numbers != 0) {
    console::OperatorDeleteArray(ctx, shape->numbers);
    m.View<core::ModelShape>(record)->numbers = 0;
  }
  rex::StackRecord<ui::DataFile> file(ctx);
  ui::DataFileInit(ctx, file.address(), true);
  if (!ui::FileOpenForRead(ctx, file.address(), path)) {
    ui::FileObjectDestroy(ctx, file.address());
    return false;
  }
  const uint32_t size = file->size;
  const uint32_t text = console::OperatorNewArray(ctx, size + 1);
  if (!ui::FileRead(ctx, file.address(), text, size)) {
    console::OperatorDeleteArray(ctx, text);
    ui::FileObjectDestroy(ctx, file.address());
    return false;
  }
  ui::FileClose(ctx, file.address());
  m.Write<uint8_t>(text + size, 0);
  const uint32_t end = text + size;

  uint32_t lines = 0;
  for (uint32_t i = 0; i < size; ++i) lines += m.Read<uint8_t>(text + i) == kLf ? 1 : 0;
  const uint32_t rows = lines != 0 ? console::OperatorNewArray(ctx, lines * kSongInfoRowSize) : 0;
  const float initial = image::Read(m, image::kClearedFieldFloat);
  for (uint32_t i = 0; i < lines * 3; ++i) m.Write<float>(rows + 4 * i, initial);
  m.Write<uint32_t>(record, lines);
  m.View<core::ModelShape>(record)->numbers = rows;

  rex::StackScope buffer(ctx, kValueBytes + 1);
  ReadKeywords(ctx, record, text, end, buffer.address());

  // The rows are read from the start of the text: keyword lines give rows
  // of zeros. The tokens of a last line without a line feed have no row
  // and are dropped.
  const float k1 = image::Read(m, image::kShapeRowFactor1);
  const float k2 = image::Read(m, image::kShapeRowFactor2);
  uint32_t row = 0, column = 0;
  for (uint32_t p = text; p < end;) {
    uint32_t q = p;
    uint8_t c = 0;
    while (q < end && (c = m.Read<uint8_t>(q)) != ' ' && c != '\t' && c != kLf && c != 0) ++q;
    if (q == end) c = 0;
    const float x = Number(ctx, buffer.address(), p, q);
    if (row < lines && column < 3) {
      m.Write<float>(rows + row * kSongInfoRowSize + 4 * column, x * (column < 2 ? k1 : k2));
    }
    if (c == kLf) {
      ++row;
      column = 0;
    } else {
      ++column;
    }
    p = q + 1;
  }
  console::OperatorDeleteArray(ctx, text);
  ui::FileObjectDestroy(ctx, file.address());
  return true;
}

}  // namespace

uint32_t ParseSongInfoFile(rex::PPCContext& ctx, uint32_t records, uint32_t path1, uint32_t path2) {
  if (path1 == 0) return 1;
  if (!ParseOne(ctx, records, path1)) return 0;
  if (path2 != 0 && !ParseOne(ctx, records + uint32_t(sizeof(core::ModelShape)), path2)) return 0;
  return 1;
}

void RegisterSongInfoFileFunctions(rex::FunctionTable& table) {
  table.Register(image::Read(image::kParseSongInfoFileEntry), &rex::Thunk<&ParseSongInfoFile>);
}

}  // namespace zt::guest::sound
