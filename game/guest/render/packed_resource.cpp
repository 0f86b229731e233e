/*
 * Loads a bundle of named graphics resources from one file, checks it and turns its offsets into
 * addresses inside the two blocks it was read into. A load goes through the file header, the size
 * check, the two reads and CheckBundleRecords before any field of the bundle is set, so a refused
 * file leaves the bundle empty. Only then are names and texture bases relocated, and CheckTexture
 * replaces textures that would read outside the data. PackedResourceFind searches the relocated
 * records, and PackedResourceRelease frees both blocks, which ends every address handed out.
 * Failure reasons are kept per thread for LastBundleFailure.
 */
#include "game/guest/render/packed_resource.h"

#include <algorithm>
#include <bit>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "console/crt/runtime_library.h"
#include "console/gfx/gfx.h"
#include "console/sys/files.h"
#include "console/sys/mem_alloc.h"
#include "console/sys/system.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::render {
namespace {

constexpr uint32_t kShareRead = 1;
constexpr uint32_t kAttributeNormal = 1;
constexpr uint32_t kDataAttributes = 0xBC7F0000;  // physical, 4 KB aligned
// Used by both places that free a data block: a refused load and PackedResourceRelease.
constexpr uint32_t kDataFreeAttributes = 0x807F0000;
constexpr uint32_t kFileHeaderSize = 12;

struct FileHeader {
  be<uint32_t> magic;
  be<uint32_t> headerSize;
  be<uint32_t> dataSize;
};
static_assert(sizeof(FileHeader) == kFileHeaderSize);

// Where in the loader a failure was found, for the debug print.
enum FailurePoint : int32_t { kOpenPoint = 1, kMagicPoint = 2, kDamagedPoint = 3 };

std::string PathText(rex::PPCContext& ctx, uint32_t path) { return ctx.memory->ReadCString(path, 260); }

// Written on failure and not cleared by a load that succeeds, so it means something only straight
// after a failed load on the same thread.
thread_local std::string t_last_failure;

// Reads `size` bytes at `buffer` from `offset` on; true when all of them
// came, else the short read is noted as the load's failure.
bool ReadAll(rex::PPCContext& ctx, uint32_t file, uint32_t buffer, uint32_t size, uint64_t offset) {
  rex::StackRecord<be<uint32_t>> count(ctx);
  // The read continues from the file's current position; `offset` only feeds the failure text.
  // Calls must therefore follow the file's order: the 12 header bytes, the header block, then the
  // data block.
  console::SysReadFile(ctx, file, buffer, size, count.address(), 0);
  const uint32_t got = *count.get();
  if (got == size) return true;
  t_last_failure = fmt::format("is cut short: {} bytes asked at offset {}, {} got", size, offset, got);
  return false;
}

}  // namespace

