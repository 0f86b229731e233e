#include "runtime/rex/display.h"

#include <atomic>
#include <cmath>

#ifdef _WIN32
#include <windows.h>
#endif

namespace rex::display {
namespace {

// NaN while no override is set.
std::atomic<double> g_override{std::nan("")};

}  // namespace

double MainDisplayRefreshRate() {
  double fixed = g_override.load();
  if (!std::isnan(fixed)) return fixed;
#ifdef _WIN32
  DEVMODEW mode{};
  mode.dmSize = sizeof(mode);
  if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return 0;
  return static_cast<double>(mode.dmDisplayFrequency);
#else
  // No display server is asked here; callers treat 0 as unknown.
  return 0;
#endif
}

void SetRefreshRateOverride(std::optional<double> hz) { g_override.store(hz ? *hz : std::nan("")); }

}  // namespace rex::display
