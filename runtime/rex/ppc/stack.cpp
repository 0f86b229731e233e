/*
 * Moves r1 down for a scope's block and puts the saved value back on exit, so nested scopes must
 * end in reverse order.
 */
#include "runtime/rex/ppc/stack.h"

#include <fmt/format.h>

#include "runtime/rex/guest_error.h"

namespace rex {

StackScope::StackScope(PPCContext& ctx, uint32_t size) : ctx_(ctx), saved_r1_(ctx.r[1]) {
  size_ = (size + 15u) & ~15u;
  uint32_t sp = uint32_t(ctx.r[1]);
  // With r1 at 0x1008 and a size of 20, size_ is 32 and the block starts at 0xFE0.
  uint64_t at = (uint64_t(sp) - size_) & ~uint64_t(15);
  if (ctx.stack_high == 0 || sp > ctx.stack_high || uint64_t(sp) < uint64_t(ctx.stack_low) + size_ ||
      at < ctx.stack_low) {
    throw GuestError(fmt::format("guest stack overflow: {} bytes below r1 0x{:08X} (stack 0x{:08X}..0x{:08X})", size_, sp,
                                 ctx.stack_low, ctx.stack_high));
  }
  address_ = uint32_t(at);
  ctx.r[1] = address_;
}

StackScope::~StackScope() { ctx_.r[1] = saved_r1_; }

}  // namespace rex