const char* CheckBundleRecords(const rex::Memory& m, uint32_t block, uint32_t size, uint64_t* steps) {
  uint64_t own_steps = 0;
  if (steps == nullptr) steps = &own_steps;
  *steps = 0;
  if (size < 4) return "no record count";
  const uint32_t count = m.Read<uint32_t>(block);
  // Computed in 64 bits because a 32-bit product could wrap: a count of 0x10000000 times 16 would
  // become 0 and pass as a tiny table.
  const uint64_t table_end = 4 + uint64_t(count) * kBundleRecordSize;
  if (table_end > size) return "a record table longer than its block";
  const uint8_t* bytes = m.Translate(block, size);
  auto record = [&](uint32_t i) { return m.View<BundleRecord>(block + 4 + i * kBundleRecordSize); };
  // A name ends inside the block when a zero follows its start: when it
  // starts at or before the block's last zero.
  uint64_t names_end = 0;  // one past the last zero; 0 without one
  // If the last zero is at byte 99, names_end is 100: a name starting at 99 is a valid empty
  // string and one at 100 is refused. Without a zero names_end stays 0, which refuses every name.
  for (uint64_t i = size; i > 0; --i) {
    if (bytes[i - 1] == 0) {
      names_end = i;
      break;
    }
  }
  *steps += size - names_end + uint64_t(count);
  for (uint32_t i = 0; i < count; ++i) {
    const BundleRecord* r = record(i);
    const uint32_t header_bytes = (r->type >> 16) == kBundleTextureType ? sizeof(console::GfxTextureHeader) : 4;
    // The sum is 64-bit so that an offset near the top of the range cannot wrap back into the
    // block. The header is later accessed in place as 32-bit words, hence the multiple of 4.
    if (uint64_t(r->headerOffset) + header_bytes > size || r->headerOffset % 4 != 0) {
      return "a resource header outside its block";
    }
    // The load rewrites texture headers in place: one lying over the record
    // table would change the records being fixed up.
    if (r->headerOffset < table_end) return "a resource header inside the record table";
    if (r->name >= names_end) return "a name outside its block";
  }
  // Nor may a rewritten texture header change a name's bytes. The names'
  // spans [start, end) in start order, each end found by one walk over the
  // block however many names share their bytes; then, for a header, the
  // names that start before its end reach furthest at `reach`.
  std::vector<std::pair<uint32_t, uint32_t>> names;
  names.reserve(count);
  for (uint32_t j = 0; j < count; ++j) names.emplace_back(record(j)->name, 0);
  // Sorting by start lets one walk serve all names that share a terminator, and makes the binary
  // search below possible.
  std::sort(names.begin(), names.end());
  *steps += uint64_t(count) * uint64_t(std::bit_width(count));
  uint64_t zero = 0;  // the first zero at or after the last start, once found
  bool found = false;
  for (auto& [start, end] : names) {
    // A start at or before the known zero ends at that same zero, since nothing between the
    // previous start and it is zero. With "abc" at 40 and its zero at 43, a name at 42 also ends
    // at 44 without another walk. `found` is needed because 0 is itself a possible start.
    if (!found || start > zero) {
      zero = start;
      while (bytes[zero] != 0) ++zero;  // the last zero ends every walk
      *steps += zero - start + 1;
      found = true;
    }
    end = uint32_t(zero + 1);
  }
  std::vector<uint32_t> reach(names.size());
  // reach[j] is the furthest end among names 0 to j, so one lookup answers for all names that
  // start before a given point.
  for (size_t j = 0; j < names.size(); ++j) reach[j] = std::max(names[j].second, j > 0 ? reach[j - 1] : 0u);
  for (uint32_t i = 0; i < count; ++i) {
    const BundleRecord* t = record(i);
    // Other resource types are not rewritten by the load, so names may overlap their headers.
    if ((t->type >> 16) != kBundleTextureType) continue;
    const uint64_t begin = t->headerOffset, end = begin + sizeof(console::GfxTextureHeader);
    const auto before = std::lower_bound(names.begin(), names.end(), end,
                                         [](const std::pair<uint32_t, uint32_t>& n, uint64_t e) { return n.first < e; });
    *steps += std::bit_width(count) + 1u;
    // A name overlaps the header when it starts before the header's end and ends after its
    // beginning. For a header at 100, a name spanning 90 to 104 is refused, while one whose end is
    // exactly 100 just touches it and passes.
    if (before != names.begin() && reach[size_t(before - names.begin()) - 1] > begin) {
      return "a name inside a resource header";
    }
  }
  return nullptr;
}

namespace {

// A texture header whose texels lie inside the data block; one that does
// not decode is made a 1 x 1 placeholder over the block's first texel (or
// no texture at all without data), so that binding it draws something.
void CheckTexture(rex::PPCContext& ctx, uint32_t header, const std::string& bundle, uint32_t name,
                  uint32_t data, uint32_t data_size) {
  rex::Memory& m = *ctx.memory;
  const auto* t = m.View<console::GfxTextureHeader>(header);
  const console::GfxFormat* f = console::FindGfxFormat(t->format);
  // The base word carries flags in some of its bits; they are masked off to leave the address. It
  // must already have been relocated by XgrOffsetFetchBase, since it is compared with the data
  // block's address.
  const uint32_t base = t->fetch.words[console::kFetchBaseWord] & ~console::kFetchFlagBits;
  // `base >= data` has to be tested before the subtraction, which would otherwise wrap to a huge
  // offset. The end of the texels is then summed in 64 bits, and may fall exactly on the end of
  // the block.
  if (t->kind == console::kResourceTexture && f != nullptr && t->width != 0 && t->height != 0 && t->depth != 0 &&
      t->levels != 0 && base >= data &&
      uint64_t(base - data) + console::TextureBytes(f->bytes_per_texel, t->width, t->height, t->depth, t->levels,
                                                    t->dimension == console::kTextureVolume) <=
          data_size) {
    return;
  }
  REX_CORE_WARN("[render] resource bundle {}: texture '{}' has a header this game cannot read; a placeholder "
                "stands in",
                bundle, m.ReadCString(name, 256));
  // The placeholder's single texel needs 4 bytes. With less data there is nothing to point it at,
  // so the header's first word is cleared instead.
  if (data_size < 4) {
    m.Write<uint32_t>(header, 0);
    return;
  }
  // The new header is built with base 0, and the offset call then moves it to the start of the
  // data block.
  console::XgrSetTextureHeader(ctx, 1, 1, 1, 0, 0x18280186, 0, 0, 4, header);
  console::XgrOffsetFetchBase(ctx, header, data, data);
}

}  // namespace

