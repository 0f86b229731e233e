/*
 * Runs a finished frame through optional edge smoothing and a glow, and hands back the texture
 * that holds the result. Init builds the programs once; Apply then sizes the targets, sets the
 * pass state and chains Fxaa and Glow, each drawing through Pass into a target that Make creates
 * on first use. The glow shrinks the bright parts level by level, adds the levels back up and lays
 * the sum over the frame. All of it needs the OpenGL context to be current, and Apply leaves its
 * state changes for the caller to undo.
 */
#include "runtime/rex/ui/output_effects.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "runtime/rex/graphics/gl_api.h"
#include "runtime/rex/runtime_flags.h"
#include "runtime/rex/ui/gl_pass.h"

namespace rex::ui {
namespace {

// One triangle over the whole target; the passes work from gl_FragCoord,
// so a result keeps its source's rows where they were.
constexpr const char* kVertexStage = R"(#version 330 core
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Fast approximate anti-aliasing, after the published algorithm: a pixel
// whose neighbours' luma differs little is left as it is; otherwise the
// edge's direction is taken from the luma's second differences, the edge
// is followed both ways until its luma changes, and the pixel is sampled
// across the edge by how near it lies to the edge's nearer end, or by the
// sub-pixel blend where that is more.
constexpr const char* kFxaaStage = R"(#version 330 core
uniform sampler2D u_source;
uniform float u_edge_threshold;
uniform float u_edge_threshold_min;
uniform float u_subpixel;
uniform int u_step_count;
uniform float u_steps[12];
out vec4 o_colour;

float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
float LumaOf(ivec2 p, ivec2 size) { return Luma(texelFetch(u_source, clamp(p, ivec2(0), size - 1), 0).rgb); }
float LumaAt(vec2 uv) { return Luma(textureLod(u_source, uv, 0.0).rgb); }

void main() {
  ivec2 size = textureSize(u_source, 0);
  vec2 texel = 1.0 / vec2(size);
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec4 centre = texelFetch(u_source, p, 0);
  float m = Luma(centre.rgb);
  float n = LumaOf(p + ivec2(0, 1), size), s = LumaOf(p + ivec2(0, -1), size);
  float e = LumaOf(p + ivec2(1, 0), size), w = LumaOf(p + ivec2(-1, 0), size);
  float brightest = max(max(max(n, s), max(e, w)), m);
  float range = brightest - min(min(min(n, s), min(e, w)), m);
  if (range < max(u_edge_threshold_min, brightest * u_edge_threshold)) {
    o_colour = centre;
    return;
  }
  float ne = LumaOf(p + ivec2(1, 1), size), nw = LumaOf(p + ivec2(-1, 1), size);
  float se = LumaOf(p + ivec2(1, -1), size), sw = LumaOf(p + ivec2(-1, -1), size);

  // Sub-pixel blend: how far the centre stands out from its neighbourhood.
  float average = (2.0 * (n + s + e + w) + (ne + nw + se + sw)) / 12.0;
  float contrast = clamp(abs(average - m) / range, 0.0, 1.0);
  float blend = (-2.0 * contrast + 3.0) * contrast * contrast;
  float subpixel = blend * blend * u_subpixel;

  // A horizontal edge changes along y.
  float horizontal_change = 2.0 * abs(n + s - 2.0 * m) + abs(ne + se - 2.0 * e) + abs(nw + sw - 2.0 * w);
  float vertical_change = 2.0 * abs(e + w - 2.0 * m) + abs(ne + nw - 2.0 * n) + abs(se + sw - 2.0 * s);
  bool horizontal = horizontal_change >= vertical_change;
  vec2 across = horizontal ? vec2(0.0, texel.y) : vec2(texel.x, 0.0);
  vec2 along = horizontal ? vec2(texel.x, 0.0) : vec2(0.0, texel.y);
  float below = horizontal ? s : w, above = horizontal ? n : e;
  float gradient_below = abs(below - m), gradient_above = abs(above - m);
  float local_average;
  if (gradient_below >= gradient_above) {
    across = -across;
    local_average = 0.5 * (below + m);
  } else {
    local_average = 0.5 * (above + m);
  }
  float gradient = 0.25 * max(gradient_below, gradient_above);

  // Follow the edge, between the two rows it parts, both ways.
  vec2 uv = (vec2(p) + 0.5) * texel;
  vec2 edge = uv + 0.5 * across;
  vec2 uv1 = edge - along * u_steps[0], uv2 = edge + along * u_steps[0];
  float end1 = LumaAt(uv1) - local_average, end2 = LumaAt(uv2) - local_average;
  bool done1 = abs(end1) >= gradient, done2 = abs(end2) >= gradient;
  for (int i = 1; i < u_step_count && !(done1 && done2); ++i) {
    if (!done1) {
      uv1 -= along * u_steps[i];
      end1 = LumaAt(uv1) - local_average;
      done1 = abs(end1) >= gradient;
    }
    if (!done2) {
      uv2 += along * u_steps[i];
      end2 = LumaAt(uv2) - local_average;
      done2 = abs(end2) >= gradient;
    }
  }
  float distance1 = horizontal ? uv.x - uv1.x : uv.y - uv1.y;
  float distance2 = horizontal ? uv2.x - uv.x : uv2.y - uv.y;
  bool nearer1 = distance1 < distance2;
  float span = distance1 + distance2;
  // Only an end whose luma moves away from the centre's is the edge's end.
  bool centre_darker = m < local_average;
  bool good = ((nearer1 ? end1 : end2) < 0.0) != centre_darker;
  float offset = good ? 0.5 - min(distance1, distance2) / span : 0.0;
  offset = max(offset, subpixel);
  o_colour = vec4(textureLod(u_source, uv + offset * across, 0.0).rgb, centre.a);
}
)";

// The glow's levels: each texel a 4 x 4 box of the level above it (four
// bilinear taps). The first level takes of each tap of the frame its bright
// part: what each channel has above the threshold, stretched to 0..1.
constexpr const char* kBoxStage = R"(#version 330 core
uniform sampler2D u_source;
uniform vec2 u_target_texel;
out vec4 o_colour;
vec3 Tap(vec2 uv);
void main() {
  vec2 uv = gl_FragCoord.xy * u_target_texel;
  vec2 t = 1.0 / vec2(textureSize(u_source, 0));
  vec3 sum = Tap(uv + vec2(-t.x, -t.y)) + Tap(uv + vec2(t.x, -t.y)) + Tap(uv + vec2(-t.x, t.y)) + Tap(uv + t);
  o_colour = vec4(0.25 * sum, 1.0);
}
)";
// Completes kBoxStage, which only declares Tap. With a threshold of 0.8, a channel of 0.9 gives
// 0.1 / 0.2 = 0.5 and one of 0.7 gives 0. The threshold must stay below 1, or the division breaks
// down.
constexpr const char* kBrightTap = R"(
uniform float u_threshold;
vec3 Tap(vec2 uv) {
  vec3 c = textureLod(u_source, uv, 0.0).rgb;
  return max(c - u_threshold, 0.0) / (1.0 - u_threshold);
}
)";
// The other body for Tap: levels after the first have been through the threshold already, and a
// second cut would darken them.
constexpr const char* kPlainTap = R"(
vec3 Tap(vec2 uv) { return textureLod(u_source, uv, 0.0).rgb; }
)";

