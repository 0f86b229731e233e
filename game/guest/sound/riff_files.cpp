/*
 * Opens WAVE and XMA files and reads their contents through chunk records kept in guest memory.
 * Opening walks the file to find the chunks, and later reads rely on the offset and size found
 * then. Sub-chunk searches start from the RIFF record, so that one must be found first. A record
 * must be constructed before its first open, because opening first closes what the record still
 * holds. Little-endian fields are swapped in place for the console, and after a failed open the
 * fault functions turn the record's state into text.
 */
#include "game/guest/sound/riff_files.h"

#include <initializer_list>

#include <fmt/format.h>

#include "console/crt/runtime_library.h"
#include "console/sys/files.h"
#include "console/sys/system.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::sound {
namespace {

constexpr uint32_t kShareRead = 1;
constexpr uint32_t kOverlappedFlag = 0x40000000;
constexpr uint32_t kFormatRecordBytes = sizeof(WaveFormatRecord);

// Swaps the bytes of the 16- or 32-bit value at `address` in place (a
// little-endian field of the file becomes the console's).
void Swap16(const rex::Memory& m, uint32_t address) {
  // A second swap would restore the file's order, so a field must pass here once per read.
  const uint16_t v = m.Read<uint16_t>(address);
  m.Write<uint16_t>(address, uint16_t(v << 8 | v >> 8));
}
void Swap32(const rex::Memory& m, uint32_t address) {
  const uint32_t v = m.Read<uint32_t>(address);
  m.Write<uint32_t>(address, __builtin_bswap32(v));
}

// Positions the file at the 64-bit offset `at` from its start.
bool SeekTo(rex::PPCContext& ctx, uint32_t handle, uint64_t at) {
  // The high half is handed over through memory. Without it the low half would count as a signed
  // distance, and an offset such as 0x80000000 would be negative.
  rex::StackScope high(ctx, 8);
  ctx.memory->Write<uint32_t>(high.address(), uint32_t(at >> 32));
  return console::SysSetFilePointer(ctx, handle, int32_t(uint32_t(at)), high.address(), 0) != 0xFFFFFFFFu;
}

// Reads `count` bytes at the file position; the bytes read go to `*got`.
bool ReadAt(rex::PPCContext& ctx, uint32_t handle, uint32_t buffer, uint32_t count, uint32_t* got) {
  rex::StackScope out(ctx, 8);
  ctx.memory->Write<uint32_t>(out.address(), 0);
  // Success does not mean that all bytes came: at the end of the file the count is smaller, so
  // callers compare it with what they asked for.
  if (console::SysReadFile(ctx, handle, buffer, count, out.address(), 0) == 0) return false;
  *got = ctx.memory->Read<uint32_t>(out.address());
  return true;
}

void InitChunk(RiffChunk& chunk, uint32_t id, uint32_t parent, uint32_t handle) {
  chunk.id = id;
  chunk.parent = parent;
  chunk.handle = handle;
  chunk.dataOffset = 0;
  chunk.size = 0;
  // Bit 0 is set by RiffFindChunk once the chunk is found; until then offset and size are 0.
  chunk.flags = 0;
}

// Bytes to read of a chunk from `offset` for `count` asked: none at or past
// its end, else at most what it has left.
uint32_t Clip(uint32_t size, uint32_t offset, uint32_t count) {
  // This test comes first so that size - offset cannot wrap. For a chunk of 100 bytes, offset 90
  // and count 32 give 10.
  if (offset >= size) return 0;
  return count > size - offset ? size - offset : count;
}

uint32_t ReadDataRange(rex::PPCContext& ctx, uint32_t data_chunk, uint32_t offset, uint32_t buffer, uint32_t count,
                       uint32_t count_out, uint32_t* read) {
  const uint32_t n = Clip(ctx.memory->View<RiffChunk>(data_chunk)->size, offset, count);
  const uint32_t result = n != 0 ? RiffChunkRead(ctx, data_chunk, offset, buffer, n) : 0;
  // The caller gets the clipped count, whatever the read answered. A range wholly past the end
  // counts as success with 0 bytes.
  if (count_out != 0) ctx.memory->Write<uint32_t>(count_out, n);
  *read = n;
  return result;
}

uint32_t OpenForRead(rex::PPCContext& ctx, uint32_t path, uint32_t flags) {
  return console::SysCreateFile(ctx, path, console::kGenericRead, kShareRead, 0, console::kOpenExisting, flags, 0);
}

// The four bytes of the form type after the "RIFF" header.
uint32_t CheckForm(rex::PPCContext& ctx, uint32_t riff_chunk) {
  // The form type is the first four bytes of the RIFF chunk's data, hence offset 0.
  rex::StackScope form(ctx, 8);
  uint32_t r = RiffChunkRead(ctx, riff_chunk, 0, form.address(), 4);
  if (r != 0) return r;
  return ctx.memory->Read<uint32_t>(form.address()) == ChunkId("WAVE") ? 0 : kHrFileNotFound;
}

// What the reader found of the chunks it needs, "RIFF" first.
std::string ReaderFault(uint32_t handle, std::initializer_list<const RiffChunk*> needed) {
  if (handle == kClosedHandle) return "cannot be opened";
  const RiffChunk& riff = **needed.begin();
  // The search can also find a RIFF header further into a file. Only a data offset of 8 shows that
  // the header stands at the very start.
  if ((riff.flags & 1u) == 0 || riff.dataOffset != 8) return "is not a RIFF file";
  // The first chunk without its found bit is named, so the order of the list decides what is
  // reported.
  for (const RiffChunk* c : needed) {
    if ((c->flags & 1u) != 0) continue;
    const uint32_t id = c->id;
    const char text[5] = {char(id >> 24), char(id >> 16), char(id >> 8), char(id), 0};
    return fmt::format("is cut short or has no \"{}\" chunk", text);
  }
  // All needed chunks were found, which leaves a wrong form type or a failed read.
  return "is not a WAVE file or cannot be read";
}

}  // namespace

