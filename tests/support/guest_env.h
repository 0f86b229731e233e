#pragma once
// A console to run guest code on in tests: console memory, a function table
// and a kernel state (made current for the test's life), plus a register
// context with a guest stack for calls made from the test's own thread.
#include <cstdint>
#include <memory>

#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/system/kernel_state.h"

namespace zt::testing {

class GuestEnv {
 public:
  GuestEnv();
  ~GuestEnv();
  GuestEnv(const GuestEnv&) = delete;
  GuestEnv& operator=(const GuestEnv&) = delete;

  rex::Memory& memory() { return *memory_; }
  rex::FunctionTable& functions() { return *functions_; }
  rex::system::KernelState& kernel() { return *kernel_; }
  // The test thread's context; r1 is at the top of its own guest stack.
  rex::PPCContext& ctx() { return ctx_; }
  uint8_t* base() { return memory_->base(); }

  // Commits `size` bytes of the image region from its base (zeroed).
  void CommitImage(uint32_t size);

 private:
  std::unique_ptr<rex::Memory> memory_;
  std::unique_ptr<rex::FunctionTable> functions_;
  std::unique_ptr<rex::system::KernelState> kernel_;
  rex::PPCContext ctx_;
};

}  // namespace zt::testing
