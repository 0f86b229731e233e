// The built-in pixel programs that colour scene geometry and sprites. The
// city programs read NORMAL0 in v0, the surface coordinate in v1, the
// world position in v2 and the clip position in v3; the bonus band is the
// clip x between minMax.x and minMax.y, both strict. The light the city
// programs give a surface and the water's colour pass through the graphics
// layer's fireworks' effects (zt_city_light, zt_water_light), which leave
// them as they are while those effects are off.
#include <iterator>
#include <string_view>

#include "game/guest/shaders/builtin_glsl.h"

namespace zt::guest::shaders {
namespace {

constexpr std::string_view kBand = R"(
float b_band(float x, float factor, vec4 min_max) { return factor * float(x > min_max.x) * float(min_max.y > x); }
)";

// Steps shared by the city programs (constants at the same registers in
// all four); each program takes the ones it uses.
enum Step : uint32_t { kDiffuse = 1, kUpLight = 2, kFirework = 4, kMask = 8, kReflection = 16, kFog = 32, kGlow = 64 };
// Entry k is the text for the Step bit 1 << k, so this order and the enum's values must change
// together. The glow text calls b_band, which the builder places before all of them. For a diffuse
// alpha between 0 and 1 the window mask and the base alpha come out as the same number: 0.25 gives
// 0.5 for both, and 0.5 or more gives 0. With a positive scale in c[13].x the fog amount stays 0
// until w passes c[12].x.
constexpr std::string_view kSteps[] = {
    R"(float b_diffuse(vec3 n, vec3 p) { return clamp(dot(n, normalize(c[2].xyz - p)), 0.0, 1.0); }
)",
    R"(float b_up_light(vec3 p) { return clamp((c[6].x - p.y) / c[6].x, 0.0, 1.0); }
)",
    R"(// Inverse square, unclamped.
vec3 b_firework(vec3 p) {
  vec3 d = p - c[15].xyz;
  return c[16].rgb * c[17].x / dot(d, d);
}
)",
    R"(float b_window_mask(vec4 diffuse) { return clamp(1.0 - 2.0 * diffuse.a, 0.0, 1.0); }
float b_base_alpha(vec4 diffuse) { return 2.0 * clamp(0.5 - diffuse.a, 0.0, 1.0); }
)",
    R"(vec3 b_reflection_mix(vec3 lit, vec4 diffuse, vec3 n, vec3 p, float m) {
  vec3 view = normalize(p - c[0].xyz);
  vec3 r = view - 2.0 * dot(view, n) * n;
  return mix(lit, texture(s1, r).rgb * c[18].x + diffuse.rgb, m);
}
)",
    R"(vec4 b_fog(vec3 rgb, float alpha, float w) {
  float f = clamp(c[13].x * (w - c[12].x), 0.0, 1.0);
  return vec4(mix(rgb, c[14].rgb, f), mix(alpha, c[14].w, f));
}
)",
    R"(vec4 b_window_glow(vec4 colour, vec3 p, float m) {
  vec4 window = texture(s2, 0.00001 * length(p - c[19].xyz));
  return mix(colour, 4.0 * window * m, b_band(v3.x / v3.w, c[11].x, c[32]));
}
)",
};
// All seven steps. The shadow program takes kFog out of this set, in line with its constant table,
// which has no fog registers 12 to 14.
constexpr uint32_t kCityPSSteps = kDiffuse | kUpLight | kFirework | kMask | kReflection | kFog | kGlow;

// One pixel program as data; ScenePixelProgramBody joins the chosen steps and the text into a
// complete body.
struct Body {
  uint32_t number;
  // Step bits whose helpers go in front of the text. If the text calls a helper whose bit is not
  // set, the name is undeclared and the GLSL does not compile. With 0 the text still has b_band.
  uint32_t steps;
  std::string_view text;
};