// Back up the levels: each smaller level, blurred by a 3 x 3 tent of its
// own texels, is added onto the level above (by blending).
constexpr const char* kUpStage = R"(#version 330 core
uniform sampler2D u_source;
uniform vec2 u_target_texel;
out vec4 o_colour;
void main() {
  vec2 uv = gl_FragCoord.xy * u_target_texel;
  vec2 t = 1.0 / vec2(textureSize(u_source, 0));
  vec3 sum = vec3(0.0);
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      float weight = float((2 - abs(x)) * (2 - abs(y)));
      sum += weight * textureLod(u_source, uv + vec2(x, y) * t, 0.0).rgb;
    }
  }
  o_colour = vec4(sum / 16.0, 1.0);
}
)";

// The frame with the glow added, texel for texel: the sum of the levels
// times the strength, so that a small bright spot shows a halo.
constexpr const char* kCompositeStage = R"(#version 330 core
uniform sampler2D u_source;
uniform sampler2D u_glow;
uniform vec2 u_target_texel;
uniform float u_strength;
out vec4 o_colour;
void main() {
  vec4 base = texelFetch(u_source, ivec2(gl_FragCoord.xy), 0);
  vec3 glow = textureLod(u_glow, gl_FragCoord.xy * u_target_texel, 0.0).rgb;
  o_colour = vec4(base.rgb + u_strength * glow, base.a);
}
)";

const FxaaQuality kFxaa{0.166f, 0.0833f, 0.75f, {1.0f, 1.5f, 2.0f, 4.0f, 12.0f}};
const FxaaQuality kFxaaExtreme{
    0.063f, 0.0312f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.5f, 2.0f, 2.0f, 2.0f, 2.0f, 4.0f, 8.0f}};

// Writes to the program in use, so `program` must have been made current by glUseProgram first.
void SetUniform(GLuint program, const char* name, float value) {
  glUniform1f(glGetUniformLocation(program, name), value);
}

}  // namespace

