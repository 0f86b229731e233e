// The burst dispatch with recorders in place of the builders, and a judged
// hit's burst through a real builder into the spark pool.
#include <array>
#include <string>
#include <vector>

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

// The settings records, the origin and the scene are laid in guest memory by the constructor, and
// each test then chooses its builders: recorders that only log, or the real ones that push to the
// ring.
class DispatchTest : public SparkTest {
 protected:
  DispatchTest() {
    memory().Write<uint32_t>(image::Read(image::kGameCommandRing), ring());
    // With -1 the counts keep the one-player factor. The test of the model kind sets 0 and a level
    // to bring another factor in.
    memory().View<core::GameSetup>(setup())->twoPlayerVariant = -1;
    // Section thresholds, the higher first, above the quality that Spawn
    // passes: its bursts take each record's first section.
    image::Lay(memory(), image::kSectionThresholdA, 0.96f);
    image::Lay(memory(), image::kSectionThresholdB, 0.93f);
    origin_ = Block(128);
    // The position (1, 2, 3) lies at byte 68 of the origin. The burst light, the spray request and
    // the projected flash are later checked against it.
    for (uint32_t i = 0; i < 3; ++i) memory().Write<float>(origin_ + 68 + 4 * i, float(i + 1));
    // The flash check expects this 0.5 to come back as 1.5.
    memory().Write<float>(origin_ + 44, 0.5f);
    // The recorder reads option_ at the time of the call, so a test can change the player's option
    // between two bursts without recording again.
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
      // Records are 208 bytes apart and the first section starts at the record's own address.
      auto* s = memory().View<FireworkSection>(image::Read(image::kFireworkSettingsGlobal) + 208 * r);
      s->sparkCount = count;
      s->floatParam1 = 2.0f;
      s->floatParam2 = 1.0f;
      s->floatParam3 = 1.0f;
      // This flag makes the dispatch build the burst twice, the second time with the two colours
      // exchanged.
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
      // The name is copied into the recorder, because this string is gone when the loop moves on
      // while the recorder is called much later.
      const std::string role(e->role);
      Record(image::Read(*e), "", [this, role](rex::PPCContext& c) {
        // Registers 5 and 6 carry the builder's two colour rows and register 7 its section, whose
        // first word is the count. Reading it during the call logs the count as the dispatch
        // adjusted it, not as the settings hold it.
        log.Add(role + " " + std::to_string(c.r[5]) + "," + std::to_string(c.r[6]) + " " +
                std::to_string(memory().Read<int32_t>(uint32_t(c.r[7]))));
      });
    }
  }
  // The all-ones default stands for the fixture's origin. Zero could not serve, because one test
  // passes a null origin on purpose.
  void Spawn(int32_t kind, int32_t colour, uint32_t model = 0, uint32_t origin = ~0u) {
    // The quality of 0.9 lies below both thresholds from the constructor, so the first section is
    // taken. The last argument is the tier flag.
    rex::Call<void>(ctx(), image::Read(image::kSpawnBurst), origin == ~0u ? origin_ : origin, kind, colour, 0u, 0u,
                    0u, model, 0u, 1.0f, 0.9f, 1u, 1u);
  }
  // A model shape of ten points.
  uint32_t Model() {
    // The point count is the first word and the address of the points lies at byte 32 of a 36-byte
    // shape.
    const uint32_t model = Block(36);
    memory().Write<uint32_t>(model, 10);
    memory().Write<uint32_t>(model + 32, Block(120));
    return model;
  }
  // The model burst's emitter, once the worker has taken its command.
  const Emitter* ModelBurst(uint32_t model) {
    BuildBurstKind16(ctx(), origin_ + 68, origin_ + 80, 0, 1, image::Read(image::kFireworkSettingsGlobal), model);
    // Exactly one command is expected to be waiting. If none ran, LastRecord() below would return
    // an older burst's record.
    EXPECT_EQ(RunNextParticleCommand(ctx(), ring()), 1);
    return emitter(LastRecord()->emitter);
  }
  // The newest emitter is the last used entry of the table, at index activeEmitters - 1. At least
  // one emitter must be active, or the index would be -1.
  const ActiveEmitter* LastRecord() {
    return record(memory().Read<uint32_t>(pool_address() + offsetof(ParticleSystem, activeEmitterTable) +
                                          4 * uint32_t(int32_t(pool()->activeEmitters) - 1)));
  }
  std::vector<std::string> Builds() {
    std::vector<std::string> out;
    // The log can hold other recorded calls too, such as the option query, so only entries that
    // begin with a builder's name are kept.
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
  // Two shapes of 36 bytes stand in a row, with ten and four points, so that neither is empty: a
  // shape without points builds nothing.
  memory().Write<uint32_t>(model, 10);
  memory().Write<uint32_t>(model + 36, 4);
  // Indexed by kind - 2. Kinds 13 to 17 share builders with earlier kinds: kind 13 is entry 11 and
  // goes to builder 6, kind 14 to builder 4, and kind 18, the last, to builder 16.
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
  // The kinds just outside the table build nothing, and neither do 19 and 20, which act on the
  // origin instead.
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
  // An arbitrary value that the burst would overwrite; finding it again shows that the flash was
  // left alone.
  memory().Write<float>(flash, 9.0f);
  const uint32_t arrow = Block(16);
  memory().Write<uint8_t>(arrow + 8, 1);
  // The origin refers to this block at byte 120, and the rearm has to follow that address to clear
  // the block's byte 8. The 77 beside it shows that the next word is cleared as well.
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
  // A null origin ends the burst before the random draw, so the seed is still the one set at the
  // start.
  EXPECT_EQ(Seed(), 1234u);
  EXPECT_EQ(memory().Read<int32_t>(image::Read(image::kCountdownSlots) + 4), 5);

  // Laid again just before the burst, so that the 1.5 expected below does not depend on what the
  // two earlier calls did to the origin.
  memory().Write<float>(origin_ + 44, 0.5f);
  Spawn(2, 1);
  EXPECT_EQ(Builds().size(), 1u);
  // The builder is only a recorder here, so the single draw is made by the dispatch itself.
  EXPECT_EQ(Seed(), NextSeed(1234u));
  EXPECT_EQ(memory().Read<float>(flash), image::Read(memory(), image::kBurstFlashIntensity));
  EXPECT_EQ(memory().Read<float>(flash + 24), 1.5f);  // the burst colour plus one
  EXPECT_EQ(memory().View<core::Game>(game())->burstLit, 1);
  // The lighted burst leaves its light and its spray request in the scene.
  const auto* state = memory().View<scene::SceneState>(scene_);
  EXPECT_EQ(state->burstLightCount, 1u);
  EXPECT_EQ(state->burstLights[0].position[1], 2.0f);
  // The count must hold before the request is read through the list's data address.
  ASSERT_EQ(state->rocketPoints.count, 1);
  const auto* request = memory().View<scene::SceneRocketPoint>(state->rocketPoints.data);
  EXPECT_EQ(request->kind, 1u);
  EXPECT_EQ(request->position[2], 3.0f);
  EXPECT_EQ(request->count, 40u);
}

