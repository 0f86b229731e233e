#pragma once
// The game's RIFF sound files (form "WAVE"): plain wave files and XMA
// files. Both readers find the chunks they need once when opening and then
// read chunk data by offset. Chunks follow each other with no pad byte
// after an odd size; the search walks the file to its end, not to the end
// of the "RIFF" chunk's size. Every result is an HRESULT: a failed system
// file call gives its last error as 0x80070000 + code; the search answers
// E_FAIL when the file ends first.
//
// Every reader of the player's files is bounded: a header read short of 8
// bytes or a size that would not move the walk forward ends the search, a
// sub-chunk that claims more bytes than the file holds is not found, a
// read that returns fewer bytes than asked is a failure (the rest of the
// buffer zeroed), and ranged reads at or past the end of "data" read
// nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
class Memory;
}

namespace zt::guest::sound {

using rex::be;

inline constexpr uint32_t kHrFail = 0x80004005;          // the search reached the end of the file
inline constexpr uint32_t kHrFileNotFound = 0x80070002;  // a missing or unreadable chunk, or not "WAVE"
inline constexpr uint32_t kHrShortRead = 0x80070026;     // the file ended within a read
inline constexpr uint32_t kClosedHandle = 0xFFFFFFFF;

// A chunk id as the console reads its four characters: a big-endian word.
constexpr uint32_t ChunkId(const char (&id)[5]) {
  return uint32_t(uint8_t(id[0])) << 24 | uint32_t(uint8_t(id[1])) << 16 | uint32_t(uint8_t(id[2])) << 8 |
         uint32_t(uint8_t(id[3]));
}

struct RiffChunk {
  be<uint32_t> id;          // +0
  be<uint32_t> parent;      // +4: the enclosing chunk's record, 0 for "RIFF"
  be<uint32_t> handle;      // +8
  be<uint32_t> dataOffset;  // +12: set when found
  be<uint32_t> size;        // +16: set when found
  be<uint32_t> flags;       // +20: bit 0 found
};
static_assert(sizeof(RiffChunk) == 24);

// The standard wave format and its extension, in console byte order.
struct WaveFormatRecord {
  be<uint16_t> formatTag;       // +0: 1 = PCM
  be<uint16_t> channels;        // +2
  be<uint32_t> samplesPerSec;   // +4
  be<uint32_t> avgBytesPerSec;  // +8
  be<uint16_t> blockAlign;      // +12
  be<uint16_t> bitsPerSample;   // +14
  be<uint16_t> extensionSize;   // +16
  be<uint16_t> validBits;       // +18
  be<uint32_t> channelMask;     // +20
  be<uint32_t> subFormat1;      // +24
  be<uint16_t> subFormat2;      // +28
  be<uint16_t> subFormat3;      // +30
  uint8_t subFormat4[8];        // +32
};
static_assert(sizeof(WaveFormatRecord) == 40);

struct WaveFile {
  be<uint32_t> handle;  // +0: kClosedHandle when closed
  RiffChunk riff;       // +4
  RiffChunk format;     // +28
  RiffChunk data;       // +52
  RiffChunk wsmp;       // +76
  RiffChunk lsmp;       // +100
};
static_assert(sizeof(WaveFile) == 124);
static_assert(offsetof(WaveFile, format) == 28);
static_assert(offsetof(WaveFile, data) == 52);

struct XmaFile {
  be<uint32_t> handle;       // +0: kClosedHandle when closed
  RiffChunk riff;            // +4
  RiffChunk format;          // +28
  RiffChunk data;            // +52
  RiffChunk wave;            // +76: set up with the others, never searched
  RiffChunk seek;            // +100
  RiffChunk xma2;            // +124
  be<uint32_t> formatBlock;  // +148: the "fmt " data, converted (owned)
  be<uint32_t> xma2Block;    // +152: the "XMA2" data as in the file (owned)
  be<uint32_t> seekBlock;    // +156: the seek table (owned)
};
static_assert(sizeof(XmaFile) == 160);
static_assert(offsetof(XmaFile, xma2) == 124);
static_assert(offsetof(XmaFile, formatBlock) == 148);

// The XmaFormatRecord (the "fmt " data of an XMA file, converted in
// place): the format tag, four more 16-bit words of which the fourth is the
// stream count, then the stream entries.
inline constexpr uint16_t kXmaFormatTag = 0x0165;
inline constexpr uint32_t kXmaFormatRecordStreamCount = 8;
inline constexpr uint32_t kXmaStreamEntryBytes = 20;
inline constexpr uint32_t kXmaFirstStream = 12;
inline constexpr uint32_t kMaxVoiceStreams = 6;
inline constexpr uint32_t kVoiceInitRecordSize = 92;

// The last error of the file calls as an HRESULT: 0x80070000 + (c & 0xFFFF)
// for c > 0, c itself when negative, E_FAIL when there is none.
uint32_t LastErrorResult(rex::PPCContext& ctx);

uint32_t RiffChunkRead(rex::PPCContext& ctx, uint32_t chunk, uint32_t offset, uint32_t buffer, uint32_t count);
uint32_t RiffFindChunk(rex::PPCContext& ctx, uint32_t chunk);

void WaveFileConstruct(rex::PPCContext& ctx, uint32_t wave);
uint32_t WaveFileOpen(rex::PPCContext& ctx, uint32_t wave, uint32_t path);
// At most 40 bytes of "fmt " into the record; a shorter chunk leaves the
// rest zero.
uint32_t WaveFileReadBlock(rex::PPCContext& ctx, uint32_t wave, uint32_t format);
uint32_t WaveFileReadRange(rex::PPCContext& ctx, uint32_t wave, uint32_t offset, uint32_t buffer, uint32_t count,
                           uint32_t count_out);
void WaveFileCloseHandle(rex::PPCContext& ctx, uint32_t wave);

void XmaFileConstruct(rex::PPCContext& ctx, uint32_t xma);
void XmaFileRelease(rex::PPCContext& ctx, uint32_t xma);
uint32_t XmaFileOpen(rex::PPCContext& ctx, uint32_t xma, uint32_t path, uint32_t overlapped);
uint32_t XmaFileReadData(rex::PPCContext& ctx, uint32_t xma, uint32_t offset, uint32_t buffer, uint32_t count,
                         uint32_t count_out);
// Converts the format record of `size` bytes in place: the five header
// words and the stream entries that lie inside it.
void XmaFormatToHost(rex::PPCContext& ctx, uint32_t format, uint32_t size);
// Whether the open XMA reader's format record carries XMA's format tag.
bool XmaFileHasXmaFormat(const rex::Memory& m, uint32_t xma);
// The voice record of the file's streams (at most six, only those inside
// the format); the damaged-disc error unless the format tag is XMA's.
void XmaFileFillVoiceDesc(rex::PPCContext& ctx, uint32_t xma, uint32_t record);

// Why a reader's open refused its file, from what the reader found, for
// the log line that names the file: it cannot be opened, it does not start
// with a "RIFF" header, a chunk the reader needs is cut short or missing,
// or (every chunk found) its form is not "WAVE" or a chunk cannot be read.
std::string WaveFileFault(const rex::Memory& m, uint32_t wave);
std::string XmaFileFault(const rex::Memory& m, uint32_t xma);

}  // namespace zt::guest::sound
