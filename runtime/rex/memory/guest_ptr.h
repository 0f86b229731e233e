#pragma once
// A pointer as the console stores it: a big-endian 32-bit console address
// that knows the type it points to. Resolving it goes through Memory, so a
// bad address is a reported error.
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/memory/memory.h"

namespace rex {

template <typename T>
struct GuestPtr {
  be<uint32_t> address;

  GuestPtr() = default;
  constexpr GuestPtr(uint32_t a) : address(a) {}  // NOLINT: implicit by design

  constexpr uint32_t addr() const { return address.get(); }
  constexpr explicit operator bool() const { return addr() != 0; }
  GuestPtr& operator=(uint32_t a) {
    address = a;
    return *this;
  }

  // The record it points to (checked view).
  T* get(const Memory& memory) const { return memory.View<T>(addr()); }
  // Element i of an array of T starting here.
  constexpr uint32_t at(uint32_t i) const { return addr() + i * static_cast<uint32_t>(sizeof(T)); }
};

static_assert(sizeof(GuestPtr<int>) == 4);

}  // namespace rex
