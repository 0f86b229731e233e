// The host's fused multiply-add rounds once, as the console's instruction
// does, in every build (the game's code calls std::fma throughout).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace {

// The cases below the normal range need the processor's default mode: a
// library the program loads may have turned on flushing to zero (Debian's
// SoundTouch, built for speed, does so as it loads), which would give 0.
class DefaultFloatMode {
 public:
#if defined(__x86_64__) || defined(_M_X64)
  DefaultFloatMode() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ & ~(kFlushToZero | kDenormalsAreZero)); }
  ~DefaultFloatMode() { _mm_setcsr(saved_); }

 private:
  static constexpr unsigned kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040;
  unsigned saved_;
#endif
};

// Through volatile, so that the compiler cannot fold the call.
template <typename T>
T Fma(T a, T b, T c) {
  volatile T x = a, y = b, z = c;
  return std::fma(T(x), T(y), T(z));
}

TEST(HostFma, DoubleRoundsOnce) {
  DefaultFloatMode mode;
  constexpr double kMax = std::numeric_limits<double>::max();
  struct Case {
    double a, b, c, want;
  };
  const Case cases[] = {
      // Sums whose product, rounded first, would move the result a last bit.
      {0x1.09dac8667dc14p+24, -0x1.ad09e446bf682p-39, 0x1.18a9e5bdab75p-58, -0x1.bd8de7951f48ap-15},
      {0x1.ecad15fd3a0ebp-31, -0x1.4cce53eefda93p-31, 0x1.7164446eb384cp-50, 0x1.713c3c95de424p-50},
      {0x1.14ccbc9f3afc3p+50, -0x1.4d893c43b47bfp-63, 0x1.485063dbcb72cp-55, -0x1.68a2b415418f3p-13},
      {0x1.9e46ab05b479p+59, -0x1.e32fd362c337ap+41, 0x1.2710074cc062dp-51, -0x1.86f65cdc9dbccp+101},
      {0x1.c9dfbd6f05c5ep+30, -0x1.34c31daedfc6dp-12, 0x1.b9ef5f7f35006p-15, -0x1.141f15369028dp+19},
      // (1 + 2^-52)^2 - (1 + 2^-51): the product's low bits are the whole result.
      {1 + 0x1p-52, 1 + 0x1p-52, -1 - 0x1p-51, 0x1p-104},
      // A product past the largest double that the sum brings back.
      {0x1.8p1023, 2, -kMax, 0x1.0000000000001p+1023},
      // A result below the normal range, rounded once there.
      {0x1.8f0b49b38c73p-500, 0x1.321d92cc70fcap-500, -0x1.dd299733145e4p-1000, -0x0.00000001c2558p-1022},
      // Signs of zero and the ends.
      {1, -1, 1, 0.0},
      {-0.0, 1, -0.0, -0.0},
      {kMax, 2, -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::bit_cast<uint64_t>(Fma(c.a, c.b, c.c)), std::bit_cast<uint64_t>(c.want))
        << c.a << " x " << c.b << " + " << c.c << " gave " << Fma(c.a, c.b, c.c);
  }
  EXPECT_TRUE(std::isnan(Fma(std::numeric_limits<double>::infinity(), 0.0, 1.0)));
}

TEST(HostFma, SingleRoundsOnce) {
  DefaultFloatMode mode;
  struct Case {
    float a, b, c, want;
  };
  const Case cases[] = {
      {0x1.ceeb8cp-44f, -0x1.bd0a6cp+21f, 0x1.3e172p-8f, 0x1.3e10d6p-8f},
      {0x1.90eacp+62f, -0x1.62477p+19f, 0x1.ed3b12p-28f, -0x1.156a4p+82f},
      {0x1.8bde24p+9f, 0x1.28333p+42f, -0x1.304c88p+47f, 0x1.b70338p+51f},
      // The double sum lies on a midpoint of two singles that the exact
      // value does not.
      {0x1p26f * (1.0f - 0x1p-22f), 3.0f * (1.0f + 0x1p-22f), 0x1p50f, 0x1p50f + 0x1p27f},
      // Below the normal range.
      {0x1p-75f, 0x1.8p-75f, 0x1p-149f, 0x1p-148f},
      {-0.0f, 1.0f, -0.0f, -0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::bit_cast<uint32_t>(Fma(c.a, c.b, c.c)), std::bit_cast<uint32_t>(c.want))
        << c.a << " x " << c.b << " + " << c.c << " gave " << Fma(c.a, c.b, c.c);
  }
}

}  // namespace
