/*
 * Wraps translated shader bodies into complete GLSL 3.30 stages and keeps the program sources by
 * key. Each composed stage declares the globals that the body reads and writes, pastes in the
 * body, and ends with a main that fills the inputs, calls zt_main and turns its results into GL's
 * outputs. InputName and VaryingName are shared by the code that declares a variable and the code
 * that assigns it, so both sides agree on the spelling. The registry is the only state here, and a
 * mutex guards it.
 */
#include "runtime/rex/graphics/gl_program.h"

#include <fmt/format.h>

namespace rex::graphics {
namespace {

const char* UsageName(uint8_t usage) {
  switch (usage) {
    case kUsagePosition: return "POSITION";
    case kUsageNormal: return "NORMAL";
    case kUsagePointSize: return "PSIZE";
    case kUsageTexcoord: return "TEXCOORD";
    case kUsageColour: return "COLOR";
    case 1: return "BLENDWEIGHT";
    case 2: return "BLENDINDICES";
    case 6: return "TANGENT";
    case 7: return "BINORMAL";
    // InputName looks for this exact text to tell a usage without a name.
    default: return "USAGE";
  }
}

const char* SamplerType(SamplerDimension dimension) {
  switch (dimension) {
    case SamplerDimension::k1D: return "sampler1D";
    case SamplerDimension::k2D: return "sampler2D";
    case SamplerDimension::k3D: return "sampler3D";
    case SamplerDimension::kCube: return "samplerCube";
  }
  return "sampler2D";
}

}  // namespace

std::string InputName(const ProgramInput& input) {
  const char* name = UsageName(input.usage);
  if (input.usage > kUsageColour || std::string_view(name) == "USAGE") {
    // The underscore keeps the two numbers apart: without it, usage 12 index 3 and usage 1 index
    // 23 would read the same.
    return fmt::format("USAGE{}_{}", input.usage, input.usage_index);
  }
  return fmt::format("{}{}", name, input.usage_index);
}

std::string VaryingName(uint8_t reg) { return fmt::format("zt_v{}", reg); }

// Takes inputs that are already floats, one vec4 per location. FetchPrologue is the counterpart
// for raw console words; both use the zt_a names and fill the same two strings.
VertexPrologue AttributePrologue(const ProgramSource& vertex) {
  VertexPrologue prologue;
  for (size_t k = 0; k < vertex.inputs.size(); ++k) {
    prologue.declarations += fmt::format("layout(location = {}) in vec4 zt_a{};\n", k, k);
    prologue.code += fmt::format("  {} = zt_a{};\n", InputName(vertex.inputs[k]), k);
  }
  return prologue;
}

std::string ComposeVertexStage(const ProgramSource& vertex, const VertexPrologue& prologue) {
  std::string s = "#version 330 core\n";
  // The macro lets the body write c[n] for a constant. It has to follow the block, whose own
  // member is named c.
  s += "layout(std140) uniform ZtVertexConstants { vec4 c[256]; } zt_constants;\n#define c zt_constants.c\n";
  s += "uniform vec4 zt_viewport;\nuniform vec4 zt_point_size;\n";
  for (const ProgramSampler& sampler : vertex.samplers) {
    s += fmt::format("uniform {} vs{};\n", SamplerType(sampler.dimension), sampler.index);
  }
  s += prologue.declarations;
  // Inputs are plain globals, so one that the prologue does not set keeps this default.
  for (const ProgramInput& input : vertex.inputs) s += fmt::format("vec4 {} = vec4(0.0, 0.0, 0.0, 1.0);\n", InputName(input));
  s += "vec4 o_position = vec4(0.0, 0.0, 0.0, 1.0);\nfloat o_point_size = 1.0;\n";
  for (const ProgramInterpolator& i : vertex.interpolators) {
    s += fmt::format("vec4 o_r{} = vec4(0.0);\nout vec4 {};\n", i.reg, VaryingName(i.reg));
  }
  // Restarts the compiler's line count, so that its messages give lines of the body.
  s += "#line 1\n";
  s += vertex.body;
  s += "\nvoid main() {\n";
  // Must run before zt_main, which reads the globals it sets.
  s += prologue.code;
  // A non-zero zt_viewport.x means positions in pixels: with a width of 1280, x 640 becomes 2 *
  // 640 / 1280 - 1 = 0. Otherwise the position is in clip space and y is negated. Both branches
  // stretch depth from 0..1 to GL's -1..1. The point size is clamped only when the maximum in
  // zt_point_size.y is above 0: limits of 1 and 64 turn 100 into 64.
  s += "  zt_main();\n"
       "  vec4 p = o_position;\n"
       "  if (zt_viewport.x != 0.0) {\n"
       "    gl_Position = vec4(2.0 * p.x / zt_viewport.z - 1.0, 2.0 * p.y / zt_viewport.w - 1.0, 2.0 * p.z - 1.0, 1.0);\n"
       "  } else {\n"
       "    gl_Position = vec4(p.x, -p.y, 2.0 * p.z - p.w, p.w);\n"
       "  }\n"
       "  float size = zt_point_size.y > 0.0 ? clamp(o_point_size, zt_point_size.x, zt_point_size.y) : o_point_size;\n"
       "  gl_PointSize = size * (zt_point_size.z > 0.0 ? zt_point_size.z : 1.0) * max(zt_point_size.w, 1.0);\n";
  for (const ProgramInterpolator& i : vertex.interpolators) s += fmt::format("  {} = o_r{};\n", VaryingName(i.reg), i.reg);
  s += "}\n";
  return s;
}

namespace {

// The fireworks' light on the city and the water, offered to every pixel
// body (gl_renderer_effects.cpp sets the uniforms). Off, each returns what
// it was given untouched, so the program draws what it drew without it.
constexpr const char* kFireworkEffects = R"(uniform vec4 zt_city_lighting;  // strength (0 off), ceiling (< 0 none), standoff squared, lights
uniform vec4 zt_water_glow;     // strength (0 off), shininess, wash, lights
uniform vec4 zt_light_position[8];  // xyz, w what it gives the city at distance 1
uniform vec4 zt_light_colour[8];    // rgb, w its weight on the water
vec3 zt_city_light(vec3 p, vec3 own) {
  if (!(zt_city_lighting.x > 0.0)) return own;
  vec3 add = vec3(0.0);
  for (int i = 0; i < int(zt_city_lighting.w); ++i) {
    vec3 d = p - zt_light_position[i].xyz;
    add += zt_light_colour[i].rgb * (zt_light_position[i].w / max(dot(d, d), zt_city_lighting.z));
  }
  if (zt_city_lighting.y >= 0.0) add = min(add, max(vec3(zt_city_lighting.y) - own, vec3(0.0)));
  return own + add;
}
vec4 zt_water_light(vec4 colour, vec3 q, vec3 view, vec3 n, float highlight) {
  if (!(zt_water_glow.x > 0.0)) return colour;
  vec3 shine = vec3(0.0), wash = vec3(0.0);
  for (int i = 0; i < int(zt_water_glow.w); ++i) {
    vec3 l = normalize(zt_light_position[i].xyz - q);
    vec3 r = l - 2.0 * dot(l, n) * n;
    vec3 tint = zt_light_colour[i].rgb * zt_light_colour[i].w;
    shine += pow(clamp(dot(view, r), 0.0, 1.0), zt_water_glow.y) * tint;
    wash += tint;
  }
  return vec4(colour.rgb + highlight * shine + zt_water_glow.z * wash, colour.a);
}
)";

}  // namespace