// Only clears the fields and frees nothing: a loaded bundle must go through PackedResourceRelease
// first, or its blocks are lost.
void PackedResourceConstruct(rex::PPCContext& ctx, uint32_t bundle) {
  ctx.memory->Fill(bundle, 0, sizeof(PackedResource));
}

uint32_t PackedResourceLoad(rex::PPCContext& ctx, uint32_t bundle, uint32_t path) {
  rex::Memory& m = *ctx.memory;
  const uint32_t file = console::SysCreateFile(ctx, path, console::kGenericRead, kShareRead, 0,
                                               console::kOpenExisting, kAttributeNormal, 0);
  if (file == console::kInvalidFileHandle) {
    core::DebugPrint(ctx, image::kBundleFailureFormat, int32_t(kOpenPoint));
    core::DebugPrint(ctx, image::kBundleOpenFailure, path);
    REX_CORE_WARN("[render] resource bundle {} cannot be opened", PathText(ctx, path));
    t_last_failure = "cannot be opened";
    return kBundleFailed;
  }
  const std::string name = PathText(ctx, path);
  const uint32_t file_size = console::SysGetFileSize(ctx, file, 0);
  rex::StackRecord<FileHeader> head(ctx);
  const bool whole_head = ReadAll(ctx, file, head.address(), kFileHeaderSize, 0);
  if (!whole_head || head->magic != kBundleMagic) {
    // After a short read ReadAll has already noted the more exact reason, so the text is set here
    // only when the header came whole.
    if (whole_head) t_last_failure = fmt::format("is refused: not a resource bundle (its mark is {:08X})", uint32_t(head->magic));
    core::DebugPrint(ctx, image::kBundleFailureFormat, int32_t(kMagicPoint));
    core::DebugPrint(ctx, image::kBundleMagicFailure, uint32_t(head->magic));
    REX_CORE_WARN("[render] resource bundle {} is not a bundle", name);
    console::SysCloseHandle(ctx, file);
    return kBundleFailed;
  }
  const uint32_t header_size = head->headerSize;
  const uint32_t data_size = head->dataSize;

  // Every failure from here on frees what was made and leaves the bundle empty.
  uint32_t header_block = 0, data_block = 0;
  // Captures the two block variables by reference, so it frees whatever exists at the time of the
  // call. It does not close the file: a caller that still has it open closes it first.
  auto refuse = [&](std::string_view reason) {
    core::DebugPrint(ctx, image::kBundleFailureFormat, int32_t(kDamagedPoint));
    core::DebugPrint(ctx, image::kBundleDamagedFailure, path);
    REX_CORE_WARN("[render] resource bundle {} refused: {}", name, reason);
    t_last_failure = fmt::format("is refused: {}", reason);
    if (header_block != 0) console::OperatorDelete(ctx, header_block);
    if (data_block != 0) console::SysMemFree(ctx, data_block, kDataFreeAttributes);
    PackedResourceConstruct(ctx, bundle);
    return kBundleFailed;
  };
  // The sizes come from the file, so they are checked before anything is allocated, in 64 bits to
  // keep the sum from wrapping. With 100 header and 200 data bytes the file needs 12 + 100 + 200 =
  // 312: 311 is refused, while 400 is accepted and the rest ignored.
  if (uint64_t(kFileHeaderSize) + header_size + data_size > file_size) {
    console::SysCloseHandle(ctx, file);
    return refuse(fmt::format("its sizes do not fit the file ({} header and {} data bytes after the first {}, in "
                              "a file of {} bytes)",
                              header_size, data_size, kFileHeaderSize, file_size));
  }
  header_block = console::OperatorNew(ctx, header_size);
  // A bundle without data gets no data block, and its address stays 0.
  if (data_size != 0) {
    data_block = console::SysMemAlloc(ctx, data_size, kDataAttributes);
    if (data_block == 0) {
      console::SysCloseHandle(ctx, file);
      return refuse("no memory for its data");
    }
  }
  const bool whole = ReadAll(ctx, file, header_block, header_size, kFileHeaderSize) &&
                     (data_size == 0 || ReadAll(ctx, file, data_block, data_size, uint64_t(kFileHeaderSize) + header_size));
  console::SysCloseHandle(ctx, file);
  if (!whole) {
    // refuse() overwrites the failure text, so the byte counts noted by ReadAll are saved before
    // it and put back after.
    const std::string short_read = t_last_failure;
    refuse("the file ended early");
    t_last_failure = short_read;
    return kBundleFailed;
  }
  // Has to pass before the loop below, which writes through these offsets without checking them
  // again.
  if (const char* reason = CheckBundleRecords(m, header_block, header_size)) return refuse(reason);

  PackedResource* b = m.View<PackedResource>(bundle);
  b->headerBlock = header_block;
  b->headerSize = header_size;
  b->dataBlock = data_block;
  b->dataSize = data_size;
  b->recordCount = m.Read<uint32_t>(header_block);
  b->records = header_block + 4;
  const uint32_t count = b->recordCount;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = header_block + 4 + i * kBundleRecordSize;
    BundleRecord* r = m.View<BundleRecord>(record);
    // Offset becomes address: with the block at 0x40001000, a name at 0x84 becomes 0x40001084.
    // This adds in place, so it may run only once per load. headerOffset stays an offset, and
    // PackedResourceFind adds the block itself.
    r->name = r->name + header_block;
    if ((r->type >> 16) != kBundleTextureType) continue;
    const uint32_t header = header_block + r->headerOffset;
    const uint32_t resource_name = r->name;
    // Texture bases count from the start of the data block in the file; this makes them addresses,
    // which CheckTexture then depends on.
    console::XgrOffsetFetchBase(ctx, header, data_block, data_block);
    CheckTexture(ctx, header, name, resource_name, data_block, data_size);
  }
  return 0;
}

