// The 16 built-in vertex programs. A 4x4 matrix constant holds one
// register per output component, so a transformed position is four dot
// products with consecutive registers.
#include <array>
#include <string_view>

#include "game/guest/shaders/builtin_glsl.h"
#include "game/guest/shaders/builtin_programs.h"

namespace zt::guest::shaders {
namespace {

constexpr std::string_view kCommon = R"(
vec4 b_transform(vec4 p, int r) { return vec4(dot(p, c[r]), dot(p, c[r + 1]), dot(p, c[r + 2]), dot(p, c[r + 3])); }
// x and y of a projected position from [-1, 1] to [0, 1], y flipped; z and w kept.
vec4 b_project(vec4 q) { return vec4(0.5 * q.x + 0.5, -0.5 * q.y + 0.5, q.z, q.w); }
)";

// Steps shared by the city programs: clip position, world normal, world
// position and surface coordinate.
constexpr std::string_view kCitySteps = R"(
void b_city() {
  vec4 clip = b_transform(POSITION0, 0);
  o_position = clip;
  o_r3 = clip;
  vec3 n = NORMAL0.xyz;
  o_r0 = vec4(dot(n, c[4].xyz), dot(n, c[5].xyz), dot(n, c[6].xyz), 0.0);
  o_r2 = vec4(dot(POSITION0, c[4]), dot(POSITION0, c[5]), dot(POSITION0, c[6]), 0.0);
  o_r1 = vec4(TEXCOORD0.xy, 0.0, 0.0);
}
)";

constexpr std::array<std::string_view, 16> kBodies = {
    // V01 CityVS
    R"(void zt_main() {
  b_city();
  o_r4 = b_project(b_transform(POSITION0, 12));
})",
    // V02 CityShadowVS
    R"(void zt_main() {
  b_city();
  o_r4 = b_project(b_transform(POSITION0, 8));
  o_r5 = b_project(b_transform(POSITION0, 12));
})",
    // V03 CityMirrorVS
    R"(void zt_main() { b_city(); })",
    // V04 ScreenQuadVS
    R"(void zt_main() {
  o_position = POSITION0;
  o_r0 = vec4(TEXCOORD0.xy, 0.0, 0.0);
})",
    // V05 WaterVS
    R"(void zt_main() {
  vec4 clip = b_transform(POSITION0, 0);
  o_position = clip;
  o_r0 = b_transform(POSITION0, 4);
  o_r1 = b_project(clip);
})",
    // V06 NoiseQuadVS: the corner's signs, 0 for an exact 0.
    R"(float b_sign(float v) { return float(v > -v) - float(-v > v); }
void zt_main() {
  o_position = vec4(POSITION0.xy, 0.0, 1.0);
  o_r0 = vec4(0.5 * b_sign(POSITION0.x) + 0.5, 0.5 * b_sign(POSITION0.y) + 0.5, 0.0, 0.0);
})",
    // V07 BonusPointVS
    R"(void zt_main() {
  vec4 clip = b_transform(POSITION0, 0);
  o_position = clip;
  o_r0 = clip;
  o_r1 = COLOR0;
  o_point_size = PSIZE0.x;
})",
    // V08 ClipPassVS
    R"(void zt_main() { o_position = POSITION0; })",
    // V09 LitSpriteVS: six point lights, then the ambient colour.
    R"(void zt_main() {
  o_position = b_transform(POSITION0, 0);
  o_r0 = vec4(TEXCOORD0.xy, 0.0, 0.0);
  vec4 s = COLOR1;
  for (int i = 0; i < 6; ++i) {
    vec3 d = c[8 + i].xyz - POSITION0.xyz;
    float intensity = c[16 + i].w * (1.0 / (1.0 + 0.000005 * dot(d, d)));
    s += intensity * vec4(c[16 + i].rgb, 1.0);
  }
  vec4 ambient = c[4];
  o_r1.rgb = COLOR0.rgb * (s.rgb * 0.45 / ambient.w + ambient.rgb);
  o_r1.a = COLOR0.a * ambient.w * (0.5 * clamp(s.a, 0.0, 1.0) + 0.5);
})",
    // V10 DepthOnlyVS
    R"(void zt_main() { o_position = b_transform(POSITION0, 0); })",
    // V11 LightPointVS
    R"(void zt_main() {
  o_position = b_transform(POSITION0, 0);
  o_r0 = COLOR0;
  o_point_size = PSIZE0.x;
})",
    // V12 SparkFlickerVS: the flicker texture read at level 0.
    R"(void zt_main() {
  o_position = b_transform(POSITION0, 0);
  vec2 at = vec2(0.02 * (POSITION0.x + POSITION0.y - POSITION0.z), 4.0 * c[32].x);
  float s = textureLod(vs0, at, 0.0).r;
  float f = clamp(1.0 - TEXCOORD1.x * s, 0.0, 1.0);
  o_r0 = COLOR0 * c[4].x * f;
  o_r1 = vec4(TEXCOORD0.xy, 0.0, 0.0);
})",
    // V13 SparkVS
    R"(void zt_main() {
  o_position = b_transform(POSITION0, 0);
  o_r0 = COLOR0 * c[4].x;
  o_r1 = vec4(TEXCOORD0.xy, 0.0, 0.0);
})",
    // V14 RingVS
    R"(void zt_main() {
  o_position = vec4(POSITION0.xy, 0.0, 1.0);
  o_r0 = vec4(TEXCOORD0.xy, 0.0, 0.0);
  o_r1 = vec4(TEXCOORD1.x, 0.0, 0.0, 0.0);
})",
    // V15 OverlayVS
    R"(void zt_main() {
  o_position = POSITION0;
  o_r0 = vec4(TEXCOORD0.xy, 0.0, 0.0);
  o_r1 = COLOR0;
})",
    // V16 SolidVS
    R"(void zt_main() { o_position = b_transform(POSITION0, 0); })",
};

}  // namespace

std::string VertexProgramBody(uint32_t number) {
  if (number < 1 || number > kBodies.size()) return {};
  std::string body(kCommon);
  if (number <= 3) body += kCitySteps;
  body += kBodies[number - 1];
  body += '\n';
  return body;
}

std::string BuiltinProgramBody(uint32_t program) {
  if (program < kVertexProgramCount) return VertexProgramBody(program + 1);
  const uint32_t number = program - kVertexProgramCount + 1;
  std::string body = ScenePixelProgramBody(number);
  return body.empty() ? ScreenPixelProgramBody(number) : body;
}

}  // namespace zt::guest::shaders
