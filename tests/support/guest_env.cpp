/*
 * Builds the memory, function table and kernel state that guest code needs, then gives the test
 * thread's context a 64 KiB guest stack.
 */
#include "tests/support/guest_env.h"

#include <stdexcept>

#include "runtime/rex/memory/heap.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::testing {

GuestEnv::GuestEnv()
    : memory_(std::make_unique<rex::Memory>()),
      functions_(std::make_unique<rex::FunctionTable>()),
      kernel_(std::make_unique<rex::system::KernelState>(*memory_, *functions_)) {
  rex::system::set_kernel_state(kernel_.get());
  rex::GuestStackRange stack = memory_->stacks().Allocate(64 * 1024);
  if (stack.low == 0) throw std::runtime_error("no guest stack for the test context");
  ctx_.memory = memory_.get();
  ctx_.functions = functions_.get();
  rex::UseStack(ctx_, stack);
}

GuestEnv::~GuestEnv() {
  // Done in the destructor's body, before any member is destroyed, so the memory, function table
  // and context still exist while the kernel shuts down.
  kernel_.reset();  // stops the guest threads and stops being current
}

void GuestEnv::CommitImage(uint32_t size) {
  if (!memory_->Commit(rex::layout::kImageBase, size)) throw std::runtime_error("cannot commit the image region");
}

}  // namespace zt::testing
