// Frames of the visualizer from the frame tick to the recorded draws: the
// frame tick with the visualizer's update, the particle worker and the four
// spark jobs on their guest threads, and the render frame's waits, all
// chained by the game's events. A launched rocket flies with its trail and
// bursts; the visualizer's launch patterns set off bursts of their own from
// the music's spectrum; the rocket, the trail, the scene's sprays and the
// sparks reach the graphics recorder as draws.
#include <algorithm>
#include <vector>

#include "console/exports.h"
#include "console/gfx/gfx.h"
#include "console/gfx/gfx_model.h"
#include "console/gfx/recorder_backend.h"
#include "console/platform.h"
#include "console/sys/system.h"
#include "game/guest/core/frame_tick.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/fireworks/burst_dispatch.h"
#include "game/guest/fireworks/firework_settings.h"
#include "game/guest/fireworks/fireworks_services.h"
#include "game/guest/fireworks/flying_rocket.h"
#include "game/guest/fireworks/rocket_pool.h"
#include "game/guest/fireworks/spark_pool.h"
#include "game/guest/fireworks/spark_draw.h"
#include "game/guest/fireworks/trail_sprites.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/image_data.h"
#include "game/guest/render/device_setup.h"
#include "game/guest/render/generated_textures.h"
#include "game/guest/render/render_services.h"
#include "game/guest/scene/math.h"
#include "game/guest/scene/scene_services.h"
#include "game/guest/scene/scene_state.h"
#include "game/guest/scene/visualizer.h"
#include "runtime/rex/kernel/status.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/fireworks/spark_fixture.h"

namespace zt::guest::testing {
namespace {

using core::GameEventId;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFrames = 8;
// Where the test's stand-in for the rocket's judged hit stands.
constexpr uint32_t kRocketBurstAt = image::kChosenBase + 0xFFF00;

class SceneFrameTest : public SparkTest {
 protected:
  SceneFrameTest() {
    core::Game* g = Game();
    // The device the draws go to with the frame's targets, and the
    // generated textures of the frame's pre-pass.
    console::VideoModeInfo mode;
    mode.width = 1280;
    mode.height = 720;
    console::platform().set_video_mode(mode);
    render::InitGraphicsDevice(ctx());
    const uint32_t generated = Block(sizeof(render::GeneratedTextures));
    memory().Write<uint32_t>(image::Read(image::kGeneratedTexturesPtr),
                             render::CreateGeneratedTextures(ctx(), generated));
    memory().Write<uint8_t>(image::Read(image::kParticleDrawsEnabled), 1);

    // What GameInit makes for the scene: the rocket pool, the trail list,
    // the scene state (with two stand-in textures), the spark textures.
    pool = fireworks::RocketPoolInit(ctx(), Block(sizeof(fireworks::RocketPool)), 8);
    EXPECT_EQ(fireworks::RocketPoolBuffersCreate(ctx(), pool), 0);
    g = Game();
    g->objectSprites = pool;
    memory().Write<uint32_t>(image::Read(image::kRocketPoolGlobal), pool);
    Game()->randomSprites = fireworks::RandomSpritesInit(ctx(), Block(sizeof(fireworks::RandomSpriteList)), 256);
    const uint32_t scene = Block(scene::kSceneStateSize);
    render::ResizeArray64(ctx(), scene + scene::kSceneSprites, 256, 0);
    {
      scene::SceneState* s = memory().View<scene::SceneState>(scene);
      s->spriteLimit = 256;
      s->spriteTextureA = 0x1111;
      s->spriteTextureB = 0x2222;
      for (int lane = 0; lane < 4; ++lane) s->spriteColourStart[lane] = 1.0f;
    }
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t buffer = console::GfxCreateBuffer(ctx(), 256 * 112, 0, 0);
      memory().View<scene::SceneState>(scene)->spriteVertexBuffers[i] = buffer;
    }
    g = Game();
    g->sceneState = scene;
    g->textureHolder = Block(sizeof(fireworks::SparkTextureHolder));
    g->flashList = Block(64);
    g->playSession = Block(sizeof(gameplay::PlayHolder));
    for (auto& b : Game()->spectrum.buffers) b = Block(512);
    memory().Write<uint32_t>(image::Read(image::kGameCommandRing), ring());
    memory().Write<float>(image::Read(image::kGameFrameRate), 60.0f);
    for (core::CameraRecord& c : Game()->cameras) {
      for (int i = 0; i < 4; ++i) c.frame.m[i][i] = c.view.m[i][i] = 1.0f;
      c.up = {0.0f, 1.0f, 0.0f};
      c.aspectRatio = 1.0f;
      c.fov = 1.0f;
    }
    // Every section of every firework: a small plain burst.
    for (uint32_t r = 0; r < 18; ++r) {
      for (uint32_t sec = 0; sec < 4; ++sec) {
        auto* s = memory().View<fireworks::FireworkSection>(fireworks::FireworkSettingsAddress(r) +
                                                            sec * uint32_t(sizeof(fireworks::FireworkSection)));
        s->sparkCount = 20;
        s->floatParam1 = 2.0f;
        s->floatParam2 = 1.0f;
        s->floatParam3 = 1.0f;
      }
    }

