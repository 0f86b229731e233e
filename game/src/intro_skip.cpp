/*
 * Enlarges the game's frame time step during start-up and decides when start-up is over. The timer
 * override lets the game compute its step, then multiplies it in console memory; the screen-change
 * override watches for a request whose name contains "TitleScreen". Both share g_intro, which
 * turns false at the title screen or at the time limit, and only ResetIntroSkip sets it again.
 */
#include "game/src/intro_skip.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "game/guest/image_data.h"
#include "game/guest/image_data_ui.h"
#include "game/src/guest_overrides.h"
#include "game/src/host_flags.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/guest_error.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace ztr {
namespace {

namespace image = zt::guest::image;

HostFlag<bool> g_skip_intro("skip_intro", true, "Fast-forward the start-up logo and legal screens");

constexpr uint32_t kTimeStepOffset = 8;  // the timer block's step, a float
constexpr float kSpeedUp = 16.0f;
constexpr float kMaxStep = 0.5f;
constexpr uint64_t kLongestIntroNs = 45'000'000'000ull;
constexpr uint32_t kMaxScreenName = 1024;

std::atomic<bool> g_intro{true};
std::atomic<bool> g_started{false};
std::atomic<uint64_t> g_start_ns{0};

void IntroTimerOverride(rex::PPCContext& ctx, uint8_t* /*base*/) {
  // Taken before the game's timer runs, since that call may change r3.
  const uint32_t block = uint32_t(ctx.r[3]);
  CallReplaced(ctx, image::Read(image::kReadFrameTimer));
  if (!g_intro.load()) return;
  const uint64_t now = rex::MonotonicNanoseconds();
  // The limit counts from the first timer call, not from process start. It is tested before the
  // skip_intro flag, so the phase also ends with skipping off.
  if (!g_started.exchange(true)) g_start_ns.store(now);
  if (now - g_start_ns.load() > kLongestIntroNs) {
    g_intro.exchange(false);
    return;
  }
  if (!g_skip_intro.get() || ctx.memory == nullptr) return;
  const uint32_t step_at = block + kTimeStepOffset;
  if (!ctx.memory->IsCommitted(step_at, 4)) return;
  const float step = ctx.memory->Read<float>(step_at);
  // A step of 1/60 s becomes about 0.27 s; 1/30 s would become 0.53 s and is held at 0.5 s.
  ctx.memory->Write<float>(step_at, std::min(step * kSpeedUp, kMaxStep));
}

bool NameHasTitleScreen(const rex::PPCContext& ctx, uint32_t name) {
  if (ctx.memory == nullptr) return false;
  try {
    return ctx.memory->ReadCString(name, kMaxScreenName).find("TitleScreen") != std::string::npos;
  } catch (const rex::GuestError&) {
    return false;  // a name that cannot be read is no title screen
  }
}

void TitleScreenOverride(rex::PPCContext& ctx, uint8_t* /*base*/) {
  const uint32_t name = uint32_t(ctx.r[4]);
  // The exchange stands last, so a single request ends the phase and logs it, and later names are
  // not read at all.
  if (g_intro.load() && name != 0 && NameHasTitleScreen(ctx, name) && g_intro.exchange(false)) {
    REX_CORE_INFO("[intro] title screen reached{}", g_skip_intro.get() ? " (intro fast-forwarded)" : "");
  }
  CallReplaced(ctx, image::Read(image::kRequestScreenChangeEntry));
}

ZTR_GUEST_OVERRIDE(image::Read(image::kReadFrameTimer), IntroTimerOverride);
ZTR_GUEST_OVERRIDE(image::Read(image::kRequestScreenChangeEntry), TitleScreenOverride);

}  // namespace

bool IntroPhaseActive() { return g_intro.load(); }

namespace internal {
void ResetIntroSkip() {
  g_intro.store(true);
  g_started.store(false);
  g_start_ns.store(0);
}
}  // namespace internal

}  // namespace ztr
