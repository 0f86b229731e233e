#pragma once
// A console for the scene tests: the image region with the registry's
// values laid, the chosen region committed, and helpers to lay and read
// vectors and matrices in console memory.
#include <bit>
#include <cstdint>

#include <gtest/gtest.h>

#include "game/guest/image_data.h"
#include "game/guest/scene/math.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "tests/support/guest_env.h"

namespace zt::guest::scene::testing {

class SceneTest : public ::testing::Test {
 protected:
  SceneTest() {
    env_.CommitImage(0x320000);
    image::LayDefaults(memory());
    EXPECT_TRUE(image::CommitChosenRegion(memory()));
  }

  rex::Memory& memory() { return env_.memory(); }
  rex::PPCContext& ctx() { return env_.ctx(); }
  zt::testing::GuestEnv& env() { return env_; }

  // A zeroed, 16-byte aligned block on the guest heap.
  uint32_t Block(uint32_t size) {
    uint32_t a = memory().heap().Allocate(size);
    EXPECT_NE(a, 0u);
    memory().Fill(a, 0, size);
    return a;
  }
  uint32_t NewVector(Vec3 v) {
    uint32_t a = Block(12);
    StoreVector(memory(), a, v);
    return a;
  }
  uint32_t NewMatrix(const Mat4& m) {
    uint32_t a = Block(64);
    StoreMatrix(memory(), a, m);
    return a;
  }
  Vec3 VectorAt(uint32_t a) { return LoadVector(memory(), a); }
  Mat4 MatrixAt(uint32_t a) { return LoadMatrix(memory(), a); }
  uint32_t Bits(uint32_t a) { return memory().Read<uint32_t>(a); }

 private:
  zt::testing::GuestEnv env_;
};

inline uint32_t BitsOf(float f) { return std::bit_cast<uint32_t>(f); }

// Element by element, bit for bit.
inline ::testing::AssertionResult SameBits(const Mat4& a, const Mat4& b) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (BitsOf(a.m[r][c]) != BitsOf(b.m[r][c])) {
        return ::testing::AssertionFailure() << "element (" << r << ", " << c << "): " << a.m[r][c] << " vs "
                                             << b.m[r][c];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Element by element by value (a zero of either sign is zero).
inline ::testing::AssertionResult SameValues(const Mat4& a, const Mat4& b) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (!(a.m[r][c] == b.m[r][c])) {
        return ::testing::AssertionFailure() << "element (" << r << ", " << c << "): " << a.m[r][c] << " vs "
                                             << b.m[r][c];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Near(const Mat4& a, const Mat4& b, float tolerance) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (!(std::fabs(a.m[r][c] - b.m[r][c]) <= tolerance)) {
        return ::testing::AssertionFailure() << "element (" << r << ", " << c << "): " << a.m[r][c] << " vs "
                                             << b.m[r][c];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Near(Vec3 a, Vec3 b, float tolerance) {
  if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

inline Mat4 Rows(Vec3 r0, Vec3 r1, Vec3 r2, Vec3 r3) {
  Mat4 m{};
  m.set_row(0, r0);
  m.set_row(1, r1);
  m.set_row(2, r2);
  m.set_row(3, r3);
  m.m[3][3] = 1.0f;
  return m;
}

}  // namespace zt::guest::scene::testing