TEST_F(DispatchTest, TheOptionByteTakesRecordTenAndTheModelKindDividesByTheFactor) {
  RecordBuilders();
  Sections(7, false);
  // Only record 10 has a count of 40, the rest have 7, so the logged count tells which record was
  // used.
  memory().Write<int32_t>(image::Read(image::kFireworkSettingsGlobal) + 208 * 10, 40);
  option_ = 1;
  Spawn(4, 0);
  EXPECT_EQ(Builds(), (std::vector<std::string>{"BuildBurstKind2 0,1 40"}));
  option_ = 0;
  log.Clear();
  // The local variable hides the fixture's setup() within its own initialiser, so the call has to
  // go through this.
  auto* setup = memory().View<core::GameSetup>(this->setup());
  setup->twoPlayerVariant = 0;
  // Both results are cut to whole sparks: the model kind divides, 7 / 1.5 = 4.67 giving 4, while
  // kind 2 multiplies, 7 * 1.5 = 10.5 giving 10.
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

// Burst by burst: the tier that PickBurstTier records (three tiers, a
// quality exactly at a threshold falling to the lower one, none for kinds
// 19 and 20 or without the tier flag), the spread's random factor and its
// boost above the quality threshold, kind 20's change to the origin record
// (only from state 0), and the heads-up flash of a player with the option.
TEST_F(DispatchTest, TierSpreadStateAndHeadsUpFlash) {
  rex::Memory& m = memory();
  // Thresholds with the higher one first, so that every tier is reachable.
  ASSERT_TRUE(image::Lay(m, image::kSectionThresholdA, 0.8f));
  ASSERT_TRUE(image::Lay(m, image::kSectionThresholdB, 0.5f));
  ASSERT_TRUE(image::Lay(m, image::kBurstVariationBase, 0.75f));
  // The factor is the base plus the draw times this scale. A draw of 0 gives 0.75, and a draw of
  // 2^31 adds 2^31 / 2^33 = 0.25 and gives 1.
  ASSERT_TRUE(image::Lay(m, image::kBurstVariationScale, 0x1p-33f));
  ASSERT_TRUE(image::Lay(m, image::kBurstQualityBoost, 0.9f));
  // Above the quality threshold the factor is multiplied by this 2, so 0.75 becomes 1.5 and 1
  // becomes 2.
  ASSERT_TRUE(image::Lay(m, image::kBurstLevelD, 2.0f));
  for (uint32_t r = 0; r < 18; ++r) {
    for (uint32_t section = 0; section < 3; ++section) {
      // All three sections of a record, 52 bytes apart, get the same values, so the tier that is
      // picked does not alter the recorded spread.
      auto* s = m.View<FireworkSection>(image::Read(image::kFireworkSettingsGlobal) + 208 * r + 52 * section);
      s->sparkCount = 4;
      // A parameter of 1 leaves the random factor visible by itself in the value the recorder
      // reads.
      s->floatParam2 = 1.0f;
      s->floatParam3 = 1.0f;
      s->optionFlag = 0;
    }
  }
  // The heads-up projection: (x, y, z, 1) becomes (2x, 6y, z, 2).
  core::Game* g = m.View<core::Game>(game());
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) g->hudTransform.m[r][c] = 0.0f;
  }
  g->hudTransform.m[0][0] = 2.0f;
  g->hudTransform.m[1][1] = 6.0f;
  g->hudTransform.m[2][2] = 1.0f;
  g->hudTransform.m[3][3] = 2.0f;
  std::vector<float> spreads;
  // The section is read while the builder is being called, which is when it holds the spread that
  // the dispatch worked out.
  Record(image::Read(image::kBuildBurstKind0Entry), "build",
         [&](rex::PPCContext& c) { spreads.push_back(m.Read<float>(uint32_t(c.r[7]) + 8)); });
  std::vector<std::array<float, 3>> flashes;
  Record(image::kFlashListAddEntry,
         [&](rex::PPCContext& c) { flashes.push_back({float(c.f[1]), float(c.f[2]), float(c.f[3])}); });

  // Seeds whose next draw is 0 and 2^31: a factor of 0.75 and of 1.
  constexpr uint32_t kDrawsZero = 0xFFFE79ADu, kDrawsHalf = 0x7FFE79ADu;
  // No expected tier or spread is negative, so -1 can stand for a value that must not appear.
  constexpr float kNone = -1.0f;
  const float high = image::Read(m, image::kBurstTierHigh), mid = image::Read(m, image::kBurstTierMid);
  const float low = image::Read(m, image::kBurstTierLow);
  struct Case {
    const char* what;
    int32_t kind;
    float quality;
    uint32_t tierFlag, option;
    uint8_t state, stateAfter;
    uint32_t seed;
    float tier;    // kNone: not recorded
    float spread;  // kNone: nothing built
  };
  // The values that sit exactly on a threshold matter most: 0.8 falls to the middle tier, 0.5 to
  // the low one, and 0.9 is not yet boosted. Each of these comparisons is therefore strict.
  const Case cases[] = {
      {"above the higher threshold", 2, 0.85f, 1, 0, 0, 0, kDrawsZero, high, 0.75f},
      {"at the higher threshold", 2, 0.8f, 1, 0, 0, 0, kDrawsHalf, mid, 1.0f},
      {"between the thresholds", 2, 0.6f, 1, 0, 0, 0, kDrawsZero, mid, 0.75f},
      {"at the lower threshold", 2, 0.5f, 1, 0, 0, 0, kDrawsZero, low, 0.75f},
      {"below both", 2, 0.2f, 1, 0, 0, 0, kDrawsZero, low, 0.75f},
      {"no tier flag", 2, 0.85f, 0, 0, 0, 0, kDrawsZero, kNone, 0.75f},
      {"at the boost threshold", 2, 0.9f, 1, 0, 0, 0, kDrawsHalf, high, 1.0f},
      {"boosted", 2, 0.95f, 1, 0, 0, 0, kDrawsZero, high, 1.5f},
      {"boosted, factor 1", 2, 0.95f, 1, 0, 0, 0, kDrawsHalf, high, 2.0f},
      {"with the option: the heads-up flash", 2, 0.2f, 1, 1, 0, 0, kDrawsZero, low, 0.75f},
      {"kind 19", 19, 0.85f, 1, 1, 0, 2, kDrawsZero, kNone, kNone},
      {"kind 20 from state 0", 20, 0.85f, 1, 1, 0, 1, kDrawsZero, kNone, kNone},
      {"kind 20 in flight", 20, 0.85f, 1, 1, 3, 3, kDrawsZero, kNone, kNone},
  };
  const uint32_t tier_at = game() + core::kGamePlayerBurstTier + 4;  // player 1
  const float radius = image::Read(m, image::kBurstTrailRadius);
  // Everything a case can change is laid afresh at the top of the loop, so the order of the cases
  // does not matter.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spreads.clear();
    flashes.clear();
    m.Write<float>(tier_at, kNone);
    m.Write<uint8_t>(origin_, c.state);
    // The 7 and the 99 are markers: only kind 20 starting from state 0 may replace them, and in
    // flight both must remain.
    m.Write<float>(origin_ + 64, 7.0f);
    m.Write<uint32_t>(origin_ + 116, 99);
    option_ = c.option;
    SetSeed(c.seed);
    // Called directly and not through Spawn, which fixes the player, the quality and the tier flag
    // that vary here. The 1 after the four zeros is the player, matching tier_at.
    rex::Call<void>(ctx(), image::Read(image::kSpawnBurst), origin_, c.kind, 0, 0u, 0u, 0u, 0u, 1u, 1.0f, c.quality,
                    0u, c.tierFlag);
    EXPECT_EQ(m.Read<float>(tier_at), c.tier);
    const bool built = c.spread != kNone;
    EXPECT_EQ(spreads, built ? std::vector<float>{c.spread} : std::vector<float>{});
    EXPECT_EQ(Seed(), built ? NextSeed(c.seed) : c.seed) << "kinds 19 and 20 draw nothing";
    // The option's flash at the projected point, divided by its w.
    using Flashes = std::vector<std::array<float, 3>>;
    // The position (1, 2, 3, 1) projects to (2, 12, 3, 2), and dividing by the w of 2 gives x = 1
    // and y = 6. The third number is the flash's radius.
    const Flashes flashed = built && c.option != 0 ? Flashes{{1.0f, 6.0f, radius}} : Flashes{};
    EXPECT_EQ(flashes, flashed);
    EXPECT_EQ(m.Read<uint8_t>(origin_), c.stateAfter);
    if (c.kind == kStateKind) {
      const bool armed = c.state == 0;
      EXPECT_EQ(m.Read<float>(origin_ + 64), armed ? image::Read(m, image::kBurstStateLife) : 7.0f);
      EXPECT_EQ(m.Read<uint32_t>(origin_ + 116), armed ? 0u : 99u);
    }
  }
}

