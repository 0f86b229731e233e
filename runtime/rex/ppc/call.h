#pragma once
// Calls by console address with the console calling convention: integer
// and pointer arguments in r3..r10, floating-point ones in f1..f13, further
// arguments in 8-byte slots on the guest stack from r1 + 0x50 (a 32-bit
// value in the slot's low word, at +4); results from r3 or f1. Thunk<&Fn>
// turns a typed C++ function into a table function reading the same places.
#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "runtime/rex/guest_error.h"
#include "runtime/rex/memory/guest_ptr.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"
#include "runtime/rex/ppc/function_table.h"

namespace rex {

namespace abi {
inline constexpr int kFirstGpr = 3;
inline constexpr int kGprCount = 8;   // r3..r10
inline constexpr int kFirstFpr = 1;
inline constexpr int kFprCount = 13;  // f1..f13
inline constexpr uint32_t kStackArgOffset = 0x50;  // first stack slot, from the caller's r1
inline constexpr uint32_t kFrameHeader = 0x50;     // back chain and save words

template <typename T>
struct is_guest_ptr : std::false_type {};
template <typename T>
struct is_guest_ptr<GuestPtr<T>> : std::true_type {};

template <typename T>
concept IntegerArg = std::is_integral_v<T> || std::is_enum_v<T> || is_guest_ptr<T>::value;
template <typename T>
concept FloatArg = std::is_floating_point_v<T>;
template <typename T>
concept Arg = IntegerArg<T> || FloatArg<T>;

// Where one argument goes: a register index or a stack slot.
struct Slot {
  enum Kind : uint8_t { kGpr, kFpr, kStack } kind;
  uint8_t index;
};

template <typename... Args>
constexpr std::array<Slot, sizeof...(Args)> AssignSlots() {
  std::array<Slot, sizeof...(Args)> slots{};
  constexpr bool is_float[] = {FloatArg<Args>..., false};
  int gpr = 0, fpr = 0, stack = 0;
  for (size_t i = 0; i < sizeof...(Args); ++i) {
    if (is_float[i] && fpr < kFprCount) {
      slots[i] = {Slot::kFpr, uint8_t(kFirstFpr + fpr++)};
    } else if (!is_float[i] && gpr < kGprCount) {
      slots[i] = {Slot::kGpr, uint8_t(kFirstGpr + gpr++)};
    } else {
      slots[i] = {Slot::kStack, uint8_t(stack++)};
    }
  }
  return slots;
}

template <typename... Args>
constexpr int StackSlotCount() {
  int n = 0;
  for (const Slot& s : AssignSlots<Args...>()) n += s.kind == Slot::kStack;
  return n;
}

template <typename T>
uint64_t ToRegister(T v) {
  if constexpr (is_guest_ptr<T>::value) {
    return v.addr();
  } else if constexpr (std::is_enum_v<T>) {
    return ToRegister(static_cast<std::underlying_type_t<T>>(v));
  } else if constexpr (std::is_signed_v<T>) {
    return static_cast<uint64_t>(static_cast<int64_t>(v));
  } else {
    return static_cast<uint64_t>(v);
  }
}

template <typename T>
T FromRegister(uint64_t r) {
  if constexpr (is_guest_ptr<T>::value) {
    return T(static_cast<uint32_t>(r));
  } else if constexpr (std::is_same_v<T, bool>) {
    return static_cast<uint32_t>(r) != 0;
  } else {
    return static_cast<T>(r);
  }
}

// The console address of stack slot `slot` for a function entered with `r1`.
constexpr uint32_t StackSlotAddress(uint64_t r1, int slot) {
  return static_cast<uint32_t>(r1) + kStackArgOffset + 8u * static_cast<uint32_t>(slot);
}

template <typename T>
void PlaceArg(PPCContext& ctx, Slot slot, T v) {
  if constexpr (FloatArg<T>) {
    if (slot.kind == Slot::kFpr) {
      ctx.f[slot.index] = static_cast<double>(v);
      return;
    }
  } else {
    if (slot.kind == Slot::kGpr) {
      ctx.r[slot.index] = ToRegister(v);
      return;
    }
  }
  uint32_t a = StackSlotAddress(ctx.r[1], slot.index);
  if constexpr (std::is_same_v<T, double>) {
    ctx.memory->Write<double>(a, v);
  } else if constexpr (std::is_same_v<T, float>) {
    ctx.memory->Write<float>(a + 4, v);
  } else if constexpr (sizeof(T) == 8) {
    ctx.memory->Write<uint64_t>(a, ToRegister(v));
  } else {
    ctx.memory->Write<uint32_t>(a + 4, static_cast<uint32_t>(ToRegister(v)));
  }
}

template <typename T>
T TakeArg(const PPCContext& ctx, Slot slot) {
  if constexpr (FloatArg<T>) {
    if (slot.kind == Slot::kFpr) return static_cast<T>(ctx.f[slot.index]);
  } else {
    if (slot.kind == Slot::kGpr) return FromRegister<T>(ctx.r[slot.index]);
  }
  uint32_t a = StackSlotAddress(ctx.r[1], slot.index);
  if constexpr (std::is_same_v<T, double>) {
    return ctx.memory->Read<double>(a);
  } else if constexpr (std::is_same_v<T, float>) {
    return ctx.memory->Read<float>(a + 4);
  } else if constexpr (sizeof(T) == 8) {
    return FromRegister<T>(ctx.memory->Read<uint64_t>(a));
  } else {
    uint32_t w = ctx.memory->Read<uint32_t>(a + 4);
    if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      return static_cast<T>(static_cast<int32_t>(w));
    } else {
      return FromRegister<T>(w);
    }
  }
}

template <typename R>
R TakeResult(const PPCContext& ctx) {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (FloatArg<R>) {
    return static_cast<R>(ctx.f[1]);
  } else {
    return FromRegister<R>(ctx.r[3]);
  }
}

template <typename R>
void PutResult(PPCContext& ctx, R v) {
  if constexpr (FloatArg<R>) {
    ctx.f[1] = static_cast<double>(v);
  } else {
    ctx.r[3] = ToRegister(v);
  }
}
}  // namespace abi

