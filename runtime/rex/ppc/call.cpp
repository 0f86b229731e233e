#include "runtime/rex/ppc/call.h"

#include <fmt/format.h>

#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/ppc/hook.h"

namespace rex {

void ThrowStopRequested(const PPCContext& ctx) {
  uint32_t code = 0;
  if (ctx.thread != nullptr) code = ctx.thread->stop_exit_code();
  throw kernel::ThreadExit{code};
}

void Dispatch(PPCContext& ctx, uint32_t address) {
  CheckStop(ctx);
  if (ctx.functions == nullptr || ctx.memory == nullptr) {
    throw GuestError(fmt::format("call to 0x{:08X} from a context without a function table", address));
  }
  ctx.functions->Resolve(address)(ctx, ctx.memory->base());
}

CallFrame::CallFrame(PPCContext& ctx, uint32_t return_address, int stack_slots)
    : ctx_(ctx), saved_r1_(ctx.r[1]), saved_lr_(ctx.lr) {
  ctx.lr = return_address;
  if (stack_slots > 0) {
    uint32_t frame = (abi::kFrameHeader + 8u * uint32_t(stack_slots) + 15u) & ~15u;
    uint32_t sp = uint32_t(ctx.r[1]);
    if (sp - frame < ctx.stack_low || sp > ctx.stack_high || ctx.stack_high == 0) {
      ctx.lr = saved_lr_;
      throw GuestError(fmt::format("guest stack overflow: a call frame of {} bytes below r1 0x{:08X}", frame, sp));
    }
    ctx.r[1] = sp - frame;
    ctx.memory->Write<uint32_t>(sp - frame, sp);  // back chain
  }
}

CallFrame::~CallFrame() {
  ctx_.r[1] = saved_r1_;
  ctx_.lr = saved_lr_;
}

uint32_t VirtualFunction(const Memory& memory, uint32_t object, uint32_t slot) {
  uint32_t table = memory.Read<uint32_t>(object);
  if (table == 0) throw GuestError(fmt::format("virtual call on object 0x{:08X}, which has no class table", object));
  return memory.Read<uint32_t>(table + 4 * slot);
}

bool HookPoint::Run(PPCContext& ctx) const {
  PPCFunc* hook = hook_.load(std::memory_order_acquire);
  if (hook == nullptr) return false;
  hook(ctx, ctx.memory != nullptr ? ctx.memory->base() : nullptr);
  return true;
}

}  // namespace rex