TEST_F(DispatchTest, AJudgedHitsBurstReachesSparksInTheSparkBuffer) {
  Sections(20, false);
  Spawn(2, 0);
  // The dispatch only queues the emitter. This step takes the command into the pool, and the next
  // call returning 0 shows that it was the only one.
  ASSERT_EQ(RunNextParticleCommand(ctx(), ring()), 1);
  EXPECT_EQ(RunNextParticleCommand(ctx(), ring()), 0);
  EXPECT_EQ(int32_t(pool()->activeEmitters), 1);
  // The clock is moved on by one frame before the update, which then emits all 20 sparks of the
  // section's count at once.
  pool()->clock = 1.0f / 60.0f;
  ParticleSystemUpdate(ctx(), pool_address());
  EXPECT_EQ(int32_t(pool()->liveSparks), 20);
}

TEST_F(DispatchTest, TheModelBurstTracesItsShapeOnceOrByRate) {
  Sections(6, false);
  const uint32_t model = Model();
  const float threshold = image::Read(memory(), image::kModelRateThreshold);
  // The builder itself turns a zero model away, apart from any test the dispatch makes, so no
  // command reaches the ring.
  BuildBurstKind16(ctx(), origin_ + 68, origin_ + 80, 0, 1, image::Read(image::kFireworkSettingsGlobal), 0);
  EXPECT_EQ(RunNextParticleCommand(ctx(), ring()), 0);  // no model: nothing
  // Below the threshold the shape is traced once with one spark for each of its ten points. At the
  // threshold itself the rate already applies, and the amount is the section's 6 times that rate.
  struct Case {
    float rate;
    int32_t mode;
    float amount;
  } cases[] = {{threshold - 0.5f, kEmitBurst, 10.0f}, {threshold, kEmitContinuous, 6.0f * threshold}};
  for (const Case& c : cases) {
    memory().Write<float>(model + 12, c.rate);
    const Emitter* e = ModelBurst(model);
    EXPECT_EQ(int32_t(LastRecord()->emitMode), c.mode);
    EXPECT_EQ(float(e->amount), c.amount);
  }
}

