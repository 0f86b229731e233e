// The fused multiply-add of the Windows build's C library (mingw-w64)
// rounds twice: its fma and fmaf are off in the last bit in about one call
// of seven. The game's code relies on the single rounding of the console's
// instruction, so these take the library's place in every program of the
// Windows build (an object of our own is linked before the library's
// archive is searched). Both are exact in software, so they give the same
// results on every processor.
#if defined(_WIN32) && defined(__MINGW32__)
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

using u128 = unsigned __int128;

int TopBit(u128 x) {
  const auto high = static_cast<uint64_t>(x >> 64);
  return high != 0 ? 127 - __builtin_clzll(high) : 63 - __builtin_clzll(static_cast<uint64_t>(x));
}

// x >> shift, with any bit shifted out kept in the lowest bit.
u128 ShiftRightSticky(u128 x, int shift) {
  if (shift <= 0) return x;
  if (shift >= 128) return x != 0 ? 1 : 0;
  const bool lost = (x & ((u128(1) << shift) - 1)) != 0;
  return (x >> shift) | u128(lost);
}

// m x 2^e rounded once to the nearest double (ties to even), normal or not.
double RoundToDouble(bool negative, u128 m, int e) {
  const int length = TopBit(m) + 1;
  const int leading = e + length - 1;  // the weight of the leading bit
  const int keep = leading >= -1022 ? 53 : 53 - (-1022 - leading);
  if (keep < 0) return negative ? -0.0 : 0.0;  // below half the smallest double
  const int shift = length - keep;
  u128 kept;
  if (shift <= 0) {
    kept = m << -shift;
  } else {
    kept = m >> shift;
    const u128 rest = m & ((u128(1) << shift) - 1), half = u128(1) << (shift - 1);
    if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  }
  // kept fits 54 bits: the conversion is exact, and ldexp only scales (to
  // infinity past the largest double, as the rounding asks).
  const double r = std::ldexp(static_cast<double>(static_cast<uint64_t>(kept)), e + shift);
  return negative ? -r : r;
}

}  // namespace

extern "C" {

// The product of two singles is exact in double; the double sum rounded
// to odd (a rounded sum that is not exact moves to its odd neighbour) then
// rounds to the nearest single as the exact value does.
float fmaf(float a, float b, float c) {
  const double p = double(a) * double(b);
  double s = p + double(c);
  if (!std::isfinite(s)) return float(s);
  const double back = s - p;
  const double error = (p - (s - back)) + (double(c) - back);
  if (error != 0 && (std::bit_cast<uint64_t>(s) & 1) == 0) {
    s = std::nextafter(s, error > 0 ? HUGE_VAL : -HUGE_VAL);
  }
  return float(s);
}

// The product in 106 bits and the sum in 128, rounded once.
double fma(double a, double b, double c) {
  if (a == 0 || b == 0 || !std::isfinite(a) || !std::isfinite(b)) return a * b + c;
  if (!std::isfinite(c)) return c;
  if (c == 0) return a * b;
  int ea = 0, eb = 0, ec = 0;
  const auto ma = static_cast<uint64_t>(std::ldexp(std::frexp(std::fabs(a), &ea), 53));
  const auto mb = static_cast<uint64_t>(std::ldexp(std::frexp(std::fabs(b), &eb), 53));
  const auto mc = static_cast<uint64_t>(std::ldexp(std::frexp(std::fabs(c), &ec), 53));
  // Both terms with their leading bit at bit 124, room for a carry above.
  u128 x = u128(ma) * mb, y = mc;
  int xe = ea + eb - 106, ye = ec - 53;
  bool xn = std::signbit(a) != std::signbit(b), yn = std::signbit(c);
  const int xs = 124 - TopBit(x), ys = 124 - TopBit(y);
  x <<= xs, xe -= xs;
  y <<= ys, ye -= ys;
  if (ye > xe || (ye == xe && y > x)) {
    std::swap(x, y), std::swap(xe, ye), std::swap(xn, yn);
  }
  y = ShiftRightSticky(y, xe - ye);
  const u128 m = xn == yn ? x + y : x - y;
  if (m == 0) return 0.0;  // an exact cancellation is +0
  return RoundToDouble(xn, m, xe);
}

}  // extern "C"
#endif
