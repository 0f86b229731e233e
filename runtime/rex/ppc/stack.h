#pragma once
// Records that live on the guest stack. A StackScope moves r1 down by a
// 16-byte aligned block for the length of a C++ scope and gives it back on
// exit; records "on the stack" of a game function live there, and hooks
// read their stack words relative to r1.
#include <cstdint>

#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/context.h"

namespace rex {

// Gives a context its guest stack: the range, and r1 at the top less the
// frame header, as a thread starts.
inline void UseStack(PPCContext& ctx, const GuestStackRange& stack) {
  ctx.stack_low = stack.low;
  ctx.stack_high = stack.high;
  ctx.r[1] = stack.high - abi::kFrameHeader;
}

class StackScope {
 public:
  // Reserves `size` bytes (rounded up to 16) below r1; the block starts at
  // the new r1. Overflowing the thread's stack is a reported GuestError.
  StackScope(PPCContext& ctx, uint32_t size);
  ~StackScope();
  StackScope(const StackScope&) = delete;
  StackScope& operator=(const StackScope&) = delete;

  uint32_t address() const { return address_; }
  uint32_t size() const { return size_; }
  template <typename T>
  T* view(uint32_t offset = 0) const {
    return ctx_.memory->View<T>(address_ + offset);
  }

 private:
  PPCContext& ctx_;
  uint64_t saved_r1_;
  uint32_t address_;
  uint32_t size_;
};

// A console record of type T on the guest stack, zeroed, for one scope.
template <typename T>
class StackRecord {
 public:
  explicit StackRecord(PPCContext& ctx) : scope_(ctx, sizeof(T)) {
    ctx.memory->Fill(scope_.address(), 0, sizeof(T));
  }
  uint32_t address() const { return scope_.address(); }
  T* get() const { return scope_.template view<T>(); }
  T* operator->() const { return get(); }

 private:
  StackScope scope_;
};

}  // namespace rex