    // The neighbours of the frame that this test leaves aside.
    RecordAll({&image::kUpdateControllersEntry, &image::kUpdateSoundCuesEntry, &image::kUiFrame,
               &image::kNotifyPollEntry, &image::kLayeredLoopsUpdateEntry, &image::kUpdateSceneDataEntry,
               &image::kSetPlayPresenceEntry, &image::kListDestroyEntry});
    // The song timing of the visualizer: one frame each, on both clocks.
    Record(image::kUpdateSongTiming, [this](rex::PPCContext& c) {
      core::Game* game_object = Game();
      game_object->songPosition = float(game_object->songPosition) + kFrame;
      game_object->songTime = float(game_object->songTime) + kFrame;
      c.f[1] = kFrame;
    });
    // The path: a straight line along x at the height of the city's sky.
    Record(image::kEvaluatePath, [this](rex::PPCContext& c) {
      scene::StoreVector(memory(), uint32_t(c.r[3]), {10.0f * float(c.f[1]), 30.0f, 0.0f});
    });
    // The burst dispatch itself, counted.
    Record(image::kSpawnBurst, [](rex::PPCContext& c) { rex::Thunk<&fireworks::SpawnBurst>(c, nullptr); });
    Record(image::kCreateNoteArrowEntry, [this](rex::PPCContext& c) { c.r[3] = Block(128); });
    // The rocket's end: its burst, as its judged hit would start it.
    Record(kRocketBurstAt, "RocketBurst", [](rex::PPCContext& c) {
      const uint32_t rocket = uint32_t(c.r[3]);
      CallEntry<&fireworks::SpawnBurst>(c, image::kSpawnBurst, rocket, 2, 0, 1u, 0u, 0u, 0u, 0u, 1.0f, 1.0f, 1u,
                                        1u);
    });

    core::GameSetup* s = memory().View<core::GameSetup>(setup());
    s->mode = core::kModeVisualizer;
    s->visualizerOption = 1;

    for (uint32_t id = 0; id < core::kGameEventCount; ++id) {
      memory().Write<uint32_t>(core::GameEventAddress(GameEventId(id)), console::SysCreateEvent(ctx(), 0, 0, 0, 0));
    }
    for (const image::Address* entry : {&image::kParticleWorkerEntry, &image::kSparkWorkerThread0Entry,
                                        &image::kSparkWorkerThread1Entry, &image::kSparkWorkerThread2Entry,
                                        &image::kSparkWorkerThread3Entry}) {
      console::SysCreateThread(ctx(), 0, 0, image::Read(*entry), 0, 0, 0);
    }
    console::SysSetEvent(ctx(), Event(core::kParticleDoneEvent));
  }
  core::Game* Game() const { return memory().View<core::Game>(game()); }
  uint32_t Event(GameEventId id) { return core::GameEventHandle(memory(), id); }
  // Waits (with a time-out, so that a broken chain fails instead of
  // hanging) and signals the event again for the game's own wait.
  bool Ready(GameEventId id) {
    if (console::SysWaitForSingleObject(ctx(), Event(id), 10000) != rex::kernel::kWaitObject0) return false;
    console::SysSetEvent(ctx(), Event(id));
    return true;
  }
  // The music callback's part: a loud spectrum in the slot being filled.
  void FillSpectrum(float level) {
    const core::Game* g = Game();
    const uint32_t filling = g->spectrum.buffers[g->spectrum.index != 0 ? 0 : 1];
    for (uint32_t i = 0; i < 128; ++i) memory().Write<float>(filling + 4 * i, level);
    Game()->spectrum.energies[g->spectrum.index != 0 ? 0 : 1] = level;
  }

