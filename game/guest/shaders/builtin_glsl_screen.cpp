// The built-in screen-pass pixel programs: drawn over screen quads, they
// read earlier results through their samplers at the quad's coordinate
// (v0.xy). Neighbour taps at whole texels use the texture unit's offsets;
// the half-texel taps of the composite are computed from the texture size.
#include <string_view>

#include "game/guest/shaders/builtin_glsl.h"

namespace zt::guest::shaders {
namespace {

// The eleven blur weights for offsets -5..5 (they sum to 0.995).
constexpr std::string_view kBlurWeights = R"(
const float b_weights[11] = float[11](0.009, 0.027, 0.065, 0.121, 0.176, 0.199, 0.176, 0.121, 0.065, 0.027, 0.009);
)";

// The normal of a height field from its two differences, mapped to [0, 1].
constexpr std::string_view kNormalOut = R"(
vec4 b_normal_colour(float dx, float dz) { return vec4(0.5 * normalize(vec3(dx, 1.0, dz)) + 0.5, 1.0); }
)";

// The depth-of-field mix of a sharp and a blurred sample.
constexpr std::string_view kDepthOfField = R"(
vec4 b_depth_of_field(vec4 sharp, vec2 uv) {
  float t = clamp(sharp.a * c[2].x + clamp(c[0].x * (texture(s1, uv).r - c[1].x), 0.0, 1.0), 0.0, 1.0);
  return mix(sharp, texture(s2, uv), t);
}
)";

// One screen pass as data: an optional shared snippet and the program text that may call it.
struct Body {
  uint32_t number;
  // At most one snippet per program, placed in front of the text so that its names are declared
  // before use; empty where the program needs none. The depth-of-field snippet reads c[0] to c[2],
  // s1 and s2, so CompositePS and DepthOfFieldPS have to keep the same meaning for those
  // registers.
  std::string_view shared;
  std::string_view text;
};

