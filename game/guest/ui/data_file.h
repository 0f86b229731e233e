#pragma once
// The data-file helpers: a file record that its loader keeps (on its stack
// or in its object) to open a game data file by console path, read it
// front to back, straight from the file or from a whole-file copy in
// memory, and close it. With fatalOnError set, a file that cannot be opened
// or read ends in the damaged-disc error and the call does not return.
// Data files hold little-endian values: the swap helpers turn them into the
// console's order in place, field by field or by a layout string.
#include <cstddef>
#include <cstdint>

#include "console/crt/platform_string.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::ui {

using rex::be;

struct DataFile {
  uint8_t open;                      // +0: 1 after a successful open, 0 after close
  uint8_t inMemory;                  // +1: reads are served from the whole-file copy at `buffer`
  uint8_t pad2[2];
  be<uint32_t> handle;               // +4: the system file handle; -1 after a failed open
  be<uint32_t> position;             // +8: bytes consumed; in memory the next byte's offset
  be<uint32_t> buffer;               // +12: the whole-file copy (operator new[]), 0 when none
  be<uint32_t> size;                 // +16: the file size in bytes
  console::PlatformString path;      // +20: the path as opened
  uint8_t fatalOnError;              // +48
  uint8_t pad49[3];
};
static_assert(sizeof(DataFile) == 52);
static_assert(offsetof(DataFile, handle) == 4);
static_assert(offsetof(DataFile, position) == 8);
static_assert(offsetof(DataFile, buffer) == 12);
static_assert(offsetof(DataFile, size) == 16);
static_assert(offsetof(DataFile, path) == 20);
static_assert(offsetof(DataFile, fatalOnError) == 48);

// Sets up a closed record as its loaders do (flags, position and buffer 0,
// the path empty).
void DataFileInit(rex::PPCContext& ctx, uint32_t file, bool fatal_on_error);
// Opens the zero-terminated `path` for reading (an existing file only):
// stores the handle, the size and the path and sets `open`. A file that
// cannot be opened, or whose size cannot be had or does not fit 32 bits,
// leaves -1 in `handle` (size and path untouched) and is fatal with
// fatalOnError set, else false.
bool FileOpenForRead(rex::PPCContext& ctx, uint32_t file, uint32_t path);
// Reads the whole open file into a new buffer and serves later reads from
// it (the position stays). A failed read is fatal with fatalOnError set.
// The copy holds only the bytes that were read (none after a failure):
// `size` becomes their count, so that reads past them fail.
void FileReadChunk(rex::PPCContext& ctx, uint32_t file);
// Reads the next `count` bytes into `dest`. From the file: one system read,
// the position advanced by the bytes read (a short read succeeds). From
// memory: what is left up to `count`; a read that runs past the end fills
// the rest of `dest` with 0xFF bytes and fails, as does a count of 0. A
// failure is fatal with fatalOnError set, else false.
bool FileRead(rex::PPCContext& ctx, uint32_t file, uint32_t dest, uint32_t count);
// Closes the handle (`handle` keeps its value) and clears `open`; frees the
// whole-file copy and leaves file mode. Position, size and path stay.
void FileClose(rex::PPCContext& ctx, uint32_t file);
// The record's destructor: FileClose when open, then the path is freed and
// left empty.
void FileObjectDestroy(rex::PPCContext& ctx, uint32_t file);

// Reverses the 4 bytes at `p`; swaps the 2 bytes at `p`.
void Swap32InPlace(rex::PPCContext& ctx, uint32_t p);
void Swap16InPlace(rex::PPCContext& ctx, uint32_t p);
// Converts `count` consecutive records at `data` in place by the
// zero-terminated layout string at `layout`, one code a field: '1', 'B',
// 'x' a byte kept; '2', 'S', 'W' two bytes swapped; '4', 'D', 'F', 'L' four
// bytes reversed; any other code takes no room.
void SwapRecordsByLayout(rex::PPCContext& ctx, uint32_t data, uint32_t layout, uint32_t count);

}  // namespace zt::guest::ui
