/*
 * Keeps two shared values for the graphics layer, each under its own lock: the control state and
 * the latest firework lights. A setter changes the state through Change, which stamps a new
 * generation on it; readers get copies, so nothing they hold points into the shared state. A
 * reader can poll GraphicsControlsGeneration without a lock and copy the state when the number has
 * moved. Firework lights bypass the generation.
 */
#include "runtime/rex/graphics/graphics_controls.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace rex::graphics {
namespace {

std::mutex g_mutex;
GraphicsControlState g_state;
std::atomic<uint64_t> g_generation{0};
std::mutex g_lights_mutex;
FireworkLights g_lights;

// Runs the change and stamps the generation under one lock, so a copy never pairs new values with
// an old number. The callback must not take g_mutex, which is not recursive.
template <typename F>
void Change(F&& change) {
  std::lock_guard lock(g_mutex);
  change(g_state);
  g_state.generation = g_generation.fetch_add(1, std::memory_order_acq_rel) + 1;
}

// Not a number counts as off.
float Strength(float v, float most) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, most); }

bool Finite(const float* v, size_t n) {
  return std::all_of(v, v + n, [](float x) { return std::isfinite(x); });
}

}  // namespace

void SetHiddenDraws(const uint64_t* vertex_keys, const uint64_t* pixel_keys, size_t count) {
  Change([&](GraphicsControlState& s) {
    // One null array empties both lists, which keeps them the same length.
    if (vertex_keys == nullptr || pixel_keys == nullptr) count = 0;
    s.hidden_vertex_keys.assign(vertex_keys, vertex_keys + count);
    s.hidden_pixel_keys.assign(pixel_keys, pixel_keys + count);
  });
}

void SetHiddenDrawsActive(bool active) {
  {
    // This lock must end before Change, which takes the same mutex.
    std::lock_guard lock(g_mutex);
    if (g_state.hidden_draws_active == active) return;  // set every frame: no change, no new generation
  }
  Change([&](GraphicsControlState& s) { s.hidden_draws_active = active; });
}

void RequestDrawDump(uint32_t kind) {
  Change([&](GraphicsControlState& s) { s.draw_dump_kind = kind; });
}

// Reads and clears in one locked step, so a request is handed out once. The generation stays as it
// was.
uint32_t TakeDrawDumpRequest() {
  std::lock_guard lock(g_mutex);
  uint32_t kind = g_state.draw_dump_kind;
  g_state.draw_dump_kind = 0;
  return kind;
}

void SetCityLighting(float strength) {
  Change([&](GraphicsControlState& s) { s.city_lighting = Strength(strength, kMaxCityLighting); });
}

void SetWaterGlow(float strength) {
  Change([&](GraphicsControlState& s) { s.water_glow = Strength(strength, kMaxWaterGlow); });
}

void SetWaterReflections(bool on) {
  Change([&](GraphicsControlState& s) { s.water_reflections = on; });
}

void SetConstantWatch(uint64_t key) {
  Change([&](GraphicsControlState& s) { s.constant_watch = key; });
}

void SetOutputGlowMask(const uint8_t* mask, uint32_t width, uint32_t height) {
  Change([&](GraphicsControlState& s) {
    if (mask == nullptr) width = height = 0;
    s.glow_mask.assign(mask, mask + size_t(width) * height);
    s.glow_mask_width = width;
    s.glow_mask_height = height;
  });
}

void SetFireworkLights(const FireworkLights& lights) {
  FireworkLights kept;
  // The cap comes before the checks: of ten lights with the second unusable, the first eight are
  // looked at and seven kept.
  const uint32_t count = std::min<uint32_t>(lights.count, uint32_t(kMaxFireworkLights));
  for (uint32_t i = 0; i < count; ++i) {
    const FireworkLight& l = lights.lights[i];
    if (!Finite(l.position.data(), 3) || !Finite(l.colour.data(), 3) || !std::isfinite(l.strength) ||
        !(l.strength > 0)) {
      continue;
    }
    kept.lights[kept.count++] = l;
  }
  kept.full_intensity = std::isfinite(lights.full_intensity) ? std::max(lights.full_intensity, 0.0f) : 0.0f;
  if (lights.mirror && Finite(lights.mirror_view_projection.data(), 16)) {
    kept.mirror = true;
    kept.mirror_view_projection = lights.mirror_view_projection;
  }
  std::lock_guard lock(g_lights_mutex);
  g_lights = kept;
}

FireworkLights CurrentFireworkLights() {
  std::lock_guard lock(g_lights_mutex);
  return g_lights;
}

GraphicsControlState GraphicsControls() {
  std::lock_guard lock(g_mutex);
  return g_state;
}

FireworkControls CurrentFireworkControls() {
  std::lock_guard lock(g_mutex);
  return {g_state.city_lighting, g_state.water_glow, g_state.water_reflections};
}

uint64_t GraphicsControlsGeneration() { return g_generation.load(std::memory_order_acquire); }

namespace internal {
void ResetGraphicsControls() {
  // The counter runs on through a reset, since Change stamps the fresh state with the next number.
  Change([](GraphicsControlState& s) { s = GraphicsControlState{}; });
  std::lock_guard lock(g_lights_mutex);
  g_lights = FireworkLights{};
}
}  // namespace internal

}  // namespace rex::graphics
