#pragma once
// Resource bundles: one file of many named graphics resources, their
// headers in one block (heap) and their data in another (physical memory),
// fixed up in place so that a texture's header serves as its handle.
//
// File: "XPR2" (0x58505232), headerSize, dataSize (big-endian words), the
// header block, then the data block. Header block: a record count, then
// 16-byte records {type, headerOffset, (unused), nameOffset}, offsets from
// the block's start; a type whose upper half is "TX" is a texture whose
// header's base and mip addresses count from the data block's start.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

using rex::be;

inline constexpr uint32_t kBundleMagic = 0x58505232;
inline constexpr uint32_t kBundleFailed = 0x80004005;
inline constexpr uint32_t kBundleTextureType = 0x5458;  // "TX"
inline constexpr uint32_t kBundleRecordSize = 16;

struct PackedResource {
  be<uint32_t> headerBlock;  // +0: heap
  be<uint32_t> headerSize;   // +4
  be<uint32_t> dataBlock;    // +8: physical memory
  be<uint32_t> dataSize;     // +12
  be<uint32_t> records;      // +16: headerBlock + 4
  be<uint32_t> recordCount;  // +20
};
static_assert(sizeof(PackedResource) == 24);

struct BundleRecord {
  be<uint32_t> type;
  be<uint32_t> headerOffset;
  be<uint32_t> reserved;
  be<uint32_t> name;  // an offset in the file, the name's address once loaded
};
static_assert(sizeof(BundleRecord) == kBundleRecordSize);

void PackedResourceConstruct(rex::PPCContext& ctx, uint32_t bundle);
// Loads the bundle file at the zero-terminated `path` into the empty
// `bundle`: 0, or kBundleFailed with the bundle left empty when the file is
// missing, short, not a bundle or its tables do not fit its blocks.
uint32_t PackedResourceLoad(rex::PPCContext& ctx, uint32_t bundle, uint32_t path);
// Checks the records of a header block of `size` bytes before any is fixed
// up: each header inside the block past the record table, each name ending
// with its zero inside the block, no name's bytes inside a texture header.
// The reason when one does not fit, else nullptr. `steps`, when given,
// counts the check's work: it grows with the block and the records, not
// with how their names overlap.
const char* CheckBundleRecords(const rex::Memory& m, uint32_t block, uint32_t size, uint64_t* steps = nullptr);
// Why this thread's last failed PackedResourceLoad failed ("cannot be
// opened", "is cut short: ...", "is refused: ..."), for a caller that stops
// the game on it.
std::string LastBundleFailure();
// The header of the resource named `name` (ASCII case ignored, the first of
// equal names), or 0.
uint32_t PackedResourceFind(rex::PPCContext& ctx, uint32_t bundle, uint32_t name);
// Frees both blocks and empties the bundle.
void PackedResourceRelease(rex::PPCContext& ctx, uint32_t bundle);
// The exit-time forwarder to PackedResourceRelease.
void PackedResourceReleaseThunk(rex::PPCContext& ctx, uint32_t bundle);

}  // namespace zt::guest::render
