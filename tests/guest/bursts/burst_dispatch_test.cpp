// The burst dispatch with recorders in place of the builders, and a judged
// hit's burst through a real builder into the spark pool.
#include <string>

#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/fireworks/burst_builders.h"
#include "game/guest/fireworks/burst_dispatch.h"
#include "game/guest/fireworks/command_ring.h"
#include "game/guest/fireworks/firework_settings.h"
#include "game/guest/fireworks/spark_engine.h"
#include "game/guest/image_data.h"
#include "game/guest/render/flash_list.h"
#include "game/guest/scene/scene_state.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/fireworks/spark_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace fireworks;

class DispatchTest : public SparkTest {
 protected:
  DispatchTest() {
    memory().Write<uint32_t>(image::Read(image::kGameCommandRing), ring());
    memory().View<core::GameSetup>(setup())->twoPlayerVariant = -1;
    origin_ = Block(128);
    for (uint32_t i = 0; i < 3; ++i) memory().Write<float>(origin_ + 68 + 4 * i, float(i + 1));
    memory().Write<float>(origin_ + 44, 0.5f);
    Record(image::kPlayerOptionByIndexEntry, [this](rex::PPCContext& c) { c.r[3] = option_; });
    scene_ = Block(scene::kSceneStateSize);
    memory().View<core::Game>(game())->sceneState = scene_;
    // The flash list the game's initialisation makes; each burst adds to it.
    const uint32_t flashes = Block(sizeof(render::FlashList));
    render::FlashListInit(ctx(), flashes, 8);
    memory().View<core::Game>(game())->flashList = flashes;
  }
  // Every record's first section: `count` sparks, twin as given.
  void Sections(int32_t count, bool twin) {
    for (uint32_t r = 0; r < 18; ++r) {
      auto* s = memory().View<FireworkSection>(image::Read(image::kFireworkSettingsGlobal) + 208 * r);
      s->sparkCount = count;
      s->floatParam1 = 2.0f;
      s->floatParam2 = 1.0f;
      s->floatParam3 = 1.0f;
      s->optionFlag = twin ? 1 : 0;
    }
  }
  // Stands recorders at every builder: each call logs "name a,b count".
  void RecordBuilders() {
    for (const image::Address* e :
         {&image::kBuildBurstKind0Entry, &image::kBuildBurstKind1Entry, &image::kBuildBurstKind2Entry,
          &image::kBuildBurstKind3Entry, &image::kBuildBurstKind4Entry, &image::kBuildBurstKind5Entry,
          &image::kBuildBurstKind6Entry, &image::kBuildBurstKind7Entry, &image::kBuildBurstKind8Entry,
          &image::kBuildBurstKind9Entry, &image::kBuildBurstKind10Entry, &image::kBuildBurstKind16Entry}) {
      const std::string role(e->role);
      Record(image::Read(*e), "", [this, role](rex::PPCContext& c) {
        log.Add(role + " " + std::to_string(c.r[5]) + "," + std::to_string(c.r[6]) + " " +
                std::to_string(memory().Read<int32_t>(uint32_t(c.r[7]))));
      });
    }
  }
  void Spawn(int32_t kind, int32_t colour, uint32_t model = 0, uint32_t origin = ~0u) {
    rex::Call<void>(ctx(), image::Read(image::kSpawnBurst), origin == ~0u ? origin_ : origin, kind, colour, 0u, 0u,
                    0u, model, 0u, 1.0f, 0.9f, 1u, 1u);
  }
  std::vector<std::string> Builds() {
    std::vector<std::string> out;
    for (const std::string& c : log.calls()) {
      if (c.rfind("BuildBurstKind", 0) == 0) out.push_back(c);
    }
    return out;
  }

  uint32_t origin_ = 0;
  uint32_t option_ = 0;
  uint32_t scene_ = 0;
};

TEST_F(DispatchTest, EveryKindReachesItsBuilderAndATwinBuildsTwiceWithSwappedColours) {
  RecordBuilders();
  Sections(7, true);
  const uint32_t model = Block(72);
  memory().Write<uint32_t>(model, 10);
  memory().Write<uint32_t>(model + 36, 4);
  const char* expected[17] = {"BuildBurstKind0", "BuildBurstKind1", "BuildBurstKind2", "BuildBurstKind3",
                              "BuildBurstKind4", "BuildBurstKind5", "BuildBurstKind6", "BuildBurstKind7",
                              "BuildBurstKind8", "BuildBurstKind9", "BuildBurstKind10", "BuildBurstKind6",
                              "BuildBurstKind4", "BuildBurstKind6", "BuildBurstKind7", "BuildBurstKind8",
                              "BuildBurstKind16"};
  for (int32_t kind = 2; kind <= 18; ++kind) {
    SCOPED_TRACE(kind);
    log.Clear();
    Spawn(kind, 4, model);
    const std::string name = expected[kind - 2];
    // 7 halves to 3; the one-player factor keeps it.
    EXPECT_EQ(Builds(), (std::vector<std::string>{name + " 4,5 3", name + " 5,4 3"}));
  }
  for (int32_t kind : {1, 19, 20, 21}) {
    log.Clear();
    Spawn(kind, 4, model);
    EXPECT_TRUE(Builds().empty()) << kind;
  }
}

