/*
 * Sorts guest arrays, classifies and compares characters, formats bounded text and passes a few
 * math calls to the host library. The sort works on a host list of indices and calls back into
 * guest code for each comparison, so guest memory is rearranged only after the order is known. The
 * formatter builds its whole text on the host, then cuts it to the guest buffer; its table entry
 * unpacks the registers and puts the result in r3.
 */
#include "console/crt/text_sort_math.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "console/crt/format.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/context.h"

namespace zt::console {
namespace {

uint8_t Lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }

}  // namespace

void CrtQsort(rex::PPCContext& ctx, uint32_t base, uint32_t count, uint32_t size, uint32_t comparator) {
  if (count < 2 || size == 0) return;
  rex::Memory& m = *ctx.memory;
  const uint64_t bytes = uint64_t(count) * size;
  // The byte count is capped rather than truncated, so a product above 32 bits is not checked as a
  // small range.
  m.Translate(base, uint32_t(std::min<uint64_t>(bytes, 0xFFFFFFFF)));  // the whole array, or a reported error
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  // Only indices move here, so the addresses given to the comparator stay valid throughout. For
  // the values 30, 10, 20 in ascending order, `order` ends as 1, 2, 0.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return rex::Call<int32_t, uint32_t, uint32_t>(ctx, comparator, base + a * size, base + b * size) < 0;
  });
  // The elements are written back from a copy, because writing in place would overwrite some that
  // are still to be moved.
  std::vector<uint8_t> old(bytes);
  m.ReadBytes(base, old.data(), uint32_t(bytes));
  for (uint32_t i = 0; i < count; ++i) m.WriteBytes(base + i * size, old.data() + uint64_t(order[i]) * size, size);
}

int32_t CrtCompareNoCaseN(rex::PPCContext& ctx, uint32_t a, uint32_t b, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t x = Lower(ctx.memory->Read<uint8_t>(a + i));
    const uint8_t y = Lower(ctx.memory->Read<uint8_t>(b + i));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

uint32_t CrtWideCharClass(rex::PPCContext&, uint32_t c, uint32_t mask) {
  uint32_t bits = 0;
  if (c < 0x80) {
    if (c >= 'A' && c <= 'Z') bits |= kCharUpper | kCharAlpha;
    if (c >= 'a' && c <= 'z') bits |= kCharLower | kCharAlpha;
    if (c >= '0' && c <= '9') bits |= kCharDigit;
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) bits |= kCharSpace;
    if (c == ' ' || c == '\t') bits |= kCharBlank;
    if (c < 0x20 || c == 0x7F) bits |= kCharControl;
    // This test relies on the letter and digit bits set above, so it must come after them.
    if (c > 0x20 && c < 0x7F && !(bits & (kCharAlpha | kCharDigit))) bits |= kCharPunct;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) bits |= kCharHex;
  }
  return bits & mask;
}

int32_t CrtToupper(rex::PPCContext&, int32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

double CrtFloor(rex::PPCContext&, double x) { return std::floor(x); }
double CrtSqrt(rex::PPCContext&, double x) { return std::sqrt(x); }
double CrtPow(rex::PPCContext&, double x, double y) { return std::pow(x, y); }

int32_t CrtFormatWithEngineB(rex::PPCContext& ctx, uint32_t buffer, uint32_t size, uint32_t count, uint32_t format,
                             FormatArgs& args) {
  if (buffer == 0 || size == 0) return -1;
  rex::Memory& m = *ctx.memory;
  const std::string text = FormatText(m, m.ReadCString(format), args);
  // `size` is at least 1 here, so the subtraction cannot wrap. With size 8 and count 0xFFFFFFFF
  // the room is 7: a 10-character text stores 7 characters and a terminator, and gives -1.
  const uint64_t room = std::min<uint64_t>(uint64_t(size) - 1, count);
  const uint32_t length = uint32_t(std::min<uint64_t>(text.size(), room));
  m.WriteBytes(buffer, text.data(), length);
  m.Write<uint8_t>(buffer + length, 0);
  return length == text.size() ? int32_t(length) : -1;
}

void CrtFormatWithEngineBEntry(rex::PPCContext& ctx, uint8_t* /*base*/) {
  // The four named parameters take r3 to r6, so the variable values start after four arguments.
  ContextArgs args(ctx, 4);
  ctx.r[3] = rex::abi::ToRegister(CrtFormatWithEngineB(ctx, uint32_t(ctx.r[3]), uint32_t(ctx.r[4]),
                                                       uint32_t(ctx.r[5]), uint32_t(ctx.r[6]), args));
}

}  // namespace zt::console
