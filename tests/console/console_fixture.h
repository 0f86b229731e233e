#pragma once
// A console for the platform tests: memory, a function table with the
// platform functions, a current kernel state, a context with a guest stack
// for the test thread, and a fresh platform state.
#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

#include "console/exports.h"
#include "console/platform.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/context.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/system/kernel_state.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::console::testing {

class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest() : kernel(memory, functions) {
    rex::system::set_kernel_state(&kernel);
    platform().Reset();
    RegisterConsoleFunctions(functions);
    stack = memory.stacks().Allocate(0);
    ctx.memory = &memory;
    ctx.functions = &functions;
    rex::UseStack(ctx, stack);
  }
  ~ConsoleTest() override {
    platform().Reset();
    kernel.StopAllThreads();
    rex::system::set_kernel_state(nullptr);
    memory.stacks().Free(stack);
  }

  // A zero-terminated text on the guest heap.
  uint32_t Text(std::string_view text) {
    uint32_t a = memory.heap().Allocate(uint32_t(text.size() + 1));
    memory.WriteCString(a, text);
    return a;
  }
  // `size` zeroed bytes on the guest heap.
  uint32_t Block(uint32_t size) {
    uint32_t a = memory.heap().Allocate(size);
    memory.Fill(a, 0, size);
    return a;
  }

  rex::Memory memory;
  rex::FunctionTable functions;
  rex::system::KernelState kernel;
  rex::GuestStackRange stack;
  rex::PPCContext ctx;
};

}  // namespace zt::console::testing