  uint32_t pool = 0;
};

TEST_F(SceneFrameTest, ARocketItsTrailItsBurstAndTheLaunchPatternsReachTheRecordedDraws) {
  console::RecorderBackend& recorder = console::gfx_model().recorder();
  recorder.Reset();
  scene::VisualizerSetup(ctx(), game());

  // A rocket of note 4 rising from the city, ending in its burst after a
  // few frames.
  const uint32_t points = Block(32), scheduled = Block(sizeof(gameplay::ScheduledRocket));
  scene::StoreVector(memory(), points, {0.0f, 5.0f, 20.0f});
  scene::StoreVector(memory(), points + 16, {0.0f, 60.0f, 20.0f});
  const uint32_t holder = Block(sizeof(gameplay::PlayHolder));
  memory().View<gameplay::PlayHolder>(holder)->arrowList = Block(64);
  memory().Write<uint32_t>(image::Read(image::kCurrentPlayHolder), holder);
  rex::Call<void>(ctx(), image::Read(image::kSpawnFlyingRocketEntry), points, points + 16, 4u, 15u, scheduled, 0u,
                  1.0f, 4.5f * kFrame);
  ASSERT_EQ(int32_t(memory().View<fireworks::RocketPool>(pool)->count), 1);
  auto* rocket = memory().View<fireworks::FlyingRocket>(memory().View<fireworks::RocketPool>(pool)->records);
  rocket->retireCallback = kRocketBurstAt;
  rocket->velocity = {0.0f, 30.0f, 0.0f};

  struct Draw {
    uint8_t primitive;
    uint32_t stride;
    uint32_t count;
    uint32_t target;
  };
  std::vector<std::vector<Draw>> frames;
  int32_t most_sparks = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    SCOPED_TRACE(frame);
    FillSpectrum(frame < 2 ? 0.0f : 50.0f);
    ASSERT_TRUE(Ready(core::kParticleDoneEvent));
    core::FrameTick(ctx(), game());
    ASSERT_TRUE(Ready(core::kParticlesReadyEvent));
    render::RenderFrame(ctx());
    const auto last = recorder.last_frame();
    ASSERT_TRUE(last.has_value());
    std::vector<Draw> draws;
    for (const console::RecordedDraw& d : last->draws) {
      const bool inline_draw = d.draw.kind == rex::graphics::DrawKind::kInline;
      draws.push_back({d.draw.primitive, inline_draw ? d.draw.inline_stride : d.stream_stride, d.draw.count,
                       d.Bound(rex::graphics::BindSlot::kColourTarget).address});
    }
    frames.push_back(draws);
    most_sparks = std::max(most_sparks, fireworks::ParticleCurrentBufferA(ctx(), pool_address()));
  }
  ASSERT_TRUE(Ready(core::kParticleDoneEvent));

  // The rocket flew (its points and its trail), then burst.
  EXPECT_EQ(log.count("RocketBurst"), 1u);
  EXPECT_EQ(int32_t(memory().View<fireworks::RocketPool>(pool)->count), 0);
  // Point lists of 20-byte vertices, in the reflection view's game pass and
  // again in the main view's: the rocket's one point first, then the
  // trail's points and sparkles.
  auto point_lists = [&](int frame) {
    std::vector<uint32_t> counts;
    for (const Draw& d : frames[size_t(frame)]) {
      if (d.primitive == 1 && d.stride == fireworks::kSpriteVertexStride) counts.push_back(d.count);
    }
    return counts;
  };
  ASSERT_EQ(point_lists(1).size(), 4u);
  EXPECT_EQ(point_lists(1)[0], 1u) << "the rocket";
  EXPECT_EQ(point_lists(1)[2], 1u) << "the rocket in the main view";
  EXPECT_GT(point_lists(kFrames - 1)[0], point_lists(1)[1]) << "the trail still throws off sparkles";
  EXPECT_EQ(point_lists(kFrames - 1).size(), 2u) << "no rocket left";
  // The burst's sprays are quad lists of 28-byte vertices in the sprite
  // layer; the sparks are quad lists drawn over the combined frame.
  const render::RenderTargets& t =
      *memory().View<render::RenderTargets>(image::Read(image::kRenderTargetsGlobal));
  const std::vector<Draw>& end = frames.back();
  auto in = [&](uint32_t target, uint32_t stride) {
    std::vector<Draw> out;
    for (const Draw& d : end) {
      if (d.target == target && d.primitive == 13 && d.stride == stride) out.push_back(d);
    }
    return out;
  };
  const std::vector<Draw> sprays = in(t.spriteSurface, 28), sparks = in(t.frameSurface, fireworks::kVertexBytes);
  ASSERT_FALSE(sprays.empty());
  EXPECT_EQ(sprays[0].count % 4, 0u);
  ASSERT_EQ(sparks.size(), 1u);
  EXPECT_EQ(sparks[0].count % 4, 0u);
  EXPECT_GT(sparks[0].count, 0u);
  // The patterns' bursts come on top of the rocket's one burst of 20.
  EXPECT_GT(log.count("SpawnBurst"), 1u);
  EXPECT_GT(most_sparks, 4 * 20);
  EXPECT_GT(int32_t(memory().View<fireworks::ParticleSystem>(pool_address())->liveSparks), 20);
}

}  // namespace
}  // namespace zt::guest::testing
