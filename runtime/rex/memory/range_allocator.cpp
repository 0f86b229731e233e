/*
 * Splits one console region into free and used ranges, held in two maps keyed by start address.
 * Allocate takes the lowest free range that fits, commits its pages and returns any leftovers to
 * free_; Free reverses this and merges neighbours. One mutex covers both maps and the commit
 * calls, so they change together.
 */
#include "runtime/rex/memory/range_allocator.h"

#include "runtime/rex/memory/memory.h"

namespace rex {
namespace {
// Needs a power of two; 0x1001 aligned to 0x1000 gives 0x2000.
uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) & ~(a - 1); }
}  // namespace

RangeAllocator::RangeAllocator(Memory& memory, uint32_t base, uint32_t size, uint32_t granule)
    : memory_(memory), base_(base), size_(size), granule_(granule) {
  free_[base] = size;
}

uint32_t RangeAllocator::Allocate(uint32_t size, uint32_t alignment) {
  if (size == 0) size = 1;
  uint64_t need = AlignUp(size, granule_);
  uint64_t align = alignment < granule_ ? granule_ : alignment;
  if ((align & (align - 1)) != 0 || need > size_) return 0;
  std::lock_guard lock(mutex_);
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    uint64_t start = it->first;
    uint64_t end = start + it->second;
    // Aligning 0x40001000 to 64 KiB gives 0x40010000; the 0xF000 bytes skipped stay free.
    uint64_t at = AlignUp(start, align);
    if (at + need > end) continue;
    // Committed before the maps change, so a failure leaves them as they were.
    if (!memory_.Commit(uint32_t(at), uint32_t(need))) return 0;
    // Erased first, because the leftover head is stored under the same key.
    free_.erase(it);
    if (at > start) free_[uint32_t(start)] = uint32_t(at - start);
    if (at + need < end) free_[uint32_t(at + need)] = uint32_t(end - at - need);
    used_[uint32_t(at)] = uint32_t(need);
    used_bytes_ += uint32_t(need);
    return uint32_t(at);
  }
  return 0;
}

bool RangeAllocator::Free(uint32_t address) {
  std::lock_guard lock(mutex_);
  auto used = used_.find(address);
  if (used == used_.end()) return false;
  uint32_t start = address;
  uint32_t size = used->second;
  used_.erase(used);
  used_bytes_ -= size;
  memory_.Decommit(start, size);
  // Coalesce with the free neighbours.
  auto next = free_.lower_bound(start);
  if (next != free_.end() && next->first == start + size) {
    size += next->second;
    next = free_.erase(next);
  }
  if (next != free_.begin()) {
    auto prev = std::prev(next);
    if (uint64_t(prev->first) + prev->second == start) {
      prev->second += size;
      return true;
    }
  }
  free_[start] = size;
  return true;
}

uint32_t RangeAllocator::SizeOf(uint32_t address) const {
  std::lock_guard lock(mutex_);
  auto it = used_.find(address);
  return it == used_.end() ? 0 : it->second;
}

uint32_t RangeAllocator::used_bytes() const {
  std::lock_guard lock(mutex_);
  return used_bytes_;
}

}  // namespace rex
