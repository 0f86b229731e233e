/*
 * Runs shader programs on the current GL context and returns their outputs as plain floats for
 * tests to compare. A vertex program is linked alone and captured by transform feedback with
 * rasterization off, while a pixel program is paired with a generated vertex stage, drawn into a
 * float texture and read back. Overloads that take a program number fetch the built-in source and
 * forward to those that take a source. In a run, linking and glUseProgram come before constants
 * and textures are bound, because block indices and uniform locations belong to the linked
 * program. The CPU lookups of Texture mirror the sampling state set here, so expected values can
 * be computed without GL.
 */
#include "tests/guest/shaders_gl/program_rig.h"

#include <fmt/format.h>

#include <algorithm>

#include "game/guest/shaders/builtin_programs.h"
#include "runtime/rex/graphics/gl_api.h"

namespace zt::guest::shaders::testing {
namespace {

using rex::graphics::ProgramSource;
using rex::graphics::SamplerDimension;

// The % operator keeps the sign of i, so n is added and the remainder taken again: -2 of 4 gives
// -2, then 2. Without repeat, the index sticks to the edge, so 5 of 4 gives 3. n must be above 0.
int Wrap(int i, int n, bool repeat) { return repeat ? ((i % n) + n) % n : std::clamp(i, 0, n - 1); }

GLenum Target(SamplerDimension d) {
  switch (d) {
    case SamplerDimension::k1D: return GL_TEXTURE_1D;
    case SamplerDimension::k3D: return GL_TEXTURE_3D;
    case SamplerDimension::kCube: return GL_TEXTURE_CUBE_MAP;
    default: return GL_TEXTURE_2D;
  }
}

// Objects made for one run, deleted with it.
struct Objects {
  // The struct owns every name put into it, so it is passed by reference; a copy would delete the
  // same names twice.
  std::vector<GLuint> textures, buffers;
  GLuint program = 0, vao = 0, framebuffer = 0;
  // Runs on early returns too. The program may still be current at this point; GL then puts off
  // its deletion until it no longer is.
  ~Objects() {
    glDeleteTextures(GLsizei(textures.size()), textures.data());
    glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
    if (program) glDeleteProgram(program);
    if (vao) glDeleteVertexArrays(1, &vao);
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
  }
  // Records the new name before handing it out, so callers must not delete it themselves.
  GLuint Buffer() {
    GLuint b = 0;
    glGenBuffers(1, &b);
    buffers.push_back(b);
    return b;
  }
};

void BindConstants(Objects& o, const char* block, uint32_t binding, const Constants& constants) {
  const GLuint index = glGetUniformBlockIndex(o.program, block);
  // A program without an active block of this name gives GL_INVALID_INDEX, and there is nothing to
  // bind then.
  if (index == GL_INVALID_INDEX) return;
  const GLuint buffer = o.Buffer();
  glBindBuffer(GL_UNIFORM_BUFFER, buffer);
  glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(constants.values.size() * 4), constants.values.data(), GL_STATIC_DRAW);
  // The block and the buffer meet only through the binding number, so both this call and the next
  // must use the same one.
  glUniformBlockBinding(o.program, index, binding);
  glBindBufferBase(GL_UNIFORM_BUFFER, binding, buffer);
}

void BindTextures(Objects& o, const std::vector<Texture>& textures) {
  for (const Texture& t : textures) {
    // Vertex and pixel samplers count from separate bases, so a unit 0 in each stage can hold
    // different textures.
    const uint32_t unit = t.vertex ? rex::graphics::kVertexSamplerUnit + t.unit : rex::graphics::kPixelSamplerUnit + t.unit;
    const GLenum target = Target(t.dimension);
    GLuint name = 0;
    glGenTextures(1, &name);
    o.textures.push_back(name);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(target, name);
    const GLint wrap = t.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    // Nearest filtering returns one unblended texel, which is what Texture::At picks on the CPU.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
    // The texels are uploaded as one run of floats, four to a texel. The vector must not be empty
    // and must hold as many texels as the dimensions call for.
    const float* data = &t.texels[0].x;
    switch (t.dimension) {
      case SamplerDimension::k1D: glTexImage1D(target, 0, GL_RGBA32F, t.width, 0, GL_RGBA, GL_FLOAT, data); break;
      case SamplerDimension::k2D:
        glTexImage2D(target, 0, GL_RGBA32F, t.width, t.height, 0, GL_RGBA, GL_FLOAT, data);
        break;
      case SamplerDimension::k3D:
        glTexImage3D(target, 0, GL_RGBA32F, t.width, t.height, t.depth, 0, GL_RGBA, GL_FLOAT, data);
        break;
      case SamplerDimension::kCube:
        for (int face = 0; face < 6; ++face) {
          // Faces lie one after another in the order +X, -X, +Y, -Y, +Z, -Z, the numbering
          // Texture::Cube uses. With 1x1 faces, face 2 starts at float 8.
          glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA32F, t.width, t.height, 0, GL_RGBA, GL_FLOAT,
                       data + face * t.width * t.height * 4);
        }
        break;
    }
    // Vertex samplers are named like vs0 and pixel samplers like s0. If the linker dropped a
    // sampler, its location is -1 and GL ignores the call below. The program has to be current,
    // since glUniform1i writes to that one.
    const std::string name_in_program = fmt::format("{}s{}", t.vertex ? "v" : "", t.unit);
    glUniform1i(glGetUniformLocation(o.program, name_in_program.c_str()), GLint(unit));
  }
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace

F4 Texture::At(float u, float v, int du, int dv, float w) const {
  // Floor rather than truncation sends a negative coordinate to the texel below it. The offset is
  // added in whole texels before wrapping, so it can cross an edge.
  const int i = Wrap(int(std::floor(u * float(width))) + du, width, repeat);
  const int j = Wrap(int(std::floor(v * float(height))) + dv, height, repeat);
  const int k = Wrap(int(std::floor(w * float(depth))), depth, repeat);
  // x runs fastest, then y, then z: in a 4x2 texture, column 1 of row 1 is texel 5.
  return texels[size_t((k * height + j) * width + i)];
}

F4 Texture::Cube(F4 d) const {
  const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  // The axis with the largest magnitude picks the face; ties go to x before y before z, and a zero
  // counts as positive. {0, -2, 1} gives face 3.
  const int face = ax >= ay && ax >= az ? (d.x >= 0 ? 0 : 1) : ay >= az ? (d.y >= 0 ? 2 : 3) : (d.z >= 0 ? 4 : 5);
  // Returns the first texel of the face, so it stands for the whole face only if that face has a
  // single colour.
  return texels[size_t(face * width * height)];
}

std::vector<VertexOut> ProgramRig::RunVertex(uint32_t program, const std::vector<std::vector<F4>>& inputs,
                                             const Constants& constants, const std::vector<Texture>& textures) {
  return RunVertex(BuiltinProgramSource(program), inputs, constants, textures);
}

std::vector<VertexOut> ProgramRig::RunVertex(const ProgramSource& vs, const std::vector<std::vector<F4>>& inputs,
                                             const Constants& constants, const std::vector<Texture>& textures) {
  // The order of the names is the layout of each captured record, and the loop that reads it back
  // must follow the same order.
  std::vector<std::string> names = {"gl_Position"};
  if (vs.point_size) names.push_back("gl_PointSize");
  for (const auto& i : vs.interpolators) names.push_back(rex::graphics::VaryingName(i.reg));
  Objects o;
  std::string error;
  // GL fixes the captured outputs when it links, so the names have to go in here. The empty pixel
  // source leaves a program with a vertex stage only.
  o.program = zt::testing::LinkGlProgram(ComposeVertexStage(vs, AttributePrologue(vs)), "", &error, names);
  EXPECT_NE(o.program, 0u) << error;
  // The empty result lets the size check in the calling test stop it before it indexes a vertex.
  if (!o.program) return {};
  glUseProgram(o.program);
  BindConstants(o, "ZtVertexConstants", rex::graphics::kVertexConstantBinding, constants);
  BindTextures(o, textures);
  glGenVertexArrays(1, &o.vao);
  glBindVertexArray(o.vao);
  // The first input sets the number of vertices, so the others need at least as many entries. A
  // program without inputs runs once.
  const size_t count = inputs.empty() ? 1 : inputs[0].size();
  for (size_t k = 0; k < inputs.size(); ++k) {
    glBindBuffer(GL_ARRAY_BUFFER, o.Buffer());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(inputs[k].size() * sizeof(F4)), inputs[k].data(), GL_STATIC_DRAW);
    // Input k feeds attribute location k, so callers pass the inputs in that order. The call takes
    // whichever buffer is bound to GL_ARRAY_BUFFER at the time, so the bind must come first.
    glVertexAttribPointer(GLuint(k), 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(GLuint(k));
  }
  // Two interpolators and a point size make 4 * 3 + 1 = 13 floats, or 52 bytes per vertex.
  const size_t floats_per_vertex = 4 * (1 + vs.interpolators.size()) + (vs.point_size ? 1 : 0);
  const GLuint feedback = o.Buffer();
  glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, feedback);
  glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, GLsizeiptr(count * floats_per_vertex * 4), nullptr, GL_STATIC_READ);
  glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, feedback);
  glEnable(GL_RASTERIZER_DISCARD);
  // Drawing points makes each vertex give exactly one record, in input order.
  glBeginTransformFeedback(GL_POINTS);
  glDrawArrays(GL_POINTS, 0, GLsizei(count));
  glEndTransformFeedback();
  glDisable(GL_RASTERIZER_DISCARD);
  std::vector<float> raw(count * floats_per_vertex);
  glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(raw.size() * 4), raw.data());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  std::vector<VertexOut> out(count);
  for (size_t v = 0; v < count; ++v) {
    // Undoing the depth change: z = 2 and w = 3 were sent as 1, and (1 + 3) / 2 gives 2 again.
    const float* f = &raw[v * floats_per_vertex];
    // The epilogue gave GL (x, -y, 2z - w, w).
    out[v].position = {f[0], -f[1], (f[2] + f[3]) / 2, f[3]};
    f += 4;
    if (vs.point_size) out[v].point_size = *f++;
    for (const auto& i : vs.interpolators) {
      // Values are stored by register number rather than by capture position, so a gap in the
      // registers does not shift later ones.
      out[v].r[i.reg] = {f[0], f[1], f[2], f[3]};
      f += 4;
    }
  }
  return out;
}