// The match is exact, capitals included. Unknown text gives kNone just as "none" does; only
// `known`, which may be null, tells the two apart.
AntiAliasing ParseAntiAliasing(std::string_view text, bool* known) {
  AntiAliasing quality = AntiAliasing::kNone;
  if (text == "fxaa") quality = AntiAliasing::kFxaa;
  if (text == "fxaa_extreme") quality = AntiAliasing::kFxaaExtreme;
  if (known) *known = quality != AntiAliasing::kNone || text == "none";
  return quality;
}

// NaN is caught first because std::clamp would pass it through, its comparisons all being false.
// Otherwise 1.7 becomes 1 and -0.2 becomes 0.
float ClampGlow(double strength) { return std::isnan(strength) ? 0.0f : float(std::clamp(strength, 0.0, 1.0)); }

OutputEffects OutputEffectsFromFlags() {
  OutputEffects effects;
  // Called without `known`, so a misspelt flag value turns the smoothing off without a word.
  effects.anti_aliasing = ParseAntiAliasing(FLAG_swap_post_effect.get());
  effects.glow = ClampGlow(FLAG_output_glow.get());
  return effects;
}

std::vector<std::string> DescribeOutputEffects(const OutputEffects& effects) {
  std::vector<std::string> on;
  if (effects.anti_aliasing == AntiAliasing::kFxaa) on.push_back("FXAA");
  if (effects.anti_aliasing == AntiAliasing::kFxaaExtreme) on.push_back("FXAA High");
  if (effects.glow > 0) on.push_back(fmt::format("glow {}", effects.glow));
  return on;
}

// Everything but kFxaaExtreme gets the kFxaa figures, kNone too; Apply does not ask for kNone.
const FxaaQuality& FxaaQualityOf(AntiAliasing quality) {
  return quality == AntiAliasing::kFxaaExtreme ? kFxaaExtreme : kFxaa;
}

// Deletes no OpenGL objects: that is Release's work, to be done while the context is still
// current.
OutputEffectChain::~OutputEffectChain() = default;

bool OutputEffectChain::Init(std::string* error) {
  // The two box programs share their main function and differ only in the Tap appended to it.
  const std::pair<uint32_t*, std::string> programs[] = {{&fxaa_program_, kFxaaStage},
                                                        {&bright_program_, std::string(kBoxStage) + kBrightTap},
                                                        {&down_program_, std::string(kBoxStage) + kPlainTap},
                                                        {&up_program_, kUpStage},
                                                        {&composite_program_, kCompositeStage}};
  for (const auto& [program, stage] : programs) {
    std::string log;
    *program = LinkPassProgram(kVertexStage, stage, {"u_source", "u_glow"}, &log);
    if (*program == 0) {
      // Release also drops the programs built before the failing one. With fxaa_program_ at 0,
      // Apply then returns its input unchanged.
      if (error) *error = "an output effect's program does not build: " + log;
      Release();
      return false;
    }
  }
  // The vertex stage reads only gl_VertexID, so the array has no attributes, but the core profile
  // still demands a bound one for drawing.
  glGenVertexArrays(1, &vertex_array_);
  sampler_ = MakeLinearClampSampler();
  return true;
}

// Every handle is zeroed once deleted, so a second call finds nothing to delete, and Init can
// build everything anew.
void OutputEffectChain::Release() {
  for (uint32_t* program : {&fxaa_program_, &bright_program_, &down_program_, &up_program_, &composite_program_}) {
    if (*program) glDeleteProgram(*program);
    *program = 0;
  }
  // Frees all targets: Apply refuses empty sizes, so none exist while the stored size is 0 x 0.
  Resize(0, 0);
  if (vertex_array_) glDeleteVertexArrays(1, &vertex_array_);
  if (sampler_) glDeleteSamplers(1, &sampler_);
  vertex_array_ = sampler_ = 0;
}

// Each target is made when an effect first needs it, at the front buffer's
// size; all go when that size changes.
void OutputEffectChain::Resize(int width, int height) {
  if (width == width_ && height == height_) return;
  auto release = [](Target& t) {
    if (t.framebuffer) glDeleteFramebuffers(1, &t.framebuffer);
    if (t.texture) glDeleteTextures(1, &t.texture);
    // The zeroed texture name is what makes the next Make build the target again.
    t = Target{};
  };
  release(fxaa_target_);
  release(composite_target_);
  for (Target& level : levels_) release(level);
  width_ = width;
  height_ = height;
}

void OutputEffectChain::Make(Target& t, int width, int height, uint32_t format) {
  // An existing target is kept whatever size or format is asked for, so Resize must have run first
  // for the new size. This also keeps the per-frame calls from allocating again.
  if (t.texture != 0) return;
  t.width = width;
  t.height = height;
  glGenTextures(1, &t.texture);
  glBindTexture(GL_TEXTURE_2D, t.texture);
  // No pixels are uploaded, so the contents are undefined until a pass covers the whole target
  // with blending off.
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // Only level 0 exists; with the default maximum level the texture would be incomplete for any
  // reader with a mipmapping filter.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glGenFramebuffers(1, &t.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
}

