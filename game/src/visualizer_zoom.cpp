/*
 * Pushes the visualizer camera's eye away from its look-at point while a button is held. The hook
 * takes the game record and the update's stack frame from guest registers, eases a blend towards
 * 0, 1 or 2, and writes the shifted eye back over the one it read. The blend and the time of the
 * last call live in file globals between calls, so a pause longer than kRestNs starts again from
 * zero.
 */
#include "game/src/visualizer_zoom.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/image_data.h"
#include "game/guest/scene/visualizer.h"
#include "game/src/guest_overrides.h"
#include "game/src/host_flags.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace ztr {
namespace {

namespace image = zt::guest::image;
namespace core = zt::guest::core;
namespace scene = zt::guest::scene;

HostFlag<double> g_pull_back("visualizer_pull_back", 6000,
                             "Visualizer: how far holding A moves the camera back, in game units (0 turns it off)");
HostFlag<double> g_pull_back_lift("visualizer_pull_back_lift", 1500,
                                  "Visualizer: how far holding A also raises the camera, in game units");

constexpr uint32_t kEye = core::kGameCameraPosition;  // x, y, z floats
constexpr uint32_t kLookAt = 112;                     // in the update's frame: x, y, z floats
constexpr uint32_t kActiveController =
    scene::kGameVisualizerStats + uint32_t(offsetof(scene::VisualizerStats, activeController));
constexpr uint32_t kControllers = uint32_t(offsetof(core::Game, controllers));
constexpr uint32_t kAHeld = 132;  // bytes of a controller record
constexpr uint32_t kXHeld = 134;
constexpr uint64_t kRestNs = 500'000'000;  // a gap longer than this starts from the camera's own place
constexpr float kEase = 0.08f;
// Easing alone only closes in on its target. From 0 towards 1 the blend goes 0.08, 0.1536 and so
// on, and jumps the last 0.002 at about the 75th call. That jump lets it return to exactly 0,
// which the log and the early return below test for.
constexpr float kSnap = 0.002f;

float g_blend = 0.0f;
uint64_t g_last_call_ns = 0;
bool g_called = false;

struct Vec {
  float x, y, z;
};

Vec ReadVec(const rex::Memory& m, uint32_t a) { return {m.Read<float>(a), m.Read<float>(a + 4), m.Read<float>(a + 8)}; }

// 0, 1 (A held) or 2 (X held) from the controller the visualizer follows.
float BlendTarget(const rex::Memory& m, uint32_t game) {
  const uint32_t index = m.Read<uint32_t>(game + kActiveController);
  // The index is unsigned, so a negative value fails here too and no record past the fourth is
  // read.
  if (index > 3) return 0.0f;
  const uint32_t record = game + kControllers + core::kControllerRecordSize * index;
  // X is tested first, so holding both buttons gives 2.
  if (m.Read<uint8_t>(record + kXHeld) != 0) return 2.0f;
  if (m.Read<uint8_t>(record + kAHeld) != 0) return 1.0f;
  return 0.0f;
}

void ZtrVisualizerEyeHook(rex::PPCContext& ctx, uint8_t* /*base*/) {
  const uint32_t frame = uint32_t(ctx.r[1]);
  const uint32_t game = uint32_t(ctx.r[31]);
  if (ctx.memory == nullptr || game < 0x10000) return;
  const rex::Memory& m = *ctx.memory;
  if (!m.IsCommitted(game, sizeof(core::Game)) || !m.IsCommitted(frame + kLookAt, 12)) return;

  const double pull = std::clamp(g_pull_back.get(), 0.0, 100000.0);
  const double lift = std::clamp(g_pull_back_lift.get(), -20000.0, 20000.0);
  const uint64_t now = rex::MonotonicNanoseconds();
  // g_called keeps the first call from measuring a gap since time zero.
  if (g_called && now - g_last_call_ns > kRestNs) g_blend = 0.0f;
  g_called = true;
  g_last_call_ns = now;
  if (pull == 0.0 && lift == 0.0) return;

  const Vec eye = ReadVec(m, game + kEye);
  const Vec look = ReadVec(m, frame + kLookAt);
  const uint32_t setup = image::Read(image::kGameSetup);
  // With either word set the blend is frozen, not cleared: the offset reached so far is still
  // applied below.
  const bool buttons_off = m.Read<uint8_t>(setup + offsetof(core::GameSetup, visualizerOption)) != 0 ||
                           m.Read<uint32_t>(setup + offsetof(core::GameSetup, pauseState)) != 0;
  if (!buttons_off) {
    const float target = BlendTarget(m, game);
    const float before = g_blend;
    g_blend += (target - g_blend) * kEase;
    if (std::fabs(target - g_blend) < kSnap) g_blend = target;
    if (before == 0.0f && g_blend > 0.0f) {
      REX_CORE_INFO(
          "[visualizer] camera pulling back (A / X): camera ({:.0f} {:.0f} {:.0f}), looking at ({:.0f} {:.0f} "
          "{:.0f}), back {:.0f}, lift {:.0f}",
          eye.x, eye.y, eye.z, look.x, look.y, look.z, pull, lift);
    }
  }
  if (g_blend <= 0.0f) return;

  const double dx = double(eye.x) - look.x, dy = double(eye.y) - look.y, dz = double(eye.z) - look.z;
  const double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Too short a distance gives no usable direction, and zero would divide by zero.
  if (!std::isfinite(dist) || dist < 1.0) return;
  const double b = g_blend;
  // With the eye at (0, 0, 1000), the look-at point at the origin, pull 6000, lift 1500 and blend
  // 1, the eye moves to (0, 1500, 7000).
  const double x = eye.x + b * pull * dx / dist;
  const double y = eye.y + b * (pull * dy / dist + lift);
  const double z = eye.z + b * pull * dz / dist;
  // Tested before the first write, so the eye is replaced whole or left alone.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
  m.Write<float>(game + kEye, float(x));
  m.Write<float>(game + kEye + 4, float(y));
  m.Write<float>(game + kEye + 8, float(z));
}

ZTR_GUEST_OVERRIDE(image::Read(image::kVisualizerEyeHookEntry), ZtrVisualizerEyeHook);

}  // namespace

namespace internal {
void ResetVisualizerZoom() {
  g_blend = 0.0f;
  g_last_call_ns = 0;
  g_called = false;
}
}  // namespace internal

}  // namespace ztr