// `written` has a bit for each interpolator register that the vertex stage outputs, so registers
// must be below 32. With 0b101, v0 and v2 are read from varyings while v1 is a plain zero, since
// an input that no vertex output feeds would fail to link.
std::string ComposePixelStage(const ProgramSource& pixel, uint32_t written) {
  std::string s = "#version 330 core\n";
  s += "layout(std140) uniform ZtPixelConstants { vec4 c[256]; } zt_constants;\n#define c zt_constants.c\n";
  s += "uniform vec4 zt_alpha_test;\nuniform vec4 zt_point_size;\n";
  for (const ProgramSampler& sampler : pixel.samplers) {
    s += fmt::format("uniform {} s{};\n", SamplerType(sampler.dimension), sampler.index);
  }
  for (const ProgramInterpolator& i : pixel.interpolators) {
    if (written >> i.reg & 1) {
      // GLSL inputs are read-only, so main copies the varying into a global that the body may also
      // write.
      s += fmt::format("in vec4 {};\nvec4 v{};\n", VaryingName(i.reg), i.reg);
    } else {
      s += fmt::format("vec4 v{} = vec4(0.0);\n", i.reg);
    }
  }
  // For a zt_point_size.w of 2 the point is twice its size: main scales the coordinate by 1 across
  // and 2 down about the centre, and discards all but the middle half of the height.
  s += "vec2 zt_point_coord;\nvec4 o_colour = vec4(0.0);\nlayout(location = 0) out vec4 zt_colour;\n";
  // Comes before the body so that the body can call it. The light arrays hold eight entries, which
  // bounds both light counts. The ceiling limits only what is added: with a ceiling of 1 and an
  // own colour of 0.8, an addition of 0.5 is cut to 0.2, and a colour already above the ceiling is
  // left as it is.
  s += kFireworkEffects;
  s += "#line 1\n";
  s += pixel.body;
  // zt_alpha_test holds the switch in x, the comparison in y and the reference in z. With
  // comparison 4 and reference 0.5, an alpha of exactly 0.5 fails and the pixel is discarded.
  s += "\nbool zt_alpha_passes(float a) {\n"
       "  float r = zt_alpha_test.z;\n"
       "  switch (int(zt_alpha_test.y)) {\n"
       "    case 0: return false;\n"
       "    case 1: return a < r;\n"
       "    case 2: return a == r;\n"
       "    case 3: return a <= r;\n"
       "    case 4: return a > r;\n"
       "    case 5: return a != r;\n"
       "    case 6: return a >= r;\n"
       "    default: return true;\n"
       "  }\n"
       "}\n"
       "void main() {\n";
  for (const ProgramInterpolator& i : pixel.interpolators) {
    if (written >> i.reg & 1) s += fmt::format("  v{} = {};\n", i.reg, VaryingName(i.reg));
  }
  // A point drawn wider or narrower than square (zt_point_size.w, 0 when
  // the draw is not of points): the point was made max(1, w) times its
  // size, and the sprite covers w times its width and its own height of it.
  s += "  zt_point_coord = vec2(gl_PointCoord.x, 1.0 - gl_PointCoord.y);\n"
       "  if (zt_point_size.w > 0.0 && zt_point_size.w != 1.0) {\n"
       "    float grow = max(zt_point_size.w, 1.0);\n"
       "    zt_point_coord = (zt_point_coord - 0.5) * vec2(grow / zt_point_size.w, grow) + 0.5;\n"
       "    if (any(lessThan(zt_point_coord, vec2(0.0))) || any(greaterThan(zt_point_coord, vec2(1.0)))) discard;\n"
       "  }\n"
       "  zt_main();\n"
       "  if (zt_alpha_test.x != 0.0 && !zt_alpha_passes(o_colour.a)) discard;\n"
       "  zt_colour = o_colour;\n"
       "}\n";
  return s;
}

void ProgramRegistry::Register(ProgramSource program) {
  std::lock_guard lock(mutex_);
  // Copied first because the next line moves `program` away. A second program with the same key
  // replaces the first.
  const uint64_t key = program.key;
  programs_.insert_or_assign(key, std::move(program));
}

std::optional<ProgramSource> ProgramRegistry::Find(uint64_t key) const {
  std::lock_guard lock(mutex_);
  auto it = programs_.find(key);
  if (it == programs_.end()) return std::nullopt;
  // Returns a copy made under the lock, so a later Register cannot change what the caller holds.
  return it->second;
}

size_t ProgramRegistry::size() const {
  std::lock_guard lock(mutex_);
  return programs_.size();
}

ProgramRegistry& Programs() {
  // Built on the first call, which the language makes thread-safe, and shared by the whole
  // process.
  static ProgramRegistry registry;
  return registry;
}

}  // namespace rex::graphics
