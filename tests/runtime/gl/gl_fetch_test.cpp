// The vertex fetch prologue: each of the seven element types decoded from
// big-endian words as the back-end feeds them (unsigned attributes over the
// raw bytes), captured by transform feedback.
#include <gtest/gtest.h>

#include <array>
#include <bit>

#include "runtime/rex/graphics/gl_api.h"
#include "runtime/rex/graphics/gl_fetch.h"
#include "runtime/rex/graphics/gl_program.h"
#include "tests/support/gl_context.h"

namespace rex::graphics {
namespace {

void PutWord(std::vector<uint8_t>& bytes, uint32_t w) {
  // Highest byte first, whatever the host's own order: 0x3800C000 is stored as 38 00 C0 00.
  for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(w >> s));
}

TEST(GlBackendFetch, TheSevenElementTypesDecodeFromBigEndianWords) {
  // Made before any GL call and kept to the end of the test, as the calls below need its context.
  zt::testing::GlTestContext gl;
  ASSERT_TRUE(gl.ok()) << gl.error();
  struct Case {
    uint32_t type;
    ProgramInput input;
    std::vector<uint32_t> words;
    std::array<float, 4> want;
  };
  // Three signed fields of 11, 11 and 10 bits from the lowest up. 0x600 is 1536, which as a signed
  // 11-bit value is 1536 - 2048 = -512. The fields are divided by their largest values: 1023, 1023
  // and 511.
  const uint32_t normal = 0x3FFu | (0x600u << 11) | (255u << 22);  // x 1023, y -512, z 255
  // Components an element does not carry are expected as 0 for y and z and 1 for w. The colour's A
  // R G B bytes 80 FF 40 00 come out as R G B A.
  const std::vector<Case> cases = {
      {0x2A23B9, {kUsagePosition, 0}, {std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(-2.0f),
                                       std::bit_cast<uint32_t>(3.5f)}, {1, -2, 3.5f, 1}},
      {0x2A2190, {kUsageNormal, 0}, {normal}, {1, -512 / 1023.0f, 255 / 511.0f, 1}},
      {0x2C235F, {kUsageTexcoord, 0}, {0x3800C000}, {0.5f, -2, 0, 1}},  // two halves: u high, v low
      {0x2C23A5, {kUsageTexcoord, 1}, {std::bit_cast<uint32_t>(4.0f), std::bit_cast<uint32_t>(5.0f)}, {4, 5, 0, 1}},
      {0x2C83A4, {kUsagePointSize, 0}, {std::bit_cast<uint32_t>(6.0f)}, {6, 0, 0, 1}},
      {0x182886, {kUsageColour, 0}, {0x80FF4000}, {1, 64 / 255.0f, 0, 128 / 255.0f}},  // A R G B
      {0x1A23A6, {kUsageTexcoord, 2}, {std::bit_cast<uint32_t>(7.0f), std::bit_cast<uint32_t>(8.0f),
                                       std::bit_cast<uint32_t>(9.0f), std::bit_cast<uint32_t>(10.0f)}, {7, 8, 9, 10}},
  };
  ProgramSource vs;
  std::vector<VertexElement> elements;
  std::vector<uint8_t> vertex;
  std::vector<std::string> feedback;
  std::string body = "void zt_main() {\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    // The offset is the vertex size before this case's words are added: 0, 12, 16, 20, 28, 32 and
    // 36, for 52 bytes in all.
    elements.push_back({0, uint16_t(vertex.size()), cases[i].type, cases[i].input.usage, cases[i].input.usage_index});
    for (uint32_t w : cases[i].words) PutWord(vertex, w);
    vs.inputs.push_back(cases[i].input);
    vs.interpolators.push_back({uint8_t(i), 15});
    // Each input is passed unchanged to the interpolator of the same number, so the captured
    // values keep the order of the cases.
    body += "  o_r" + std::to_string(i) + " = " + InputName(cases[i].input) + ";\n";
    feedback.push_back(VaryingName(uint8_t(i)));
  }
  vs.body = body + "}\n";
  const FetchLayout layout = FetchPrologue(vs, elements);
  ASSERT_EQ(layout.attributes.size(), cases.size());
  EXPECT_EQ(layout.vertex_bytes, vertex.size());
  std::string error;
  // The varyings to capture go in with the link, because OpenGL fixes them when a program is
  // linked.
  const GLuint program = zt::testing::LinkGlProgram(ComposeVertexStage(vs, layout.prologue), "", &error, feedback);
  ASSERT_NE(program, 0u) << error;
  glUseProgram(program);
  GLuint constants = 0, vao = 0, vbo = 0, out = 0;
  glGenBuffers(1, &constants);
  glBindBuffer(GL_UNIFORM_BUFFER, constants);
  // The constants get storage but no values; the body reads none of them.
  glBufferData(GL_UNIFORM_BUFFER, 4096, nullptr, GL_STATIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, kVertexConstantBinding, constants);
  glUniformBlockBinding(program, glGetUniformBlockIndex(program, "ZtVertexConstants"), kVertexConstantBinding);
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertex.size()), vertex.data(), GL_STATIC_DRAW);
  for (const FetchAttribute& a : layout.attributes) {
    // The integer form of the call hands the words over unconverted. The plain form would turn
    // them into floats and lose the bit patterns that the prologue decodes.
    glVertexAttribIPointer(a.location, GLint(a.words), GL_UNSIGNED_INT, GLsizei(vertex.size()),
                           reinterpret_cast<const void*>(uintptr_t(a.offset)));
    glEnableVertexAttribArray(a.location);
  }
  glGenBuffers(1, &out);
  glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, out);
  // One vec4 of 16 bytes for each case, 112 bytes for the seven.
  glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, GLsizeiptr(cases.size() * 16), nullptr, GL_STATIC_READ);
  glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, out);
  // Only the vertex stage's output is wanted, so nothing is rasterised. A single point runs the
  // program once and records one set of values.
  glEnable(GL_RASTERIZER_DISCARD);
  glBeginTransformFeedback(GL_POINTS);
  glDrawArrays(GL_POINTS, 0, 1);
  glEndTransformFeedback();
  glDisable(GL_RASTERIZER_DISCARD);
  std::vector<float> got(cases.size() * 4);
  glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(got.size() * 4), got.data());
  // Checked before the comparison, since after a GL error the values read back would mean nothing.
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  for (size_t i = 0; i < cases.size(); ++i) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[i * 4 + c], cases[i].want[c], 1e-6) << "type " << std::hex << cases[i].type;
  }
}

TEST(GlBackendFetch, InputsWithoutAnElementKeepTheirDefaultAndUnknownTypesAreNotFetched) {
  ProgramSource vs;
  vs.inputs = {{kUsagePosition, 0}, {kUsageColour, 0}, {kUsageTexcoord, 0}};
  // Of the three inputs only the position has a usable element. The colour has none, and the
  // texture coordinate's type is unknown, so one attribute of three words remains.
  const FetchLayout layout =
      FetchPrologue(vs, {{0, 0, 0x2A23B9, kUsagePosition, 0}, {0, 12, 0x999999, kUsageTexcoord, 0}});
  ASSERT_EQ(layout.attributes.size(), 1u);
  EXPECT_EQ(layout.attributes[0].words, 3u);
  // The prologue must not mention the colour at all, or it would overwrite the input's default.
  EXPECT_EQ(layout.prologue.code.find("COLOR0"), std::string::npos);
  EXPECT_EQ(FindElementType(0x999999), nullptr);
}

}  // namespace
}  // namespace rex::graphics
