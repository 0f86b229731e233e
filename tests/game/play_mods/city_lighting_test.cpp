// City lighting: the strengths handed to the graphics layer on change, and
// the development probes of bursts, emitters and one frame of draws.
#include "game/src/city_lighting.h"

#include <limits>
#include <string>

#include "runtime/rex/clock.h"
#include "runtime/rex/graphics/graphics_controls.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "tests/game/play_mods/play_mods_fixture.h"

namespace ztr::testing {
namespace {

namespace image = zt::guest::image;

// Runs the city-lighting code through its per-frame update, its burst override and its emitter
// probe, then reads the outcome from the graphics layer's control state and from the captured log.
// The module remembers what it last handed over, what it has logged and how long the song has run,
// so the calls within a test build on one another and their order matters. That memory is reset
// before and after each test, which lets every test start as a first frame.
class CityLighting : public HostModuleTest {
 protected:
  CityLighting() : HostModuleTest({"city_lighting", "water_glow", "water_reflections", "city_light_probe"}) {
    internal::ResetCityLightingState();
  }
  ~CityLighting() override { internal::ResetCityLightingState(); }
  static rex::graphics::GraphicsControlState Controls() { return rex::graphics::GraphicsControls(); }

  // An emitter whose settings record points at a block of `count` sparks.
  uint32_t Emitter(int32_t count) {
    // The probe follows two pointers to reach the sparks: emitter + 0x24 gives the settings, and
    // settings + 0x1D0 gives the block. The count lies at block + 0x2000, behind the sparks, so
    // the block needs more than 0x2000 bytes.
    const uint32_t emitter = Block(0x100), settings = Block(0x200), block = Block(0x2010);
    memory().Write<uint32_t>(emitter + 0x24, settings);
    memory().Write<uint32_t>(settings + 0x1D0, block);
    memory().Write<int32_t>(block + 0x2000, count);
    return emitter;
  }
};

TEST_F(CityLighting, TheFirstFrameHandsOverAllThreeAndLaterOnlyChanges) {
  CityLightProbeUpdate(false);
  EXPECT_EQ(Controls().city_lighting, 2.0f);
  EXPECT_EQ(Controls().water_glow, 2.0f);
  EXPECT_FALSE(Controls().water_reflections);
  EXPECT_TRUE(Logged("[city] City Lighting strength 2"));
  EXPECT_TRUE(Logged("[city] Water Glow strength 2"));
  EXPECT_TRUE(Logged("[city] Water Reflections off"));
  EXPECT_EQ(CountLogged("[city]"), 3u);
  // Unchanged values: no call (a value set elsewhere stays) and no line.
  rex::graphics::SetCityLighting(7.0f);
  // An update that handed its values over every frame would put the 7 back to 2 here.
  CityLightProbeUpdate(true);
  EXPECT_EQ(Controls().city_lighting, 7.0f);
  EXPECT_EQ(CountLogged("[city]"), 3u);
  SetFlag("water_reflections", "true");
  CityLightProbeUpdate(true);
  EXPECT_TRUE(Controls().water_reflections);
  EXPECT_TRUE(Logged("[city] Water Reflections on"));
}

TEST_F(CityLighting, StrengthsAreClamped) {
  struct Case {
    const char *lighting, *glow;
    float handed_lighting, handed_glow;
  };
  // The first case exceeds both upper limits (100 becomes 64, 10 becomes 8), the second falls
  // below zero, and the third lies inside both ranges and passes unchanged.
  for (const Case& c : {Case{"100", "10", 64.0f, 8.0f}, Case{"-3", "-1", 0.0f, 0.0f}, Case{"4", "0.5", 4.0f, 0.5f}}) {
    SetFlag("city_lighting", c.lighting);
    SetFlag("water_glow", c.glow);
    CityLightProbeUpdate(false);
    EXPECT_EQ(Controls().city_lighting, c.handed_lighting) << c.lighting;
    EXPECT_EQ(Controls().water_glow, c.handed_glow) << c.glow;
  }
  EXPECT_TRUE(Logged("[city] City Lighting strength 64"));
  EXPECT_TRUE(Logged("[city] Water Glow strength 8"));
  // The graphics layer holds what it is handed to the same ranges, and
  // takes a strength that is not a number as off.
  rex::graphics::SetCityLighting(std::numeric_limits<float>::quiet_NaN());
  // No update runs between these setters and the checks, so the limits seen here are the graphics
  // layer's own.
  rex::graphics::SetWaterGlow(100.0f);
  EXPECT_EQ(Controls().city_lighting, 0.0f);
  EXPECT_EQ(Controls().water_glow, rex::graphics::kMaxWaterGlow);
}

TEST_F(CityLighting, BurstsAreLoggedSixteenTimesAndAlwaysPassedOn) {
  size_t spawned = 0;
  Record(image::kSpawnBurst, [&](rex::PPCContext&) { ++spawned; });
  // The recorder is installed before the override takes the same address, so the spawn count shows
  // whether the override passes a call on.
  env().functions().Override(image::kSpawnBurst.address, &FireworkBurstOverride);
  rex::Call(ctx(), image::kSpawnBurst.address, 1u, 2u);
  EXPECT_EQ(CountLogged("[city] burst"), 0u) << "the probe is off";
  SetFlag("city_light_probe", "true");
  // Seventeen calls are one more than the log limit. With the earlier call made while the probe
  // was off, 1 + 17 gives 18 spawns but only 16 lines.
  for (int i = 0; i < 17; ++i) {
    ctx().f[1] = 0.5;
    rex::Call(ctx(), image::kSpawnBurst.address, 0x11u, 0x22u, 0x33u, 0x44u, 0x55u, 0x66u, 0x77u, 0x88u);
  }
  EXPECT_EQ(spawned, 18u);
  EXPECT_EQ(CountLogged("[city] burst"), 16u);
  EXPECT_TRUE(
      Logged("[city] burst 16: r3 00000011 r4 00000022 r5 00000033 r6 00000044 r7 00000055 r8 00000066 r9 "
             "00000077 r10 00000088 f1 0.5000"));
}

TEST_F(CityLighting, EmittersAreLoggedOnceEachUpToSix) {
  SetFlag("city_light_probe", "true");
  // Counts of 0 and 129 mark blocks that must be passed over: one has no sparks and the other more
  // than the probe accepts.
  const uint32_t empty = Emitter(0), overfull = Emitter(129);
  CityLightProbeEmit(env().base(), empty);
  CityLightProbeEmit(env().base(), overfull);
  const uint32_t no_block = Block(0x100);
  memory().Write<uint32_t>(no_block + 0x24, 0x8000);
  CityLightProbeEmit(env().base(), no_block);
  EXPECT_EQ(CountLogged("[city] emitter"), 0u);

  const uint32_t first = Emitter(3);
  memory().Write<uint32_t>(first, 0x3F800000);  // 1.0
  CityLightProbeEmit(env().base(), first);
  CityLightProbeEmit(env().base(), first);
  EXPECT_EQ(CountLogged("[city] emitter"), 3u) << "three lines, once";
  EXPECT_TRUE(Logged(fmt::format("[city] emitter 1 at {:08X}: +00 3F800000(1) +04 00000000(0)", first)));
  // With a count of 3 the newest spark is in slot 3 - 1 = 2.
  EXPECT_TRUE(Logged("newest spark (slot 2 of block"));
  // These make seven emitters with sparks. Only six are logged at three lines each, hence 18.
  for (int i = 0; i < 6; ++i) CityLightProbeEmit(env().base(), Emitter(1));
  EXPECT_EQ(CountLogged("[city] emitter"), 18u);
  // An emitter skipped for its empty block is logged once it has sparks.
  memory().Write<int32_t>(memory().Read<uint32_t>(memory().Read<uint32_t>(empty + 0x24) + 0x1D0) + 0x2000, 1);
  CityLightProbeEmit(env().base(), empty);
  EXPECT_EQ(CountLogged("[city] emitter"), 18u) << "six at most";
}

TEST_F(CityLighting, OneDrawDumpAfterTwelveSecondsOfOneSong) {
  rex::ManualClock clock(1'000'000'000);
  rex::ScopedClock scoped(clock);
  SetFlag("city_light_probe", "true");
  CityLightProbeUpdate(true);
  EXPECT_EQ(Controls().constant_watch, 0x238C407DFDDF25ECull);
  clock.Advance(11'000'000'000);
  CityLightProbeUpdate(true);
  CityLightProbeUpdate(false);  // the song stops: the wait starts again
  CityLightProbeUpdate(true);
  // The clock is now 23 s past the first update but only 12 s past the restart. Exactly 12 s is
  // not enough; the extra millisecond below sets off the dump.
  clock.Advance(12'000'000'000);
  CityLightProbeUpdate(true);
  EXPECT_EQ(Controls().draw_dump_kind, 0u);
  clock.Advance(1'000'000);
  CityLightProbeUpdate(true);
  // Taking the request also clears it, so a nonzero kind further down could only come from a
  // second request.
  EXPECT_EQ(rex::graphics::TakeDrawDumpRequest(), 1u);
  EXPECT_TRUE(Logged("[city] probe: logging one frame of draws, 12 s into the song"));
  clock.Advance(20'000'000'000);
  CityLightProbeUpdate(true);
  EXPECT_EQ(Controls().draw_dump_kind, 0u) << "one per run";
}

}  // namespace
}  // namespace ztr::testing
