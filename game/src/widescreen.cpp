/*
 * Patches the chosen aspect ratio into guest memory and into the registers of running guest code.
 * ApplyAspect works out the ratio, scans a guest data range now and then for words holding 16:9,
 * and rewrites the words on its list; the hooks near the end replace single interface constants by
 * the same ratio. The list, the last ratio written and the window provider share one record under
 * the widescreen lock. ComputeAspect expects that lock to be held, while LockedAspect and
 * AspectRatio take it themselves and must not be called by a holder, because the mutex is not
 * recursive.
 */
#include "game/src/widescreen.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "game/guest/core/game.h"
#include "game/guest/gameplay/hud_arrows.h"
#include "game/guest/scene/camera.h"
#include "game/guest/image_data.h"
#include "game/guest/image_data_widescreen.h"
#include "game/guest/ui/ui_render_pass.h"
#include "game/src/guest_memory.h"
#include "game/src/guest_overrides.h"
#include "game/src/host_flags.h"
#include "game/src/settings.h"
#include "game/src/widescreen_internal.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace ztr {
namespace {

namespace image = zt::guest::image;

ZTR_FLAG(std::string, aspect_ratio, "16:9",
         "3D aspect ratio: 16:9 (original), auto (match window), 21:9, 32:9, 16:10 or a number such as 2.39");
ZTR_FLAG(std::string, ui_anchor, "edges",
         "Ultrawide 2D layout: edges (side menus / HUD follow the window edges) or center (keep the whole 16:9 "
         "layout centred)");
ZTR_FLAG(bool, ui_anchor_debug, false, "Log the 2D layout groups every few seconds");

// The game's 16:9 as a float, and that float widened.
constexpr float kConsoleAspect = 16.0f / 9.0f;
// Compared as bits, so a ratio that is merely close to 16:9 does not match.
constexpr uint32_t kConsoleAspectBits = std::bit_cast<uint32_t>(kConsoleAspect);
constexpr double kExactConsoleAspect = 16.0 / 9.0;
// Steps between two scans and between two point-sprite checks.
constexpr uint32_t kScanInterval = 30;
constexpr uint32_t kPageSize = 4096;

struct AspectState {
  std::function<double()> window_aspect;
  std::vector<uint32_t> locations;
  float last_written = 0;
  double last_logged = 0;
  uint32_t scan_counter = 0;
  uint32_t sprite_counter = 0;
  int32_t sprite_messages = 0;
};
AspectState g_aspect;  // under the widescreen lock
// Atomic and outside the lock, so GuestMemoryBase can be read without waiting for an aspect step.
std::atomic<uint8_t*> g_base{nullptr};

// C's atof: the leading number of the text, 0 when there is none.
double LeadingNumber(std::string_view text) {
  // A view need not end in a null character, which atof relies on, hence the copy.
  const std::string copy(text);
  return std::atof(copy.c_str());
}

bool Listed(uint32_t address) {
  return std::find(g_aspect.locations.begin(), g_aspect.locations.end(), address) != g_aspect.locations.end();
}

// The camera record 1's aspect word, which holds the game's ratio without
// being exactly 16:9 when the game has set it from the display.
uint32_t SecondCameraAspect() {
  return image::Read(image::kGame) + uint32_t(offsetof(zt::guest::core::Game, cameras)) +
         uint32_t(sizeof(zt::guest::core::CameraRecord)) +
         uint32_t(offsetof(zt::guest::core::CameraRecord, aspectRatio));
}

// Lists every word of the scan range that holds exactly 16:9; only
// committed pages are read.
void ScanForAspect(const rex::Memory& memory) {
  const uint32_t start = image::Read(image::kAspectScanStart), end = image::Read(image::kAspectScanEnd);
  for (uint32_t page = start; page < end; page += kPageSize) {
    const uint32_t size = std::min(kPageSize, end - page);
    // A page skipped here is tried again by the next scan.
    if (!memory.IsCommitted(page, size)) continue;
    const uint8_t* bytes = memory.Translate(page, size);
    for (uint32_t offset = 0; offset + 4 <= size; offset += 4) {
      // Guest words are big-endian, so they are swapped before the comparison.
      if (rex::load_be<uint32_t>(bytes + offset) != kConsoleAspectBits) continue;
      const uint32_t address = page + offset;
      if (Listed(address)) continue;
      g_aspect.locations.push_back(address);
      REX_CORE_INFO("[widescreen] camera aspect found at {:08X}", address);
    }
  }
  const uint32_t second = SecondCameraAspect();
  if (!Listed(second) && memory.IsCommitted(second, 4)) {
    const float value = memory.Read<float>(second);
    // The range turns away zero and NaN; a word outside it is looked at again by the next scan.
    if (value > 1.2f && value < 4.0f) g_aspect.locations.push_back(second);
  }
}

// Writes the ratio into every listed word that still holds 16:9 or the
// ratio written last; a word the game has set to something else is left.
void RewriteAspect(const rex::Memory& memory, float a) {
  // When the setting goes from 2.4 to 3.5, the listed words hold the bits of 2.4 and are
  // recognised as this module's own. last_written must therefore change only after the loop.
  const uint32_t last_bits = std::bit_cast<uint32_t>(g_aspect.last_written);
  for (uint32_t address : g_aspect.locations) {
    if (!memory.IsCommitted(address, 4)) continue;
    const uint32_t bits = memory.Read<uint32_t>(address);
    if (bits == kConsoleAspectBits || bits == last_bits) memory.Write<float>(address, a);
  }
  g_aspect.last_written = a;
}

// Keeps the runtime's point sprites as wide as the picture is stretched.
void UpdatePointSprites(float a) {
  // At 32:9 the scale is 0.5, which halves the sprite's width before the picture is stretched to
  // double.
  const double scale = double(kConsoleAspect) / double(a);
  const std::string text = rex::cvar::GetFlagByName("point_sprite_scale_x");
  if (text.empty()) {
    if (g_aspect.sprite_messages++ < 3) {
      REX_CORE_WARN("[widescreen] point_sprite_scale_x not available (SDK patch missing or GPU not ready)");
    }
    return;
  }
  // The flag holds text with six decimals, so the comparison allows for rounding; an exact one
  // could set the flag again at each check.
  if (std::fabs(LeadingNumber(text) - scale) <= 0.0001) return;
  const bool ok = rex::cvar::SetFlagByName("point_sprite_scale_x", fmt::format("{:f}", scale));
  // The warning above and this message draw on one counter.
  if (g_aspect.sprite_messages++ < 20) {
    REX_CORE_INFO("[widescreen] point sprite width scale {} -> {:.4f} ({}), reads back {}", text, scale,
                  ok ? "ok" : "REJECTED", rex::cvar::GetFlagByName("point_sprite_scale_x"));
  }
}

// The ratio under the widescreen lock; for the hooks.
double LockedAspect() {
  std::lock_guard lock(widescreen::WidescreenLock());
  return ComputeAspect();
}

}  // namespace

