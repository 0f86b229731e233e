// The game object after construction, for the video modes, and its exit
// destructor.
#include <bit>
#include <cmath>
#include <cstring>
#include <thread>

#include "console/crt/platform_string.h"
#include "console/crt/runtime_library.h"
#include "console/platform.h"
#include "game/guest/core/frame_tick.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/globals.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/scene/scene_services.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/memory/heap.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using core::CameraRecord;
using core::Game;

class GameTest : public CoreTest {
 protected:
  Game* g() { return memory().View<Game>(game()); }
  float Read(const image::Float& f) { return image::Read(memory(), f); }
  void Construct() { core::GameConstruct(ctx(), game()); }
};

TEST_F(GameTest, ConstructionCallsItsHelpersInOrder) {
  RecordAll({&image::kCameraShakeUpdateEntry, &image::kInitRumbleTuningEntry, &image::kInitControllerRecordsEntry,
             &image::kInitOnlineUserRecordsEntry, &image::kAimAtPointEntry});
  uint32_t aimed = 0;
  Record(image::kAimAtPointEntry, [&](rex::PPCContext& c) {
    aimed = uint32_t(c.r[3]);
    log.Add("point " + std::to_string(memory().Read<float>(uint32_t(c.r[4]) + 4)));
  });
  Record(image::kPerspectiveFromFovEntry, [](rex::PPCContext& c) {
    scene::PerspectiveFromFov(c, uint32_t(c.r[3]), uint32_t(c.r[4]), float(c.f[1]));
  });
  Record(image::kMatrix4CopyEntry,
         [](rex::PPCContext& c) { scene::Matrix4Copy(c, uint32_t(c.r[3]), uint32_t(c.r[4])); });
  Construct();
  const std::vector<std::string> expected = {
      "CameraShakeUpdate",     "CameraShakeUpdate", "InitRumbleTuning", "InitControllerRecords",
      "InitOnlineUserRecords", "AimAtPoint", "point " + std::to_string(Read(image::kCameraAimHeight)),
      "PerspectiveFromFov",     "Matrix4Copy"};
  EXPECT_EQ(log.calls(), expected);
  EXPECT_EQ(aimed, game() + offsetof(Game, cameras));
}

