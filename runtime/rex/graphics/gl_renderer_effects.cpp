// The fireworks' effects of the OpenGL back-end: the city lit by the
// fireworks near it, the water's highlight and wash in their colour, and
// the sparks drawn once more with the mirror camera. The strengths come
// from the graphics controls, the tuning values from their flags by name,
// the lights from the game's frame; all are taken afresh for every list.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "runtime/rex/cvar.h"
#include "runtime/rex/graphics/gl_renderer.h"
#include "runtime/rex/logging.h"

namespace rex::graphics {
namespace {

// The flag's value; `fallback` for a flag that is not there or not a number.
float FlagValue(std::string_view name, float fallback) {
  const std::string text = cvar::GetFlagByName(name);
  if (text.empty()) return fallback;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(v) || !std::isfinite(float(v))) return fallback;
  return float(v);
}

// Keeps the products the shading makes finite.
constexpr float kMostLight = 1e30f;
constexpr float kMostStandoff = 1e15f;

}  // namespace

FireworkTuning ReadFireworkTuning() {
  FireworkTuning t;
  t.ceiling = std::max(FlagValue("city_light_ceiling", t.ceiling), 0.0f);
  t.standoff = std::clamp(FlagValue("city_light_standoff", t.standoff), 1.0f, kMostStandoff);
  t.spread = std::max(FlagValue("water_glow_spread", t.spread), 1.0f);
  t.wash = std::clamp(FlagValue("water_glow_wash", t.wash), 0.0f, 1.0f);
  return t;
}

FireworkEffects ComputeFireworkEffects(float city_lighting, float water_glow, bool water_reflections,
                                       const FireworkTuning& tuning, const FireworkLights& lights) {
  FireworkEffects e;
  const uint32_t n = std::min<uint32_t>(lights.count, uint32_t(kMaxFireworkLights));
  const float city = std::isnan(city_lighting) ? 0.0f : std::clamp(city_lighting, 0.0f, kMaxCityLighting);
  const float glow = std::isnan(water_glow) ? 0.0f : std::clamp(water_glow, 0.0f, kMaxWaterGlow);
  const float full = std::isfinite(lights.full_intensity) ? std::max(lights.full_intensity, 0.0f) : 0.0f;
  if (city > 0 && n > 0) {
    e.city = {city, city >= kUncappedCityLighting ? -1.0f : tuning.ceiling, tuning.standoff * tuning.standoff,
              float(n)};
  }
  if (glow > 0 && n > 0) e.water = {glow, std::max(tuning.spread, 1.0f), std::clamp(tuning.wash, 0.0f, 1.0f), float(n)};
  if (e.city[0] > 0 || e.water[0] > 0) {
    for (uint32_t i = 0; i < n; ++i) {
      const FireworkLight& l = lights.lights[i];
      const float strength = std::isfinite(l.strength) ? std::clamp(l.strength, 0.0f, 1.0f) : 0.0f;
      for (int k = 0; k < 3; ++k) {
        e.positions[4 * i + k] = l.position[size_t(k)];
        e.colours[4 * i + k] = l.colour[size_t(k)];
      }
      e.positions[4 * i + 3] = std::min(strength * full * e.city[0], kMostLight);
      e.colours[4 * i + 3] = strength * e.water[0];
    }
  }
  if (water_reflections && lights.mirror) {
    e.reflections = true;
    e.mirror = lights.mirror_view_projection;
  }
  return e;
}

void GlRenderer::UpdateFireworkEffects() {
  const FireworkControls controls = CurrentFireworkControls();
  const FireworkTuning tuning = ReadFireworkTuning();
  const FireworkEffects e = ComputeFireworkEffects(controls.city_lighting, controls.water_glow,
                                                   controls.water_reflections, tuning, CurrentFireworkLights());
  if (!(e == effects_)) {
    effects_ = e;
    ++effects_serial_;
  }
  // What is on, logged when it changes (the first time: at start).
  std::string on;
  auto add = [&](const std::string& part) { on += (on.empty() ? "" : "; ") + part; };
  if (controls.city_lighting > 0) {
    add(controls.city_lighting >= kUncappedCityLighting
            ? fmt::format("city lighting {:g} (no ceiling, standoff {:g})", controls.city_lighting, tuning.standoff)
            : fmt::format("city lighting {:g} (ceiling {:g}, standoff {:g})", controls.city_lighting, tuning.ceiling,
                          tuning.standoff));
  }
  if (controls.water_glow > 0) {
    add(fmt::format("water glow {:g} (spread {:g}, wash {:g})", controls.water_glow, tuning.spread, tuning.wash));
  }
  if (controls.water_reflections) add("water reflections");
  if (on != effects_logged_) {
    REX_CORE_INFO("[gl] firework effects: {}", on.empty() ? "none" : on);
    effects_logged_ = on;
  }
}

void GlRenderer::SetEffectUniforms(Linked& linked) {
  if (linked.effects_serial == effects_serial_) return;
  linked.effects_serial = effects_serial_;
  if (linked.city_lighting >= 0) glUniform4fv(linked.city_lighting, 1, effects_.city.data());
  if (linked.water_glow >= 0) glUniform4fv(linked.water_glow, 1, effects_.water.data());
  if (linked.light_positions >= 0) {
    glUniform4fv(linked.light_positions, GLsizei(kMaxFireworkLights), effects_.positions.data());
  }
  if (linked.light_colours >= 0) {
    glUniform4fv(linked.light_colours, GLsizei(kMaxFireworkLights), effects_.colours.data());
  }
}

}  // namespace rex::graphics