namespace widescreen {

std::mutex& WidescreenLock() {
  static std::mutex mutex;
  return mutex;
}

// The release store pairs with the acquire load in GuestMemoryBase.
void StoreGuestMemoryBase(uint8_t* base) { g_base.store(base, std::memory_order_release); }

namespace internal {
void ScanForAspectOnce(const rex::Memory& memory) {
  std::lock_guard lock(WidescreenLock());
  ScanForAspect(memory);
}

void ResetAspectState() {
  std::lock_guard lock(WidescreenLock());
  g_aspect = AspectState{};
  g_base.store(nullptr);
}
}  // namespace internal

}  // namespace widescreen

bool IsWidescreenActive() {
  std::string aspect = ReadFlagOrEnv("aspect_ratio");
  // This compares text, not ratios: "32:18" or "auto" in a 16:9 window counts as active, and the
  // hooks then compute values equal to the game's own up to rounding.
  return !aspect.empty() && aspect != "16:9";
}

void SetWindowAspectProvider(std::function<double()> provider) {
  std::lock_guard lock(widescreen::WidescreenLock());
  g_aspect.window_aspect = std::move(provider);
}

double WindowAspect() {
  std::function<double()> provider;
  {
    std::lock_guard lock(widescreen::WidescreenLock());
    // The provider is copied under the lock and called after its release, so here it may itself
    // use functions that take the lock.
    provider = g_aspect.window_aspect;
  }
  return provider ? provider() : 0.0;
}

// The caller holds the widescreen lock. With "auto" the provider runs under it, so it must not
// call WindowAspect, AspectRatio or SetWindowAspectProvider.
double ComputeAspect() {
  const std::string s = ReadFlagOrEnv("aspect_ratio");
  double r = 0;
  if (s == "auto") {
    r = g_aspect.window_aspect ? g_aspect.window_aspect() : 0.0;
  } else if (const size_t colon = s.find(':'); colon != std::string::npos) {
    const double w = LeadingNumber(std::string_view(s).substr(0, colon));
    const double h = LeadingNumber(std::string_view(s).substr(colon + 1));
    r = h > 0 ? w / h : 0.0;
  } else {
    r = LeadingNumber(s);
  }
  // "21:9" gives 2.333 and passes. "9:16" gives 0.5625, and a zero height, unreadable text or an
  // unknown window gives 0; these fall back to 16:9, as does NaN, which fails both comparisons.
  return r >= 1 && r <= 6 ? r : double(kConsoleAspect);
}

double AspectRatio() {
  if (!IsWidescreenActive()) return kExactConsoleAspect;
  return LockedAspect();
}

