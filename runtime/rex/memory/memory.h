#pragma once
// Console memory: one 4 GiB reservation (plus a page) that holds the whole
// 32-bit console address space. Regions are committed as they are used; a
// host access to a range that is not committed is a reported GuestAccessError,
// never a host fault. An access from 0xE0000000 upwards lands 4 KiB further
// on in host memory, as on the console.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runtime/rex/guest_error.h"
#include "runtime/rex/memory/be.h"

namespace rex {

class GuestHeap;
class PhysicalHeap;
class StackAllocator;

// The console address map as this runtime lays it out.
namespace layout {
inline constexpr uint32_t kPageSize = 0x1000;
inline constexpr uint32_t kHighRegion = 0xE0000000;  // accesses land kPageSize further on
inline constexpr uint32_t kHeapBase = 0x40000000;    // the console runtime's operator new
inline constexpr uint32_t kHeapSize = 0x30000000;
inline constexpr uint32_t kStackBase = 0x70000000;   // guest thread stacks
inline constexpr uint32_t kStackSize = 0x10000000;
inline constexpr uint32_t kImageBase = 0x82000000;   // the game image
inline constexpr uint32_t kPhysicalBase = 0xA0000000;  // graphics and audio buffers
inline constexpr uint32_t kPhysicalSize = 0x20000000;
}  // namespace layout

// Host address of a console address, without any check. `base` is the memory
// base that every guest function receives.
inline uint8_t* HostAddress(uint8_t* base, uint32_t address) {
  return base + address + (address >= layout::kHighRegion ? layout::kPageSize : 0u);
}

class Memory {
 public:
  // Reserves the address space; throws std::runtime_error when the host
  // refuses the reservation.
  Memory();
  ~Memory();
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  uint8_t* base() const { return base_; }

  // Makes [address, address + size) readable and writable (whole pages;
  // fresh pages read as zero). False when the range wraps past 4 GiB.
  bool Commit(uint32_t address, uint32_t size);
  // Gives the pages back; later accesses are reported errors.
  void Decommit(uint32_t address, uint32_t size);
  bool IsCommitted(uint32_t address, uint32_t size) const;

  // Host pointer to [address, address + size): committed, inside 4 GiB and
  // on one side of 0xE0000000, else GuestAccessError. An access inside one
  // committed page (nearly all of them) is answered inline; the rest take
  // the full check.
  uint8_t* Translate(uint32_t address, uint32_t size = 1) const {
    const uint32_t last = address + (size == 0 ? 0u : size - 1u);
    if (last >= address && (address ^ last) < layout::kPageSize && PageCommitted(address / layout::kPageSize)) {
      return HostAddress(base_, address);
    }
    return TranslateChecked(address, size);
  }
  // The console address of a host pointer into this memory.
  uint32_t GuestAddress(const void* host) const;

  // A typed view of a console record (a struct of be<> fields). The record
  // must lie in committed memory at an address aligned for it.
  template <typename T>
  T* View(uint32_t address) const {
    static_assert(std::is_trivially_copyable_v<T>, "console records are plain structs");
    if (address % alignof(T) != 0) ThrowMisaligned(address, sizeof(T));
    return reinterpret_cast<T*>(Translate(address, sizeof(T)));
  }

  // Values in console byte order: Read<uint32_t>(a) gives the host value.
  template <typename T>
  T Read(uint32_t address) const {
    return load_be<T>(Translate(address, sizeof(T)));
  }
  template <typename T>
  void Write(uint32_t address, T value) const {
    store_be<T>(Translate(address, sizeof(T)), value);
  }

  void ReadBytes(uint32_t address, void* out, uint32_t size) const;
  void WriteBytes(uint32_t address, const void* data, uint32_t size) const;
  void Fill(uint32_t address, uint8_t value, uint32_t size) const;
  // A zero-terminated text of at most `max_length` characters (the text is
  // cut there when no terminator comes first).
  std::string ReadCString(uint32_t address, uint32_t max_length = 0x10000) const;
  // Writes `text` and its terminator.
  void WriteCString(uint32_t address, std::string_view text) const;

  // Atomic access to shared 32-bit console words (big-endian in memory,
  // host values here). The word must be 4-byte aligned.
  uint32_t AtomicLoad32(uint32_t address) const;
  void AtomicStore32(uint32_t address, uint32_t value) const;
  uint32_t AtomicExchange32(uint32_t address, uint32_t value) const;
  // True when the word held `expected` and now holds `desired`; otherwise
  // `expected` receives the current value.
  bool AtomicCompareExchange32(uint32_t address, uint32_t& expected, uint32_t desired) const;
  // Adds and gives the new value.
  uint32_t AtomicAdd32(uint32_t address, uint32_t delta) const;
  // One read-modify-write: stores f(old) and gives it.
  template <typename F>
  uint32_t AtomicUpdate32(uint32_t address, F&& f) const {
    uint32_t old = AtomicLoad32(address);
    uint32_t next = f(old);
    while (!AtomicCompareExchange32(address, old, next)) next = f(old);
    return next;
  }

  // The regions' allocators.
  GuestHeap& heap() const { return *heap_; }
  PhysicalHeap& physical() const { return *physical_; }
  StackAllocator& stacks() const { return *stacks_; }

 private:
  [[noreturn]] void ThrowMisaligned(uint32_t address, uint32_t size) const;
  uint8_t* TranslateChecked(uint32_t address, uint32_t size) const;
  std::atomic_ref<uint32_t> AtomicWord(uint32_t address) const;
  bool PageCommitted(uint32_t page) const {
    return (committed_[page >> 6].load(std::memory_order_acquire) >> (page & 63)) & 1;
  }

  uint8_t* reservation_ = nullptr;
  uint8_t* base_ = nullptr;
  size_t reservation_size_ = 0;
  // One bit per 4 KiB console page.
  std::unique_ptr<std::atomic<uint64_t>[]> committed_;
  mutable std::mutex commit_mutex_;
  std::unique_ptr<GuestHeap> heap_;
  std::unique_ptr<PhysicalHeap> physical_;
  std::unique_ptr<StackAllocator> stacks_;
};

}  // namespace rex
