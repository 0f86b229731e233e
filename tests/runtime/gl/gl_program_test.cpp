// The composer's stage wrappers on a real OpenGL context: the vertex
// epilogue's orientation and depth mapping, constants and inputs, and the
// pixel epilogue's interpolators and alpha test.
#include <gtest/gtest.h>

#include <array>

#include "runtime/rex/graphics/gl_api.h"
#include "runtime/rex/graphics/gl_program.h"
#include "tests/support/gl_context.h"

namespace rex::graphics {
namespace {

using zt::testing::GlTestContext;
using zt::testing::LinkGlProgram;

// Composes small shader sources into whole programs, links them and runs them on a real context,
// comparing what comes out with numbers worked by hand. The vertex test captures its outputs
// through transform feedback, so it needs no pixel stage, while the pixel test draws into a 1 x 1
// texture and reads it back. Both put their constants in through this helper, which zeroes a whole
// register file, writes c0 as register 0 and ties the named block and the buffer to the same
// binding point. A last test covers the registry and needs no context.
void SetConstants(uint32_t program, const char* block, uint32_t binding, const std::array<float, 4>& c0) {
  std::vector<float> registers(kConstantRegisters * 4, 0.0f);
  std::copy(c0.begin(), c0.end(), registers.begin());
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_UNIFORM_BUFFER, buffer);
  glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(registers.size() * 4), registers.data(), GL_STATIC_DRAW);
  glUniformBlockBinding(program, glGetUniformBlockIndex(program, block), binding);
  glBindBufferBase(GL_UNIFORM_BUFFER, binding, buffer);
}

TEST(GlProgramComposer, VertexStageFlipsYMapsDepthAndPassesInterpolators) {
  GlTestContext gl;
  ASSERT_TRUE(gl.ok()) << gl.error();
  ProgramSource vs;
  vs.stage = ProgramStage::kVertex;
  vs.inputs = {{kUsagePosition, 0}, {kUsageTexcoord, 0}};
  // The interpolator is listed here under the same number as the o_r1 the body writes and the
  // VaryingName(1) captured below.
  vs.interpolators = {{1, 3}};
  vs.body = "void zt_main() { o_position = POSITION0; o_r1 = TEXCOORD0 * c[0].x; }\n";
  std::string error;
  // The varyings to capture are handed to the link because OpenGL fixes them at link time. Their
  // order is the order of the floats read back: gl_Position in out[0..3], the interpolator in
  // out[4..7].
  const uint32_t program =
      LinkGlProgram(ComposeVertexStage(vs, AttributePrologue(vs)), "", &error, {"gl_Position", VaryingName(1)});
  ASSERT_NE(program, 0u) << error;
  glUseProgram(program);
  // c[0].x is 2, so an interpolator that missed the constant block would come back unscaled or
  // zero.
  SetConstants(program, "ZtVertexConstants", kVertexConstantBinding, {2, 0, 0, 0});

  // One vertex: position (0.25, 0.5, 0.5, 1) and a two-component texture coordinate.
  const float position[4] = {0.25f, 0.5f, 0.5f, 1.0f};
  const float texcoord[2] = {3.0f, 4.0f};
  GLuint vao = 0, vbo[2] = {}, feedback = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(2, vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo[0]);
  glBufferData(GL_ARRAY_BUFFER, sizeof position, position, GL_STATIC_DRAW);
  // Location 0 is fed the position and location 1 the texture coordinate, the order in which
  // vs.inputs lists them.
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, vbo[1]);
  glBufferData(GL_ARRAY_BUFFER, sizeof texcoord, texcoord, GL_STATIC_DRAW);
  // Two components are supplied for a four-component input. OpenGL fills the rest with z = 0 and w
  // = 1, so the shader sees (3, 4, 0, 1).
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(1);
  glGenBuffers(1, &feedback);
  glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, feedback);
  // Room for one vertex of two vec4 outputs, 8 floats in all.
  glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, 8 * sizeof(float), nullptr, GL_STATIC_READ);
  glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, feedback);
  // Discarding the primitives stops the pipeline after the capture, so neither a pixel stage nor a
  // render target matters here.
  glEnable(GL_RASTERIZER_DISCARD);
  glBeginTransformFeedback(GL_POINTS);
  glDrawArrays(GL_POINTS, 0, 1);
  glEndTransformFeedback();
  glDisable(GL_RASTERIZER_DISCARD);
  float out[8] = {};
  glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, sizeof out, out);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  // Depth goes from the 0..w range to OpenGL's -w..w as 2 * z - w: 2 * 0.5 - 1 = 0. The texture
  // coordinate (3, 4, 0, 1) times 2 gives (6, 8, 0, 2).
  const float expected[8] = {0.25f, -0.5f, 0.0f, 1.0f,  // y flipped, depth 0.5 of w=1 at GL's 0
                             6.0f, 8.0f, 0.0f, 2.0f};   // the missing components (0, 1) scaled too
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
}

