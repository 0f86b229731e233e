// Particle density: the counts scaled as the settings are read and again
// at each change of density, the emitters gated and capped, the spark
// pool's statistics windows, and the game's spark engine under the limit.
#include "game/src/particles.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "console/crt/platform_string.h"
#include "console/crt/runtime_library.h"
#include "game/guest/core/ini_file.h"
#include "game/guest/fireworks/emitter.h"
#include "game/guest/fireworks/firework_settings.h"
#include "game/guest/fireworks/spark_engine.h"
#include "game/guest/fireworks/spark_pool.h"
#include "game/guest/fireworks/spark_records.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/hook.h"
#include "tests/game/play_mods/play_mods_fixture.h"
#include "tests/guest/fireworks/spark_fixture.h"
#include "tools/game_copy_writer.h"

namespace ztr::testing {
namespace {

namespace image = zt::guest::image;
using zt::guest::fireworks::ParticleSystem;

// The spark counts the game's parser stores for the four sections of the
// synthetic copy's firework settings file `file`, each into its own record.
std::vector<int32_t> ParseSyntheticSections(rex::PPCContext& ctx, uint32_t file) {
  using zt::guest::fireworks::FireworkSection;
  const rex::Memory& m = *ctx.memory;
  const uint32_t ini = zt::console::OperatorNew(ctx, sizeof(zt::guest::core::IniFile));
  const uint32_t name = zt::console::OperatorNew(ctx, sizeof(zt::console::PlatformString));
  const uint32_t sections = zt::console::OperatorNew(ctx, 4 * sizeof(FireworkSection));
  zt::guest::core::IniFileInit(ctx, ini);
  zt::guest::core::LoadIniText(ctx, ini, zt::tools::SyntheticFireworkSettings(file));
  const image::String* names[] = {&image::kFireworkSectionName0, &image::kFireworkSectionName1,
                                  &image::kFireworkSectionName2, &image::kFireworkSectionName3};
  std::vector<int32_t> counts;
  for (uint32_t i = 0; i < 4; ++i) {
    // Each section gets memory of its own because the hook keeps one record per count word; a
    // shared section would leave one record instead of four.
    const uint32_t section = sections + i * sizeof(FireworkSection);
    std::memset(m.View<FireworkSection>(section), 0, sizeof(FireworkSection));
    zt::console::StringInit(ctx, name);
    zt::console::StringAssign(ctx, name, image::Read(m, *names[i]));
    zt::guest::fireworks::ParseFireworkSection(ctx, ini, name, section);
    zt::console::StringDestroy(ctx, name);
    counts.push_back(int32_t(m.View<FireworkSection>(section)->sparkCount));
  }
  zt::guest::core::IniFileDestroy(ctx, ini);
  return counts;
}

// Installs the spark count hook around each test and clears the module's state on both sides,
// since its records are keyed by guest addresses that mean nothing to the next test.
class ParticleDensity : public HostModuleTest {
 protected:
  ParticleDensity() : HostModuleTest({"particle_quality", "particle_limit"}) {
    internal::ResetParticleState();
    previous_hook_ = zt::guest::fireworks::kSparkCountHook.Install(&ZtrSparkCountHook);
  }
  ~ParticleDensity() override {
    // This body runs before the base destructors, so the hook and the records are gone while the
    // console's memory and the captured log still exist.
    zt::guest::fireworks::kSparkCountHook.Install(previous_hook_);
    internal::ResetParticleState();
  }

  // The hook on a count read into `word`; the count stored.
  uint32_t Read(int32_t count, uint32_t word) {
    ctx().r[3] = uint32_t(count);
    ctx().r[25] = word;
    ZtrSparkCountHook(ctx(), env().base());
    // The word has to hold the hook's answer: a frame step that finds another value there takes it
    // for the game's own and drops the record.
    memory().Write<uint32_t>(word, uint32_t(ctx().r[3]));
    return uint32_t(ctx().r[3]);
  }
  void Frame() { ApplyParticleQuality(env().base()); }
  size_t DensityLines() const { return CountLogged("[particles] quality "); }

  // A particle system with `sparks` alive and `blocks` in use.
  uint32_t Pool(uint32_t sparks, uint32_t blocks) {
    const uint32_t pool = Block(sizeof(ParticleSystem));
    memory().View<ParticleSystem>(pool)->liveSparks = int32_t(sparks);
    memory().View<ParticleSystem>(pool)->usedBlocks = int32_t(blocks);
    memory().Write<uint32_t>(image::Read(image::kParticleSystemGlobal), pool);
    return pool;
  }

