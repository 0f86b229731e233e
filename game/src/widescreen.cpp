#include "game/src/widescreen.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "game/guest/image_data.h"
#include "game/src/autoplay.h"
#include "game/src/guest_overrides.h"
#include "game/src/modifiers.h"
#include "game/src/settings.h"
#include "game/src/song_clock.h"
#include "game/src/song_length.h"
#include "runtime/rex/ppc/context.h"

namespace ztr {
namespace {

std::mutex g_mutex;
std::function<double()> g_window_aspect;
std::atomic<uint8_t*> g_base{nullptr};

}  // namespace

ZTR_GUEST_OVERRIDE(zt::guest::image::Read(zt::guest::image::kUiFrame), UiLayoutOverride);

bool IsWidescreenActive() {
  std::string aspect = ReadFlagOrEnv("aspect_ratio");
  return !aspect.empty() && aspect != "16:9";
}

void SetWindowAspectProvider(std::function<double()> provider) {
  std::lock_guard lock(g_mutex);
  g_window_aspect = std::move(provider);
}

double WindowAspect() {
  std::function<double()> provider;
  {
    std::lock_guard lock(g_mutex);
    provider = g_window_aspect;
  }
  return provider ? provider() : 0.0;
}

void ApplyAspect(uint8_t* base) { g_base.store(base, std::memory_order_release); }

uint8_t* GuestMemoryBase() { return g_base.load(std::memory_order_acquire); }

double AspectRatio() { return 16.0 / 9.0; }

void UiLayoutOverride(rex::PPCContext& ctx, uint8_t* base) {
  g_base.store(base, std::memory_order_release);
  CallReplaced(ctx, zt::guest::image::Read(zt::guest::image::kUiFrame));
  UpdateNoBackground(base);
}

void NoteUiScriptLoaded(const char* name) {
  if (name == nullptr) return;
  std::string_view view(name);
  if (view.starts_with("orig:")) name += 5;
  ModifiersNoteUiScript(name);
  AutoplayNoteUiScript(name);
  SongLengthNoteUiScript(name);
  if (std::string_view(name).starts_with("Ingame\\GetReady")) RequestSongClockReset();
}

namespace internal {
void ResetWidescreenState() {
  SetWindowAspectProvider(nullptr);
  g_base.store(nullptr);
}
}  // namespace internal

}  // namespace ztr