TEST_F(DispatchTest, RearmLeavesSeedAndFlashAloneAndANullOriginIsAbandoned) {
  RecordBuilders();
  Sections(7, false);
  SetSeed(1234);
  const uint32_t flash = image::Read(image::kBurstFlash);
  memory().Write<float>(flash, 9.0f);
  const uint32_t arrow = Block(16);
  memory().Write<uint8_t>(arrow + 8, 1);
  memory().Write<uint32_t>(origin_ + 120, arrow);
  memory().Write<uint32_t>(origin_ + 124, 77);
  Spawn(kRearmKind, 0);
  EXPECT_EQ(Seed(), 1234u);
  EXPECT_EQ(memory().Read<float>(flash), 9.0f);
  EXPECT_EQ(memory().Read<uint8_t>(origin_), 2);
  EXPECT_EQ(memory().Read<uint32_t>(origin_ + 124), 0u);
  EXPECT_EQ(memory().Read<uint8_t>(arrow + 8), 0);
  EXPECT_EQ(memory().Read<float>(origin_ + 64), image::Read(memory(), image::kBurstRearmLife));

  Spawn(2, 2, 0, 0);  // no origin: only the colour countdown
  EXPECT_TRUE(Builds().empty());
  EXPECT_EQ(Seed(), 1234u);
  EXPECT_EQ(memory().Read<int32_t>(image::Read(image::kCountdownSlots) + 4), 5);

  memory().Write<float>(origin_ + 44, 0.5f);
  Spawn(2, 1);
  EXPECT_EQ(Builds().size(), 1u);
  EXPECT_EQ(Seed(), NextSeed(1234u));
  EXPECT_EQ(memory().Read<float>(flash), image::Read(memory(), image::kBurstFlashIntensity));
  EXPECT_EQ(memory().Read<float>(flash + 24), 1.5f);  // the burst colour plus one
  EXPECT_EQ(memory().View<core::Game>(game())->burstByte, 1);
  // The lighted burst leaves its light and its spray request in the scene.
  const auto* state = memory().View<scene::SceneState>(scene_);
  EXPECT_EQ(state->burstLightCount, 1u);
  EXPECT_EQ(state->burstLights[0].position[1], 2.0f);
  ASSERT_EQ(state->rocketPoints.count, 1);
  const auto* request = memory().View<scene::SceneRocketPoint>(state->rocketPoints.data);
  EXPECT_EQ(request->kind, 1u);
  EXPECT_EQ(request->position[2], 3.0f);
  EXPECT_EQ(request->count, 40u);
}

TEST_F(DispatchTest, TheOptionByteTakesRecordTenAndTheModelKindDividesByTheFactor) {
  RecordBuilders();
  Sections(7, false);
  memory().Write<int32_t>(image::Read(image::kFireworkSettingsGlobal) + 208 * 10, 40);
  option_ = 1;
  Spawn(4, 0);
  EXPECT_EQ(Builds(), (std::vector<std::string>{"BuildBurstKind2 0,1 40"}));
  option_ = 0;
  log.Clear();
  auto* setup = memory().View<core::GameSetup>(this->setup());
  setup->twoPlayerVariant = 0;
  setup->level = 2;  // factor 1.5
  const uint32_t model = Block(72);
  memory().Write<uint32_t>(model, 10);
  Spawn(18, 0, model);
  Spawn(2, 0);
  EXPECT_EQ(Builds(), (std::vector<std::string>{"BuildBurstKind16 0,1 4", "BuildBurstKind0 0,1 10"}));
  log.Clear();
  memory().Write<uint32_t>(model, 0);
  Spawn(18, 0, model);  // a model without points builds nothing
  EXPECT_TRUE(Builds().empty());
}

TEST_F(DispatchTest, AJudgedHitsBurstReachesSparksInTheSparkBuffer) {
  Sections(20, false);
  Spawn(2, 0);
  ASSERT_EQ(RunNextParticleCommand(ctx(), ring()), 1);
  EXPECT_EQ(RunNextParticleCommand(ctx(), ring()), 0);
  EXPECT_EQ(int32_t(pool()->activeEmitters), 1);
  pool()->clock = 1.0f / 60.0f;
  ParticleSystemUpdate(ctx(), pool_address());
  EXPECT_EQ(int32_t(pool()->liveSparks), 20);
}

TEST_F(DispatchTest, TheModelBurstTracesItsShapeOnceOrByRate) {
  Sections(6, false);
  const uint32_t section = image::Read(image::kFireworkSettingsGlobal);
  const uint32_t model = Block(36);
  memory().Write<uint32_t>(model, 10);
  memory().Write<uint32_t>(model + 32, Block(120));
  const float threshold = image::Read(memory(), image::kModelRateThreshold);
  const uint32_t pos = origin_ + 68, vel = origin_ + 80;
  BuildBurstKind16(ctx(), pos, vel, 0, 1, section, 0);
  EXPECT_EQ(RunNextParticleCommand(ctx(), ring()), 0);  // no model: nothing
  struct Case {
    float rate;
    int32_t mode;
    float amount;
  } cases[] = {{threshold - 0.5f, kEmitBurst, 10.0f}, {threshold, kEmitContinuous, 6.0f * threshold}};
  for (const Case& c : cases) {
    memory().Write<float>(model + 12, c.rate);
    BuildBurstKind16(ctx(), pos, vel, 0, 1, section, model);
    ASSERT_EQ(RunNextParticleCommand(ctx(), ring()), 1);
    const ActiveEmitter* r = record(memory().Read<uint32_t>(pool_address() + offsetof(ParticleSystem, activeEmitterTable) +
                                                             4 * uint32_t(int32_t(pool()->activeEmitters) - 1)));
    EXPECT_EQ(int32_t(r->emitMode), c.mode);
    EXPECT_EQ(float(emitter(r->emitter)->amount), c.amount);
  }
}

}  // namespace
}  // namespace zt::guest::testing
