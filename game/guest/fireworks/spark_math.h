#pragma once
// Host-value forms of the vector routines the spark jobs run for every
// rotated spark: the axis rotation by polynomial sine and cosine, and the
// angle wrap before it. They read their coefficients once per slice.
#include <array>
#include <cmath>

namespace rex {
class Memory;
}

namespace zt::guest::fireworks {

struct RotationConstants {
  float sinCoefficients[4];  // element 0 not used
  float cosCoefficients[4];
  float wrapPeriod;          // lane y of the angle-wrap constants
  float wrapInverse;         // lane w
  static RotationConstants Load(const rex::Memory& memory);
};

struct RotationRows {
  float r[3][3];
};

// The angle less the nearest whole number of periods (ties to even).
inline float WrapAngle(float angle, const RotationConstants& k) {
  const float n = std::nearbyint(angle * k.wrapInverse);
  return angle - k.wrapPeriod * n;
}

// Rows 0..2 of the rotation by `angle` about the unit `axis` for row
// vectors, with the polynomial sine and cosine (no range reduction).
inline RotationRows RotationAxisRows(const std::array<float, 3>& a, float x, const RotationConstants& k) {
  const float* b = k.sinCoefficients;
  const float* c = k.cosCoefficients;
  const float x2 = x * x;
  const float x3 = x2 * x;
  const float x4 = x2 * x2;
  const float x5 = x4 * x;
  const float x6 = x4 * x2;
  const float x7 = x6 * x;
  const float s = ((x + b[1] * x3) + b[2] * x5) + b[3] * x7;
  const float cs = ((c[0] + c[1] * x2) + c[2] * x4) + c[3] * x6;
  const float t = 1.0f - cs;
  RotationRows q;
  q.r[0][0] = t * a[0] * a[0] + cs;
  q.r[0][1] = t * a[0] * a[1] + s * a[2];
  q.r[0][2] = t * a[2] * a[0] - s * a[1];
  q.r[1][0] = t * a[0] * a[1] - s * a[2];
  q.r[1][1] = t * a[1] * a[1] + cs;
  q.r[1][2] = t * a[1] * a[2] + s * a[0];
  q.r[2][0] = t * a[2] * a[0] + s * a[1];
  q.r[2][1] = t * a[1] * a[2] - s * a[0];
  q.r[2][2] = t * a[2] * a[2] + cs;
  return q;
}

}  // namespace zt::guest::fireworks