std::string LastBundleFailure() { return t_last_failure; }

uint32_t PackedResourceFind(rex::PPCContext& ctx, uint32_t bundle, uint32_t name) {
  const rex::Memory& m = *ctx.memory;
  const PackedResource* b = m.View<PackedResource>(bundle);
  const uint32_t records = b->records;
  const uint32_t count = b->recordCount;
  const uint32_t header_block = b->headerBlock;
  // An emptied or never loaded bundle has no records and finds nothing.
  if (records == 0 || name == 0 || count == 0) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    const BundleRecord* r = m.View<BundleRecord>(records + i * kBundleRecordSize);
    const uint32_t offset = r->headerOffset;
    // The address lies inside the header block, so it is good only until the bundle is released.
    if (console::CrtCompareNoCase(ctx, name, r->name) == 0) return header_block + offset;
  }
  return 0;
}

void PackedResourceRelease(rex::PPCContext& ctx, uint32_t bundle) {
  rex::Memory& m = *ctx.memory;
  const uint32_t header_block = m.View<PackedResource>(bundle)->headerBlock;
  console::OperatorDelete(ctx, header_block);
  PackedResource* b = m.View<PackedResource>(bundle);
  b->headerBlock = 0;
  b->headerSize = 0;
  const uint32_t data_block = b->dataBlock;
  // A bundle loaded without data has no block to free. Clearing the fields afterwards keeps a
  // second release from freeing the data again and makes later searches answer 0.
  if (data_block != 0) console::SysMemFree(ctx, data_block, kDataFreeAttributes);
  b = m.View<PackedResource>(bundle);
  b->dataBlock = 0;
  b->dataSize = 0;
  b->records = 0;
  b->recordCount = 0;
}

void PackedResourceReleaseThunk(rex::PPCContext& ctx, uint32_t bundle) { PackedResourceRelease(ctx, bundle); }

}  // namespace zt::guest::render
