#pragma once
// Controls that the game program's host modules hand to the graphics layer:
// draws to leave out, a one-frame draw dump, the fireworks' lighting of the
// city and the water, a watched shader constant and the output glow mask.
// Each value holds until it is set again; GraphicsControls() gives a
// consistent copy of them all. Thread-safe.
//
// Besides them, the game's frame hands over where its fireworks are
// (SetFireworkLights), each frame, kept apart from the controls so that
// the per-frame hand-over does not count as a change of them.
#include <array>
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

// The strengths' ranges: a value outside is held to them, one that is not
// a number counts as 0 (off).
inline constexpr float kMaxCityLighting = 64.0f;
inline constexpr float kMaxWaterGlow = 8.0f;

// One firework light in the world space of the city's programs.
struct FireworkLight {
  std::array<float, 3> position{};
  std::array<float, 3> colour{};
  float strength = 0;  // 1 = at full strength (as when the burst went off), 0 = gone
};
inline constexpr size_t kMaxFireworkLights = 8;

// A frame's fireworks as the game's frame hands them over.
struct FireworkLights {
  std::array<FireworkLight, kMaxFireworkLights> lights{};
  uint32_t count = 0;
  // What a light at strength 1 gives a surface at distance d: its colour
  // times this over d squared (the game's own flash at its peak).
  float full_intensity = 0;
  // The mirror camera's view-projection (four rows, each dotted with the
  // world position), as the reflection view draws with it; `mirror` false
  // when the frame has none.
  std::array<float, 16> mirror_view_projection{};
  bool mirror = false;
};

// Two arrays of `count` keys each; a null array with a count of 0 clears
// the list.
void SetHiddenDraws(const uint64_t* vertex_keys, const uint64_t* pixel_keys, size_t count);
void SetHiddenDrawsActive(bool active);
void RequestDrawDump(uint32_t kind);
// Takes the pending draw dump request: its kind, 0 when there is none.
uint32_t TakeDrawDumpRequest();
// 0 = the game's own look; held to 0..kMaxCityLighting.
void SetCityLighting(float strength);
// 0 = off; held to 0..kMaxWaterGlow.
void SetWaterGlow(float strength);
void SetWaterReflections(bool on);
void SetConstantWatch(uint64_t key);
void SetOutputGlowMask(const uint8_t* mask, uint32_t width, uint32_t height);

// The frame's firework lights: lights past kMaxFireworkLights are left
// out, and values that are not finite make that light (or the mirror
// camera) count as absent.
void SetFireworkLights(const FireworkLights& lights);
FireworkLights CurrentFireworkLights();

GraphicsControlState GraphicsControls();
// The three fireworks' controls alone (city lighting, water glow, water
// reflections), without copying the rest.
struct FireworkControls {
  float city_lighting = 0;
  float water_glow = 0;
  bool water_reflections = false;
};
FireworkControls CurrentFireworkControls();
// The change count alone, without a copy.
uint64_t GraphicsControlsGeneration();

namespace internal {
void ResetGraphicsControls();
}  // namespace internal

}  // namespace rex::graphics
