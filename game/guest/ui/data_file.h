#pragma once
// The data-file helpers: a file object that its user keeps (on its stack)
// to open a game data file by console path, learn its size, read it and
// close it. With failFatally set, a file that cannot be opened or read ends
// in the damaged-disc error and the call does not return.
#include <cstddef>
#include <cstdint>

#include "console/crt/platform_string.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::ui {

using rex::be;

struct DataFile {
  uint8_t open;                      // +0: set while a file is open
  uint8_t buffered;                  // +1: the content is held in memory (buffer)
  uint8_t pad2[2];
  be<uint32_t> handle;               // +4: the system file handle
  be<uint32_t> position;             // +8: the read position
  be<uint32_t> buffer;               // +12: the buffered content
  be<uint32_t> size;                 // +16: the file size in bytes
  console::PlatformString path;      // +20
  uint8_t failFatally;               // +48
  uint8_t pad49[3];
};
static_assert(sizeof(DataFile) == 52);
static_assert(offsetof(DataFile, handle) == 4);
static_assert(offsetof(DataFile, size) == 16);
static_assert(offsetof(DataFile, path) == 20);
static_assert(offsetof(DataFile, failFatally) == 48);

// Sets up a closed file object as its users do (flags, position and
// buffer 0, the path empty).
void DataFileInit(rex::PPCContext& ctx, uint32_t file, bool fail_fatally);
// Opens the zero-terminated `path` for reading (an existing file only):
// stores the handle, the size and the path and sets the open flag. A file
// that cannot be opened is fatal with failFatally set, else false.
bool FileOpenForRead(rex::PPCContext& ctx, uint32_t file, uint32_t path);
// Reads `count` bytes into `buffer` with one system read and advances the
// position by the bytes read (a short read is not reported). A failed read
// is fatal with failFatally set, else false.
bool FileRead(rex::PPCContext& ctx, uint32_t file, uint32_t buffer, uint32_t count);
// Closes the handle and clears the open flag; in the buffered mode frees
// the buffer and clears the buffered flag.
void FileClose(rex::PPCContext& ctx, uint32_t file);
// FileClose when open, then the path is freed and left empty.
void FileObjectDestroy(rex::PPCContext& ctx, uint32_t file);

}  // namespace zt::guest::ui
