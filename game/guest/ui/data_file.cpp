/*
 * Reads a data file either straight through its system handle or from one buffer that holds its
 * content, and swaps the byte order of records in memory. DataFileInit comes first, then
 * FileOpenForRead; FileReadChunk is optional and switches FileRead from the handle to the buffer.
 * Failed opens and reads go through Failed, which raises the fatal error if the file asks for it
 * and otherwise just gives false. FileObjectDestroy closes a file that is still open.
 */
#include "game/guest/ui/data_file.h"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "console/crt/runtime_library.h"
#include "console/sys/files.h"
#include "console/sys/system.h"
#include "game/guest/core/fatal_error.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::ui {
namespace {

constexpr uint32_t kFileShareNone = 0;
constexpr uint32_t kFileAttributeNormal = 0x80;
// Also the mark of a failed size query, so a file of exactly this many bytes is turned away too.
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;
constexpr uint8_t kPastEndFill = 0xFF;

uint32_t PathOf(uint32_t file) { return file + uint32_t(offsetof(DataFile, path)); }

DataFile* View(rex::PPCContext& ctx, uint32_t file) { return ctx.memory->View<DataFile>(file); }

std::string PathText(rex::PPCContext& ctx, uint32_t file) { return console::StringRead(*ctx.memory, PathOf(file)); }

// One system read of `count` bytes into `dest`: false when it failed, else
// the bytes read in `*got`.
bool SystemRead(rex::PPCContext& ctx, uint32_t handle, uint32_t dest, uint32_t count, uint32_t* got) {
  rex::StackScope frame(ctx, 16);
  ctx.memory->Write<uint32_t>(frame.address(), 0);
  // The system call stores its count at a console address, hence the stack slot.
  const bool ok = console::SysReadFile(ctx, handle, dest, count, frame.address(), 0) != 0;
  *got = ok ? ctx.memory->Read<uint32_t>(frame.address()) : 0;
  return ok;
}

// A failure of `file`'s open or read: fatal with fatalOnError set, the
// file at `path` named with `failure` first.
bool Failed(rex::PPCContext& ctx, uint32_t file, const std::string& path, const std::string& failure) {
  if (View(ctx, file)->fatalOnError) core::DamagedFileError(ctx, path, failure);
  return false;
}

// A read that did not give all it asked for.
std::string ShortRead(const char* what, uint32_t asked, uint32_t got, uint32_t offset) {
  return fmt::format("{}: {} bytes asked at offset {}, {} got", what, asked, offset, got);
}

// The field width of a layout code (0 for a code that takes no room).
uint32_t CodeWidth(char code) {
  switch (code) {
    case '1': case 'B': case 'x': return 1;
    case '2': case 'S': case 'W': return 2;
    case '4': case 'D': case 'F': case 'L': return 4;
    // SwapRecordsByLayout drops such codes, so they neither swap anything nor move the data
    // pointer.
    default: return 0;
  }
}

}  // namespace

void DataFileInit(rex::PPCContext& ctx, uint32_t file, bool fatal_on_error) {
  *View(ctx, file) = DataFile{};
  // Has to follow the reset above, which overwrites the bytes of the path string as well.
  console::StringInit(ctx, PathOf(file));
  View(ctx, file)->fatalOnError = fatal_on_error ? 1 : 0;
}

bool FileOpenForRead(rex::PPCContext& ctx, uint32_t file, uint32_t path) {
  uint32_t handle = console::SysCreateFile(ctx, path, console::kGenericRead, kFileShareNone, 0,
                                           console::kOpenExisting, kFileAttributeNormal, 0);
  uint32_t size = kUnknownSize;
  const char* failure = "cannot be opened";
  if (handle != console::kInvalidFileHandle) {
    // A file whose size cannot be had (or does not fit 32 bits) cannot be read either.
    rex::StackScope frame(ctx, 16);
    ctx.memory->Write<uint32_t>(frame.address(), 0);
    size = console::SysGetFileSize(ctx, handle, frame.address());
    // The slot receives the high half of the size. Without this test a file of 4 GiB + 10 bytes
    // would pass as one of 10 bytes.
    if (ctx.memory->Read<uint32_t>(frame.address()) != 0) size = kUnknownSize;
    if (size == kUnknownSize) {
      failure = "has a size that cannot be read";
      console::SysCloseHandle(ctx, handle);
      handle = console::kInvalidFileHandle;
    }
  }
  View(ctx, file)->handle = handle;
  if (handle == console::kInvalidFileHandle) {
    // Names the `path` argument, because the file's own path is stored only once the open has
    // succeeded.
    return Failed(ctx, file, ctx.memory->ReadCString(path), failure);
  }
  DataFile* f = View(ctx, file);
  f->size = size;
  f->position = 0;
  console::StringAssignCStr(ctx, PathOf(file), path);
  View(ctx, file)->open = 1;
  return true;
}