uint32_t LastErrorResult(rex::PPCContext& ctx) {
  const uint32_t code = console::SysGetLastErrorThunk(ctx);
  // A failed call always answers a failure, also without a last error.
  if (code == 0) return kHrFail;
  // A plain error code is wrapped as a failure result, so 2 becomes 0x80070002. A code with its
  // top bit set is already negative and passes unchanged.
  return int32_t(code) > 0 ? 0x80070000u | (code & 0xFFFF) : code;
}

// The range is not checked against the chunk's size; callers clip it first or ask for no more than
// the size.
uint32_t RiffChunkRead(rex::PPCContext& ctx, uint32_t chunk, uint32_t offset, uint32_t buffer, uint32_t count) {
  const RiffChunk c = *ctx.memory->View<RiffChunk>(chunk);
  // The sum is made in 64 bits, so a large offset cannot wrap back to the start of the file.
  if (!SeekTo(ctx, c.handle, uint64_t(c.dataOffset) + offset)) return LastErrorResult(ctx);
  uint32_t got = 0;
  if (!ReadAt(ctx, c.handle, buffer, count, &got)) return LastErrorResult(ctx);
  if (got < count) {
    // Short of what was asked: nothing stale is left in the buffer.
    ctx.memory->Fill(buffer + got, 0, count - got);
    return kHrShortRead;
  }
  return 0;
}

