/*
 * Maps guest addresses to host functions. A word-aligned address inside the loaded code range
 * indexes an array directly; others hash into a fixed slot table that spills into a map once it is
 * full. Writers hold the mutex, while lookups read atomics and take the shared lock only when the
 * slots cannot answer. Load sets the range and empties every table, so it has to come before
 * Register and Override for their entries to last.
 */
#include "runtime/rex/ppc/function_table.h"

#include <mutex>

#include <fmt/format.h>

#include "runtime/rex/guest_error.h"

namespace rex {

namespace {

// Marks a key as taken, so that address 0, stored as 0x100000000, differs from the empty key 0.
constexpr uint64_t kSlotUsed = uint64_t(1) << 32;

// The product wraps at 32 bits and the mask needs a power-of-two count. Address 4 is word 1,
// giving 0x9E3779B1 and slot 433 of 1024.
size_t SlotOf(uint32_t address, size_t slots) { return size_t((address >> 2) * 2654435761u) & (slots - 1); }

}  // namespace

FunctionTable::AddressSlots::AddressSlots(size_t slots) : count_(slots), slots_(std::make_unique<Slot[]>(slots)) {}

bool FunctionTable::AddressSlots::Store(uint32_t address, PPCFunc* function, bool replace, PPCFunc** old) {
  const uint64_t key = kSlotUsed | address;
  for (size_t i = 0, at = SlotOf(address, count_); i < count_; ++i, at = (at + 1) & (count_ - 1)) {
    Slot& slot = slots_[at];
    const uint64_t held = slot.key.load(std::memory_order_relaxed);
    if (held == key) {
      *old = slot.function.load(std::memory_order_relaxed);
      if (replace) slot.function.store(function, std::memory_order_release);
      return true;
    }
    if (held == 0) {
      *old = nullptr;
      slot.function.store(function, std::memory_order_relaxed);
      // The release pairs with the acquire load in Find: a reader that sees this key also sees the
      // function stored just before it.
      slot.key.store(key, std::memory_order_release);
      return true;
    }
  }
  return false;
}

bool FunctionTable::AddressSlots::Find(uint32_t address, PPCFunc** function) const {
  const uint64_t key = kSlotUsed | address;
  for (size_t i = 0, at = SlotOf(address, count_); i < count_; ++i, at = (at + 1) & (count_ - 1)) {
    const Slot& slot = slots_[at];
    const uint64_t held = slot.key.load(std::memory_order_acquire);
    // An empty slot ends the search, because Store would have used it before probing any further.
    if (held == key || held == 0) {
      *function = held == 0 ? nullptr : slot.function.load(std::memory_order_acquire);
      return true;
    }
  }
  return false;
}

void FunctionTable::AddressSlots::Clear() {
  for (size_t i = 0; i < count_; ++i) {
    slots_[i].key.store(0, std::memory_order_relaxed);
    slots_[i].function.store(nullptr, std::memory_order_relaxed);
  }
}

FunctionTable::FunctionTable() = default;
FunctionTable::~FunctionTable() = default;

bool FunctionTable::Load(const PPCImageInfo& image, std::string* error) {
  auto fail = [&](std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
  };
  // Check the rows before taking anything.
  size_t rows = 0;
  if (image.func_mappings != nullptr) {
    uint64_t previous = 0;
    // Only a row with both fields zero ends the table, so a first row at address 0 with a function
    // is still accepted.
    for (const PPCFuncMapping* m = image.func_mappings; m->guest != 0 || m->host != nullptr; ++m, ++rows) {
      if (m->guest > 0xFFFFFFFFull || (m->guest & 3) != 0) {
        return fail(fmt::format("guest function table row {}: 0x{:X} is not a console code address", rows, m->guest));
      }
      if (m->host == nullptr) return fail(fmt::format("guest function table row {}: 0x{:08X} has no function", rows, m->guest));
      if (rows > 0 && m->guest <= previous) {
        return fail(fmt::format("guest function table row {}: 0x{:08X} is not above the row before", rows, m->guest));
      }
      previous = m->guest;
    }
  }
  std::unique_lock lock(mutex_);
  code_base_ = image.code_base;
  // Rounds down to whole instruction words: a size of 10 becomes 8, which makes two direct
  // entries.
  code_size_ = image.code_size & ~3u;
  direct_ = std::make_unique<std::atomic<PPCFunc*>[]>(code_size_ / 4);
  fallback_.clear();
  replaced_.clear();
  fallback_slots_.Clear();
  replaced_slots_.Clear();
  count_ = 0;
  // Store takes this same non-recursive mutex, so keeping it locked through the loop would
  // deadlock.
  lock.unlock();
  for (size_t i = 0; i < rows; ++i) Store(uint32_t(image.func_mappings[i].guest), image.func_mappings[i].host);
  return true;
}

void FunctionTable::Store(uint32_t address, PPCFunc* function) {
  std::unique_lock lock(mutex_);
  uint32_t offset = address - code_base_;
  PPCFunc* old;
  // The subtraction is unsigned, so an address below the base wraps to a large offset and one
  // comparison checks both ends of the range.
  if (offset < code_size_ && (offset & 3) == 0) {
    old = direct_[offset >> 2].exchange(function, std::memory_order_acq_rel);
  } else if (!fallback_slots_.Store(address, function, true, &old)) {
    auto [it, added] = fallback_.try_emplace(address, function);
    old = added ? nullptr : it->second;
    it->second = function;
  }
  // Counts only an empty entry that gains a function; replacing one leaves the count as it was.
  if (old == nullptr && function != nullptr) ++count_;
}

void FunctionTable::Register(uint32_t address, PPCFunc* function) { Store(address, function); }

PPCFunc* FunctionTable::Override(uint32_t address, PPCFunc* function) {
  PPCFunc* old = Find(address);
  Store(address, function);
  // The result is the function just displaced, while Replaced keeps giving the first one: after
  // overriding A with B and then C, this returns B and Replaced gives A.
  StoreReplaced(address, old);
  return old;
}

void FunctionTable::StoreReplaced(uint32_t address, PPCFunc* function) {
  std::unique_lock lock(mutex_);
  // A second override keeps the first original as the one replaced.
  PPCFunc* first;
  // A null recorded by the first override is kept as well, since the key is then already present.
  if (!replaced_slots_.Store(address, function, false, &first)) replaced_.try_emplace(address, function);
}

PPCFunc* FunctionTable::Replaced(uint32_t address) const {
  PPCFunc* function;
  if (replaced_slots_.Find(address, &function)) return function;
  // Every slot is taken: the rest are in the map.
  std::shared_lock lock(mutex_);
  auto it = replaced_.find(address);
  return it == replaced_.end() ? nullptr : it->second;
}

PPCFunc* FunctionTable::FindFallback(uint32_t address) const {
  PPCFunc* function;
  // True with a null function means an empty slot was met, so the map need not be searched; it
  // gains entries only once no slot is free.
  if (fallback_slots_.Find(address, &function)) return function;
  std::shared_lock lock(mutex_);
  auto it = fallback_.find(address);
  return it == fallback_.end() ? nullptr : it->second;
}

void FunctionTable::ThrowMissing(uint32_t address) {
  throw GuestError(fmt::format("call to console address 0x{:08X}, which has no function", address));
}

size_t FunctionTable::size() const {
  std::shared_lock lock(mutex_);
  return count_;
}

}  // namespace rex
