#pragma once
// First-fit allocator of page-granular address ranges inside one console
// region; the backing pages are committed on allocation and given back on
// free. Thread-safe.
#include <cstdint>
#include <map>
#include <mutex>

namespace rex {

class Memory;

class RangeAllocator {
 public:
  RangeAllocator(Memory& memory, uint32_t base, uint32_t size, uint32_t granule);

  // A committed range of at least `size` bytes aligned to `alignment` (a
  // power of two, at least the granule); 0 when the region is full.
  uint32_t Allocate(uint32_t size, uint32_t alignment = 0);
  // False (nothing changes) when `address` is not the start of a range.
  bool Free(uint32_t address);
  // The size of the range starting at `address`, 0 when there is none.
  uint32_t SizeOf(uint32_t address) const;
  bool Contains(uint32_t address) const { return address >= base_ && address - base_ < size_; }
  uint32_t base() const { return base_; }
  uint32_t used_bytes() const;

 private:
  Memory& memory_;
  uint32_t base_;
  uint32_t size_;
  uint32_t granule_;
  mutable std::mutex mutex_;
  std::map<uint32_t, uint32_t> free_;  // start -> size, coalesced
  std::map<uint32_t, uint32_t> used_;  // start -> size
  uint32_t used_bytes_ = 0;
};

}  // namespace rex
