/*
 * Hands out console memory from three kinds of heap, each built on RangeAllocator page ranges. A
 * GuestHeap request up to 32 KiB is cut from a 64 KiB slab of its size class; a larger one becomes
 * its own page range. Free and SizeOf tell the two apart by slab_class_, and the bits in
 * slab_live_ decide whether a small address is a live block. mutex_ guards the slab state and
 * counters and is taken before the page allocator's own lock. A slab stays with its class once
 * assigned.
 */
#include "runtime/rex/memory/heap.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "runtime/rex/guest_error.h"
#include "runtime/rex/memory/memory.h"

namespace rex {
namespace {

constexpr uint32_t kSlabShift = 16;
constexpr uint32_t kSlabSize = 1u << kSlabShift;
constexpr uint32_t kMaxSmall = 32 * 1024;
constexpr uint32_t kBitsPerSlab = kSlabSize / GuestHeap::kAlignment;  // one per 16 bytes
// A full 16 bytes for a 4-byte count, so that the first element keeps the block's 16-byte
// alignment.
constexpr uint32_t kArrayHeader = 16;

// Size classes: steps of 16 up to 256, then four per doubling up to 32 KiB.
std::vector<uint32_t> SizeClasses() {
  // Base 256 adds 320, 384, 448 and 512, and so on up to 32768. Allocate's binary search needs the
  // ascending order, and multiples of 16 keep the blocks aligned.
  std::vector<uint32_t> sizes;
  for (uint32_t s = 16; s <= 256; s += 16) sizes.push_back(s);
  for (uint32_t base = 256; base < kMaxSmall; base *= 2) {
    for (uint32_t k = 1; k <= 4; ++k) sizes.push_back(base + base / 4 * k);
  }
  return sizes;
}

void ReportBadFree(uint32_t address, const char* what) {
  ReportGuestError("guest heap", GuestError(fmt::format("{} 0x{:08X}: not a live block", what, address)));
}

}  // namespace

struct GuestHeap::SizeClass {
  uint32_t size;
  std::vector<uint32_t> free;
  uint32_t bump = 0;  // next never-used block of the current slab
  uint32_t bump_end = 0;
};

GuestHeap::GuestHeap(Memory& memory, uint32_t base, uint32_t size)
    : memory_(memory), base_(base), size_(size), pages_(memory, base, size, layout::kPageSize) {
  for (uint32_t s : SizeClasses()) classes_.push_back(SizeClass{s, {}, 0, 0});
  slab_class_.assign(size >> kSlabShift, 0);
}

GuestHeap::~GuestHeap() = default;

uint32_t GuestHeap::AllocateSmall(unsigned cls) {
  SizeClass& c = classes_[cls];
  uint32_t address;
  if (!c.free.empty()) {
    address = c.free.back();
    c.free.pop_back();
  } else {
    if (c.bump + c.size > c.bump_end || c.bump == 0) {
      // Aligned to its own size, so the low 16 bits of a block address are its offset in the slab.
      uint32_t slab = pages_.Allocate(kSlabSize, kSlabSize);
      if (slab == 0) return 0;
      uint32_t index = (slab - base_) >> kSlabShift;
      slab_class_[index] = uint8_t(cls + 1);
      slab_live_[index] = std::make_unique<uint64_t[]>(kBitsPerSlab / 64);
      c.bump = slab;
      // Only whole blocks are cut: the 20480-byte class gets 3 per slab, ending at 61440, and the
      // last 4096 bytes stay unused.
      c.bump_end = slab + (kSlabSize / c.size) * c.size;
    }
    address = c.bump;
    c.bump += c.size;
  }
  uint32_t index = (address - base_) >> kSlabShift;
  // Offset 0x1230 gives bit 291, which is bit 35 of word 4.
  uint32_t bit = (address & (kSlabSize - 1)) / kAlignment;
  slab_live_[index][bit >> 6] |= uint64_t(1) << (bit & 63);
  live_bytes_ += c.size;
  ++live_blocks_;
  return address;
}

// The caller holds mutex_ and has checked Contains, since the slab index is used unchecked. An
// address inside a block fails the remainder test or finds no live bit; a freed one fails the live
// bit.
bool GuestHeap::IsLiveSmall(uint32_t address, uint32_t* size) const {
  uint32_t index = (address - base_) >> kSlabShift;
  uint8_t cls = slab_class_[index];
  if (cls == 0) return false;
  uint32_t block = classes_[cls - 1].size;
  uint32_t offset = address & (kSlabSize - 1);
  if (offset % block != 0) return false;
  auto live = slab_live_.find(index);
  uint32_t bit = offset / kAlignment;
  if (live == slab_live_.end() || !((live->second[bit >> 6] >> (bit & 63)) & 1)) return false;
  if (size != nullptr) *size = block;
  return true;
}

bool GuestHeap::FreeSmall(uint32_t address) {
  uint32_t block = 0;
  if (!IsLiveSmall(address, &block)) return false;
  uint32_t index = (address - base_) >> kSlabShift;
  uint32_t bit = (address & (kSlabSize - 1)) / kAlignment;
  // Clearing the bit makes a second free of the same address fail, so it can't enter the free list
  // twice and go to two owners.
  slab_live_[index][bit >> 6] &= ~(uint64_t(1) << (bit & 63));
  classes_[slab_class_[index] - 1].free.push_back(address);
  live_bytes_ -= block;
  --live_blocks_;
  return true;
}

uint32_t GuestHeap::Allocate(uint32_t size) {
  if (size == 0) size = 1;
  if (size <= kMaxSmall) {
    // Finds the smallest class that holds the size: 257 goes to the 320-byte class. The search
    // runs before the lock because class sizes don't change after construction.
    auto it = std::lower_bound(classes_.begin(), classes_.end(), size,
                               [](const SizeClass& c, uint32_t s) { return c.size < s; });
    std::lock_guard lock(mutex_);
    return AllocateSmall(unsigned(it - classes_.begin()));
  }
  uint32_t address = pages_.Allocate(size);
  if (address != 0) {
    std::lock_guard lock(mutex_);
    live_bytes_ += pages_.SizeOf(address);
    ++live_blocks_;
  }
  return address;
}

void GuestHeap::Free(uint32_t address) {
  if (address == 0) return;
  if (!Contains(address)) return ReportBadFree(address, "free of");
  std::lock_guard lock(mutex_);
  if (FreeSmall(address)) return;
  uint32_t size = pages_.SizeOf(address);
  // A slab is itself a range in pages_, so without the slab_class_ test a bad free of a slab's
  // first address would give back the whole slab with its live blocks.
  if (size != 0 && slab_class_[(address - base_) >> kSlabShift] == 0 && pages_.Free(address)) {
    live_bytes_ -= size;
    --live_blocks_;
    return;
  }
  ReportBadFree(address, "free of");
}

uint32_t GuestHeap::SizeOf(uint32_t address) const {
  if (address == 0 || !Contains(address)) return 0;
  std::lock_guard lock(mutex_);
  uint32_t size = 0;
  if (IsLiveSmall(address, &size)) return size;
  if (slab_class_[(address - base_) >> kSlabShift] != 0) return 0;
  return pages_.SizeOf(address);
}

uint32_t GuestHeap::Reallocate(uint32_t address, uint32_t size) {
  if (address == 0) return Allocate(size);
  if (size == 0) {
    Free(address);
    return 0;
  }
  uint32_t old_size = SizeOf(address);
  if (old_size == 0) {
    ReportBadFree(address, "resize of");
    return 0;
  }
  // Keep the block while the new size fits and wastes less than half of it.
  if (size <= old_size && size > old_size / 2) return address;
  // The new block comes first, so a failure leaves the old one intact. mutex_ isn't held across
  // these steps, because the methods called lock it themselves and it isn't recursive.
  uint32_t fresh = Allocate(size);
  if (fresh == 0) return 0;
  std::memcpy(memory_.Translate(fresh, std::min(size, old_size)), memory_.Translate(address, std::min(size, old_size)),
              std::min(size, old_size));
  Free(address);
  return fresh;
}

uint32_t GuestHeap::AllocateArray(uint32_t count, uint32_t element_size) {
  // In 64 bits: 0x10000000 elements of 16 bytes would wrap to 0 in 32. The limit check also makes
  // the narrowing below lossless.
  uint64_t total = uint64_t(count) * element_size + kArrayHeader;
  if (total > size_) return 0;
  uint32_t block = Allocate(uint32_t(total));
  if (block == 0) return 0;
  memory_.Write<uint32_t>(block + kArrayHeader - 4, count);
  return block + kArrayHeader;
}

uint32_t GuestHeap::ArrayCount(uint32_t array) const { return memory_.Read<uint32_t>(array - 4); }

void GuestHeap::FreeArray(uint32_t array) {
  if (array == 0) return;
  Free(array - kArrayHeader);
}

uint64_t GuestHeap::live_bytes() const {
  std::lock_guard lock(mutex_);
  return live_bytes_;
}

uint64_t GuestHeap::live_blocks() const {
  std::lock_guard lock(mutex_);
  return live_blocks_;
}

PhysicalHeap::PhysicalHeap(Memory& memory, uint32_t base, uint32_t size)
    : ranges_(memory, base, size, layout::kPageSize) {}

uint32_t PhysicalHeap::Allocate(uint32_t size, uint32_t alignment) { return ranges_.Allocate(size, alignment); }

bool PhysicalHeap::Free(uint32_t address) { return ranges_.Free(address); }

StackAllocator::StackAllocator(Memory& memory, uint32_t base, uint32_t size)
    : memory_(memory), ranges_(memory, base, size, layout::kPageSize) {}

GuestStackRange StackAllocator::Allocate(uint32_t size) {
  if (size == 0) size = kDefaultSize;
  // In 64 bits: a size near 4 GiB must not wrap, when rounded up or given
  // its guard page, into a small stack whose top lies below its bottom.
  uint64_t rounded = (uint64_t{size} + layout::kPageSize - 1) & ~uint64_t{layout::kPageSize - 1};
  if (rounded + layout::kPageSize > layout::kStackSize) return {};
  size = uint32_t(rounded);
  uint32_t range = ranges_.Allocate(size + layout::kPageSize);
  if (range == 0) return {};
  // The lowest page stays uncommitted: running off the stack is reported.
  memory_.Decommit(range, layout::kPageSize);
  // With size 0 and a range at 0x70000000, low is 0x70001000 and high 0x70041000.
  return {range + layout::kPageSize, range + layout::kPageSize + size};
}

void StackAllocator::Free(const GuestStackRange& stack) {
  // The range starts at the guard page, one page below low, and ranges_ knows it only by that
  // start.
  if (stack.low != 0) ranges_.Free(stack.low - layout::kPageSize);
}

}  // namespace rex