  rex::PPCFunc* previous_hook_ = nullptr;
};

// At 0.5 a count of 3 is 1.5 and gives 2, and 5 is 2.5 and gives 3, where rounding to even would
// give 2. A count of 1 at 0.25 stays 1 instead of vanishing, 30000 is cut to 20000 even at density
// 1, and density 0 leaves 7 as it is.
TEST_F(ParticleDensity, ScaledCountsRoundHalvesAwayAndStayInRange) {
  struct Case {
    uint32_t count;
    double density;
    uint32_t scaled;
  };
  for (const Case& c : {Case{30000, 1.0, 20000}, Case{1, 0.25, 1}, Case{3, 0.5, 2}, Case{5, 0.5, 3}, Case{40, 2.0, 80},
                        Case{7, 0.0, 7}}) {
    EXPECT_EQ(ScaledSparkCount(c.count, c.density), c.scaled) << c.count << " at " << c.density;
  }
  struct Quality {
    const char* text;
    double density;
  };
  // The flag's value is clamped: 10 becomes 5 and 0.1 becomes 0.25, but 0 and below mean density 0
  // and are not raised to 0.25.
  for (const Quality& q :
       {Quality{"10", 5.0}, Quality{"0.1", 0.25}, Quality{"0", 0.0}, Quality{"-1", 0.0}, Quality{"1.5", 1.5}}) {
    SetFlag("particle_quality", q.text);
    // Qualified because the plain name means the fixture class here.
    EXPECT_EQ(::ztr::ParticleDensity(), q.density) << q.text;
  }
}

// Only the first two calls, on the same word, leave a record, and it holds the later count. Zero,
// 100001 and -5 come back unscaled and unrecorded, as does a count whose word lies below 0x10000.
TEST_F(ParticleDensity, TheHookScalesAndRemembersEachCountWord) {
  SetFlag("particle_quality", "2");
  const uint32_t words = Block(16);
  EXPECT_EQ(Read(40, words), 80u);
  EXPECT_EQ(Read(60, words), 120u) << "a word read again keeps one record";
  EXPECT_EQ(Read(0, words + 4), 0u);
  EXPECT_EQ(Read(100001, words + 8), 100001u);
  EXPECT_EQ(Read(-5, words + 12), uint32_t(-5));
  ctx().r[3] = 9;
  ctx().r[25] = 0x8000;
  ZtrSparkCountHook(ctx(), env().base());
  EXPECT_EQ(ctx().r[3], 9u) << "an address below 0x10000";
  const auto records = internal::SparkCountRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].address, words);
  EXPECT_EQ(records[0].read, 60u);
  EXPECT_EQ(records[0].applied, 120u);
}

TEST_F(ParticleDensity, TheGamesParserStoresTheScaledCountsOfTheSyntheticFiles) {
  SetFlag("particle_quality", "2");
  const std::vector<int32_t> counts = ParseSyntheticSections(ctx(), 3);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(counts[i], 2 * zt::tools::SyntheticSparkCount(3, i));
  EXPECT_EQ(internal::SparkCountRecords().size(), 4u);
  Frame();
  // The hook had doubled the counts as they were parsed, so the words already match density 2: the
  // change from 1 is logged, yet no word is rewritten.
  EXPECT_TRUE(Logged("[particles] quality 2.00x: 0 of 4 firework settings changed"));
}

TEST_F(ParticleDensity, ChangesRewriteTheCountsAndLogOnce) {
  const uint32_t words = Block(12);
  Read(40, words);
  Read(3, words + 4);
  Read(30000, words + 8);
  Frame();
  EXPECT_EQ(DensityLines(), 0u) << "a first density of 1 writes no line";
  EXPECT_EQ(memory().Read<uint32_t>(words + 8), 20000u);

  SetFlag("particle_quality", "0.5");
  Frame();
  // Each new value comes from the count as read, not from the word: 40 gives 20, 3 gives 1.5 and
  // so 2, and 30000 gives 15000, not half of the capped 20000.
  EXPECT_EQ(memory().Read<uint32_t>(words), 20u);
  EXPECT_EQ(memory().Read<uint32_t>(words + 4), 2u);
  EXPECT_TRUE(Logged("[particles] quality 0.50x: 3 of 3 firework settings changed"));
  Frame();
  EXPECT_EQ(DensityLines(), 1u) << "no change, no line";

  // Density 0: the counts as read, while the emitters are gated.
  SetFlag("particle_quality", "0");
  Frame();
  EXPECT_EQ(memory().Read<uint32_t>(words), 40u);
  EXPECT_EQ(memory().Read<uint32_t>(words + 4), 3u);
  EXPECT_EQ(memory().Read<uint32_t>(words + 8), 30000u);

  // A word the game wrote itself is no longer ours.
  memory().Write<uint32_t>(words + 4, 77);
  SetFlag("particle_quality", "1");
  Frame();
  EXPECT_EQ(memory().Read<uint32_t>(words + 4), 77u);
  // The record of the word holding 77, where the last count applied was 3, is dropped. Of the two
  // left, 40 is the same at densities 0 and 1, while 30000 is cut to 20000 again, which makes 1 of
  // 2 changed.
  EXPECT_EQ(internal::SparkCountRecords().size(), 2u);
  EXPECT_TRUE(Logged("[particles] quality 1.00x: 1 of 2 firework settings changed"));
}