// Walks the chunk headers from the parent's data, or from the start of the file without a parent,
// and fills in the record on the first match. The parent gives the starting point only; the walk
// ends at the end of the file.
uint32_t RiffFindChunk(rex::PPCContext& ctx, uint32_t chunk) {
  rex::Memory& m = *ctx.memory;
  const RiffChunk wanted = *m.View<RiffChunk>(chunk);
  uint64_t start = 0;
  if (wanted.parent != 0) {
    const RiffChunk* parent = m.View<RiffChunk>(wanted.parent);
    // The RIFF data opens with the four-byte form type, so with a data offset of 8 the first
    // sub-chunk header is at 12.
    start = parent->dataOffset + (parent->id == ChunkId("RIFF") ? 4u : 0u);
  }
  const uint32_t file_size = console::SysGetFileSize(ctx, wanted.handle, 0);
  rex::StackScope header(ctx, 16);
  for (;;) {
    if (start > 0xFFFFFFFFu) return kHrFail;  // a size that wrapped the walk
    if (!SeekTo(ctx, wanted.handle, start)) return LastErrorResult(ctx);
    uint32_t got = 0;
    if (!ReadAt(ctx, wanted.handle, header.address(), 8, &got)) return LastErrorResult(ctx);
    if (got < 8) return kHrFail;  // the end of the file, or a header cut short
    const uint32_t id = m.Read<uint32_t>(header.address());
    // The size is little-endian in the file and needs swapping, while the id is compared as it was
    // read, first letter in the top byte.
    const uint32_t size = __builtin_bswap32(m.Read<uint32_t>(header.address() + 4));
    if (id == wanted.id) {
      // A sub-chunk must lie inside the file before anything is read or
      // allocated for it.
      if (wanted.parent != 0 && start + 8 + size > file_size) return kHrFail;
      RiffChunk* found = m.View<RiffChunk>(chunk);
      found->dataOffset = uint32_t(start + 8);
      found->size = size;
      // On failure the record keeps its cleared offset, size and found bit, which ReaderFault
      // depends on.
      found->flags = found->flags | 1u;
      return 0;
    }
    // A chunk at 12 with 16 bytes of data leads to the next header at 36. Each turn moves on by at
    // least 8, so even empty chunks cannot hold up the walk.
    start += 8 + uint64_t(size);
  }
}

// Must run before the first WaveFileOpen, which would otherwise close whatever handle value the
// memory happens to contain.
void WaveFileConstruct(rex::PPCContext& ctx, uint32_t wave) {
  WaveFile* w = ctx.memory->View<WaveFile>(wave);
  w->handle = kClosedHandle;
  for (RiffChunk* c : {&w->riff, &w->format, &w->data, &w->wsmp, &w->lsmp}) InitChunk(*c, 0, 0, kClosedHandle);
}

void WaveFileCloseHandle(rex::PPCContext& ctx, uint32_t wave) {
  WaveFile* w = ctx.memory->View<WaveFile>(wave);
  if (w->handle != kClosedHandle) {
    console::SysCloseHandle(ctx, w->handle);
    // Marking the handle closed makes a second call harmless.
    w->handle = kClosedHandle;
  }
}

uint32_t WaveFileOpen(rex::PPCContext& ctx, uint32_t wave, uint32_t path) {
  WaveFileCloseHandle(ctx, wave);
  const uint32_t handle = OpenForRead(ctx, path, 0);
  WaveFile* w = ctx.memory->View<WaveFile>(wave);
  // The handle is stored before the chunks are checked. A failed open therefore leaves the file
  // open in the record until the next open or WaveFileCloseHandle.
  w->handle = handle;
  if (handle == kClosedHandle) return LastErrorResult(ctx);
  const uint32_t riff = wave + uint32_t(offsetof(WaveFile, riff));
  InitChunk(w->riff, ChunkId("RIFF"), 0, handle);
  InitChunk(w->format, ChunkId("fmt "), riff, handle);
  InitChunk(w->data, ChunkId("data"), riff, handle);
  InitChunk(w->wsmp, ChunkId("wsmp"), riff, handle);
  InitChunk(w->lsmp, ChunkId("lsmp"), riff, handle);
  // RIFF comes first because the other two start from its data offset. Any of the three missing
  // ends the open.
  for (uint32_t at : {offsetof(WaveFile, riff), offsetof(WaveFile, format), offsetof(WaveFile, data)}) {
    const uint32_t r = RiffFindChunk(ctx, wave + at);
    if (r != 0) return r;
  }
  // These two chunks are optional: their results are dropped, and the found bit in each record
  // tells whether they exist.
  RiffFindChunk(ctx, wave + uint32_t(offsetof(WaveFile, wsmp)));
  RiffFindChunk(ctx, wave + uint32_t(offsetof(WaveFile, lsmp)));
  return CheckForm(ctx, riff);
}

