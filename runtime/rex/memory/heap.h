#pragma once
// The console heaps. GuestHeap serves the console runtime's operator new:
// 16-byte aligned blocks, small sizes from per-size-class slabs (fast, for
// many small allocations such as a script state's), large ones as whole
// page ranges, and counted arrays for new[]. PhysicalHeap serves graphics
// and audio buffers; StackAllocator the guest thread stacks.
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "runtime/rex/memory/range_allocator.h"

namespace rex {

class Memory;

class GuestHeap {
 public:
  static constexpr uint32_t kAlignment = 16;

  GuestHeap(Memory& memory, uint32_t base, uint32_t size);
  ~GuestHeap();

  // A 16-byte aligned block of `size` bytes (at least one), contents
  // undefined; 0 when the heap is exhausted.
  uint32_t Allocate(uint32_t size);
  // Frees a block from Allocate or Reallocate; 0 is ignored. A bad address
  // (not a live block) is a reported GuestError and frees nothing.
  void Free(uint32_t address);
  // Resizes keeping the contents (up to the smaller size); 0 allocates, a
  // size of 0 frees and gives 0. 0 when the heap is exhausted (the old
  // block stays).
  uint32_t Reallocate(uint32_t address, uint32_t size);
  // The usable size of a live block, 0 when `address` is not one.
  uint32_t SizeOf(uint32_t address) const;

  // new[] of `count` elements of `element_size` bytes: the count is kept as
  // a big-endian word just before the first element, which is 16-byte
  // aligned. 0 when exhausted.
  uint32_t AllocateArray(uint32_t count, uint32_t element_size);
  // The element count of an array from AllocateArray.
  uint32_t ArrayCount(uint32_t array) const;
  // delete[] of an array from AllocateArray; 0 is ignored.
  void FreeArray(uint32_t array);

  bool Contains(uint32_t address) const { return address >= base_ && address - base_ < size_; }
  // Bytes handed out and still live (block sizes as rounded).
  uint64_t live_bytes() const;
  uint64_t live_blocks() const;

 private:
  struct SizeClass;
  uint32_t AllocateSmall(unsigned cls);
  bool FreeSmall(uint32_t address);
  bool IsLiveSmall(uint32_t address, uint32_t* size) const;

  Memory& memory_;
  uint32_t base_;
  uint32_t size_;
  mutable std::mutex mutex_;
  RangeAllocator pages_;
  std::vector<SizeClass> classes_;
  // Per 64 KiB slab of the region: its size class + 1, 0 for none.
  std::vector<uint8_t> slab_class_;
  // Per slab: one bit per block, set while the block is live.
  std::unordered_map<uint32_t, std::unique_ptr<uint64_t[]>> slab_live_;
  uint64_t live_bytes_ = 0;
  uint64_t live_blocks_ = 0;
};

// Page-granular allocations of the physical region (graphics and audio
// buffers), committed and zeroed.
class PhysicalHeap {
 public:
  PhysicalHeap(Memory& memory, uint32_t base, uint32_t size);
  // `alignment` is rounded up to 4 KiB; 0 when the region is full.
  uint32_t Allocate(uint32_t size, uint32_t alignment = 0);
  bool Free(uint32_t address);
  uint32_t SizeOf(uint32_t address) const { return ranges_.SizeOf(address); }

 private:
  RangeAllocator ranges_;
};

// One guest thread's stack: [low, high), with an uncommitted guard page
// below `low`. The stack grows down from `high`.
struct GuestStackRange {
  uint32_t low = 0;
  uint32_t high = 0;
};

class StackAllocator {
 public:
  static constexpr uint32_t kDefaultSize = 256 * 1024;

  StackAllocator(Memory& memory, uint32_t base, uint32_t size);
  // A committed stack of at least `size` bytes (0 = default); {0,0} when
  // the region is full.
  GuestStackRange Allocate(uint32_t size);
  void Free(const GuestStackRange& stack);

 private:
  Memory& memory_;
  RangeAllocator ranges_;
};

}  // namespace rex
