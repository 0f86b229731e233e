// A judged hit from launch to sparks: a note's rocket is launched into the
// rocket pool with its arrow, a press is caught for it, the pool retires it
// and has the note judged, the judging's firework action reaches SpawnBurst
// through the table, the builder pushes its emitter into the command ring,
// and the particle worker's steps turn it into sparks whose quads land in
// the spark buffer.
#include "console/crt/platform_list.h"
#include "console/crt/runtime_library.h"
#include "game/guest/core/game.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/fireworks/burst_dispatch.h"
#include "game/guest/fireworks/command_ring.h"
#include "game/guest/fireworks/fireworks_services.h"
#include "game/guest/fireworks/firework_settings.h"
#include "game/guest/fireworks/flying_rocket.h"
#include "game/guest/fireworks/rocket_pool.h"
#include "game/guest/fireworks/spark_engine.h"
#include "game/guest/fireworks/spark_pool.h"
#include "game/guest/fireworks/trail_sprites.h"
#include "game/guest/gameplay/song_start.h"
#include "game/guest/scene/scene_services.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/judging/judge_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;

constexpr int32_t kSparks = 20;

class HitToSparksTest : public JudgeTest {
 protected:
  HitToSparksTest() {
    // The real burst dispatch in place of the judging tests' recorder.
    RegisterEntry<&fireworks::SpawnBurst>(env().functions(), image::kSpawnBurst);
    core::Game* g = memory().View<core::Game>(game());
    particles = fireworks::ParticleSystemInit(ctx(), console::OperatorNew(ctx(), sizeof(fireworks::ParticleSystem)));
    g->particleSystem = particles;
    ring = game() + uint32_t(offsetof(core::Game, commandRing));
    memory().Write<uint32_t>(image::Read(image::kGameCommandRing), ring);
    pool = fireworks::RocketPoolInit(ctx(), Block(sizeof(fireworks::RocketPool)), 4);
    EXPECT_EQ(fireworks::RocketPoolBuffersCreate(ctx(), pool), 0);
    memory().View<core::Game>(game())->objectSprites = pool;
    // The burst's light and spray request go to the scene.
    memory().View<core::Game>(game())->sceneState = Block(scene::kSceneStateSize);
    memory().Write<uint32_t>(image::Read(image::kRocketPoolGlobal), pool);
    const uint32_t trails = fireworks::RandomSpritesInit(ctx(), Block(sizeof(fireworks::RandomSpriteList)), 16);
    memory().View<core::Game>(game())->randomSprites = trails;
    memory().Write<uint32_t>(image::Read(image::kCurrentPlayHolder), holder);
    ResetPlaySession(ctx(), holder);

    // Every settings record's third section, the one the strongest hits
    // take (this one is perfect): a plain burst of kSparks.
    for (uint32_t r = 0; r < 18; ++r) {
      auto* s = memory().View<fireworks::FireworkSection>(fireworks::FireworkSettingsAddress(r) +
                                                         2 * fireworks::kFireworkSectionSize);
      s->sparkCount = kSparks;
      s->floatParam1 = 2.0f;
      s->floatParam2 = 1.0f;
      s->floatParam3 = 1.0f;
    }
    memory().Write<float>(image::Read(image::kPressWindowStart), 10.0f);
    memory().Write<float>(image::Read(image::kPressWindowEnd), 10.1f);
    Setup()->playState = 1;
    SlotView(0)->speedValue = 0.5f;

    // The note: due inside the press window; caught with button value 4
    // it bursts as kind 2.
    note = Block(sizeof(ScheduledRocket));
    Rocket(note)->classTable = image::Read(image::kScheduledRocketClassTable);
    Rocket(note)->owner = holder;
    Rocket(note)->dueTime = 10.05f;
    Rocket(note)->start = {0.0f, 0.0f, 5.0f};
    Rocket(note)->target = {0.0f, 20.0f, 5.0f};
    const uint32_t window = Block(sizeof(FlightWindow));
    memory().View<PlayNode>(window)->classTable = NodeClassTable(kFlightWindowClass);
    memory().View<FlightWindow>(window)->playerMatch = 0;
    memory().View<FlightWindow>(window)->buttonValue = 4;
    memory().View<FlightWindow>(window)->flightState = 0;
    Rocket(note)->nodes = window;
    const uint32_t action = Block(sizeof(FireworkAction));
    memory().View<PlayNode>(action)->classTable = NodeClassTable(kFireworkActionClass);
    memory().View<FireworkAction>(action)->effectKind = 2;
    memory().View<FireworkAction>(action)->burstScale = 1.0f;
    memory().View<FlightWindow>(window)->firstChild = action;
  }
  fireworks::RocketPool* Pool() const { return memory().View<fireworks::RocketPool>(pool); }
  fireworks::ParticleSystem* Particles() const { return memory().View<fireworks::ParticleSystem>(particles); }

  uint32_t particles = 0, ring = 0, pool = 0, note = 0;
};

TEST_F(HitToSparksTest, ACaughtRocketsJudgedHitBurstsIntoSparksInTheSparkBuffer) {
  rex::Call<void>(ctx(), image::Read(image::kSpawnFlyingRocketEntry), note + 32, note + 44, 4u, 15u, note, 0u, 2.0f,
                  3.0f);
  ASSERT_EQ(int32_t(Pool()->count), 1);
  const uint32_t rocket = Pool()->records;
  const uint32_t arrow = memory().View<fireworks::FlyingRocket>(rocket)->arrow;
  ASSERT_NE(arrow, 0u);
  EXPECT_EQ(console::ListValues(memory(), Holder()->arrowList), std::vector<uint32_t>{arrow});

  // A frame in flight, then the press caught for it (as the catch does):
  // its life ends and the next pool update has it judged.
  fireworks::UpdateFlyingRockets(ctx(), pool, 1.0f / 60.0f);
  EXPECT_EQ(int32_t(Pool()->count), 1);
  EXPECT_EQ(fireworks::RunNextParticleCommand(ctx(), ring), 0);
  auto* r = memory().View<fireworks::FlyingRocket>(rocket);
  r->launchState = 0;
  r->lifeLeft = 0.0f;
  fireworks::UpdateFlyingRockets(ctx(), pool, 2.0f / 60.0f);
  EXPECT_EQ(int32_t(Pool()->count), 0);
  EXPECT_TRUE(console::ListValues(memory(), Holder()->arrowList).empty());
  EXPECT_FLOAT_EQ(memory().Read<float>(image::Read(image::kLastHitAccuracy)), 1.0f);

  // The particle worker's part of a frame.
  ASSERT_EQ(fireworks::RunNextParticleCommand(ctx(), ring), 1);
  EXPECT_EQ(fireworks::RunNextParticleCommand(ctx(), ring), 0);
  Particles()->clock = 1.0f / 60.0f;
  fireworks::ParticleSystemUpdate(ctx(), particles);
  EXPECT_EQ(int32_t(Particles()->liveSparks), kSparks);
  fireworks::SparkVertexSlice(ctx(), particles, 0, 1);
  fireworks::ParticleBuffersRotate(ctx(), particles);
  EXPECT_EQ(fireworks::ParticleCurrentBufferA(ctx(), particles), 4 * kSparks);
  // The quads sit where the burst went off: the rocket's last position.
  const uint32_t data = Particles()->vertexData[Particles()->currentBuffer];
  bool any_written = false;
  for (uint32_t b = 0; b < 112u * kSparks; b += 4) any_written = any_written || memory().Read<uint32_t>(data + b) != 0;
  EXPECT_TRUE(any_written);
}

}  // namespace
}  // namespace zt::guest::testing