// The weighted blurs run k from -5 to 5 and index with k + 5, so the centre tap takes 0.199.
// GlowCombinePS applies abs before pow because GLSL leaves pow undefined for a negative base. Red
// and blue of 0.5 in the ripple texture mean no shift, and 1 means a shift of 0.05. Downsample4PS
// keeps the largest alpha, so one tap of 1 among three of 0 stays 1 instead of 0.25. RingPS has d
// = 0 out to half the radius and peaks at d = 0.5, where 16 * 0.25 * 0.25 = 1.
constexpr Body kBodies[] = {
    {4, {}, R"(void zt_main() { o_colour = texture(s0, v0.xy); }  // CopyPS)"},
    {5, kBlurWeights, R"(void zt_main() {  // GlowBlurPS: each tap weighted by its own alpha
  vec4 sum = vec4(0.0);
  for (int k = -5; k <= 5; ++k) {
    vec4 s = texture(s0, v0.xy + float(k) * c[0].xy);
    sum += b_weights[k + 5] * s.a * s;
  }
  o_colour = sum;
})"},
    {6, kBlurWeights, R"(void zt_main() {  // GlowCombinePS: vertical blur at 1/180, raised and added
  vec4 blur = vec4(0.0);
  for (int k = -5; k <= 5; ++k) blur += b_weights[k + 5] * texture(s1, vec2(v0.x, v0.y + float(k) / 180.0));
  o_colour = texture(s0, v0.xy) + c[9].x * pow(abs(blur), vec4(c[8].x));
})"},
    {8, kNormalOut, R"(// fmod(x, 1) that keeps the sign of x.
float b_fraction(float x) { return x - trunc(x); }
float b_noise(float x, float y, float z) { return texture(s0, vec3(x, y, z)).r; }
void zt_main() {  // NoiseNormalPS
  float a = b_fraction(v0.x), b = b_fraction(v0.y), t = b_fraction(0.1 * c[0].x);
  const float d = 0.00390625;
  float dx = 8.0 * (b_noise(a + d, b, t) - b_noise(a - d, b, t));
  float dz = 8.0 * (b_noise(a, b + d, t) - b_noise(a, b - d, t));
  o_colour = b_normal_colour(dx, dz);
})"},
    {11, {}, R"(void zt_main() {  // Blur16PS: offsets and per-channel weights from constants
  vec4 sum = vec4(0.0);
  for (int k = 0; k < 16; ++k) sum += c[16 + k] * texture(s0, v0.xy + c[k].xy);
  o_colour = sum;
})"},
    {12, kDepthOfField, R"(void zt_main() {  // CompositePS
  vec2 uv = v0.xy;
  vec4 ripple = texture(s5, uv);
  vec2 moved = uv + 0.05 * (2.0 * ripple.rb - 1.0);
  float noise = 1.0 - 0.25 * texture(s4, vec2(10.0 * uv.x, 5.0 * uv.y)).r * (1.0 - c[3].x);
  vec2 half_texel = 0.5 / vec2(textureSize(s0, 0));
  vec4 sharp = 0.25 * (texture(s0, moved + half_texel) + texture(s0, moved + vec2(half_texel.x, -half_texel.y)) +
                       texture(s0, moved + vec2(-half_texel.x, half_texel.y)) + texture(s0, moved - half_texel));
  vec4 m = b_depth_of_field(sharp, moved);
  vec4 smoke = texture(s3, uv);
  vec3 rgb = mix(m.rgb, noise * smoke.rgb, noise * smoke.a);
  float g = clamp(0.2 * (2.0 * ripple.r - 1.0), 0.0, 1.0);
  o_colour = vec4(rgb + g, m.a + g);
})"},
    {13, kDepthOfField, R"(void zt_main() { o_colour = b_depth_of_field(texture(s0, v0.xy), v0.xy); }  // DepthOfFieldPS)"},
    {14, {}, R"(float b_depth(vec2 at, float stencil_weight) {
  return clamp(texture(s1, at).r - stencil_weight * texture(s2, at).b, 0.0, 1.0);
}
float b_edge(float centre, vec2 at) {
  return clamp(c[1].x * (1.0 / (b_depth(at, 2.0) + 0.00001) - 1.0 / (centre + 0.00001)), 0.0, 1.0);
}
void zt_main() {  // EdgeLinePS: outlines from depth steps, in the bonus band
  vec2 uv = v0.xy;
  float centre = b_depth(uv, 1.0);
  float e = clamp(b_edge(centre, vec2(uv.x, uv.y - c[0].y)) + b_edge(centre, vec2(uv.x - c[0].x, uv.y)) +
                      b_edge(centre, vec2(uv.x + c[0].x, uv.y)),
                  0.0, 1.0);
  float band = c[3].x * float(uv.x > c[4].x) * float(c[4].y > uv.x);
  o_colour = texture(s0, uv) + 0.5 * e * band * c[2];
})"},
    {16, {}, R"(void zt_main() {  // Downsample4PS: colour averaged, the strongest alpha kept
  vec4 a = textureOffset(s0, v0.xy, ivec2(-1, -1)), b = textureOffset(s0, v0.xy, ivec2(-1, 1));
  vec4 d = textureOffset(s0, v0.xy, ivec2(1, -1)), e = textureOffset(s0, v0.xy, ivec2(1, 1));
  o_colour = vec4(0.25 * (a.rgb + b.rgb + d.rgb + e.rgb), max(max(a.a, b.a), max(d.a, e.a)));
})"},
    {20, {}, R"(void zt_main() {  // RingPS: 16 d^2 (1 - d)^2 times the intensity
  float d = clamp(2.0 * length(2.0 * v0.xy - 1.0) - 1.0, 0.0, 1.0);
  o_colour = vec4(16.0 * d * d * (1.0 - 2.0 * d + d * d) * v1.x);
})"},
    {21, {}, R"(void zt_main() {  // DistortPS
  vec4 m = texture(s5, v0.xy);
  o_colour = texture(s0, v0.xy + 0.05 * (2.0 * m.rb - 1.0));
})"},
    {22, kNormalOut, R"(#define b_height(offset) textureOffset(s0, v0.xy, offset).r
void zt_main() {  // HeightNormalPS
  o_colour = b_normal_colour(8.0 * (b_height(ivec2(1, 0)) - b_height(ivec2(-1, 0))),
                             8.0 * (b_height(ivec2(0, -1)) - b_height(ivec2(0, 1))));
})"},
};

}  // namespace

// Searches by number instead of indexing, since the numbers have gaps where the scene programs
// are. BuiltinProgramBody asks here after the scene table has given an empty string; a number
// unknown here as well gives an empty string again.
std::string ScreenPixelProgramBody(uint32_t number) {
  for (const Body& body : kBodies) {
    if (body.number != number) continue;
    // An empty snippet gives an empty start, so program 4 consists of its text alone, while
    // program 13 begins with the depth-of-field helper that its single line calls.
    std::string text(body.shared);
    text += body.text;
    // The texts of programs 4 and 13 end in a // comment; the line break closes it before anything
    // is joined on behind.
    text += '\n';
    return text;
  }
  return {};
}

}  // namespace zt::guest::shaders