// Draws one full-target pass. Uniforms special to a program must be set by the caller beforehand;
// the texel size is set here because it follows from the target. `source` goes to unit 0 and
// `second` to unit 1, the units Init gave u_source and u_glow.
void OutputEffectChain::Pass(uint32_t program, const Target& target, uint32_t source, uint32_t second) {
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glViewport(0, 0, target.width, target.height);
  glUseProgram(program);
  // A program without u_target_texel, such as the FXAA one, reports location -1 and the call does
  // nothing.
  glUniform2f(glGetUniformLocation(program, "u_target_texel"), 1.0f / float(target.width), 1.0f / float(target.height));
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, second);
  glBindSampler(1, sampler_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, source);
  glBindSampler(0, sampler_);
  // Vertices 0, 1 and 2 land at (-1,-1), (3,-1) and (-1,3), a triangle that contains the whole
  // viewport, so no diagonal seam crosses the picture.
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

uint32_t OutputEffectChain::Fxaa(uint32_t source, AntiAliasing quality) {
  const FxaaQuality& q = FxaaQualityOf(quality);
  Make(fxaa_target_, width_, height_, GL_RGBA8);
  glUseProgram(fxaa_program_);
  // Set on each call, since both qualities share this one program and the choice may change
  // between frames.
  SetUniform(fxaa_program_, "u_edge_threshold", q.edge_threshold);
  SetUniform(fxaa_program_, "u_edge_threshold_min", q.edge_threshold_min);
  SetUniform(fxaa_program_, "u_subpixel", q.subpixel);
  glUniform1i(glGetUniformLocation(fxaa_program_, "u_step_count"), GLint(q.steps.size()));
  glUniform1fv(glGetUniformLocation(fxaa_program_, "u_steps"), GLsizei(q.steps.size()), q.steps.data());
  Pass(fxaa_program_, fxaa_target_, source);
  return fxaa_target_.texture;
}

uint32_t OutputEffectChain::Glow(uint32_t source, float strength) {
  // An 8-bit target clamps the sum at 1: a channel of 0.9 with 0.3 of glow ends at 1. It is
  // separate from the FXAA target, which may be the source here, as a pass must not read the
  // texture it writes.
  Make(composite_target_, width_, height_, GL_RGBA8);
  // Half-float levels, so that the faint far reach of the glow does not band.
  int w = width_, h = height_;
  for (Target& level : levels_) {
    // Halves rounding up, so 45 rows become 23 and a side of 1 stays 1.
    w = std::max(1, (w + 1) / 2);
    h = std::max(1, (h + 1) / 2);
    Make(level, w, h, GL_RGBA16F);
  }
  glUseProgram(bright_program_);
  SetUniform(bright_program_, "u_threshold", kGlowThreshold);
  Pass(bright_program_, levels_[0], source);
  // Goes from large to small, since each level is made from the one just filled. Blending is still
  // off, so last frame's contents are overwritten.
  for (size_t k = 1; k < levels_.size(); ++k) Pass(down_program_, levels_[k], levels_[k - 1].texture);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // One times the new colour plus one times the old: the up passes add to what the down passes
  // left.
  glBlendFunc(GL_ONE, GL_ONE);
  // Starts at the smallest level, so each level already carries all those below it when it is
  // added on. With three levels, 2 goes onto 1, then 1 with 2 in it onto 0.
  for (size_t k = levels_.size() - 1; k > 0; --k) Pass(up_program_, levels_[k - 1], levels_[k].texture);
  // The composite pass has to replace its target; left on, blending would add to the previous
  // frame.
  glDisable(GL_BLEND);
  // The first level now holds the sum of all of them.
  glUseProgram(composite_program_);
  SetUniform(composite_program_, "u_strength", strength);
  Pass(composite_program_, composite_target_, source, levels_[0].texture);
  return composite_target_.texture;
}

// Returns `texture` itself when there is nothing to do, otherwise a texture the chain owns: it
// must not be deleted by the caller, is drawn over by later calls and goes with the next change of
// size or Release.
uint32_t OutputEffectChain::Apply(uint32_t texture, int width, int height, const OutputEffects& effects) {
  if (!effects.any() || fxaa_program_ == 0 || texture == 0 || width <= 0 || height <= 0) return texture;
  Resize(width, height);
  SetPassState();
  glBindVertexArray(vertex_array_);
  uint32_t result = texture;
  // Smoothing comes first, so the edge search sees the frame's own contrasts and not those
  // softened by the glow, and the glow is then taken from the smoothed picture.
  if (effects.anti_aliasing != AntiAliasing::kNone) result = Fxaa(result, effects.anti_aliasing);
  if (effects.glow > 0) result = Glow(result, effects.glow);
  return result;
}

}  // namespace rex::ui
