/*
 * Passes the city lighting and water settings to the graphics layer and, with the probe flag on,
 * logs samples of what the game draws. The per-frame update compares each setting with the value
 * last sent and sends it on a difference, then times a single dump of one frame's draws. The burst
 * override and the emitter probe each log a limited number of samples. The update and the burst
 * override run on the main thread and the emitter probe on the particle worker, so they keep
 * separate counts without locks.
 */
#include "game/src/city_lighting.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "game/guest/image_data.h"
#include "game/src/guest_memory.h"
#include "game/src/guest_overrides.h"
#include "game/src/host_flags.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/graphics/graphics_controls.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace ztr {
namespace {

namespace image = zt::guest::image;

HostFlag<double> g_city_lighting(
    "city_lighting", 2.0,
    "City Lighting: 0 = off (the game's own look); above 0, each piece of the city is lit by the fireworks near "
    "it, times this strength (1, 2, 4, 8, 32 in the menu; 1 = a firework at full strength lights the city as "
    "brightly as the game's own flash at its peak)");
HostFlag<double> g_city_light_ceiling(
    "city_light_ceiling", 0.35,
    "City Lighting: the most light a surface is given (1 = shown at the full brightness of its texture; the unlit "
    "city is about 0.125). Not applied at the top setting");
HostFlag<double> g_city_light_standoff(
    "city_light_standoff", 350.0,
    "City Lighting: the nearest the light is allowed to a piece it lights, in world units");
HostFlag<double> g_water_glow("water_glow", 2.0,
                              "Water Glow: the water's highlight takes the fireworks' colour and moves to where they "
                              "are; 0 = off, 0.5 / 1 / 2 = Low / Medium / High");
HostFlag<bool> g_water_reflections(
    "water_reflections", false,
    "Water Reflections (test, parked, not in the menus): the firework bursts are drawn again with the mirror "
    "camera, so they show in the water (they also show over things that should hide them)");
HostFlag<double> g_water_glow_spread(
    "water_glow_spread", 20.0,
    "Water Glow: how tight the fireworks' highlight on the water is (shininess; the moon's is 50, lower spreads "
    "wider)");
HostFlag<double> g_water_glow_wash(
    "water_glow_wash", 0.06, "Water Glow: how much of the fireworks' colour washes over the whole water (0 to 1)");
HostFlag<bool> g_probe("city_light_probe", false,
                       "Development: log city draws, firework bursts and spark emitters once per run (for the city "
                       "lighting work); nothing on screen changes");

constexpr uint64_t kWatchedConstant = 0x238C407DFDDF25ECull;
constexpr int kMaxBursts = 16;
constexpr int kMaxEmitters = 6;
constexpr uint64_t kDumpAfterNs = 12'000'000'000ull;

// The per-frame step's state (main thread).
struct UpdateState {
  // The three settings start at -1, which the clamps and the 0-or-1 switch cannot give, so the
  // first update sends them all.
  double strength = -1.0;
  double glow = -1.0;
  int reflections = -1;
  bool watch_armed = false;
  int dumps = 0;
  bool song_running = false;
  uint64_t changed_ns = 0;
  bool clock_started = false;
};
UpdateState g_update;
// The burst override's count (main thread).
int g_bursts = 0;
// The emitter probe's state (particle worker).
int g_emitters = 0;
std::unordered_set<uint32_t>* g_logged_emitters = nullptr;

// An exact comparison is enough, as a setting left alone gives the same value each time. NaN would
// differ from itself and be sent again every frame, which is why Clamp turns it into 0.
bool Differs(double a, double b) { return a != b; }

// A strength that is not a number counts as 0 (off).
double Clamp(double v, double lo, double hi) { return std::isnan(v) ? 0.0 : std::clamp(v, lo, hi); }

// Writes each word as hexadecimal and as the float with the same bits: 3F800000 at the start gives
// "+00 3F800000(1)". It reads without checking, so the caller must have made sure the range is
// committed.
std::string Dump(const rex::Memory& memory, uint32_t address, uint32_t words) {
  std::string out;
  for (uint32_t i = 0; i < words; ++i) {
    const uint32_t word = memory.Read<uint32_t>(address + 4 * i);
    out += fmt::format(" +{:02X} {:08X}({:.4g})", 4 * i, word, std::bit_cast<float>(word));
  }
  return out;
}

}  // namespace