void ApplyAspect(uint8_t* base) {
  widescreen::StoreGuestMemoryBase(base);
  if (!IsWidescreenActive()) return;
  std::lock_guard lock(widescreen::WidescreenLock());
  const float a = float(ComputeAspect());
  const rex::Memory* memory = TextMemory();
  // The counter starts at 0, so the first call scans, then one call in thirty. The scan comes
  // before the rewrite so that a word just found is written in the same call.
  const bool scan = g_aspect.scan_counter++ % kScanInterval == 0;
  if (memory != nullptr) {
    if (scan) ScanForAspect(*memory);
    RewriteAspect(*memory, a);
  }
  if (g_aspect.sprite_counter++ % kScanInterval == 0) UpdatePointSprites(a);
  if (std::fabs(double(a) - g_aspect.last_logged) > 0.001) {
    g_aspect.last_logged = a;
    REX_CORE_INFO("[widescreen] 3D aspect ratio set to {:.3f} ({} locations)", a, g_aspect.locations.size());
  }
}

uint8_t* GuestMemoryBase() { return g_base.load(std::memory_order_acquire); }

// The construction builds the first projection from camera record 0's ratio
// before the aspect step rewrites it, and only play and the visualizer
// rebuild it; the front end would draw at 16:9 otherwise. Its x scale is
// taken again from the record, as the construction computes it.
namespace {
void RebuildFirstProjection(const rex::Memory& memory) {
  namespace core = zt::guest::core;
  const uint32_t game = image::Read(image::kGame);
  const uint32_t projection = game + uint32_t(offsetof(core::Game, transforms)) +
                              uint32_t(zt::guest::scene::kProjectionMatrix * sizeof(zt::guest::scene::Matrix4));
  const uint32_t aspect = game + uint32_t(offsetof(core::Game, cameras)) +
                          uint32_t(offsetof(core::CameraRecord, aspectRatio));
  if (!memory.IsCommitted(projection, 64) || !memory.IsCommitted(aspect, 4)) return;
  const float a = memory.Read<float>(aspect), y = memory.Read<float>(projection + 20);
  // Written as a negated range so that NaN is refused as well.
  if (!(a >= 1.0f && a <= 6.0f) || !std::isfinite(y)) return;
  // The float at offset 20 is the y scale and the first float the x scale. With y = 1.5 and a
  // ratio of 3, x becomes 0.5.
  memory.Write<float>(projection, y / a);
}
}  // namespace

void GameConstructOverride(rex::PPCContext& ctx, uint8_t* base) {
  CallReplaced(ctx, image::Read(image::kGameConstruct));
  // The order matters: the construction must have filled the camera record before it is rewritten,
  // and the projection is then taken from the rewritten ratio.
  ApplyAspect(base);
  if (IsWidescreenActive() && ctx.memory != nullptr) RebuildFirstProjection(*ctx.memory);
}

void ZtrWidenUiViewHook(rex::PPCContext& ctx, uint8_t* /*base*/) {
  if (!IsWidescreenActive() || uint32_t(ctx.r[9]) == 0) return;
  const double a = LockedAspect();
  // At 16:9 the factors cancel and f31 keeps its value; at 32:9 it is halved.
  ctx.f[31] = ctx.f[31] / 0.75 * 1.3333333333333333 / a;
  // The units beyond a 640-wide layout on either side, at a height of 480: 106.67 at 16:9 and
  // 533.33 at 32:9.
  ctx.f[30] = (a * 480 - 640) * 0.5;
}

void ZtrUiScaleXHook(rex::PPCContext& ctx, uint8_t* /*base*/) {
  // 0.00234375 is 2 / 480 divided by 16:9. A register holding another value is left alone, so
  // other scales passing this point are kept.
  if (!IsWidescreenActive() || std::fabs(ctx.f[0] - 0.00234375) >= 0.00001) return;
  ctx.f[0] = double(float(0.004166666666666667 / LockedAspect()));
}

void ZtrUiOffsetXHook(rex::PPCContext& ctx, uint8_t* /*base*/) {
  if (!IsWidescreenActive() || std::fabs(ctx.f[0] + 0.75) >= 0.00001) return;
  // Gives -0.75 at 16:9 and -0.375 at 32:9, in step with the scale hook above.
  ctx.f[0] = double(float(-1.3333333333333333 / LockedAspect()));
}

void ZtrHudAspectHook(rex::PPCContext& ctx, uint8_t* /*base*/) {
  if (!IsWidescreenActive() || std::fabs(ctx.f[0] - 0.5625) >= 0.00001) return;
  // The game's 0.5625 is 9 / 16, height over width; at 32:9 it becomes 0.28125.
  ctx.f[0] = double(float(1.0 / LockedAspect()));
}

ZTR_GUEST_OVERRIDE(image::Read(image::kGameConstruct), GameConstructOverride);
ZTR_GUEST_HOOK(zt::guest::ui::kWidenUiViewHook, ZtrWidenUiViewHook);
ZTR_GUEST_HOOK(zt::guest::ui::kUiScaleXHook, ZtrUiScaleXHook);
ZTR_GUEST_HOOK(zt::guest::ui::kUiOffsetXHook, ZtrUiOffsetXHook);
ZTR_GUEST_HOOK(zt::guest::gameplay::kHudAspectHook, ZtrHudAspectHook);

namespace internal {
void ResetWidescreenState() {
  widescreen::internal::ResetAspectState();
  widescreen::internal::ResetLayoutState();
  widescreen::internal::ResetScreenState();
}
}  // namespace internal

}  // namespace ztr
