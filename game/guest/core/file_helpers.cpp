/*
 * Opens, reads and loads files the game cannot do without, and turns a failed open, read or
 * texture load into the damaged-disc error, so callers see only the outcomes that let them go on.
 * OpenFileOrFail and ReadFileOrFail share a handle word in guest memory, where kNoFile stands for
 * no open file. On top of these helpers sit a colour table filled from a data file, with its
 * matching free, and a holder for two textures.
 */
#include "game/guest/core/file_helpers.h"

#include <vector>

#include "console/crt/runtime_library.h"
#include "console/gfx/gfx.h"
#include "console/sys/files.h"
#include "console/sys/system.h"
#include "game/guest/core/fatal_text.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::core {
namespace {

constexpr uint32_t kShareRead = 1;
constexpr uint32_t kFirstHolderFormat = 0x1A200154;
constexpr uint32_t kSecondHolderFormat = 0x18280186;
constexpr uint32_t kTexturePool = 1;
constexpr uint32_t kDefaultFilter = 0xFFFFFFFF;

// One system read of `size` bytes; the count read, or the damaged-disc
// error when the read fails.
uint32_t ReadOrFail(rex::PPCContext& ctx, uint32_t handle, uint32_t buffer, uint32_t size) {
  // The system call needs a guest address for its count, hence the stack word. A short read is no
  // failure here: asking for 300 bytes when 120 are left gives 120, and the caller decides what
  // that means.
  rex::StackScope frame(ctx, 16);
  ctx.memory->Write<uint32_t>(frame.address(), 0);
  if (console::SysReadFile(ctx, handle, buffer, size, frame.address(), 0) == 0) FatalDiscError(ctx);
  return ctx.memory->Read<uint32_t>(frame.address());
}

}  // namespace

uint32_t LoadTextureOrFail(rex::PPCContext& ctx, uint32_t out, const image::String& file, uint32_t format,
                           const image::String& failure) {
  uint32_t device = ctx.memory->Read<uint32_t>(render::RenderDeviceAddress());
  GuestText name(ctx, image::Read(*ctx.memory, file));
  uint32_t result = console::TexLoadFromFileEx(ctx, device, name.address(), 0, 0, 0, 0, format, kTexturePool,
                                               kDefaultFilter, kDefaultFilter, 0, 0, 0, out);
  // Any result but 0 ends in RaiseFatalError, so a caller that gets control back always receives
  // 0. The file is logged first because the failure text passed on is neither shown nor kept.
  if (result != 0) {
    LogDamagedFile(ctx.memory->ReadCString(name.address()), console::LastTextureLoadFailure());
    RaiseFatalError(ctx, failure);
  }
  return result;
}

bool OpenFileOrFail(rex::PPCContext& ctx, uint32_t handle_var, uint32_t path, bool write) {
  rex::Memory& m = *ctx.memory;
  // The word must hold kNoFile or an open handle before the call, as any other value would be
  // closed as a handle. That makes it possible to reuse one word for several files in turn.
  uint32_t old = m.Read<uint32_t>(handle_var);
  if (old != kNoFile) {
    console::SysCloseHandle(ctx, old);
    m.Write<uint32_t>(handle_var, kNoFile);
  }
  // Writing replaces an existing file and shares it with nobody; reading needs the file to exist
  // and lets others read it too.
  uint32_t handle = write ? console::SysCreateFile(ctx, path, console::kGenericWrite, 0, 0, console::kCreateAlways, 0, 0)
                          : console::SysCreateFile(ctx, path, console::kGenericRead, kShareRead, 0,
                                                   console::kOpenExisting, 0, 0);
  m.Write<uint32_t>(handle_var, handle);
  if (handle == kNoFile) DamagedFileError(ctx, m.ReadCString(path), write ? "cannot be made" : "cannot be opened");
  return true;
}

// False means that no file is open or that fewer than `size` bytes were left. A read that fails
// outright does not return.
bool ReadFileOrFail(rex::PPCContext& ctx, uint32_t handle_var, uint32_t buffer, uint32_t size) {
  uint32_t handle = ctx.memory->Read<uint32_t>(handle_var);
  if (handle == kNoFile) return false;
  return ReadOrFail(ctx, handle, buffer, size) == size;
}

