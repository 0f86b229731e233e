/*
 * Carries out C runtime calls on guest addresses by translating them or by reading guest memory a
 * unit at a time. The allocation operators share one guest heap and end in Exhausted when it
 * returns 0, so their callers get a usable block or do not continue. The number readers copy a
 * bounded piece of text to the host before parsing it. The random state belongs to the calling
 * host thread, while exit functions are kept by the platform object until RunExitList takes them.
 */
#include "console/crt/runtime_library.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "console/platform.h"
#include "runtime/rex/guest_error.h"
#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"

namespace zt::console {
namespace {

thread_local uint32_t t_rand_state = 1;

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The console's operator new never comes back without memory: the game
// ends with a clear message rather than storing a null.
[[noreturn]] uint32_t Exhausted(uint32_t size) {
  REX_CORE_CRITICAL("[console] the console heap has no room for {} bytes; the game cannot go on", size);
  // A handler that returns does not let the allocation go on: the thread exits here, so no caller
  // sees a block address of 0.
  if (Platform::OutOfMemoryHandler handler = platform().out_of_memory_handler()) {
    handler(size);
    rex::kernel::ExitCurrentThread(0xC0000017);  // the thread that asked ends (tests)
  }
  EndGameWithMessage("The game ran out of memory and has to close.");
}

// The text at `address`, long enough for any number.
std::string NumberText(const rex::Memory& memory, uint32_t address) { return memory.ReadCString(address, kNumberTextLimit); }

}  // namespace

uint32_t OperatorNew(rex::PPCContext& ctx, uint32_t size) {
  uint32_t block = ctx.memory->heap().Allocate(size);
  return block != 0 ? block : Exhausted(size);
}

void OperatorDelete(rex::PPCContext& ctx, uint32_t block) {
  if (block != 0) ctx.memory->heap().Free(block);
}

uint32_t OperatorNewArray(rex::PPCContext& ctx, uint32_t size) { return OperatorNew(ctx, size); }

void OperatorDeleteArray(rex::PPCContext& ctx, uint32_t block) { OperatorDelete(ctx, block); }

uint32_t NewCountedArray(rex::PPCContext& ctx, uint32_t count, uint32_t element_size) {
  uint32_t array = ctx.memory->heap().AllocateArray(count, element_size);
  if (array == 0) {
    // The product is formed in 64 bits and capped so that the reported size cannot wrap: 0x10000
    // elements of 0x10000 bytes are reported as 0xFFFFFFFF bytes, not 0.
    uint64_t bytes = static_cast<uint64_t>(count) * element_size;
    Exhausted(bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes));
  }
  return array;
}

uint32_t CountedArrayCount(rex::PPCContext& ctx, uint32_t array) { return ctx.memory->heap().ArrayCount(array); }

void DeleteCountedArray(rex::PPCContext& ctx, uint32_t array) { ctx.memory->heap().FreeArray(array); }

uint32_t CrtMemcpy(rex::PPCContext& ctx, uint32_t dest, uint32_t source, uint32_t size) {
  // A size of 0 skips the translation, so the two addresses are not looked at in that case.
  if (size != 0) std::memmove(ctx.memory->Translate(dest, size), ctx.memory->Translate(source, size), size);
  return dest;
}

uint32_t CrtMemset(rex::PPCContext& ctx, uint32_t dest, int32_t value, uint32_t size) {
  if (size != 0) ctx.memory->Fill(dest, static_cast<uint8_t>(value), size);
  return dest;
}

int32_t CrtAtoi(rex::PPCContext& ctx, uint32_t text) { return DecimalInt32(NumberText(*ctx.memory, text)); }