std::vector<F4> ProgramRig::Draw(const ProgramSource& ps, const std::array<F4, 16>& values, const Constants& constants,
                                 const std::vector<Texture>& textures, int size, bool point) {
  // A vertex stage that hands every register the pixel program reads its value.
  ProgramSource vs;
  vs.inputs = {{rex::graphics::kUsagePosition, 0}};
  vs.interpolators = ps.interpolators;
  vs.body = "uniform vec4 t_values[16];\nuniform float t_point_size;\nvoid zt_main() {\n  o_position = POSITION0;\n"
            "  o_point_size = t_point_size;\n";
  // Every vertex gets the same value, so interpolation leaves it unchanged at every pixel.
  // Register 2 adds the line "o_r2 = t_values[2];".
  for (const auto& i : ps.interpolators) vs.body += fmt::format("  o_r{0} = t_values[{0}];\n", i.reg);
  vs.body += "}\n";
  Objects o;
  std::string error;
  o.program = zt::testing::LinkGlProgram(ComposeVertexStage(vs, AttributePrologue(vs)), ComposePixelStage(ps), &error);
  EXPECT_NE(o.program, 0u) << error;
  if (!o.program) return {};
  glUseProgram(o.program);

  GLuint target = 0;
  glGenTextures(1, &target);
  o.textures.push_back(target);
  glBindTexture(GL_TEXTURE_2D, target);
  // A float format keeps results below 0 or above 1 as they are, and it can hold the -7 used for
  // clearing.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, size, size, 0, GL_RGBA, GL_FLOAT, nullptr);
  glGenFramebuffers(1, &o.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, o.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glViewport(0, 0, size, size);
  glClearColor(-7, -7, -7, -7);  // a discarded pixel keeps it
  glClear(GL_COLOR_BUFFER_BIT);
  // The sampled textures after the target, whose binding they may replace.
  BindConstants(o, "ZtPixelConstants", rex::graphics::kPixelConstantBinding, constants);
  BindTextures(o, textures);
  glUniform4fv(glGetUniformLocation(o.program, "t_values"), 16, &values[0].x);
  // The point is as wide as the target, so from the centre it covers the whole of it.
  glUniform1f(glGetUniformLocation(o.program, "t_point_size"), float(size));

  // One oversized triangle covers the whole target without an inner edge, also after the vertex
  // epilogue has negated y. The depth of 0.5 with w = 1 becomes 0 in GL clip space, well within
  // the clip range.
  const std::vector<F4> triangle = {{-1, -1, 0.5f, 1}, {3, -1, 0.5f, 1}, {-1, 3, 0.5f, 1}};
  const std::vector<F4> centre = {{0, 0, 0.5f, 1}};
  const std::vector<F4>& vertices = point ? centre : triangle;
  glGenVertexArrays(1, &o.vao);
  glBindVertexArray(o.vao);
  glBindBuffer(GL_ARRAY_BUFFER, o.Buffer());
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(F4)), vertices.data(), GL_STATIC_DRAW);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(0);
  // Without this, GL ignores the size written by the vertex stage. It is switched off again after
  // the draw so that it does not carry over into later ones.
  if (point) glEnable(GL_PROGRAM_POINT_SIZE);
  glDrawArrays(point ? GL_POINTS : GL_TRIANGLES, 0, GLsizei(vertices.size()));
  glDisable(GL_PROGRAM_POINT_SIZE);
  std::vector<F4> pixels(size_t(size * size));
  glReadPixels(0, 0, size, size, GL_RGBA, GL_FLOAT, pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  return pixels;
}

