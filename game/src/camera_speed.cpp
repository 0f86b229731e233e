/*
 * Slows a song's camera by scaling the time at which its paths are evaluated. The loader override
 * notes the address of a path object whose file name has one of three endings, and a camera file
 * also turns the flag into a factor. The evaluator override then multiplies the time by that
 * factor for the noted addresses and passes other paths on as they are. Because the factor is
 * taken at a camera load, a flag changed in mid-song waits for the next one.
 */
#include "game/src/camera_speed.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <string>
#include <string_view>

#include "game/guest/image_data.h"
#include "game/src/guest_overrides.h"
#include "game/src/host_flags.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace ztr {
namespace {
namespace image = zt::guest::image;

ZTR_FLAG(int32_t, camera_speed, 100,
         "Camera Speed: how fast a song's camera (and the launch and burst points with it) "
         "travels along its path, in percent (0 to 100)");

constexpr uint32_t kNoObject = 0x10000;
constexpr uint32_t kMaxName = 260;

std::atomic<uint32_t> g_camera_path{0};
std::atomic<uint32_t> g_launch_path{0};
std::atomic<uint32_t> g_burst_path{0};
std::atomic<float> g_factor{1.0f};

// The file name at `address`, at most 260 characters; the readable part of
// it when it runs into memory that is not there.
std::string ReadName(const rex::Memory& m, uint32_t address) {
  std::string name;
  for (uint32_t i = 0; i < kMaxName && m.IsCommitted(address + i, 1); ++i) {
    const char c = char(m.Read<uint8_t>(address + i));
    if (c == 0) break;
    name.push_back(c);
  }
  return name;
}

bool EndsWithIgnoringCase(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  const std::string_view tail = name.substr(name.size() - ending.size());
  return std::equal(tail.begin(), tail.end(), ending.begin(), ending.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

void CameraSpeedOverride(rex::PPCContext& ctx, uint8_t*) {
  // Both registers are read before the replaced loader runs, since it is free to overwrite them.
  const uint32_t path = uint32_t(ctx.r[3]);
  const uint32_t name_address = uint32_t(ctx.r[4]);
  const std::string name = name_address >= kNoObject ? ReadName(*ctx.memory, name_address) : std::string();
  CallReplaced(ctx, image::Read(image::kLoadSongPath));
  // Each ending has 14 characters, so 13 or fewer cannot match; this also drops the empty name of
  // an address below kNoObject.
  if (name.size() <= 13) return;
  if (EndsWithIgnoringCase(name, "_SplCamera.spl")) {
    g_camera_path.exchange(path);
    // 150 is held to 100; 50 gives the factor 0.5, so a time of 12 is evaluated as 6, and 0 holds
    // the path at time 0.
    const int32_t percent = std::clamp(FLAG_camera_speed.get(), 0, 100);
    g_factor.exchange(float(percent) / 100.0f);
    REX_CORE_INFO("[camera] song path {} at {:08X}: camera speed {}%", name, path, percent);
  } else if (EndsWithIgnoringCase(name, "_SplLaunch.spl")) {
    g_launch_path.exchange(path);
  } else if (EndsWithIgnoringCase(name, "_SplTarget.spl")) {
    g_burst_path.exchange(path);
  }
}

void CameraPathStepOverride(rex::PPCContext& ctx, uint8_t*) {
  const uint32_t path = uint32_t(ctx.r[4]);
  const float factor = g_factor.load();
  // The noted addresses are 0 until a load, so a null path must be ruled out first. At factor 1
  // the time passes through without being rounded.
  if (path != 0 && factor != 1.0f &&
      (path == g_camera_path.load() || path == g_launch_path.load() || path == g_burst_path.load())) {
    ctx.f[1] = double(float(double(factor) * ctx.f[1]));
  }
  CallReplaced(ctx, image::Read(image::kEvaluatePath));
}

namespace internal {
void ResetCameraSpeedState() {
  g_camera_path.store(0);
  g_launch_path.store(0);
  g_burst_path.store(0);
  g_factor.store(1.0f);
}
}  // namespace internal

ZTR_GUEST_OVERRIDE(zt::guest::image::Read(zt::guest::image::kLoadSongPath), CameraSpeedOverride);
ZTR_GUEST_OVERRIDE(zt::guest::image::Read(zt::guest::image::kEvaluatePath), CameraPathStepOverride);

}  // namespace ztr