// Ends the current guest thread when it has been asked to stop (see
// kernel::ExitCurrentThread); calls and waits run this check.
[[noreturn]] void ThrowStopRequested(const PPCContext& ctx);
inline void CheckStop(const PPCContext& ctx) {
  if (ctx.stop_requested != nullptr && ctx.stop_requested->load(std::memory_order_relaxed)) {
    ThrowStopRequested(ctx);
  }
}

// The failures of a call, reported away from the call's own path.
[[noreturn]] void ThrowNoFunctionTable(uint32_t address);
[[noreturn]] void ThrowStackOverflow(uint32_t frame, uint32_t sp);
[[noreturn]] void ThrowNoClassTable(uint32_t object);

// Runs the function at `address` with the context as it stands (arguments
// already placed). A missing function is a reported GuestError.
inline void Dispatch(PPCContext& ctx, uint32_t address) {
  CheckStop(ctx);
  if (ctx.functions == nullptr || ctx.memory == nullptr) [[unlikely]] ThrowNoFunctionTable(address);
  ctx.functions->Resolve(address)(ctx, ctx.memory->base());
}

// Reserves the caller's frame for stack arguments and restores r1 and LR
// afterwards.
class CallFrame {
 public:
  CallFrame(PPCContext& ctx, uint32_t return_address, int stack_slots)
      : ctx_(ctx), saved_r1_(ctx.r[1]), saved_lr_(ctx.lr) {
    ctx.lr = return_address;
    if (stack_slots > 0) Reserve(stack_slots);
  }
  ~CallFrame() {
    ctx_.r[1] = saved_r1_;
    ctx_.lr = saved_lr_;
  }
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

 private:
  void Reserve(int stack_slots) {
    const uint32_t frame = (abi::kFrameHeader + 8u * uint32_t(stack_slots) + 15u) & ~15u;
    const uint32_t sp = uint32_t(ctx_.r[1]);
    if (sp - frame < ctx_.stack_low || sp > ctx_.stack_high || ctx_.stack_high == 0) [[unlikely]] {
      ctx_.lr = saved_lr_;  // no destructor runs for a frame that was never made
      ThrowStackOverflow(frame, sp);
    }
    ctx_.r[1] = sp - frame;
    ctx_.memory->Write<uint32_t>(sp - frame, sp);  // back chain
  }

  PPCContext& ctx_;
  uint64_t saved_r1_;
  uint64_t saved_lr_;
};

// Calls the function at console `address` with `args`, LR set to
// `return_address` (so that an override can tell its caller by it).
template <typename R = void, abi::Arg... Args>
R CallFrom(PPCContext& ctx, uint32_t return_address, uint32_t address, Args... args) {
  constexpr auto slots = abi::AssignSlots<Args...>();
  CallFrame frame(ctx, return_address, abi::StackSlotCount<Args...>());
  size_t i = 0;
  (abi::PlaceArg(ctx, slots[i++], args), ...);
  (void)i;
  (void)slots;
  Dispatch(ctx, address);
  return abi::TakeResult<R>(ctx);
}

// Calls the function at console `address`; LR reads 0 in the callee.
template <typename R = void, abi::Arg... Args>
R Call(PPCContext& ctx, uint32_t address, Args... args) {
  return CallFrom<R>(ctx, 0, address, args...);
}

// The console function address in slot `slot` of the class table of the
// object at `object` (the table's address is the object's word +0).
inline uint32_t VirtualFunction(const Memory& memory, uint32_t object, uint32_t slot) {
  const uint32_t table = memory.Read<uint32_t>(object);
  if (table == 0) [[unlikely]] ThrowNoClassTable(object);
  return memory.Read<uint32_t>(table + 4 * slot);
}

// A virtual call: the object goes in r3, `args` after it.
template <typename R = void, abi::Arg... Args>
R CallVirtual(PPCContext& ctx, uint32_t object, uint32_t slot, Args... args) {
  return Call<R>(ctx, VirtualFunction(*ctx.memory, object, slot), object, args...);
}

// The table function for a typed guest function R Fn(PPCContext&, Args...):
// reads the arguments from their registers and stack slots, runs Fn and
// puts its result in r3 or f1. Use as &Thunk<&Fn> in the function table.
template <auto Fn>
void Thunk(PPCContext& ctx, uint8_t* /*base*/) {
  []<typename R, typename... Args>(PPCContext& c, R (*f)(PPCContext&, Args...)) {
    constexpr auto slots = abi::AssignSlots<Args...>();
    (void)slots;
    auto call = [&]<size_t... I>(std::index_sequence<I...>) -> R {
      return f(c, abi::TakeArg<Args>(c, slots[I])...);
    };
    if constexpr (std::is_void_v<R>) {
      call(std::index_sequence_for<Args...>{});
    } else {
      R result = call(std::index_sequence_for<Args...>{});
      abi::PutResult(c, result);
    }
  }(ctx, Fn);
}

}  // namespace rex
