#include "runtime/rex/graphics/graphics_controls.h"

#include <atomic>
#include <mutex>

namespace rex::graphics {
namespace {

std::mutex g_mutex;
GraphicsControlState g_state;
std::atomic<uint64_t> g_generation{0};

template <typename F>
void Change(F&& change) {
  std::lock_guard lock(g_mutex);
  change(g_state);
  g_state.generation = g_generation.fetch_add(1, std::memory_order_acq_rel) + 1;
}

}  // namespace

void SetHiddenDraws(const uint64_t* vertex_keys, const uint64_t* pixel_keys, size_t count) {
  Change([&](GraphicsControlState& s) {
    if (vertex_keys == nullptr || pixel_keys == nullptr) count = 0;
    s.hidden_vertex_keys.assign(vertex_keys, vertex_keys + count);
    s.hidden_pixel_keys.assign(pixel_keys, pixel_keys + count);
  });
}

void SetHiddenDrawsActive(bool active) {
  {
    std::lock_guard lock(g_mutex);
    if (g_state.hidden_draws_active == active) return;  // set every frame: no change, no new generation
  }
  Change([&](GraphicsControlState& s) { s.hidden_draws_active = active; });
}

void RequestDrawDump(uint32_t kind) {
  Change([&](GraphicsControlState& s) { s.draw_dump_kind = kind; });
}

uint32_t TakeDrawDumpRequest() {
  std::lock_guard lock(g_mutex);
  uint32_t kind = g_state.draw_dump_kind;
  g_state.draw_dump_kind = 0;
  return kind;
}

void SetCityLighting(float strength) {
  Change([&](GraphicsControlState& s) { s.city_lighting = strength; });
}

void SetWaterGlow(float strength) {
  Change([&](GraphicsControlState& s) { s.water_glow = strength; });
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

GraphicsControlState GraphicsControls() {
  std::lock_guard lock(g_mutex);
  return g_state;
}

uint64_t GraphicsControlsGeneration() { return g_generation.load(std::memory_order_acquire); }

namespace internal {
void ResetGraphicsControls() {
  Change([](GraphicsControlState& s) { s = GraphicsControlState{}; });
}
}  // namespace internal

}  // namespace rex::graphics