int32_t DecimalInt32(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t value = 0;
  // This is 2147483648, the magnitude of the smallest int32. Capping after each digit keeps value
  // * 10 well inside int64 however many digits follow. "-2147483649" stops at the cap and gives
  // -2147483648; without the sign, the final min lowers it to 2147483647.
  constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    value = std::min<int64_t>(value * 10 + (s[i] - '0'), kLimit);
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

double CrtAtof(rex::PPCContext& ctx, uint32_t text) {
  std::string s = NumberText(*ctx.memory, text);
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  double value = 0.0;
  // from_chars takes no sign of its own here, so "--1" stays 0.
  if (i < s.size() && s[i] != '+' && s[i] != '-') {
    // When no number is found, from_chars leaves `value` untouched, so "abc" gives the 0.0 set
    // above.
    std::from_chars(s.data() + i, s.data() + s.size(), value, std::chars_format::general);
  }
  return negative ? -value : value;
}

int32_t CrtRand(rex::PPCContext& /*ctx*/) {
  // The state wraps modulo 2^32 and the result is its bits 16 to 30. From seed 1 the state becomes
  // 2745024, and the first number is 41.
  t_rand_state = t_rand_state * 214013u + 2531011u;
  return static_cast<int32_t>((t_rand_state >> 16) & 0x7FFF);
}

void CrtSrand(rex::PPCContext& /*ctx*/, uint32_t seed) { t_rand_state = seed; }

int32_t CrtStrncmp(rex::PPCContext& ctx, uint32_t a, uint32_t b, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t x = ctx.memory->Read<uint8_t>(a + i);
    uint8_t y = ctx.memory->Read<uint8_t>(b + i);
    if (x != y) return x < y ? -1 : 1;
    // Both bytes are 0 here, so the texts ended together and whatever lies after the terminators
    // is not compared, even with a larger count.
    if (x == 0) break;
  }
  return 0;
}

int32_t CrtCompareNoCase(rex::PPCContext& ctx, uint32_t a, uint32_t b) {
  // Folding to lower case also fixes the order against the characters between 'Z' and 'a': '_'
  // (0x5F) sorts before "Z", which is compared as 'z' (0x7A).
  auto lower = [](uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; };
  for (uint32_t i = 0;; ++i) {
    uint8_t x = lower(ctx.memory->Read<uint8_t>(a + i));
    uint8_t y = lower(ctx.memory->Read<uint8_t>(b + i));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

int32_t CrtStrncpyS(rex::PPCContext& ctx, uint32_t dest, uint32_t size, uint32_t source, uint32_t count) {
  constexpr int32_t kInvalid = 22, kRange = 34;
  if (dest == 0 || size == 0) return kInvalid;
  if (source == 0) {
    ctx.memory->Write<uint8_t>(dest, 0);
    return kInvalid;
  }
  // `count` is tested before the read, so `source` needs no terminator if it holds at least
  // `count` bytes.
  uint32_t n = 0;
  while (n < count && ctx.memory->Read<uint8_t>(source + n) != 0) ++n;
  // `n` leaves out the terminator, so equality is already too long: "abcd" into 4 bytes gives 34,
  // while with a count of 3 it stores "abc" and its terminator and gives 0.
  if (n >= size) {
    ctx.memory->Write<uint8_t>(dest, 0);
    return kRange;
  }
  CrtMemcpy(ctx, dest, source, n);
  ctx.memory->Write<uint8_t>(dest + n, 0);
  return 0;
}

int32_t CrtStrcpyS(rex::PPCContext& ctx, uint32_t dest, uint32_t size, uint32_t source) {
  return CrtStrncpyS(ctx, dest, size, source, 0xFFFFFFFFu);
}

uint32_t CrtStrchr(rex::PPCContext& ctx, uint32_t text, int32_t ch) {
  const uint8_t wanted = uint8_t(ch);
  for (uint32_t at = text;; ++at) {
    uint8_t c = ctx.memory->Read<uint8_t>(at);
    // The match is tested before the end of the text, which lets a search for 0 find the
    // terminator.
    if (c == wanted) return at;
    if (c == 0) return 0;
  }
}

int32_t CrtWcscmp(rex::PPCContext& ctx, uint32_t a, uint32_t b) {
  for (uint32_t i = 0;; i += 2) {
    uint16_t x = ctx.memory->Read<uint16_t>(a + i);
    uint16_t y = ctx.memory->Read<uint16_t>(b + i);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

int32_t CrtAtexit(rex::PPCContext& /*ctx*/, uint32_t function) {
  // Address 0 is refused because RunExitList takes a 0 as the end of the list.
  if (function == 0) return -1;
  platform().AddExitFunction(function);
  return 0;
}

// Each function leaves the list before it is called and the list is asked again afterwards, so a
// function that registers another one does not disturb the loop.
void RunExitList(rex::PPCContext& ctx) {
  while (uint32_t function = platform().TakeExitFunction()) rex::Call(ctx, function);
}

}  // namespace zt::console
