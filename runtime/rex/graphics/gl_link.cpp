/*
 * Builds a GL program from GLSL text, giving back either a linked program that the caller owns or
 * 0 with nothing left allocated. Compile handles one stage, and LinkProgram joins the stages and
 * drops its own hold on them. A failure writes `log` unconditionally, so it must point to a
 * string.
 */
#include "runtime/rex/graphics/gl_link.h"

#include "runtime/rex/graphics/gl_api.h"

namespace rex::graphics {
namespace {

GLuint Compile(GLenum kind, const std::string& text, std::string* log) {
  GLuint shader = glCreateShader(kind);
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buffer[4096] = {};
    glGetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
    *log = std::string(kind == GL_VERTEX_SHADER ? "vertex: " : "pixel: ") + buffer + "\n" + text;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

uint32_t LinkProgram(const std::string& vertex, const std::string& pixel, std::string* log,
                     const std::vector<std::string>& feedback) {
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertex, log);
  if (vs == 0) return 0;
  GLuint ps = 0;
  // An empty pixel text leaves ps at 0 and is no error; only a failed compile gives up, after
  // freeing the vertex shader.
  if (!pixel.empty() && (ps = Compile(GL_FRAGMENT_SHADER, pixel, log)) == 0) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  if (ps) glAttachShader(program, ps);
  if (!feedback.empty()) {
    std::vector<const char*> names;
    for (const std::string& name : feedback) names.push_back(name.c_str());
    // The captured outputs take effect at link time, so they must be named before glLinkProgram.
    glTransformFeedbackVaryings(program, GLsizei(names.size()), names.data(), GL_INTERLEAVED_ATTRIBS);
  }
  glLinkProgram(program);
  // An attached shader is only marked for deletion here and goes away with the program.
  glDeleteShader(vs);
  if (ps) glDeleteShader(ps);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buffer[4096] = {};
    glGetProgramInfoLog(program, sizeof buffer, nullptr, buffer);
    *log = std::string("link: ") + buffer;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace rex::graphics