TEST(GlProgramComposer, PixelStageReadsInterpolatorsAndAppliesTheAlphaTest) {
  GlTestContext gl;
  ASSERT_TRUE(gl.ok()) << gl.error();
  ProgramSource vs;
  vs.inputs = {{kUsagePosition, 0}};
  vs.interpolators = {{0, 15}, {2, 15}};
  // The colour has a different value in red, green and blue, so swapped channels would show, and
  // its alpha of 0.5 is what the alpha test compares.
  vs.body = "void zt_main() { o_position = POSITION0; o_r0 = vec4(0.25, 0.5, 0.75, 0.5); o_r2 = vec4(1.0); }\n";
  ProgramSource ps;
  ps.stage = ProgramStage::kPixel;
  ps.interpolators = {{0, 15}};  // reads fewer than the vertex stage writes
  ps.body = "void zt_main() { o_colour = v0 * c[0]; }\n";
  std::string error;
  const uint32_t program = LinkGlProgram(ComposeVertexStage(vs, AttributePrologue(vs)), ComposePixelStage(ps), &error);
  ASSERT_NE(program, 0u) << error;
  glUseProgram(program);
  // A constant of all ones leaves the interpolated colour as it is. Were the block left unbound or
  // zero, the drawn cases would fail.
  SetConstants(program, "ZtPixelConstants", kPixelConstantBinding, {1, 1, 1, 1});

  GLuint target = 0, framebuffer = 0, vao = 0, vbo = 0;
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  // The viewport must match the 1 x 1 target, since it otherwise keeps the size the context
  // started with.
  glViewport(0, 0, 1, 1);
  // One oversized triangle, with corners at (-1, -1), (3, -1) and (-1, 3), covers the whole of
  // clip space, so the single pixel is sure to be hit.
  const float quad[] = {-1, -1, 0, 1, 3, -1, 0, 1, -1, 3, 0, 1};
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(0);

  struct Case {
    std::array<float, 4> alpha_test;  // on, comparison, reference
    bool drawn;
  };
  // With the test off, comparison 0 still draws, while the same comparison with the test on drops
  // the pixel. Alpha 0.5 against the reference 0.25 passes comparison 4 and fails comparison 1.
  for (const Case& c : {Case{{0, 0, 0, 0}, true}, Case{{1, 4, 0.25f, 0}, true}, Case{{1, 1, 0.25f, 0}, false},
                        Case{{1, 0, 0, 0}, false}, Case{{1, 7, 0, 0}, true}}) {
    glClearColor(0, 0, 0, 0);
    // Clearing before each case matters: the dropped third case would otherwise read the pixel
    // left by the second.
    glClear(GL_COLOR_BUFFER_BIT);
    glUniform4fv(glGetUniformLocation(program, "zt_alpha_test"), 1, c.alpha_test.data());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    uint8_t pixel[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    if (c.drawn) {
      // 0.25, 0.75 and 0.5 of 255 are 63.75, 191.25 and 127.5. The last may round either way,
      // hence the tolerance of 1.
      EXPECT_NEAR(pixel[0], 64, 1);
      EXPECT_NEAR(pixel[2], 191, 1);
      EXPECT_NEAR(pixel[3], 128, 1);
    } else {
      // A dropped pixel keeps the clear colour, whose alpha is 0, whereas a drawn one would have
      // about 128.
      EXPECT_EQ(pixel[3], 0) << "comparison " << c.alpha_test[1];
    }
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GlProgramRegistry, FindsByKeyAndReplaces) {
  ProgramRegistry registry;
  ProgramSource a;
  a.key = 7;
  a.name = "first";
  registry.Register(a);
  // The key stays 7 and only the name changes, so the second registration must take the first
  // one's place, leaving a size of 1.
  a.name = "second";
  registry.Register(a);
  ASSERT_TRUE(registry.Find(7).has_value());
  EXPECT_EQ(registry.Find(7)->name, "second");
  EXPECT_FALSE(registry.Find(8).has_value());
  EXPECT_EQ(registry.size(), 1u);
}

}  // namespace
}  // namespace rex::graphics