TEST_F(ParticleDensity, EmittersStopAtTheLimitAndAtDensityZero) {
  std::vector<uint32_t> emitted;
  Record(image::kSparkEmitA, [&](rex::PPCContext& c) { emitted.push_back(uint32_t(c.r[4])); });
  // The 1 added marks the second emitter, so the list tells which of the two ran and in which
  // order.
  Record(image::kSparkEmitB, [&](rex::PPCContext& c) { emitted.push_back(uint32_t(c.r[4]) + 1); });
  env().functions().Override(image::kSparkEmitA.address, &SparkEmitterOverrideA);
  env().functions().Override(image::kSparkEmitB.address, &SparkEmitterOverrideB);
  const uint32_t pool = Pool(0, 0);
  auto run = [&](uint32_t address, uint32_t sparks) {
    memory().View<ParticleSystem>(pool)->liveSparks = int32_t(sparks);
    ctx().r[3] = pool;
    ctx().r[4] = 0x40000;
    rex::Call(ctx(), address, pool, 0x40000u);
  };
  struct Case {
    const char* quality;
    const char* limit;
    uint32_t sparks;
    bool emits;
  };
  // The limit is exclusive and itself kept between 1000 and 70000: at 68000 an emitter runs with
  // 67999 sparks alive and stops at 68000, a limit of 500 works as 1000, and 100000 as 70000.
  // Quality 0 stops both emitters even in an empty pool.
  for (const Case& c : {Case{"1", "68000", 67999, true}, Case{"1", "68000", 68000, false}, Case{"1", "500", 999, true},
                        Case{"1", "500", 1000, false}, Case{"1", "100000", 69999, true},
                        Case{"1", "100000", 70000, false}, Case{"0", "68000", 0, false}}) {
    SCOPED_TRACE(std::string(c.quality) + " " + c.limit + " " + std::to_string(c.sparks));
    SetFlag("particle_quality", c.quality);
    SetFlag("particle_limit", c.limit);
    emitted.clear();
    run(image::kSparkEmitA.address, c.sparks);
    run(image::kSparkEmitB.address, c.sparks);
    EXPECT_EQ(emitted, (c.emits ? std::vector<uint32_t>{0x40000, 0x40001} : std::vector<uint32_t>{}));
  }
}