TEST_F(DispatchTest, TheModelBurstSwaysWithTheSongPositionNotThePlayClock) {
  Sections(6, false);
  const uint32_t model = Model();
  // With amplitudes of zero the shape might not turn at all, and the final comparison would have
  // nothing to see.
  for (uint32_t amplitude : {20u, 24u, 28u}) memory().Write<float>(model + amplitude, 0.5f);
  // A step of 20 bytes, one row of 16 and one column of 4, walks down the diagonal of the matrix.
  for (uint32_t i = 0; i < 4; ++i) memory().Write<float>(game() + core::kGameCameraView + 20 * i, 1.0f);  // identity
  core::Game* g = memory().View<core::Game>(game());
  // The shape's orientation of a burst built at these two clocks.
  auto orientation = [&](float song_position, float play_clock) {
    g->songPosition = song_position;
    g->playClock = play_clock;
    // Each call builds a new burst and copies its matrix out, so the results can be compared after
    // later bursts have been made.
    const auto* shape = memory().View<SparkShapePoints>(ModelBurst(model)->shape);
    std::vector<float> out;
    for (const auto& row : shape->orientation.m) {
      for (float v : row) out.push_back(v);
    }
    return out;
  };
  const std::vector<float> first = orientation(1.0f, 5.0f);
  // The song position stays at 1 while the play clock goes from 5 to 9, and the result must be
  // identical. The next line does the reverse and expects a difference; without it, a shape that
  // never moved would pass too.
  EXPECT_EQ(orientation(1.0f, 9.0f), first);
  EXPECT_NE(orientation(1.25f, 5.0f), first);
}

}  // namespace
}  // namespace zt::guest::testing
