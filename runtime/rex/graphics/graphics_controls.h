#pragma once
// Controls that the game program's host modules hand to the graphics layer:
// draws to leave out, a one-frame draw dump, the fireworks' lighting of the
// city and the water, a watched shader constant and the output glow mask.
// Each value holds until it is set again; GraphicsControls() gives a
// consistent copy of them all. Thread-safe.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rex::graphics {

struct GraphicsControlState {
  // Draws whose bound vertex and pixel shader keys match a pair (0 = any)
  // are left out while the switch is on.
  std::vector<uint64_t> hidden_vertex_keys;
  std::vector<uint64_t> hidden_pixel_keys;
  bool hidden_draws_active = false;
  // The kind of the last draw dump asked for and not yet taken; 0 = none.
  uint32_t draw_dump_kind = 0;
  float city_lighting = 0.0f;
  float water_glow = 0.0f;
  bool water_reflections = false;
  uint64_t constant_watch = 0;
  // The interface's glow mask, width x height bytes, empty before the first.
  std::vector<uint8_t> glow_mask;
  uint32_t glow_mask_width = 0;
  uint32_t glow_mask_height = 0;
  // Counts every change, so that a reader can tell a new state cheaply.
  uint64_t generation = 0;
};

// Two arrays of `count` keys each; a null array with a count of 0 clears
// the list.
void SetHiddenDraws(const uint64_t* vertex_keys, const uint64_t* pixel_keys, size_t count);
void SetHiddenDrawsActive(bool active);
void RequestDrawDump(uint32_t kind);
// Takes the pending draw dump request: its kind, 0 when there is none.
uint32_t TakeDrawDumpRequest();
void SetCityLighting(float strength);
void SetWaterGlow(float strength);
void SetWaterReflections(bool on);
void SetConstantWatch(uint64_t key);
void SetOutputGlowMask(const uint8_t* mask, uint32_t width, uint32_t height);

GraphicsControlState GraphicsControls();
// The change count alone, without a copy.
uint64_t GraphicsControlsGeneration();

namespace internal {
void ResetGraphicsControls();
}  // namespace internal

}  // namespace rex::graphics
