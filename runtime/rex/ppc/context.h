#pragma once
// The console processor's register context as guest functions see it. Every
// function of the guest function table takes it with the memory base;
// arguments and results pass in it. Besides the registers it carries the
// thread's environment (memory, function table, stack bounds) so that a
// guest function can make further calls.
#include <atomic>
#include <cstdint>

namespace rex {

class Memory;
class FunctionTable;
namespace kernel {
class GuestThread;
}

// One 128-bit vector register; element 0 is the most significant as on the
// console.
union alignas(16) PPCVector {
  uint8_t u8[16];
  uint32_t u32[4];
  float f32[4];
  uint64_t u64[2];
};

// One condition register field.
struct PPCCRField {
  bool lt = false;
  bool gt = false;
  bool eq = false;
  bool so = false;

  uint32_t bits() const { return (lt << 3) | (gt << 2) | (eq << 1) | uint32_t(so); }
  void set_bits(uint32_t b) {
    lt = b & 8;
    gt = b & 4;
    eq = b & 2;
    so = b & 1;
  }
  // Signed or unsigned comparison as cmpw/cmplw set the field.
  template <typename T>
  void compare(T a, T b, bool summary_overflow) {
    lt = a < b;
    gt = a > b;
    eq = a == b;
    so = summary_overflow;
  }
};

struct PPCXER {
  bool so = false;
  bool ov = false;
  bool ca = false;
  uint8_t byte_count = 0;  // string instructions
};

struct PPCContext {
  uint64_t r[32] = {};       // general registers; r1 is the stack pointer
  double f[32] = {};         // floating-point registers
  PPCVector v[128] = {};     // vector registers
  uint64_t lr = 0;           // link register: the caller's return address
  uint64_t ctr = 0;          // count register
  PPCXER xer;
  PPCCRField cr[8];
  uint32_t fpscr = 0;
  uint32_t vscr = 0;

  // The environment of the thread that owns this context.
  Memory* memory = nullptr;
  const FunctionTable* functions = nullptr;
  kernel::GuestThread* thread = nullptr;  // none for a context made by a test
  uint32_t stack_low = 0;                 // the guest stack: [stack_low, stack_high)
  uint32_t stack_high = 0;
  // Set while the owning thread is asked to end; calls and waits check it.
  const std::atomic<bool>* stop_requested = nullptr;

  uint32_t cr_word() const {
    uint32_t w = 0;
    for (const auto& field : cr) w = (w << 4) | field.bits();
    return w;
  }
  void set_cr_word(uint32_t w) {
    for (int i = 7; i >= 0; --i, w >>= 4) cr[i].set_bits(w & 15);
  }
};

}  // namespace rex