TEST_F(ParticleDensity, PoolStatisticsUseOneOrTenSecondWindows) {
  rex::ManualClock clock(1'000'000'000);
  rex::ScopedClock scoped(clock);
  const uint32_t pool = Pool(1000, 10);
  // Opens the window; the next frames come 9 and 10 seconds later, and only the last of them
  // closes it.
  Frame();
  clock.Advance(9'000'000'000);
  Frame();
  EXPECT_EQ(CountLogged("[particles] last"), 0u);
  clock.Advance(1'000'000'000);
  Frame();
  // The closing frame counts too, so the three frames are those at 0, 9 and 10 seconds. 1000 of
  // 70000 is about 1.4% and 10 of 2048 just under 0.5%, printed as 1 and 0.
  EXPECT_TRUE(
      Logged("[particles] last 10 s: peak 1000 of 70000 sparks (1%), at the limit on 0 of 3 frames; peak "
             "10 of 2048 blocks (0%), all in use on 0 frames; density 1.00x"));
  // A busy pool: one-second windows.
  memory().View<ParticleSystem>(pool)->liveSparks = 70000;
  memory().View<ParticleSystem>(pool)->usedBlocks = 2048;
  // No time has passed since the last line, so this frame opens the busy window and the one a
  // second later closes it, which makes 2 frames.
  Frame();
  clock.Advance(1'000'000'000);
  Frame();
  EXPECT_TRUE(
      Logged("[particles] last 1 s: peak 70000 of 70000 sparks (100%), at the limit on 2 of 2 frames; peak "
             "2048 of 2048 blocks (100%), all in use on 2 frames"));
  // No sparks in a window: no line, and the window starts over.
  memory().View<ParticleSystem>(pool)->liveSparks = 0;
  memory().View<ParticleSystem>(pool)->usedBlocks = 0;
  const size_t lines = CountLogged("[particles] last");
  clock.Advance(11'000'000'000);
  Frame();
  Frame();
  EXPECT_EQ(CountLogged("[particles] last"), lines);
  // Implausible values skip the frame.
  memory().View<ParticleSystem>(pool)->liveSparks = 0x2000000;
  // Time enough to close a window, so the missing line comes from the count: 33,554,432 sparks is
  // far beyond the pool's 70000.
  clock.Advance(10'000'000'000);
  Frame();
  EXPECT_EQ(CountLogged("[particles] last"), lines);
}

TEST_F(ParticleDensity, EmittersOnTheWorkerRaceTheFrameStep) {
  std::atomic<uint32_t> emitted{0};
  Record(image::kSparkEmitA, [&](rex::PPCContext&) { emitted.fetch_add(1); });
  env().functions().Override(image::kSparkEmitA.address, &SparkEmitterOverrideA);
  // 100 live sparks are below both limits used here, so only density 0 can hold the emitter back.
  const uint32_t pool = Pool(100, 1);
  const uint32_t words = Block(64);
  for (uint32_t i = 0; i < 16; ++i) Read(int32_t(10 + i), words + 4 * i);
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    // A copy, so the two threads have registers of their own over the same guest memory.
    rex::PPCContext c = ctx();
    while (!stop.load()) {
      c.r[3] = pool;
      c.r[4] = 0x40000;
      SparkEmitterOverrideA(c, env().base());
    }
  });
  for (int i = 0; i < 200; ++i) {
    // The cycles of three and two meet in all six pairs, and the quality differs from the last at
    // each step, so every frame has a change of density to apply.
    SetFlag("particle_quality", i % 3 == 0 ? "0" : (i % 3 == 1 ? "2" : "0.5"));
    SetFlag("particle_limit", i % 2 == 0 ? "1000" : "68000");
    Frame();
  }
  SetFlag("particle_quality", "1");
  SetFlag("particle_limit", "68000");
  const uint32_t before = emitted.load();
  // Not an ASSERT: returning early would destroy a thread object still joinable, which terminates
  // the process.
  EXPECT_TRUE(zt::guest::testing::WaitFor([&] { return emitted.load() > before; }));
  stop.store(true);
  worker.join();
  Frame();
  // Back to the 25 first read, after many halvings to 13 and doublings to 50: the rounding does
  // not add up.
  EXPECT_EQ(memory().Read<uint32_t>(words + 4 * 15), 25u);
}

// The game's spark engine with the emitter overrides in place: the bursts
// of the counts read at quality 2, started frame after frame, fill the pool
// up to particle_limit and no further than the one burst under way there.
class ParticleDensityEngine : public zt::guest::testing::SparkTest, public HostModuleState {
 protected:
  // The order of the bases matters: env() belongs to the spark fixture, which is built first and
  // destroyed last.
  ParticleDensityEngine() : HostModuleState(env(), {"particle_quality", "particle_limit"}) {
    internal::ResetParticleState();
    previous_hook_ = zt::guest::fireworks::kSparkCountHook.Install(&ZtrSparkCountHook);
    env().functions().Override(image::kSparkEmitA.address, &SparkEmitterOverrideA);
    env().functions().Override(image::kSparkEmitB.address, &SparkEmitterOverrideB);
  }
  ~ParticleDensityEngine() override {
    zt::guest::fireworks::kSparkCountHook.Install(previous_hook_);
    internal::ResetParticleState();
  }
  rex::PPCFunc* previous_hook_ = nullptr;
};

TEST_F(ParticleDensityEngine, AtQualityTwoTheCountsDoubleAndTheLiveSparksStayUnderTheLimit) {
  SetFlag("particle_quality", "2");
  SetFlag("particle_limit", "1000");
  // Parsed after the flag is set, as the hook scales by the density in force when a count is read.
  const std::vector<int32_t> counts = ParseSyntheticSections(ctx(), 3);
  for (uint32_t i = 0; i < 4; ++i) ASSERT_EQ(counts[i], 2 * zt::tools::SyntheticSparkCount(3, i));
  const int32_t largest = *std::max_element(counts.begin(), counts.end());

  // A second of frames, each starting the four bursts; sparks live 1 s.
  pool()->timeScale = 1.0f;
  int32_t peak = 0;
  for (int frame = 1; frame <= 60; ++frame) {
    for (int32_t count : counts) Start(NewBallEmitter(float(count)), zt::guest::fireworks::kEmitBurst);
    pool()->clock = float(frame) / 60.0f;
    zt::guest::fireworks::ParticleSystemUpdate(ctx(), pool_address());
    peak = std::max(peak, int32_t(pool()->liveSparks));
  }
  // The engine alone would hold 60 frames of bursts, over 20,000 sparks.
  EXPECT_GE(peak, 1000);
  // The limit is checked as a burst starts, not within it, so one begun with 999 sparks alive
  // still runs in full and the peak is at most 999 plus the largest burst.
  EXPECT_LT(peak, 1000 + largest);
}

}  // namespace
}  // namespace ztr::testing