std::optional<F4> ProgramRig::RunPixel(uint32_t program, const std::array<F4, 16>& values, const Constants& constants,
                                       const std::vector<Texture>& textures) {
  return RunPixel(BuiltinProgramSource(program), values, constants, textures);
}

std::optional<F4> ProgramRig::RunPixel(const ProgramSource& program, const std::array<F4, 16>& values,
                                       const Constants& constants, const std::vector<Texture>& textures) {
  const std::vector<F4> pixels = Draw(program, values, constants, textures, 1, false);
  // The clear value left in both x and w means the pixel was discarded, so a program under test
  // must not write -7 to both. A failed link also ends as nullopt, but Draw has by then recorded a
  // test failure.
  if (pixels.empty() || (pixels[0].x == -7 && pixels[0].w == -7)) return std::nullopt;
  return pixels[0];
}

std::vector<F4> ProgramRig::RunPoint(const ProgramSource& program, const std::array<F4, 16>& values,
                                     const Constants& constants, const std::vector<Texture>& textures, int size) {
  return Draw(program, values, constants, textures, size, true);
}

std::vector<F4> ProgramRig::RunPoint(uint32_t program, const std::array<F4, 16>& values, const Constants& constants,
                                     const std::vector<Texture>& textures, int size) {
  return RunPoint(BuiltinProgramSource(program), values, constants, textures, size);
}

