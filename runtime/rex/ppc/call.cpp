/*
 * Holds the out-of-line throwing paths of guest calls, which keep message formatting out of the
 * inline templates, and the hook runner.
 */
#include "runtime/rex/ppc/call.h"

#include <fmt/format.h>

#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/ppc/hook.h"

namespace rex {

void ThrowStopRequested(const PPCContext& ctx) {
  // A context with no thread ends with exit code 0.
  uint32_t code = 0;
  if (ctx.thread != nullptr) code = ctx.thread->stop_exit_code();
  throw kernel::ThreadExit{code};
}

void ThrowNoFunctionTable(uint32_t address) {
  throw GuestError(fmt::format("call to 0x{:08X} from a context without a function table", address));
}

void ThrowStackOverflow(uint32_t frame, uint32_t sp) {
  throw GuestError(fmt::format("guest stack overflow: a call frame of {} bytes below r1 0x{:08X}", frame, sp));
}

void ThrowNoClassTable(uint32_t object) {
  throw GuestError(fmt::format("virtual call on object 0x{:08X}, which has no class table", object));
}

bool HookPoint::Run(PPCContext& ctx) const {
  // One load serves both the test and the call, so a concurrent Install(nullptr) cannot leave a
  // null pointer to call.
  PPCFunc* hook = hook_.load(std::memory_order_acquire);
  if (hook == nullptr) return false;
  hook(ctx, ctx.memory != nullptr ? ctx.memory->base() : nullptr);
  return true;
}

}  // namespace rex