void CityLightProbeUpdate(bool song_running) {
  UpdateState& s = g_update;
  const double strength = Clamp(g_city_lighting.get(), 0.0, 64.0);
  if (Differs(strength, s.strength)) {
    s.strength = strength;
    rex::graphics::SetCityLighting(float(strength));
    REX_CORE_INFO("[city] City Lighting strength {}", strength);
  }
  const double glow = Clamp(g_water_glow.get(), 0.0, 8.0);
  if (Differs(glow, s.glow)) {
    s.glow = glow;
    rex::graphics::SetWaterGlow(float(glow));
    REX_CORE_INFO("[city] Water Glow strength {}", glow);
  }
  const int reflections = g_water_reflections.get() ? 1 : 0;
  if (reflections != s.reflections) {
    s.reflections = reflections;
    rex::graphics::SetWaterReflections(reflections != 0);
    REX_CORE_INFO("[city] Water Reflections {}", reflections != 0 ? "on" : "off");
  }
  if (!g_probe.get()) return;
  // Armed once and left so: switching the flag off later does not take the watch back here.
  if (!s.watch_armed) {
    s.watch_armed = true;
    rex::graphics::SetConstantWatch(kWatchedConstant);
  }
  if (s.dumps != 0) return;
  const uint64_t now = rex::MonotonicNanoseconds();
  // The clock restarts whenever a song starts or stops, so a song left after 8 seconds adds
  // nothing to the next one's 12. If the probe is first switched on in mid-song, it counts from
  // then.
  if (!s.clock_started || song_running != s.song_running) {
    s.clock_started = true;
    s.song_running = song_running;
    s.changed_ns = now;
  }
  if (song_running && now - s.changed_ns > kDumpAfterNs) {
    ++s.dumps;
    REX_CORE_INFO("[city] probe: logging one frame of draws, {:.0f} s into the song", double(now - s.changed_ns) / 1e9);
    rex::graphics::RequestDrawDump(1);
  }
}

void FireworkBurstOverride(rex::PPCContext& ctx, uint8_t* /*base*/) {
  // Counts logged bursts, so turning the probe off and on does not grant 16 more. The registers
  // are only read here, and the replaced dispatcher gets them as they came.
  if (g_probe.get() && g_bursts < kMaxBursts) {
    ++g_bursts;
    REX_CORE_INFO(
        "[city] burst {}: r3 {:08X} r4 {:08X} r5 {:08X} r6 {:08X} r7 {:08X} r8 {:08X} r9 {:08X} r10 {:08X} f1 {:.4f} "
        "f2 {:.4f} f3 {:.4f} f4 {:.4f}",
        g_bursts, uint32_t(ctx.r[3]), uint32_t(ctx.r[4]), uint32_t(ctx.r[5]), uint32_t(ctx.r[6]), uint32_t(ctx.r[7]),
        uint32_t(ctx.r[8]), uint32_t(ctx.r[9]), uint32_t(ctx.r[10]), ctx.f[1], ctx.f[2], ctx.f[3], ctx.f[4]);
  }
  CallReplaced(ctx, image::kSpawnBurst.address);
}

// Follows the emitter's word at +0x24 to its settings, their word at +0x1D0 to a spark block, and
// reads the block's count at +0x2000. A step that yields 0 ends the probe quietly, and the emitter
// may be tried again on its next run.
void CityLightProbeEmit(uint8_t* base, uint32_t emitter) {
  constexpr uint32_t kSettingsWord = 0x24, kBlockWord = 0x1D0, kBlockCount = 0x2000, kSparkSize = 64;
  if (g_emitters >= kMaxEmitters || emitter < kLowestObjectAddress || !g_probe.get()) return;
  const rex::Memory* memory = GuestMemoryAt(base);
  if (memory == nullptr) return;
  const uint32_t settings = ReadObjectAddress(*memory, emitter + kSettingsWord, kBlockWord + 4);
  if (settings == 0) return;
  const uint32_t block = ReadObjectAddress(*memory, settings + kBlockWord, kBlockCount + 4);
  if (block == 0) return;
  const uint32_t count = memory->Read<uint32_t>(block + kBlockCount);
  // The count lies right behind 128 slots of 64 bytes (0x2000), so a larger one would reach past
  // them. At 128 the newest spark is slot 127, at +0x1FC0.
  if (count < 1 || count > 128) return;
  // Covers exactly the 24, 22 and 16 words dumped below. It comes before the emitter is
  // remembered, so one that fails here keeps its chance.
  if (!memory->IsCommitted(emitter, 24 * 4) || !memory->IsCommitted(settings + 0x180, 22 * 4) ||
      !memory->IsCommitted(block + (count - 1) * kSparkSize, 16 * 4)) {
    return;
  }
  if (g_logged_emitters == nullptr) g_logged_emitters = new std::unordered_set<uint32_t>();
  if (!g_logged_emitters->insert(emitter).second) return;
  const int n = ++g_emitters;
  REX_CORE_INFO("[city] emitter {} at {:08X}:{}", n, emitter, Dump(*memory, emitter, 24));
  REX_CORE_INFO("[city] emitter {} settings {:08X} +180:{}", n, settings, Dump(*memory, settings + 0x180, 22));
  REX_CORE_INFO("[city] emitter {} newest spark (slot {} of block {:08X}):{}", n, count - 1, block,
                Dump(*memory, block + (count - 1) * kSparkSize, 16));
}

ZTR_GUEST_OVERRIDE(image::kSpawnBurst.address, FireworkBurstOverride);

namespace internal {
void ResetCityLightingState() {
  // The sent values go back to -1, so the next update hands each setting to the graphics layer
  // again.
  g_update = UpdateState{};
  g_bursts = 0;
  g_emitters = 0;
  delete g_logged_emitters;
  g_logged_emitters = nullptr;
}
}  // namespace internal

}  // namespace ztr