bool ProgramRig::Links(const ProgramSource& vs, const ProgramSource* pixel, std::string* error) {
  // A null pixel program gives an empty source, and the vertex stage is then linked by itself.
  const std::string ps = pixel ? ComposePixelStage(*pixel) : std::string();
  const uint32_t program = zt::testing::LinkGlProgram(ComposeVertexStage(vs, AttributePrologue(vs)), ps, error);
  if (program) glDeleteProgram(program);
  return program != 0;
}

bool ProgramRig::Links(uint32_t vertex, std::optional<uint32_t> pixel, std::string* error) {
  // The optional keeps the source alive for the whole call below, which receives only a pointer to
  // it.
  const std::optional<ProgramSource> ps = pixel ? std::optional(BuiltinProgramSource(*pixel)) : std::nullopt;
  return Links(BuiltinProgramSource(vertex), ps ? &*ps : nullptr, error);
}

::testing::AssertionResult Near(F4 actual, F4 expected, uint8_t mask, float tolerance) {
  for (int i = 0; i < 4; ++i) {
    // Bit i of the mask stands for component i, so 1 checks x, 3 checks x and y, and 7 leaves out
    // w.
    if (!(mask & (1 << i))) continue;
    // The tolerance is relative for expected values beyond 1 and absolute below that: a tolerance
    // of 0.001 allows 0.25 at 250 but 0.001 at 0.1.
    const float limit = tolerance * std::max(1.0f, std::fabs(expected[i]));
    // Negating the <= makes a NaN fail, since any comparison with it is false.
    if (!(std::fabs(actual[i] - expected[i]) <= limit)) {
      return ::testing::AssertionFailure() << fmt::format("component {}: got ({}, {}, {}, {}), expected ({}, {}, {}, {})",
                                                          "xyzw"[i], actual.x, actual.y, actual.z, actual.w, expected.x,
                                                          expected.y, expected.z, expected.w);
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace zt::guest::shaders::testing
