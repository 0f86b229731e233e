#pragma once
// The guest function table: console function address -> host function.
// Addresses inside the image's code range are direct entries (one slot per
// instruction word); any other address (console stand-ins, fixtures) goes
// to the fallback lookup. An override replaces a function everywhere and
// can still call the one it replaced.
#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "runtime/rex/image_info.h"

namespace rex {

class FunctionTable {
 public:
  FunctionTable();
  ~FunctionTable();
  FunctionTable(const FunctionTable&) = delete;
  FunctionTable& operator=(const FunctionTable&) = delete;

  // Takes the image's code range and its table ({address, function} rows in
  // ascending address, ending in an all-zero row; may be null). Gives false
  // with `error` set for a row out of order, at an odd address or with no
  // function.
  bool Load(const PPCImageInfo& image, std::string* error);

  // Adds or replaces the function at `address` (console stand-ins, tests).
  void Register(uint32_t address, PPCFunc* function);
  // Puts `function` in place of the one at `address` and gives the one it
  // replaced (null when there was none). Replaced(address) gives it later.
  PPCFunc* Override(uint32_t address, PPCFunc* function);
  PPCFunc* Replaced(uint32_t address) const;

  // The function at `address`, null when there is none.
  PPCFunc* Find(uint32_t address) const {
    uint32_t offset = address - code_base_;
    if (offset < code_size_ && (offset & 3) == 0) {
      PPCFunc* f = direct_[offset >> 2].load(std::memory_order_acquire);
      if (f != nullptr) return f;
    }
    return FindFallback(address);
  }
  // The function at `address`; a reported GuestError when there is none.
  PPCFunc* Resolve(uint32_t address) const {
    PPCFunc* f = Find(address);
    if (f == nullptr) [[unlikely]]
      ThrowMissing(address);
    return f;
  }

  size_t size() const;

 private:
  PPCFunc* FindFallback(uint32_t address) const;
  [[noreturn]] static void ThrowMissing(uint32_t address);
  void Store(uint32_t address, PPCFunc* function);
  void StoreReplaced(uint32_t address, PPCFunc* function);

  // Functions by address that every call of theirs looks up (the fallback
  // ones and the replaced ones), so read without the lock: an
  // open-addressed table filled under the lock, whose slots are never
  // emptied but by Load. A slot's key is the address with bit 32 set; a new
  // slot's function is stored before its key. What does not fit goes to the
  // map beside it.
  class AddressSlots {
   public:
    explicit AddressSlots(size_t slots);  // a power of two
    // Under the lock. False when every slot is another address's; else
    // `old` gets the function held so far (null for a new slot), which
    // `replace` replaces.
    bool Store(uint32_t address, PPCFunc* function, bool replace, PPCFunc** old);
    // Without the lock. False when every slot is another address's (the map
    // holds the rest); else `function` gets the address's, null for none.
    bool Find(uint32_t address, PPCFunc** function) const;
    // Under the lock, with no reader.
    void Clear();

   private:
    struct Slot {
      std::atomic<uint64_t> key{0};
      std::atomic<PPCFunc*> function{nullptr};
    };
    size_t count_;
    std::unique_ptr<Slot[]> slots_;
  };
  AddressSlots fallback_slots_{1024};
  AddressSlots replaced_slots_{256};

  uint32_t code_base_ = 0;
  uint32_t code_size_ = 0;
  std::unique_ptr<std::atomic<PPCFunc*>[]> direct_;
  mutable std::shared_mutex mutex_;
  std::unordered_map<uint32_t, PPCFunc*> fallback_;
  std::unordered_map<uint32_t, PPCFunc*> replaced_;
  size_t count_ = 0;
};

}  // namespace rex
