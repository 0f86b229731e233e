#include "tests/support/gl_context.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "runtime/rex/graphics/gl_api.h"
#include "runtime/rex/graphics/gl_driver.h"

namespace zt::testing {
namespace {

bool InitVideo(std::string* error) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  const char* driver = std::getenv("ZT_TEST_VIDEO_DRIVER");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, driver && *driver ? driver : "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = std::string("no video driver: ") + SDL_GetError();
    return false;
  }
  return true;
}

uint32_t CompileStage(GLenum kind, const std::string& text, std::string* error) {
  GLuint shader = glCreateShader(kind);
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[4096] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    *error = std::string(kind == GL_VERTEX_SHADER ? "vertex: " : "pixel: ") + log + "\n" + text;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

GlTestContext::GlTestContext(int width, int height) {
  if (!InitVideo(&error_)) return;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  window_ = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window_) {
    error_ = std::string("no window: ") + SDL_GetError();
    return;
  }
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) {
    error_ = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
    return;
  }
  rex::graphics::KeepGlDriverLoaded();
}

GlTestContext::~GlTestContext() {
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(window_);
}

uint32_t LinkGlProgram(const std::string& vertex, const std::string& pixel, std::string* error,
                       const std::vector<std::string>& feedback) {
  const uint32_t vs = CompileStage(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  uint32_t ps = 0;
  if (!pixel.empty() && !(ps = CompileStage(GL_FRAGMENT_SHADER, pixel, error))) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  if (ps) glAttachShader(program, ps);
  if (!feedback.empty()) {
    std::vector<const char*> names;
    for (const std::string& name : feedback) names.push_back(name.c_str());
    glTransformFeedbackVaryings(program, GLsizei(names.size()), names.data(), GL_INTERLEAVED_ATTRIBS);
  }
  glLinkProgram(program);
  glDeleteShader(vs);
  if (ps) glDeleteShader(ps);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[4096] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    *error = std::string("link: ") + log;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace zt::testing