// Reads the format into a buffer that must hold a full WaveFormatRecord, even when the file's
// chunk is shorter.
uint32_t WaveFileReadBlock(rex::PPCContext& ctx, uint32_t wave, uint32_t format) {
  rex::Memory& m = *ctx.memory;
  const uint32_t size = m.View<WaveFile>(wave)->format.size;
  const uint32_t n = size < kFormatRecordBytes ? size : kFormatRecordBytes;
  const uint32_t r = n != 0 ? RiffChunkRead(ctx, wave + uint32_t(offsetof(WaveFile, format)), 0, format, n) : 0;
  if (r != 0) return r;
  // The whole record is swapped, including fields the file did not supply; the fill below then
  // clears all bytes from n on.
  for (uint32_t at : {0u, 2u, 12u, 14u, 16u, 18u, 28u, 30u}) Swap16(m, format + at);
  for (uint32_t at : {4u, 8u, 20u, 24u}) Swap32(m, format + at);
  if (n < kFormatRecordBytes) m.Fill(format + n, 0, kFormatRecordBytes - n);
  return 0;
}

uint32_t WaveFileReadRange(rex::PPCContext& ctx, uint32_t wave, uint32_t offset, uint32_t buffer, uint32_t count,
                           uint32_t count_out) {
  // The format is read again on each call, because it decides whether the samples need swapping.
  rex::StackRecord<WaveFormatRecord> format(ctx);
  const uint32_t f = WaveFileReadBlock(ctx, wave, format.address());
  if (f != 0) {
    if (count_out != 0) ctx.memory->Write<uint32_t>(count_out, 0);
    return f;
  }
  uint32_t n = 0;
  const uint32_t r =
      ReadDataRange(ctx, wave + uint32_t(offsetof(WaveFile, data)), offset, buffer, count, count_out, &n);
  // Format tag 1 is plain PCM. Its 16-bit samples are little-endian and are swapped; other formats
  // are delivered as stored.
  if (r == 0 && format->formatTag == 1 && format->bitsPerSample == 16) {
    // An odd last byte is left alone: 5 bytes make two swaps. The offset must be even, or halves
    // of neighbouring samples would be paired.
    for (uint32_t i = 0; i < n / 2; ++i) Swap16(*ctx.memory, buffer + 2 * i);
  }
  return r;
}

// Must run before XmaFileOpen or XmaFileRelease, since both would close the handle and free the
// blocks of an unset record.
void XmaFileConstruct(rex::PPCContext& ctx, uint32_t xma) {
  XmaFile* x = ctx.memory->View<XmaFile>(xma);
  x->handle = kClosedHandle;
  for (RiffChunk* c : {&x->riff, &x->format, &x->data, &x->wave, &x->seek, &x->xma2}) {
    InitChunk(*c, 0, 0, kClosedHandle);
  }
  x->formatBlock = 0;
  x->xma2Block = 0;
  x->seekBlock = 0;
}

void XmaFileRelease(rex::PPCContext& ctx, uint32_t xma) {
  XmaFile* x = ctx.memory->View<XmaFile>(xma);
  if (x->handle != kClosedHandle) {
    console::SysCloseHandle(ctx, x->handle);
    x->handle = kClosedHandle;
  }
  // The record owns these three blocks. Each address is cleared after freeing, so releasing twice
  // does not free twice.
  for (uint32_t at : {offsetof(XmaFile, formatBlock), offsetof(XmaFile, xma2Block), offsetof(XmaFile, seekBlock)}) {
    const uint32_t block = ctx.memory->Read<uint32_t>(xma + at);
    if (block != 0) console::OperatorDelete(ctx, block);
    ctx.memory->Write<uint32_t>(xma + at, 0);
  }
}

