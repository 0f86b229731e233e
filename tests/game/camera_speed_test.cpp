// Camera speed over fake path loads and evaluations: the time that reaches
// the game's path evaluation for each loaded path.
#include "game/src/camera_speed.h"

#include <gtest/gtest.h>

#include <string>

#include "game/guest/image_data.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/logging.h"
#include "tests/support/guest_env.h"

namespace ztr {
namespace {
namespace image = zt::guest::image;

// The name text has the first 0x1000 bytes to itself, and the path addresses follow it. Even the
// last, 0x60001300, lies inside the 0x2000 bytes that SetUp commits.
constexpr uint32_t kData = 0x60000000;
constexpr uint32_t kName = kData;
constexpr uint32_t kCamera = kData + 0x1000;
constexpr uint32_t kLaunch = kData + 0x1100;
constexpr uint32_t kBurst = kData + 0x1200;
constexpr uint32_t kOther = kData + 0x1300;

// What the fakes saw last. The time starts at -1, which no test expects, so a first evaluation
// that never reaches the fake fails.
struct Seen {
  int loads = 0;
  uint32_t loaded = 0;
  double time = -1;
};
Seen g_seen;

void FakeLoadSongPath(rex::PPCContext& ctx, uint8_t*) {
  ++g_seen.loads;
  g_seen.loaded = uint32_t(ctx.r[3]);
  ctx.r[3] = 1;
}
void FakeEvaluatePath(rex::PPCContext& ctx, uint8_t*) { g_seen.time = ctx.f[1]; }

class CameraSpeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::RegisterLogCategory("core");
    internal::ResetCameraSpeedState();
    g_seen = Seen{};
    ASSERT_TRUE(env_.memory().Commit(kData, 0x2000));
    // The fake is registered at the game function's own address and the override is put over it,
    // so a call that the override passes on ends in the fake.
    for (auto [address, fake, override_fn] :
         {std::tuple{image::Read(image::kLoadSongPath), &FakeLoadSongPath, &CameraSpeedOverride},
          std::tuple{image::Read(image::kEvaluatePath), &FakeEvaluatePath, &CameraPathStepOverride}}) {
      env_.functions().Register(address, fake);
      env_.functions().Override(address, override_fn);
    }
  }
  void TearDown() override {
    rex::cvar::internal::ResetSource("camera_speed");
    internal::ResetCameraSpeedState();
  }
  void Speed(const char* percent) { ASSERT_TRUE(rex::cvar::SetFlagByName("camera_speed", percent)); }
  // Every load writes its name to the same buffer, so what a name says about its path has to be
  // settled during the call.
  void Load(uint32_t path, const std::string& name) {
    env_.memory().WriteCString(kName, name);
    env_.ctx().r[3] = path;
    env_.ctx().r[4] = kName;
    CameraSpeedOverride(env_.ctx(), env_.base());
    EXPECT_EQ(g_seen.loaded, path);
    EXPECT_EQ(env_.ctx().r[3], 1u);  // the game's answer stands
  }
  // The time the game's evaluation sees for `path` at song time `t`.
  double Evaluate(uint32_t path, double t) {
    env_.ctx().r[4] = path;
    env_.ctx().f[1] = t;
    CameraPathStepOverride(env_.ctx(), env_.base());
    return g_seen.time;
  }
  void LoadAll() {
    Load(kCamera, "Content\\Songs\\Bolero_SplCamera.spl");
    Load(kLaunch, "Content\\Songs\\BOLERO_SPLLAUNCH.SPL");
    Load(kBurst, "content\\songs\\bolero_spltarget.spl");
    Load(kOther, "content\\songs\\bolero_other.spl");
  }

  zt::testing::GuestEnv env_;
};

TEST_F(CameraSpeedTest, TheFactorScalesTheThreeSongPathsOnly) {
  struct Case {
    const char* percent;
    double scaled;  // of 10 s
  };
  // The percentage is held between 0 and 100: -20 gives 0 s and 250 leaves 10 s. For 33 the
  // expected time is computed in single precision, as 10 * 0.33f.
  for (const Case& c : {Case{"100", 10}, Case{"50", 5}, Case{"-20", 0}, Case{"250", 10}, Case{"33", 10 * 0.33f}}) {
    SCOPED_TRACE(c.percent);
    // Without this the factor and paths of the previous case would carry over.
    internal::ResetCameraSpeedState();
    Speed(c.percent);
    LoadAll();
    for (uint32_t path : {kCamera, kLaunch, kBurst}) EXPECT_EQ(Evaluate(path, 10.0), double(float(c.scaled)));
    EXPECT_EQ(Evaluate(kOther, 10.0), 10.0);
    EXPECT_EQ(Evaluate(0, 10.0), 10.0);
  }
  // At 100 the time passes through untouched, also where single precision
  // would round it.
  internal::ResetCameraSpeedState();
  Speed("100");
  LoadAll();
  // 0.1 has no exact float, so a detour through single precision would change the double and fail
  // this comparison.
  EXPECT_EQ(Evaluate(kCamera, 0.1), 0.1);
}

TEST_F(CameraSpeedTest, TheFactorIsTakenWhenTheCameraPathLoads) {
  Speed("50");
  rex::LogCapture capture;
  LoadAll();
  EXPECT_TRUE(
      capture.Contains("[camera] song path Content\\Songs\\Bolero_SplCamera.spl at 60001000: camera speed 50%"));
  Speed("100");
  // The flag already says 100, but the factor of 50% taken at the load still holds, so 8 s become
  // 4 s. Loading a camera path then takes the new value for the launch path too, without loading
  // that again.
  EXPECT_EQ(Evaluate(kLaunch, 8.0), 4.0);  // until the next song's camera path
  Load(kCamera, "x_SplCamera.spl");
  EXPECT_EQ(Evaluate(kLaunch, 8.0), 8.0);
}

TEST_F(CameraSpeedTest, NamesThatCannotBeReadOrEndOtherwiseChangeNothing) {
  Speed("50");
  env_.ctx().r[3] = kCamera;
  env_.ctx().r[4] = 0x8000;  // no name
  CameraSpeedOverride(env_.ctx(), env_.base());
  // The load still reaches the game's function once, even with an unreadable name.
  EXPECT_EQ(g_seen.loads, 1);
  // One character shorter than the ending, which has 14, so a comparison from the end must check
  // the length first.
  Load(kLaunch, "SplCamera.spl");  // 13 characters
  Load(kBurst, "_SplCamera.spl.bak");
  for (uint32_t path : {kCamera, kLaunch, kBurst}) EXPECT_EQ(Evaluate(path, 10.0), 10.0);
  Load(kOther, "_SplCamera.spl");  // exactly the ending
  EXPECT_EQ(Evaluate(kOther, 10.0), 5.0);
}

}  // namespace
}  // namespace ztr