// Call this before any FileRead: the buffer is filled from the handle's current place, while
// `position` counts from the buffer's start.
void FileReadChunk(rex::PPCContext& ctx, uint32_t file) {
  const uint32_t size = View(ctx, file)->size;
  const uint32_t buffer = console::OperatorNewArray(ctx, size);
  View(ctx, file)->buffer = buffer;
  uint32_t got = 0;
  if (!SystemRead(ctx, View(ctx, file)->handle, buffer, size, &got)) {
    // The result is dropped on purpose of the flow below: `got` is 0, so the size becomes 0 and
    // later calls of FileRead find no data and fail.
    Failed(ctx, file, PathText(ctx, file), ShortRead("cannot be read", size, 0, 0));
  }
  DataFile* f = View(ctx, file);
  f->size = std::min(got, size);
  f->inMemory = 1;
}

bool FileRead(rex::PPCContext& ctx, uint32_t file, uint32_t dest, uint32_t count) {
  DataFile* f = View(ctx, file);
  const uint32_t position = f->position;
  if (!f->inMemory) {
    uint32_t got = 0;
    if (!SystemRead(ctx, f->handle, dest, count, &got)) {
      return Failed(ctx, file, PathText(ctx, file), ShortRead("cannot be read", count, 0, position));
    }
    // A read from the handle that gives fewer bytes still returns true; only the position shows
    // how many came.
    View(ctx, file)->position = position + got;
    return true;
  }
  const uint32_t size = f->size;
  // The comparison keeps the unsigned subtraction from wrapping when the position lies past the
  // end.
  const uint32_t remaining = position < size ? size - position : 0;
  const uint32_t n = std::min(remaining, count);
  if (n > 0) {
    console::CrtMemcpy(ctx, dest, f->buffer + position, n);
    View(ctx, file)->position = position + n;
  }
  // With size 100, position 90 and count 16, 10 bytes are copied, the other 6 become 0xFF, the
  // position ends at 100 and the read fails.
  if (remaining < count) ctx.memory->Fill(dest + n, kPastEndFill, count - n);
  // Because of n > 0, a request for 0 bytes from the buffer counts as a failure.
  if (n > 0 && remaining >= count) return true;
  return Failed(ctx, file, PathText(ctx, file), ShortRead("is cut short", count, n, position));
}

void FileClose(rex::PPCContext& ctx, uint32_t file) {
  // `open` is not tested here, so close once per successful open, as FileObjectDestroy does.
  console::SysCloseHandle(ctx, View(ctx, file)->handle);
  DataFile* f = View(ctx, file);
  f->open = 0;
  if (f->inMemory) {
    const uint32_t buffer = f->buffer;
    f->buffer = 0;
    f->inMemory = 0;
    console::OperatorDeleteArray(ctx, buffer);
  }
}

void FileObjectDestroy(rex::PPCContext& ctx, uint32_t file) {
  if (View(ctx, file)->open) FileClose(ctx, file);
  console::StringDestroy(ctx, PathOf(file));
}

void Swap32InPlace(rex::PPCContext& ctx, uint32_t p) {
  const rex::Memory& m = *ctx.memory;
  // Turns 0x11223344 into 0x44332211; a second call restores it.
  m.Write<uint32_t>(p, __builtin_bswap32(m.Read<uint32_t>(p)));
}

void Swap16InPlace(rex::PPCContext& ctx, uint32_t p) {
  const rex::Memory& m = *ctx.memory;
  m.Write<uint16_t>(p, __builtin_bswap16(m.Read<uint16_t>(p)));
}

void SwapRecordsByLayout(rex::PPCContext& ctx, uint32_t data, uint32_t layout, uint32_t count) {
  if (count == 0) return;
  // The layout's widths once; each record walks them from the first.
  std::vector<uint32_t> widths;
  for (char code : ctx.memory->ReadCString(layout)) {
    if (uint32_t width = CodeWidth(code)) widths.push_back(width);
  }
  if (widths.empty()) return;
  for (uint32_t record = 0; record < count; ++record) {
    for (uint32_t width : widths) {
      // Records follow each other without padding. The layout "4x2" makes 7-byte records: the
      // swaps are at 0 and 5, then at 7 and 12.
      if (width == 4) Swap32InPlace(ctx, data);
      if (width == 2) Swap16InPlace(ctx, data);
      data += width;
    }
  }
}

}  // namespace zt::guest::ui