uint32_t XmaFileOpen(rex::PPCContext& ctx, uint32_t xma, uint32_t path, uint32_t overlapped) {
  rex::Memory& m = *ctx.memory;
  XmaFileRelease(ctx, xma);
  // The low byte alone counts as the flag, so 0x100 opens the file without overlapped access.
  const uint32_t handle = OpenForRead(ctx, path, (overlapped & 0xFF) != 0 ? kOverlappedFlag : 0);
  m.View<XmaFile>(xma)->handle = handle;
  if (handle == kClosedHandle) return LastErrorResult(ctx);
  const uint32_t riff = xma + uint32_t(offsetof(XmaFile, riff));
  {
    XmaFile* x = m.View<XmaFile>(xma);
    InitChunk(x->riff, ChunkId("RIFF"), 0, handle);
    InitChunk(x->format, ChunkId("fmt "), riff, handle);
    InitChunk(x->data, ChunkId("data"), riff, handle);
    InitChunk(x->wave, ChunkId("WAVE"), riff, handle);
    InitChunk(x->seek, ChunkId("seek"), riff, handle);
    InitChunk(x->xma2, ChunkId("XMA2"), riff, handle);
  }
  uint32_t status = 0;
  for (uint32_t at :
       {offsetof(XmaFile, riff), offsetof(XmaFile, format), offsetof(XmaFile, data), offsetof(XmaFile, seek)}) {
    // The first failure stops the search, and the chunks after it keep their cleared found bit.
    status = RiffFindChunk(ctx, xma + at);
    if (status != 0) break;
  }
  // Reads a found chunk whole into a new block kept at `block_at`.
  auto read_block = [&](size_t chunk_at, size_t block_at, bool read) {
    const uint32_t size = m.Read<uint32_t>(xma + uint32_t(chunk_at) + uint32_t(offsetof(RiffChunk, size)));
    // The size was checked against the file by RiffFindChunk, so a damaged header cannot ask for
    // more memory than the file is long.
    const uint32_t block = console::OperatorNew(ctx, size);
    m.Write<uint32_t>(xma + uint32_t(block_at), block);
    // When reading is off, the earlier status is handed back, so a failure from a previous step is
    // not lost.
    return read && size != 0 ? RiffChunkRead(ctx, xma + uint32_t(chunk_at), 0, block, size) : status;
  };
  if (status == 0) {
    status = read_block(offsetof(XmaFile, format), offsetof(XmaFile, formatBlock), true);
    if (status == 0) {
      // Converted right after the read and once only; later code reads these fields in the
      // console's order.
      XmaFormatToHost(ctx, m.View<XmaFile>(xma)->formatBlock, m.View<XmaFile>(xma)->format.size);
      status = read_block(offsetof(XmaFile, seek), offsetof(XmaFile, seekBlock), true);
    }
  }
  // This chunk is optional, so its absence does not change the status. It is searched for even
  // after an earlier failure, but its contents are then not read.
  if (RiffFindChunk(ctx, xma + uint32_t(offsetof(XmaFile, xma2))) == 0) {
    status = read_block(offsetof(XmaFile, xma2), offsetof(XmaFile, xma2Block), status == 0);
  }
  // Failures after the file was opened are reported as one code. The handle and blocks stay with
  // the record until the next open or XmaFileRelease.
  if (status != 0) return kHrFileNotFound;
  return CheckForm(ctx, riff) == 0 ? 0 : kHrFileNotFound;
}

uint32_t XmaFileReadData(rex::PPCContext& ctx, uint32_t xma, uint32_t offset, uint32_t buffer, uint32_t count,
                         uint32_t count_out) {
  uint32_t n = 0;
  // No bytes are swapped here: the XMA data is delivered as the file holds it.
  return ReadDataRange(ctx, xma + uint32_t(offsetof(XmaFile, data)), offset, buffer, count, count_out, &n);
}

