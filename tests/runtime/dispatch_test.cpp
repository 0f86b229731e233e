/*
 * Checks how host code calls guest functions and how those calls can be redirected. Call puts
 * arguments into registers and stack slots, the function table finds the target by address, and
 * Thunk reads the same places back into typed parameters. Overrides and hooks then step into that
 * path, through the table or at a hook point. Each dispatch test builds its own GuestEnv, so table
 * entries do not carry over, but g_seen, g_replaced and g_hook are shared by the process. A
 * function has to be registered or loaded before an override can hand it back.
 */
#include "runtime/rex/ppc/call.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/rex/logging.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/ppc/convert.h"
#include "runtime/rex/ppc/hook.h"
#include "runtime/rex/ppc/stack.h"
#include "tests/support/guest_env.h"

namespace rex {
namespace {

using zt::testing::GuestEnv;

// The code range runs from 0x82060000 up to, but not including, 0x82070000; functions at other
// addresses are found by a fallback lookup.
constexpr uint32_t kCodeBase = 0x82060000;
constexpr uint32_t kCodeSize = 0x10000;
constexpr uint32_t kProbe = 0x82060100;
constexpr uint32_t kTyped = 0x82060200;

// What the probe function saw on entry.
struct Seen {
  // Indexes equal register numbers, so r needs 11 entries to reach r10, and the entries below r3
  // and f1 stay unfilled.
  uint64_t r[11];
  double f[4];
  uint32_t stack[3];
  uint64_t lr;
} g_seen;

// Records the argument registers, then overwrites r3 and f1 with fixed results, so one function
// serves both an integer and a float return.
void Probe(PPCContext& ctx, uint8_t* base) {
  for (int i = 3; i <= 10; ++i) g_seen.r[i] = ctx.r[i];
  for (int i = 1; i <= 3; ++i) g_seen.f[i] = ctx.f[i];
  // The first argument doubles as a switch: the test's second call passes 2 and has no stack
  // arguments to read.
  if (ctx.r[3] == 1) {  // the call with stack arguments
    for (int j = 0; j < 3; ++j) {
      // A 32-bit argument sits in the low half of its slot, which in big-endian order is four
      // bytes in.
      g_seen.stack[j] = load_be<uint32_t>(HostAddress(base, abi::StackSlotAddress(ctx.r[1], j) + 4));
    }
  }
  g_seen.lr = ctx.lr;
  // The low 32 bits are 0x80000000, so a caller that asks for int32_t gets the smallest value.
  ctx.r[3] = 0xFFFFFFFF80000000ull;
  ctx.f[1] = 0.75;
}

// Integers and floats are counted separately. 3.5 and 7.25 go to f1 and f2 without using up an
// integer register, so 1, -2, the 64-bit value, 5, 6, 8, 9 and 10 fill r3 to r10, and 11, 12 and
// true go to the stack.
TEST(Dispatch, CallPlacesArgumentsInRegistersAndOnTheStack) {
  GuestEnv env;
  env.functions().Register(kProbe, &Probe);
  PPCContext& ctx = env.ctx();
  uint64_t r1 = ctx.r[1];
  // A recognisable value shows both halves of the rule: the callee sees a link register of 0, and
  // the caller finds 0x1234 again afterwards.
  ctx.lr = 0x1234;
  int32_t result = Call<int32_t>(ctx, kProbe, 1u, -2, 3.5f, uint64_t(0x1122334455667788ull), 5u, 6u, 7.25, 8u, 9u,
                                 10u, 11u, 12u, true);
  EXPECT_EQ(result, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(g_seen.r[3], 1u);
  EXPECT_EQ(g_seen.r[4], 0xFFFFFFFFFFFFFFFEull);  // signed values are sign-extended
  EXPECT_EQ(g_seen.r[5], 0x1122334455667788ull);  // a 64-bit value takes one register
  EXPECT_EQ(g_seen.r[6], 5u);
  EXPECT_EQ(g_seen.r[10], 10u);
  EXPECT_EQ(g_seen.f[1], 3.5);
  EXPECT_EQ(g_seen.f[2], 7.25);
  EXPECT_EQ(g_seen.stack[0], 11u);  // past r10: stack slots from r1 + 0x50
  EXPECT_EQ(g_seen.stack[1], 12u);
  EXPECT_EQ(g_seen.stack[2], 1u);
  EXPECT_EQ(g_seen.lr, 0u);
  EXPECT_EQ(Call<float>(ctx, kProbe, 2u), 0.75f);
  EXPECT_EQ(ctx.r[1], r1);  // the frame is given back
  EXPECT_EQ(ctx.lr, 0x1234u);
}

// A typed guest function; its thunk reads the arguments where Call put them.
double Mixed(PPCContext&, uint32_t a, int16_t b, float c, uint32_t d, uint32_t e, uint32_t f, uint32_t g, uint32_t h,
             uint32_t i, int32_t j, double k, GuestPtr<uint32_t> p) {
  // The integers a, b and d to i fill r3 to r10, so j and p come from stack slots, while c and k
  // come from f1 and f2. The sum, 1028.75, is exact in binary, which allows the test an equality
  // check on doubles.
  return double(a) + b + c + d + e + f + g + h + i + j + k + p.addr();
}

TEST(Dispatch, ThunkReadsTheSamePlacesAsCall) {
  GuestEnv env;
  env.functions().Register(kTyped, &Thunk<&Mixed>);
  double r = Call<double>(env.ctx(), kTyped, 1u, int16_t(-2), 0.5f, 4u, 5u, 6u, 7u, 8u, 9u, -10, 0.25,
                          GuestPtr<uint32_t>(1000));
  EXPECT_EQ(r, 1 - 2 + 0.5 + 4 + 5 + 6 + 7 + 8 + 9 - 10 + 0.25 + 1000);
}

uint32_t Original(PPCContext&, uint32_t x) { return x * 2; }
// Must be set from Override's return value before Replacement runs, since Replacement calls it
// without a check.
PPCFunc* g_replaced = nullptr;
uint32_t Replacement(PPCContext& ctx, uint32_t x) {
  // Calls the function it replaces, then changes its answer.
  ctx.r[3] = x;
  // A raw guest function takes only the context and the memory base, so the argument and the
  // answer both travel in r3: 20 goes in, 40 comes back, and the result is 41.
  g_replaced(ctx, ctx.memory->base());
  return uint32_t(ctx.r[3]) + 1;
}

TEST(Dispatch, OverrideCanCallTheFunctionItReplaces) {
  GuestEnv env;
  const PPCFuncMapping table[] = {{kCodeBase + 0x10, &Thunk<&Original>}, {0, nullptr}};
  std::string error;
  ASSERT_TRUE(env.functions().Load({kCodeBase, kCodeSize, 0x82000000, 0x100000, table, {}}, &error)) << error;
  EXPECT_EQ(Call<uint32_t>(env.ctx(), kCodeBase + 0x10, 20u), 40u);
  g_replaced = env.functions().Override(kCodeBase + 0x10, &Thunk<&Replacement>);
  EXPECT_EQ(g_replaced, &Thunk<&Original>);
  EXPECT_EQ(env.functions().Replaced(kCodeBase + 0x10), &Thunk<&Original>);
  EXPECT_EQ(Call<uint32_t>(env.ctx(), kCodeBase + 0x10, 20u), 41u);
}

// Does nothing when called; the tests only compare its address.
void SecondOverride(PPCContext&, uint8_t*) {}

// More functions outside the code range and more overrides than the
// table's lock-free slots hold: every one is still found and gives the
// function it replaced, a second override keeps the first original, and an
// address never registered or overridden gives none.
TEST(Dispatch, EveryOverrideKeepsTheFunctionItReplaced) {
  GuestEnv env;
  const PPCFuncMapping table[] = {{kCodeBase + 0x10, &Thunk<&Original>}, {0, nullptr}};
  std::string error;
  ASSERT_TRUE(env.functions().Load({kCodeBase, kCodeSize, 0x82000000, 0x100000, table, {}}, &error)) << error;
  constexpr uint32_t kCount = 2400;
  for (uint32_t i = 0; i < kCount; ++i) {
    // Even indexes fall inside the code range and odd ones outside it, and the step of 4 keeps
    // addresses aligned and distinct. Index 4 hits kCodeBase + 0x10, which Load has already
    // filled, so there Register also has to replace a loaded row.
    const uint32_t address = (i % 2 == 0 ? kCodeBase : 0x90000000u) + 4 * i;
    env.functions().Register(address, i % 3 == 0 ? &Thunk<&Original> : &Probe);
    env.functions().Override(address, &Thunk<&Replacement>);
    env.functions().Override(address, &SecondOverride);
  }
  for (uint32_t i = 0; i < kCount; ++i) {
    const uint32_t address = (i % 2 == 0 ? kCodeBase : 0x90000000u) + 4 * i;
    EXPECT_EQ(env.functions().Replaced(address), i % 3 == 0 ? &Thunk<&Original> : &Probe) << std::hex << address;
    EXPECT_EQ(env.functions().Find(address), &SecondOverride);
  }
  // Index 2400 would be even and so was placed in the code range, which leaves this outside
  // address unused.
  EXPECT_EQ(env.functions().Replaced(0x90000000u + 4 * kCount), nullptr);
  EXPECT_EQ(env.functions().Replaced(0), nullptr);
  EXPECT_EQ(env.functions().Find(0x90000000u + 4 * kCount + 4), nullptr);
}

TEST(Dispatch, TableRowsAreCheckedAndMissingFunctionsReported) {
  GuestEnv env;
  std::string error;
  // The second row's address is lower than the first's, and the error names that second row.
  const PPCFuncMapping unsorted[] = {{kCodeBase + 8, &Probe}, {kCodeBase + 4, &Probe}, {0, nullptr}};
  EXPECT_FALSE(env.functions().Load({kCodeBase, kCodeSize, 0, 0, unsorted, {}}, &error));
  EXPECT_NE(error.find("0x82060004"), std::string::npos) << error;
  // An address that is not a multiple of 4 is refused.
  const PPCFuncMapping odd[] = {{kCodeBase + 2, &Probe}, {0, nullptr}};
  EXPECT_FALSE(env.functions().Load({kCodeBase, kCodeSize, 0, 0, odd, {}}, &error));
  // A null function beside a real address is an error; the table ends at the row whose address is
  // 0.
  const PPCFuncMapping no_function[] = {{kCodeBase, nullptr}, {kCodeBase + 4, &Probe}, {0, nullptr}};
  EXPECT_FALSE(env.functions().Load({kCodeBase, kCodeSize, 0, 0, no_function, {}}, &error));

  const PPCFuncMapping good[] = {{kCodeBase, &Probe}, {0x83000000, &Probe}, {0, nullptr}};
  ASSERT_TRUE(env.functions().Load({kCodeBase, kCodeSize, 0, 0, good, {}}, &error));
  EXPECT_EQ(env.functions().Find(0x83000000), &Probe);  // outside the code range: fallback lookup
  // Only the two rows of the good table count; the refused tables left none behind.
  EXPECT_EQ(env.functions().size(), 2u);
  try {
    Call(env.ctx(), kCodeBase + 4);
    FAIL();
  } catch (const GuestError& e) {
    EXPECT_NE(std::string(e.what()).find("0x82060004"), std::string::npos);
  }
}

uint32_t Slot0(PPCContext&, uint32_t self) { return self + 1; }
uint32_t Slot1(PPCContext& ctx, uint32_t self, uint32_t arg) { return ctx.memory->Read<uint32_t>(self + 4) * arg; }

TEST(Dispatch, VirtualCallGoesThroughTheClassTable) {
  // The object's first word points to the class table, whose entries are 4 bytes apart. Slot 0
  // returns object + 1, which shows that the object itself is passed first, and slot 1 multiplies
  // the stored 7 by the argument 6.
  GuestEnv env;
  env.CommitImage(0x10000);
  constexpr uint32_t kClassTable = 0x82008000;
  env.functions().Register(0x82060300, &Thunk<&Slot0>);
  env.functions().Register(0x82060400, &Thunk<&Slot1>);
  env.memory().Write<uint32_t>(kClassTable, 0x82060300);
  env.memory().Write<uint32_t>(kClassTable + 4, 0x82060400);
  uint32_t object = env.memory().heap().Allocate(8);
  env.memory().Write<uint32_t>(object, kClassTable);
  env.memory().Write<uint32_t>(object + 4, 7);
  EXPECT_EQ(CallVirtual<uint32_t>(env.ctx(), object, 0), object + 1);
  EXPECT_EQ(CallVirtual<uint32_t>(env.ctx(), object, 1, 6u), 42u);
  // With a null table pointer the call must throw instead of fetching a function address from low
  // memory.
  env.memory().Write<uint32_t>(object, 0);
  EXPECT_THROW(CallVirtual(env.ctx(), object, 0), GuestError);
}

constexpr uint32_t kUnlockQuery = 0x82060500;
constexpr uint32_t kJudgeReturn = 0x82066B18;
uint32_t UnlockQuery(PPCContext&, uint32_t) { return 0; }
// Answers differently for one call site, told apart only by the return address in the link
// register. CallFrom supplies that address, while a plain Call leaves 0, and an address 4 bytes on
// no longer matches.
uint32_t UnlockOverride(PPCContext& ctx, uint32_t id) {
  if (ctx.lr == kJudgeReturn) return 1;
  return UnlockQuery(ctx, id);
}

TEST(Dispatch, OverrideSeesTheLinkRegisterItsCallerSet) {
  GuestEnv env;
  env.functions().Register(kUnlockQuery, &Thunk<&UnlockQuery>);
  env.functions().Override(kUnlockQuery, &Thunk<&UnlockOverride>);
  EXPECT_EQ(CallFrom<uint32_t>(env.ctx(), kJudgeReturn, kUnlockQuery, 3u), 1u);
  EXPECT_EQ(Call<uint32_t>(env.ctx(), kUnlockQuery, 3u), 0u);
  EXPECT_EQ(CallFrom<uint32_t>(env.ctx(), kJudgeReturn + 4, kUnlockQuery, 3u), 0u);
}

HookPoint g_hook("test point");
void Hook(PPCContext& ctx, uint8_t* base) {
  // Reads f30 and the stack word r1+80, writes f31 and r1+84.
  uint32_t word = load_be<uint32_t>(HostAddress(base, uint32_t(ctx.r[1]) + 80));
  ctx.f[31] = ctx.f[30] * 2;
  store_be<uint32_t>(HostAddress(base, uint32_t(ctx.r[1]) + 84), word + 1);
}

TEST(Dispatch, HookReadsAndWritesTheRegistersAndStackWordsItWasGiven) {
  GuestEnv env;
  PPCContext& ctx = env.ctx();
  uint64_t r1 = ctx.r[1];
  {
    // The 96-byte frame has room for both words the hook uses, at offsets 80 and 84.
    StackScope frame(ctx, 96);
    EXPECT_EQ(ctx.r[1], frame.address());
    env.memory().Write<uint32_t>(frame.address() + 80, 41);
    ctx.f[30] = 1.25;
    EXPECT_FALSE(g_hook.Run(ctx));  // nothing installed: nothing runs
    EXPECT_EQ(ctx.f[31], 0.0);
    g_hook.Install(&Hook);
    EXPECT_TRUE(g_hook.Run(ctx));
    EXPECT_EQ(ctx.f[31], 2.5);
    EXPECT_EQ(env.memory().Read<uint32_t>(frame.address() + 84), 42u);
    // g_hook outlives this test, so the hook is taken out again.
    g_hook.Install(nullptr);
  }
  EXPECT_EQ(ctx.r[1], r1);
}

TEST(Dispatch, StackOverflowIsReported) {
  GuestEnv env;
  PPCContext& ctx = env.ctx();
  EXPECT_THROW(StackScope(ctx, 1 << 20), GuestError);
  PPCContext bare;  // a context without a stack
  bare.memory = &env.memory();
  bare.functions = &env.functions();
  EXPECT_THROW(StackScope(bare, 16), GuestError);
  // Eight of the nine integers fill r3 to r10, and the ninth needs a stack slot.
  EXPECT_THROW(Call(bare, kProbe, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u), GuestError);
}

TEST(Convert, SaturatingFloatToInteger) {
  struct Case {
    double in;
    int32_t i32;
    uint32_t u32;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Conversion cuts toward zero. The signed result clamps, and NaN gives the minimum. The unsigned
  // results match the low half of a 64-bit saturating conversion: -1.9 becomes -1 and so
  // 0xFFFFFFFF, 1e30 clamps to the 64-bit maximum and also gives 0xFFFFFFFF, and negative infinity
  // gives the 64-bit minimum, whose low half is 0.
  for (const Case& c : {Case{1.9, 1, 1}, Case{-1.9, -1, 0xFFFFFFFF}, Case{3e9, 0x7FFFFFFF, 3000000000u},
                        Case{-3e9, std::numeric_limits<int32_t>::min(), uint32_t(-3000000000ll)},
                        Case{1e30, 0x7FFFFFFF, 0xFFFFFFFF}, Case{nan, std::numeric_limits<int32_t>::min(), 0},
                        Case{-INFINITY, std::numeric_limits<int32_t>::min(), 0}}) {
    EXPECT_EQ(SaturateToInt32(c.in), c.i32) << c.in;
    EXPECT_EQ(SaturateToUint32(c.in), c.u32) << c.in;
  }
  EXPECT_EQ(SaturateToInt64(1e300), std::numeric_limits<int64_t>::max());
}

}  // namespace
}  // namespace rex