uint32_t BlockFileLoad(rex::PPCContext& ctx, uint32_t table, uint32_t /*name*/, int32_t row_count,
                       int32_t column_count) {
  rex::Memory& m = *ctx.memory;
  ColourTable* t = m.View<ColourTable>(table);
  // Set to 0 before the size check, so that BlockFileFree finds nothing to free in a table that
  // was refused.
  t->rows = 0;
  t->rowCount = row_count;
  t->columnCount = column_count;
  // The product is taken in 64 bits, as 65536 by 65536 would wrap to 0 in 32. The limit of
  // 16777216 cells also keeps the byte count below, at most 50331648, within 32 bits.
  if (row_count <= 0 || column_count <= 0 || uint64_t(row_count) * uint64_t(column_count) > 0x1000000) {
    return table;  // nothing to fill
  }
  const uint32_t rows = uint32_t(row_count), columns = uint32_t(column_count);

  rex::StackScope frame(ctx, 16);
  uint32_t handle_var = frame.address();
  // OpenFileOrFail closes whatever handle the word holds, so the fresh stack word must be set to
  // kNoFile first.
  m.Write<uint32_t>(handle_var, kNoFile);
  GuestText path(ctx, image::Read(m, image::kColourTableDataFile));
  OpenFileOrFail(ctx, handle_var, path.address(), false);

  uint32_t row_array = console::OperatorNewArray(ctx, rows * 4);
  // The table is an array of row addresses, with each row allocated on its own. BlockFileFree
  // relies on this layout.
  for (uint32_t r = 0; r < rows; ++r) m.Write<uint32_t>(row_array + 4 * r, console::OperatorNewArray(ctx, columns * 4));
  m.View<ColourTable>(table)->rows = row_array;

  uint32_t bytes = 3 * rows * columns;
  uint32_t buffer = console::OperatorNewArray(ctx, bytes);
  uint32_t read = ReadOrFail(ctx, m.Read<uint32_t>(handle_var), buffer, bytes);
  std::vector<uint8_t> data(bytes);
  m.ReadBytes(buffer, data.data(), bytes);
  // Colours the file does not reach (a short read) are opaque black.
  for (uint32_t r = 0; r < rows; ++r) {
    uint32_t row = m.Read<uint32_t>(row_array + 4 * r);
    for (uint32_t c = 0; c < columns; ++c) {
      // Three bytes per colour, row after row: with 4 columns, row 1 and column 2 start at byte 3
      // * (1 * 4 + 2) = 18.
      uint32_t at = 3 * (r * columns + c);
      uint32_t colour = kOpaqueBlack;
      // All three bytes must have been read. With 20 bytes read, the colour at byte 18 needs 21
      // and stays black. Bytes 0x12, 0x34 and 0x56 give 0x123456 in the low 24 bits.
      if (at + 3 <= read) colour |= uint32_t(data[at]) << 16 | uint32_t(data[at + 1]) << 8 | data[at + 2];
      m.Write<uint32_t>(row + 4 * c, colour);
    }
  }
  console::OperatorDeleteArray(ctx, buffer);
  uint32_t handle = m.Read<uint32_t>(handle_var);
  if (handle != kNoFile) console::SysCloseHandle(ctx, handle);
  return table;
}

// Frees each row before the array that holds their addresses. Setting `rows` to 0 makes a second
// call do nothing; the two counts keep their values.
void BlockFileFree(rex::PPCContext& ctx, uint32_t table) {
  rex::Memory& m = *ctx.memory;
  ColourTable* t = m.View<ColourTable>(table);
  uint32_t rows = t->rows;
  int32_t count = t->rowCount;
  if (rows != 0) {
    for (int32_t r = 0; r < count; ++r) console::OperatorDeleteArray(ctx, m.Read<uint32_t>(rows + 4 * uint32_t(r)));
    console::OperatorDeleteArray(ctx, rows);
  }
  m.View<ColourTable>(table)->rows = 0;
}

// Clears both texture words before the first load, so neither holds an old value while the files
// are read. A failed load does not return, so a caller that gets the holder back has both
// textures.
uint32_t TextureHolderLoad(rex::PPCContext& ctx, uint32_t holder) {
  TextureHolder* h = ctx.memory->View<TextureHolder>(holder);
  h->textures[0] = 0;
  h->textures[1] = 0;
  LoadTextureOrFail(ctx, holder + 0, image::kTextureHolderFirstFile, kFirstHolderFormat,
                    image::kFatalTextureHolderFirst);
  LoadTextureOrFail(ctx, holder + 4, image::kTextureHolderSecondFile, kSecondHolderFormat,
                    image::kFatalTextureHolderSecond);
  return holder;
}

void StoreFloatAt8(rex::PPCContext& ctx, uint32_t holder, float value) {
  ctx.memory->View<TextureHolder>(holder)->value = value;
}

void RegisterFileHelperFunctions(rex::FunctionTable& table) {
  table.Register(image::Read(image::kBlockFileLoadEntry), &rex::Thunk<&BlockFileLoad>);
  table.Register(image::Read(image::kBlockFileFreeEntry), &rex::Thunk<&BlockFileFree>);
  table.Register(image::Read(image::kTextureHolderLoadEntry), &rex::Thunk<&TextureHolderLoad>);
}

}  // namespace zt::guest::core