TEST_F(GameTest, MembersAfterConstruction) {
  memory().View<core::GameSetup>(setup())->level = 2;
  // Fields the construction sets start as something else.
  for (auto& t : g()->timer.times) t = -1.0;
  g()->timer.time5 = -2.0;
  memory().Write<uint32_t>(image::Read(image::kSongHeaderValueB), 0xDEADBEEFu);
  // The image's song length is copied, whatever it holds.
  memory().Write<float>(image::kInitialChartSongLength.address, 93.5f);
  const uint64_t frequency = rex::QueryPerformanceFrequency();
  const double before = double(rex::QueryPerformanceCounter()) / double(frequency);
  // The records are built before the game knows its frame rate.
  memory().Write<float>(image::Read(image::kGameFrameRate), 0.0f);
  Construct();
  const double after = double(rex::QueryPerformanceCounter()) / double(frequency);
  const float cleared = Read(image::kClearedFieldFloat);
  const float unit = Read(image::kUnitFloat);

  EXPECT_EQ(g()->classTable, image::Read(image::kGameClassTable));
  // The frame timer starts as if no time had passed.
  EXPECT_EQ(g()->timer.frequency, rex::QueryPerformanceFrequency());
  EXPECT_EQ(double(g()->timer.step), double(Read(image::kFrameTimerStep)));
  EXPECT_GE(double(g()->timer.time5), before);
  EXPECT_LE(double(g()->timer.time5), after);
  for (const auto& t : g()->timer.times) EXPECT_EQ(double(t), double(g()->timer.time5));
  EXPECT_EQ(g()->commandRing.readIndex, 0u);
  EXPECT_EQ(g()->commandRing.writeIndex, 0u);
  for (int i = 0; i < 4; ++i) {
    const console::PlatformString& s = g()->songFileNames[i];
    EXPECT_EQ(s.capacity, 15u);
    EXPECT_EQ(s.length, 0u);
    EXPECT_EQ(s.text[0], 0);
    const scene::SongPath& p = g()->songPaths[i];
    EXPECT_EQ(p.closedLoop, 0);
    EXPECT_EQ(float(p.duration), cleared);
    EXPECT_EQ(p.points, 0u);
  }
  // The camera records: defaults, then the field of view and the aspect.
  for (const CameraRecord& c : g()->cameras) {
    EXPECT_EQ(float(c.fov), Read(image::kCameraFieldOfView));
    EXPECT_EQ(float(c.up.y), unit);
    EXPECT_EQ(float(c.lookDir.z), unit);
    EXPECT_EQ(float(c.frame.m[3][3]), unit);
    EXPECT_EQ(float(c.shakeRate), Read(image::kCameraDefaultShakeRate));
    // The constructor's shake update took no time without a frame rate.
    EXPECT_EQ(c.shakePhase, 0);
    EXPECT_EQ(float(c.shakeTimer), cleared);
    EXPECT_EQ(float(c.shakeLevel), cleared);
  }
  // The second record stays unaimed: the shake at rest left its frame and
  // view the identity.
  for (int r = 0; r < 4; ++r) {
    for (int col = 0; col < 4; ++col) {
      const float expected = r == col ? unit : cleared;
      EXPECT_EQ(float(g()->cameras[1].frame.m[r][col]), expected) << r << " " << col;
      EXPECT_EQ(float(g()->cameras[1].view.m[r][col]), expected) << r << " " << col;
    }
  }
  EXPECT_EQ(g()->cameraIndex, 0u);
  EXPECT_EQ(g()->jobThread.stackSize, 65536u);
  EXPECT_EQ(g()->jobThread.state, core::kJobIdle);
  EXPECT_EQ(g()->workerThreads[0], 0xFFFFFFFFu);
  EXPECT_EQ(g()->workerThreads[1], 0u);
  EXPECT_EQ(g()->sceneFlag, 1u);
  EXPECT_EQ(g()->marker, -1);
  EXPECT_EQ(float(g()->songPosition), cleared);
  EXPECT_EQ(float(g()->visualizerFloats[2]), cleared);
  // sceneParameters: 0, unit x3, data float, data word x3, cleared, unit x3, 0, fader, cleared x3.
  EXPECT_EQ(g()->sceneParameters[0], 0u);
  EXPECT_EQ(std::bit_cast<float>(uint32_t(g()->sceneParameters[4])), Read(image::kSceneParameterFloat));
  EXPECT_EQ(g()->sceneParameters[7], image::Read(memory(), image::kSceneParameterWord));
  EXPECT_EQ(std::bit_cast<float>(uint32_t(g()->sceneParameters[13])), Read(image::kFaderConstant));
  EXPECT_EQ(std::bit_cast<float>(uint32_t(g()->sceneParameters[11])), unit);
  // The transforms: two identities, the third's data value, the sixth's first row.
  EXPECT_EQ(float(g()->transforms[1].m[2][2]), 1.0f);
  EXPECT_EQ(float(g()->transforms[0].m[3][3]), unit);
  EXPECT_EQ(float(g()->transforms[2].m[3][1]), Read(image::kThirdTransformValue));
  EXPECT_EQ(float(g()->transforms[5].m[0][3]), 1.0f);
  // The projection from the field of view and the aspect; the fifth
  // transform is the current camera's view.
  float angle = float(g()->cameras[0].fov) * Read(image::kFaderConstant);
  float y = float(std::cos(double(angle))) / float(std::sin(double(angle)));
  float x = y / float(g()->cameras[0].aspectRatio);
  EXPECT_EQ(float(g()->transforms[3].m[0][0]), x);
  EXPECT_EQ(float(g()->transforms[3].m[1][1]), y);
  EXPECT_EQ(float(g()->transforms[3].m[2][2]), Read(image::kProjectionDepthD1));
  EXPECT_EQ(float(g()->transforms[3].m[3][2]), Read(image::kProjectionDepthD2));
  EXPECT_EQ(float(g()->transforms[3].m[2][3]), 1.0f);
  EXPECT_EQ(std::memcmp(&g()->transforms[4], &g()->cameras[0].view, sizeof(scene::Matrix4)), 0);
  // Two zeroed spectrum buffers.
  EXPECT_EQ(g()->spectrum.index, 0u);
  for (uint32_t buffer : {uint32_t(g()->spectrum.buffers[0]), uint32_t(g()->spectrum.buffers[1])}) {
    ASSERT_NE(buffer, 0u);
    for (uint32_t i = 0; i < 512; i += 4) ASSERT_EQ(memory().Read<uint32_t>(buffer + i), 0u);
  }
  EXPECT_NE(g()->spectrum.buffers[0], g()->spectrum.buffers[1]);
  EXPECT_EQ(memory().Read<float>(image::Read(image::kSongHeaderValueB)), 93.5f);
  EXPECT_EQ(memory().View<core::GameSetup>(setup())->level, 0);
}