void XmaFormatToHost(rex::PPCContext& ctx, uint32_t format, uint32_t size) {
  rex::Memory& m = *ctx.memory;
  // Swaps the five leading 16-bit fields as far as they fit: a size of 7 covers those at 0, 2 and
  // 4.
  for (uint32_t at = 0; at <= 8 && at + 2 <= size; at += 2) Swap16(m, format + at);
  if (size < 10) return;
  // Read after the loop above because the count itself had to be swapped first.
  const uint32_t n = m.Read<uint16_t>(format + kXmaFormatRecordStreamCount);
  // The count comes from the file, so the size also bounds the loop and an entry that would end
  // past it is not touched.
  for (uint32_t i = 0; i < n && kXmaFirstStream + kXmaStreamEntryBytes * (i + 1) <= size; ++i) {
    const uint32_t entry = format + kXmaFirstStream + kXmaStreamEntryBytes * i;
    // An entry has four 32-bit words and a 16-bit value at +18; the bytes at +16 and +17 need no
    // swap.
    for (uint32_t w = 0; w < 4; ++w) Swap32(m, entry + 4 * w);
    Swap16(m, entry + 18);
  }
}

bool XmaFileHasXmaFormat(const rex::Memory& m, uint32_t xma) {
  const XmaFile* x = m.View<XmaFile>(xma);
  const uint32_t format = x->formatBlock;
  // The tag is compared in console order, so this holds only after XmaFormatToHost has run. The
  // size test keeps a one-byte chunk from being read as a tag.
  return format != 0 && x->format.size >= 2 && m.Read<uint16_t>(format) == kXmaFormatTag;
}

std::string WaveFileFault(const rex::Memory& m, uint32_t wave) {
  const WaveFile* w = m.View<WaveFile>(wave);
  return ReaderFault(w->handle, {&w->riff, &w->format, &w->data});
}

std::string XmaFileFault(const rex::Memory& m, uint32_t xma) {
  const XmaFile* x = m.View<XmaFile>(xma);
  // The seek chunk is required here as it is in XmaFileOpen, while the optional XMA2 chunk is not
  // listed.
  return ReaderFault(x->handle, {&x->riff, &x->format, &x->data, &x->seek});
}

void XmaFileFillVoiceDesc(rex::PPCContext& ctx, uint32_t xma, uint32_t record) {
  rex::Memory& m = *ctx.memory;
  const XmaFile* x = m.View<XmaFile>(xma);
  const uint32_t format = x->formatBlock;
  const uint32_t size = x->format.size;
  // Without an XMA format a fatal error is raised, and the voice record stays untouched.
  if (!XmaFileHasXmaFormat(m, xma)) {
    core::GuestText message(ctx, image::Read(m, image::kFatalXmaFormat));
    rex::Call(ctx, image::Read(image::kRaiseFatalErrorEntry), message.address());
    return;
  }
  // Clearing comes first, so fields and stream slots not written below are 0.
  m.Fill(record, 0, kVoiceInitRecordSize);
  m.Write<uint8_t>(record + 59, 1);
  m.Write<uint32_t>(record + 72, image::Read(image::kXmaVoiceOutputs));
  m.Write<uint8_t>(record, 4);
  // The streams the record holds: at most six, and only entries that lie
  // inside the format read.
  uint32_t streams = size >= 10 ? m.Read<uint16_t>(format + kXmaFormatRecordStreamCount) : 0;
  if (streams > kMaxVoiceStreams) streams = kMaxVoiceStreams;
  while (streams > 0 && kXmaFirstStream + kXmaStreamEntryBytes * streams > size) --streams;
  m.Write<uint8_t>(record + 4, uint8_t(streams));
  // Each stream takes 8 bytes from +8 on: stream 2 has its word at +24 and its byte at +28. Six
  // streams end at +56, short of the byte set at +59.
  for (uint32_t i = 0; i < streams; ++i) {
    const uint32_t entry = format + kXmaFirstStream + kXmaStreamEntryBytes * i;
    m.Write<uint32_t>(record + 8 + 8 * i, m.Read<uint32_t>(entry + 4));
    m.Write<uint8_t>(record + 12 + 8 * i, m.Read<uint8_t>(entry + 17));
  }
}

}  // namespace zt::guest::sound
