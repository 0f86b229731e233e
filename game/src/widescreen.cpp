#include "game/src/widescreen.h"

#include <atomic>
#include <mutex>
#include <string>

#include "game/src/settings.h"

namespace ztr {
namespace {

std::mutex g_mutex;
std::function<double()> g_window_aspect;
std::atomic<uint8_t*> g_base{nullptr};

}  // namespace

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

namespace internal {
void ResetWidescreenState() {
  SetWindowAspectProvider(nullptr);
  g_base.store(nullptr);
}
}  // namespace internal

}  // namespace ztr