TEST_F(GameTest, VideoModeChoosesTheAspectAndTheDisplaySize) {
  struct Case {
    bool wide, hd;
    float aspect;
    uint32_t width, height;
  };
  const Case cases[] = {
      {false, false, Read(image::kStandardAspect), 640, 480},
      {true, false, Read(image::kWidescreenAspect), 640, 480},
      {true, true, Read(image::kWidescreenAspect), 1280, 720},
      {false, true, Read(image::kStandardAspect), 1280, 720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.wide << c.hd);
    core::PrepareCoreMemory(memory());
    console::VideoModeInfo mode;
    mode.widescreen = c.wide;
    mode.high_definition = c.hd;
    console::platform().set_video_mode(mode);
    Construct();
    EXPECT_EQ(float(g()->cameras[0].aspectRatio), c.aspect);
    EXPECT_EQ(float(g()->cameras[1].aspectRatio), c.aspect);
    // What the edition's aspect override relies on.
    EXPECT_GT(c.aspect, 1.2f);
    EXPECT_LT(c.aspect, 4.0f);
    auto* size = memory().View<core::DisplaySize>(image::Read(image::kDisplaySizeGlobal));
    EXPECT_EQ(size->width, c.width);
    EXPECT_EQ(size->height, c.height);
  }
}

TEST_F(GameTest, ExitDestructorFreesTheSongPathsAndFileNames) {
  Construct();
  rex::GuestHeap& heap = memory().heap();
  uint64_t fresh = heap.live_blocks();
  gameplay::ResetSongPaths(ctx(), game());
  EXPECT_EQ(heap.live_blocks(), fresh);  // nothing to free on a fresh object

  g()->songPaths[1].points = console::OperatorNewArray(ctx(), 48);
  console::StringAssign(ctx(), game() + offsetof(Game, songFileNames) + 28, "a name longer than fifteen");
  ASSERT_EQ(heap.live_blocks(), fresh + 2);
  rex::Call(ctx(), image::Read(image::kGlobalExitFunctions) + 4 * (23 - 1));  // the Game row's exit function
  EXPECT_EQ(heap.live_blocks(), fresh);
  EXPECT_EQ(g()->songFileNames[1].capacity, 15u);
  EXPECT_EQ(g()->songFileNames[1].length, 0u);
}

// Draws from two threads at once lose no step: each draw is one atomic
// read-modify-write of the shared word.
TEST_F(GameTest, RandomDrawsFromTwoThreadsLoseNoStep) {
  const uint32_t seed = image::Read(image::kGameRandomSeed);
  memory().Write<uint32_t>(seed, 12345);
  constexpr int kDraws = 20000;
  auto draw = [this] {
    for (int i = 0; i < kDraws; ++i) core::DrawRandom(memory());
  };
  std::thread a(draw), b(draw);
  a.join();
  b.join();
  uint32_t expected = 12345;
  for (int i = 0; i < 2 * kDraws; ++i) expected = (expected + 99923u) * 72649u;
  EXPECT_EQ(memory().Read<uint32_t>(seed), expected);
}

}  // namespace
}  // namespace zt::guest::testing
