#include "game/guest/scene/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <numbers>

#include "game/guest/image_data.h"
#include "game/guest/scene/sincos.h"
#include "tests/guest/scene/scene_fixture.h"

namespace zt::guest::scene {
namespace {

using testing::BitsOf;
using testing::Near;
using testing::Rows;
using testing::SameBits;
using testing::SameValues;

class Camera : public testing::SceneTest {
 protected:
  Camera() {
    memory().Write<float>(image::Read(image::kGameFrameRate), 60.0f);
    for (uint32_t i = 0; i < kCameraRecordCount; ++i) Reset(i);
  }
  uint32_t game_address() { return image::Read(image::kGame); }
  core::Game* game() { return memory().View<core::Game>(game_address()); }
  uint32_t record(uint32_t i) {
    return game_address() + uint32_t(offsetof(core::Game, cameras)) + i * uint32_t(sizeof(CameraRecord));
  }
  CameraRecord* cam(uint32_t i = 0) { return memory().View<CameraRecord>(record(i)); }
  void Reset(uint32_t i) {
    CameraRecord* c = cam(i);
    c->fov = 1.0f;
    c->aspectRatio = 1.5f;
    Store(c->lookDir, {0.0f, 0.0f, 1.0f});
    Store(c->up, {0.0f, 1.0f, 0.0f});
    Store(c->frame, Identity(Unit{}));
    Store(c->view, Identity(Unit{}));
    c->shakePhase = 0;
    c->shakeRate = 1.0f;
    c->shakeLevel = 0.0f;
    c->shakeStrength = 0.0f;
    c->shakeTimer = -1.0f;
  }
  void PlaceAt(Vec3 p, uint32_t i = 0) { cam(i)->frame.m[3][0] = p.x, cam(i)->frame.m[3][1] = p.y, cam(i)->frame.m[3][2] = p.z; }
  // view is the rigid inverse of frame (columns 0-2).
  ::testing::AssertionResult ViewMatchesFrame(uint32_t i = 0) {
    Mat4 expected = InverseRigid(Load(cam(i)->frame), Unit{});
    Mat4 view = Load(cam(i)->view);
    for (int r = 0; r < 4; ++r) {
      if (!(view.row(r) == expected.row(r))) return ::testing::AssertionFailure() << "row " << r;
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(Camera, SetAxisNormalisedBuildsALeftHandedFrameAndKeepsTheRest) {
  Mat4 start = Rows({9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {4, 5, 6});
  start.m[0][3] = 7.0f;
  uint32_t f = NewMatrix(start);
  SetAxisNormalised(ctx(), f, NewVector({0.0f, 0.0f, 2.0f}), NewVector({0.0f, 1.0f, 0.0f}));
  Mat4 r = MatrixAt(f);
  EXPECT_EQ(r.row(2), (Vec3{0.0f, 0.0f, 2.0f}));
  EXPECT_EQ(r.row(0), (Vec3{1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(r.row(1), (Vec3{0.0f, 2.0f, 0.0f}));
  EXPECT_EQ(r.row(3), (Vec3{4.0f, 5.0f, 6.0f}));
  EXPECT_EQ(r.m[0][3], 7.0f);

  // Along the up reference there is no side axis: the axes stay finite and
  // as they were.
  SetAxisNormalised(ctx(), f, NewVector({0.0f, 3.0f, 0.0f}), NewVector({0.0f, 1.0f, 0.0f}));
  EXPECT_TRUE(SameBits(MatrixAt(f), r));
}

TEST_F(Camera, AimAtPointLooksAtTheTargetAndKeepsViewTheInverse) {
  AimAtPoint(ctx(), record(0), NewVector({0.0f, 0.0f, 10.0f}));
  EXPECT_EQ(Load(cam()->lookDir), (Vec3{0.0f, 0.0f, 1.0f}));
  EXPECT_TRUE(SameBits(Load(cam()->frame), Identity(Unit{})));
  EXPECT_TRUE(SameBits(Load(cam()->view), Identity(Unit{})));

  PlaceAt({1.0f, 2.0f, 3.0f});
  AimAtPoint(ctx(), record(0), NewVector({-4.0f, 6.0f, 11.0f}));
  EXPECT_TRUE(ViewMatchesFrame());
  EXPECT_TRUE(Near(TransformPoint(Load(cam()->view), {1.0f, 2.0f, 3.0f}), {0.0f, 0.0f, 0.0f}, 1e-6f));
  Vec3 look = Load(cam()->lookDir);
  EXPECT_NEAR(std::sqrt(look.x * look.x + look.y * look.y + look.z * look.z), 1.0f, 1e-6f);
  EXPECT_EQ(Load(cam()->frame).row(2).z, look.z);

  // A target at the camera's own position, or straight along the up
  // reference, leaves the camera as it was.
  Mat4 before = Load(cam()->frame);
  for (Vec3 target : {Vec3{1.0f, 2.0f, 3.0f}, Vec3{1.0f, 40.0f, 3.0f}}) {
    AimAtPoint(ctx(), record(0), NewVector(target));
    EXPECT_TRUE(SameBits(Load(cam()->frame), before));
    EXPECT_EQ(Load(cam()->lookDir), look);
    EXPECT_TRUE(ViewMatchesFrame());
  }
}

TEST_F(Camera, MovesAndTurnsWorkInTheCamerasOwnAxes) {
  PlaceAt({1.0f, 2.0f, 3.0f});
  AimAtPoint(ctx(), record(0), NewVector({11.0f, 2.0f, 3.0f}));  // forward +x
  FrameMoveLocal(ctx(), record(0), NewVector({0.0f, 0.0f, 1.0f}));
  EXPECT_TRUE(Near(Load(cam()->frame).row(3), {2.0f, 2.0f, 3.0f}, 1e-6f));
  EXPECT_TRUE(ViewMatchesFrame());

  // Turns by 0 keep the frame and rebuild the view.
  Mat4 before = Load(cam()->frame);
  for (auto turn : {&FramePitch, &FrameYaw, &FrameRoll}) {
    Store(cam()->view, Mat4{});
    turn(ctx(), record(0), 0.0f);
    EXPECT_TRUE(SameValues(Load(cam()->frame), before));
    EXPECT_TRUE(ViewMatchesFrame());
  }

  // A quarter yaw of a frame looking along +z looks along +x; pitch keeps
  // the side axis, roll the forward axis; none moves the camera.
  Reset(0);
  const float quarter = float(std::numbers::pi / 2);
  FrameYaw(ctx(), record(0), quarter);
  EXPECT_TRUE(Near(Load(cam()->frame).row(2), {1.0f, 0.0f, 0.0f}, 1e-7f));
  Vec3 side = Load(cam()->frame).row(0);
  FramePitch(ctx(), record(0), 0.4f);
  EXPECT_EQ(Load(cam()->frame).row(0), side);
  Vec3 forward = Load(cam()->frame).row(2);
  FrameRoll(ctx(), record(0), -0.7f);
  EXPECT_EQ(Load(cam()->frame).row(2), forward);
  EXPECT_EQ(Load(cam()->frame).row(3), (Vec3{0.0f, 0.0f, 0.0f}));
  EXPECT_TRUE(ViewMatchesFrame());
  EXPECT_EQ(cam()->frame.m[3][3], 1.0f);  // the fourth column is left alone
}

TEST_F(Camera, ValueNoiseIsSmoothAndHashesInWrappingArithmetic) {
  // At a whole phase the noise is value(i) exactly: the hash of i, scaled.
  auto value = [](int32_t n) {
    uint32_t x = uint32_t(n);
    uint32_t m = (x << 13) ^ x;
    uint32_t h = (m * (m * m * 19379u + 819233u) - 881360749u) & 0x7FFFFFFFu;
    return float(h) * (1.0f / 1073741824.0f) - 1.0f;
  };
  for (int32_t i : {0, 1, -1, 32767, -32768, 12345}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ValueNoise1D(ctx(), int32_t(uint32_t(i) << 16)), value(i));
  }
  // Hand-checked hashes: 0 gives h = (0 - 881360749) & 0x7FFFFFFF.
  EXPECT_EQ(value(0), float(uint32_t(-881360749) & 0x7FFFFFFFu) / 1073741824.0f - 1.0f);
  // Continuous across whole phases (the phase's own wrap from i = 32767 to
  // -32768 aside), and inside [-1, 1].
  for (int32_t base : {0x7FFF0000, int32_t(0x80010000u), 0x00010000, 0}) {
    float before = ValueNoise1D(ctx(), int32_t(uint32_t(base) - 1u));
    float at = ValueNoise1D(ctx(), base);
    EXPECT_NEAR(before, at, 1e-4f);
    for (int32_t step = 0; step < 0x10000; step += 0x1000) {
      float v = ValueNoise1D(ctx(), int32_t(uint32_t(base) + uint32_t(step)));
      EXPECT_LE(std::fabs(v), 1.0f);
    }
  }
}

TEST_F(Camera, ShakeRampsToItsStrengthThenDecaysWhileThePhaseFlows) {
  // 64 updates a second keep the timer's steps exact.
  memory().Write<float>(image::Read(image::kGameFrameRate), 64.0f);
  cam()->shakeStrength = 0.8f;
  cam()->shakeTimer = 0.125f;  // inside the ramp time
  cam()->shakeRate = 2.0f;
  CameraShakeUpdate(ctx(), record(0));
  EXPECT_EQ(float(cam()->shakeLevel), (0.5f * 0.8f) * 0.5f * 0.9f);
  EXPECT_EQ(float(cam()->shakeTimer), 0.125f - 1.0f / 64.0f);
  EXPECT_EQ(int32_t(cam()->shakePhase), -2048);
  EXPECT_TRUE(ViewMatchesFrame());
  EXPECT_FALSE(SameBits(Load(cam()->frame), Identity(Unit{})));  // the three turns moved it

  // At zero the level peaks at the strength and the timer drops below zero,
  // where it stops; from then on the level decays by the factor.
  for (int i = 0; i < 8; ++i) CameraShakeUpdate(ctx(), record(0));
  EXPECT_EQ(float(cam()->shakeTimer), -1.0f / 64.0f);
  float level = 0.8f * 0.9f;
  EXPECT_EQ(float(cam()->shakeLevel), level);
  for (int i = 0; i < 3; ++i) {
    CameraShakeUpdate(ctx(), record(0));
    EXPECT_EQ(float(cam()->shakeTimer), -1.0f / 64.0f);
    level *= 0.9f;
    EXPECT_EQ(float(cam()->shakeLevel), level);
  }
  EXPECT_EQ(int32_t(cam()->shakePhase), -2048 * 12);
  EXPECT_TRUE(ViewMatchesFrame());
}

TEST_F(Camera, ShakeWithoutRateKeepsItsPhaseAndTurnsInProportionToTheLevel) {
  cam()->shakeRate = 0.0f;
  cam()->shakePhase = 0x12345;
  cam()->shakeLevel = 0.5f;
  CameraShakeUpdate(ctx(), record(0));
  EXPECT_EQ(int32_t(cam()->shakePhase), 0x12345);
  EXPECT_EQ(float(cam()->shakeLevel), 0.5f * 0.9f);
  // The pitch turned the forward axis by angle factor x noise x level x fov.
  float z1 = ValueNoise1D(ctx(), 0x12345);
  float angle = 0.1f * ((z1 * 1.0f) * (0.5f * 1.0f));
  // Yaw and roll follow the pitch; the first turn alone shows in row 2's y
  // before the yaw (which keeps y) and the roll (which keeps row 2).
  EXPECT_NEAR(cam()->frame.m[2][1], float(std::sin(double(angle))), 1e-6f);
}

// Before the game has its frame rate (0), or with a rate that is not a
// positive number, an update takes no time: the timer and the phase stand,
// the ramp, the turns and the decay still run, and nothing becomes
// infinite or undefined.
TEST_F(Camera, ShakeWithoutAFrameRateTakesNoTime) {
  for (float rate : {0.0f, -60.0f, std::nanf("")}) {
    SCOPED_TRACE(rate);
    Reset(0);
    memory().Write<float>(image::Read(image::kGameFrameRate), rate);
    cam()->shakeRate = 2.0f;
    cam()->shakePhase = 0x12345;
    cam()->shakeStrength = 0.8f;
    cam()->shakeTimer = 0.125f;
    CameraShakeUpdate(ctx(), record(0));
    EXPECT_EQ(float(cam()->shakeTimer), 0.125f);
    EXPECT_EQ(int32_t(cam()->shakePhase), 0x12345);
    EXPECT_EQ(float(cam()->shakeLevel), (0.5f * 0.8f) * 0.5f * 0.9f);
    EXPECT_FALSE(SameBits(Load(cam()->frame), Identity(Unit{})));
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(float(cam()->frame.m[r][c]))) << r << " " << c;
    }
    EXPECT_TRUE(ViewMatchesFrame());
  }
}

class CameraUpdateTest : public Camera {
 protected:
  CameraUpdateTest() {
    Store(game()->transforms[kSceneWorld], Identity(Unit{}));
    Store(game()->transforms[kAuxWorld], Identity(Unit{}));
    Store(game()->transforms[kProjectionMatrix], Identity(Unit{}));
    memory().Write<float>(image::Read(image::kReflectionPlaneTerm), 3.0f);
    memory().Write<float>(image::Read(image::kOptionsBlock) + image::kProjectionYOffsetOffset, 0.0f);
    PlaceAt({1.0f, 5.0f, -20.0f});
    AimAtPoint(ctx(), record(0), NewVector({0.0f, 0.0f, 0.0f}));
  }
  Mat4 At(CameraMatrix m) { return Load(game()->transforms[m]); }
  void Update() { CameraUpdate(ctx(), game_address()); }
};

TEST_F(CameraUpdateTest, ProductsUseThePreviousProjectionAndTheNewOneFollowsTheRecord) {
  Update();  // products with the identity projection
  EXPECT_TRUE(SameBits(At(kCameraFrameCopy), Load(cam()->frame)));
  EXPECT_TRUE(SameBits(At(kCameraView), Load(cam()->view)));
  EXPECT_TRUE(SameValues(At(kSceneViewProjection), Transpose(Load(cam()->view))));
  EXPECT_TRUE(SameBits(At(kAuxViewProjection), At(kSceneViewProjection)));

  // The projection: cot(FovHalf x fov) over the aspect ratio, the depth terms.
  SinCos sc = SeriesSinCos(ReadSinCosSeries(memory()), 0.5f * 1.0f);
  Mat4 p = At(kProjectionMatrix);
  EXPECT_EQ(p.m[0][0], (sc.cos / sc.sin) / 1.5f);
  EXPECT_EQ(p.m[1][1], sc.cos / sc.sin);
  EXPECT_EQ(p.m[2][2], image::Read(memory(), image::kDepthScale));
  EXPECT_EQ(p.m[3][2], image::Read(memory(), image::kDepthOffset));
  EXPECT_EQ(p.m[2][3], 1.0f);
  EXPECT_EQ(p.row(2), (Vec3{0.0f, 0.0f, image::Read(memory(), image::kDepthScale)}));
  EXPECT_EQ(p.m[3][3], 0.0f);

  // A new field of view shows in the projection at once, in the products one
  // update later.
  cam()->fov = 0.5f;
  Update();
  EXPECT_TRUE(SameBits(At(kSceneViewProjection), Transpose(Multiply4x4(Load(cam()->view), p))));
  Mat4 narrow = At(kProjectionMatrix);
  EXPECT_NE(narrow.m[1][1], p.m[1][1]);
  Update();
  EXPECT_TRUE(SameBits(At(kSceneViewProjection), Transpose(Multiply4x4(Load(cam()->view), narrow))));

  // The vertical offset is added to row 2, column 1.
  memory().Write<float>(image::Read(image::kOptionsBlock) + image::kProjectionYOffsetOffset, 0.25f);
  Update();
  EXPECT_EQ(At(kProjectionMatrix).m[2][1], 0.25f);
}

TEST_F(CameraUpdateTest, TheMirrorReflectsInTheWaterPlane) {
  Store(cam()->view, Identity(Unit{}));
  Update();
  // A point at height h maps to the plane term - h.
  Vec4 p = RowTimesMatrix(Vec4{{2.0f, 7.0f, -1.0f, 1.0f}}, At(kReflectedView));
  EXPECT_EQ(p, (Vec4{{2.0f, 3.0f - 7.0f, -1.0f, 1.0f}}));
  EXPECT_TRUE(SameBits(At(kReflectedViewProjection),
                       Transpose(Multiply4x4(At(kReflectedView), Identity(Unit{})))));
}

TEST_F(CameraUpdateTest, CameraIndexOnePublishesTheSecondRecord) {
  PlaceAt({-3.0f, 1.0f, 4.0f}, 1);
  AimAtPoint(ctx(), record(1), NewVector({0.0f, 1.0f, 0.0f}));
  cam(1)->fov = 0.8f;
  cam(1)->aspectRatio = 2.0f;
  game()->cameraIndex = 1;
  Update();
  EXPECT_TRUE(SameBits(At(kCameraFrameCopy), Load(cam(1)->frame)));
  EXPECT_TRUE(SameBits(At(kCameraView), Load(cam(1)->view)));
  SinCos sc = SeriesSinCos(ReadSinCosSeries(memory()), 0.5f * 0.8f);
  EXPECT_EQ(At(kProjectionMatrix).m[0][0], (sc.cos / sc.sin) / 2.0f);

  // An index outside the table publishes record 0 instead of reading past it.
  game()->cameraIndex = 5;
  Update();
  EXPECT_TRUE(SameBits(At(kCameraView), Load(cam(0)->view)));
}

}  // namespace
}  // namespace zt::guest::scene