// The P numbers missing here are those of the screen passes. In CityShadowPS each of the four taps
// gives 0.75 or 1, so two shadowed taps make a factor of 0.875; it dims the direct light but not
// the light texture or the firework. CityLitPS multiplies its colour by 1 minus the band, so a
// bonus factor of 1 turns the band black. SoftPointPS raises its falloff to the fourth power:
// halfway to the edge 0.75 becomes about 0.32.
constexpr Body kBodies[] = {
    {1, kCityPSSteps, R"(void zt_main() {  // CityPS
  vec3 n = normalize(v0.xyz);
  vec3 p = v2.xyz;
  vec4 diffuse = texture(s0, v1.xy);
  float h = b_up_light(p);
  vec3 lit = zt_city_light(p, h * h * h * c[7].rgb + b_diffuse(n, p) * c[5].rgb + c[1].rgb + b_firework(p)) * diffuse.rgb;
  float m = b_window_mask(diffuse);
  vec4 fogged = b_fog(b_reflection_mix(lit, diffuse, n, p, m), b_base_alpha(diffuse), v3.w);
  o_colour = b_window_glow(fogged, p, m);
})"},
    {2, kCityPSSteps & ~kFog, R"(// A texel offset must be a constant: one tap of the shadow test.
#define b_shadow_tap(offset) (v4.z > 1.01 * textureOffset(s5, v4.xy, offset).r ? 0.75 : 1.0)
void zt_main() {  // CityShadowPS
  vec3 n = normalize(v0.xyz);
  vec3 p = v2.xyz;
  vec4 diffuse = texture(s0, v1.xy);
  float shadow = 0.25 * (b_shadow_tap(ivec2(-1, -1)) + b_shadow_tap(ivec2(-1, 0)) + b_shadow_tap(ivec2(0, 0)) +
                         b_shadow_tap(ivec2(0, -1)));
  float h = b_up_light(p);
  vec3 direct = h * h * h * c[7].rgb + b_diffuse(n, p) * c[5].rgb + c[1].rgb;
  vec3 lit = zt_city_light(p, direct * shadow + 0.5 * texture(s6, v5.xy).rgb + b_firework(p)) * diffuse.rgb;
  float m = b_window_mask(diffuse);
  o_colour = b_window_glow(vec4(b_reflection_mix(lit, diffuse, n, p, m), b_base_alpha(diffuse)), p, m);
})"},
    {3, kMask | kReflection | kFog | kGlow, R"(void zt_main() {  // CityMirrorPS: only what lies above the water
  vec3 p = v2.xyz;
  if (!(p.y > c[33].x)) discard;
  vec3 n = normalize(v0.xyz);
  vec4 diffuse = texture(s0, v1.xy);
  float m = b_window_mask(diffuse);
  vec3 lit = diffuse.rgb * zt_city_light(p, c[1].rgb);
  vec4 fogged = b_fog(b_reflection_mix(lit, diffuse, n, p, m), b_base_alpha(diffuse), v3.w);
  o_colour = b_window_glow(fogged, p, m);
})"},
    {7, 0, R"(void zt_main() {  // WaterPS: v0 the world position, v1 the screen projection
  vec4 q = v0;
  vec4 s = v1;
  vec4 t = texture(s1, 0.0002 * q.xz);
  float g = exp2(-0.0000577078 * s.w);
  vec3 n = normalize(vec3(g * (2.0 * t.r - 1.0), 1.0 - g * (2.0 - 2.0 * t.g), g * (2.0 * t.b - 1.0)));
  vec2 uv = vec2(s.x / s.w + 0.06 * n.x + 0.5, s.y / s.w + 0.06 * n.z + 0.5);
  vec4 reflection = texture(s0, uv);
  vec4 view = normalize(q - c[0]);
  vec4 light = normalize(c[2] - q);
  float k = 1.0 - clamp(-dot(view.xyz, n), 0.0, 1.0) * c[13].x;
  vec4 r = light - 2.0 * dot(light.xyz, n) * vec4(n, 0.0);
  float spec = pow(clamp(dot(view, r), 0.0, 1.0), 0.1 * c[3].x);
  o_colour = zt_water_light(0.8 * k * k * k * reflection + 0.4 * c[12].x * (0.1 * c[1] + 0.35 * spec * c[4]), q.xyz,
                            view.xyz, n, 0.4 * c[12].x * 0.35);
})"},
    {9, 0, R"(void zt_main() {  // SkyPS: the nebula layers scroll apart in the bonus band
  vec2 uv = v1.xy;
  vec4 sky = texture(s0, uv);
  vec2 scroll = vec2(0.01 * c[33].x, 0.0);
  vec4 nebula = 0.5 * (texture(s4, uv + scroll) + texture(s4, uv - scroll));
  o_colour = vec4(mix(sky.rgb, nebula.rgb, b_band(v3.x / v3.w, c[11].x, c[32])), 0.0);
})"},
    {10, 0, R"(void zt_main() {  // BonusPointPS
  vec4 v = texture(s0, zt_point_coord) * v1 * b_band(v0.x / v0.w, c[11].x, c[32]);
  o_colour = 4.0 * v * v;
})"},
    {15, kDiffuse | kUpLight | kFirework, R"(void zt_main() {  // CityLitPS
  vec3 n = normalize(v0.xyz);
  vec3 p = v2.xyz;
  vec4 diffuse = texture(s0, v1.xy);
  vec3 u = pow(vec3(b_up_light(p)), c[10].rgb);
  float band = b_band(v3.x / v3.w, c[11].x, c[32]);
  vec3 light = 0.5 * texture(s6, v4.xy).rgb + u * c[7].rgb + b_diffuse(n, p) * c[5].rgb + c[1].rgb + b_firework(p);
  o_colour = vec4(zt_city_light(p, light) * diffuse.rgb * (1.0 - band), diffuse.a);
})"},
    {17, 0, R"(void zt_main() { o_colour = texture(s0, v0.xy) * v1; }  // TexturedColourPS)"},
    {18, 0, R"(void zt_main() {  // SoftPointPS
  vec2 e = 2.0 * zt_point_coord - 1.0;
  float a = clamp(1.0 - dot(e, e), 0.0, 1.0);
  o_colour = a * a * a * a * v0;
})"},
    {19, 0, R"(void zt_main() {  // SparkPS: shape in red, glow in green
  vec4 t = texture(s0, v1.xy);
  o_colour = vec4(t.r * v0.rgb + 0.5 * t.g * v0.a, 0.25 * t.g);
})"},
    {23, 0, R"(void zt_main() { o_colour = vec4(1.0); }  // WhitePS)"},
};

}  // namespace

// Finds the program by its P number and builds the GLSL in the order band, steps, body. An empty
// result means that the number is not a scene program, and BuiltinProgramBody relies on that to go
// on to the screen passes.
std::string ScenePixelProgramBody(uint32_t number) {
  for (const Body& body : kBodies) {
    if (body.number != number) continue;
    std::string text(kBand);
    for (uint32_t k = 0; k < std::size(kSteps); ++k) {
      // CityLitPS has steps 1 + 2 + 4 = 7, which takes entries 0 to 2; CityMirrorPS has 8 + 16 +
      // 32 + 64 = 120, which takes entries 3 to 6.
      if (body.steps & (1u << k)) text += kSteps[k];
    }
    text += body.text;
    // Some texts end in a // comment, so without this line break anything joined on after the body
    // would become part of that comment.
    text += '\n';
    return text;
  }
  return {};
}

}  // namespace zt::guest::shaders
