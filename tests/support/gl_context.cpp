/*
 * Gives tests a hidden SDL window with an OpenGL context, plus helpers to link programs and move
 * RGBA pixels to and from textures. The constructor does not throw on an SDL failure: it stores a
 * message and leaves the context null, so callers must check ok() before any GL call.
 */
#include "tests/support/gl_context.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "runtime/rex/graphics/gl_api.h"
#include "runtime/rex/graphics/gl_driver.h"
#include "runtime/rex/graphics/gl_link.h"

namespace zt::testing {
namespace {

bool InitVideo(std::string* error) {
  // The video subsystem is left running between contexts, so the driver is chosen only at the
  // first start.
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  const char* driver = std::getenv("ZT_TEST_VIDEO_DRIVER");
#ifdef _WIN32
  // SDL's offscreen driver draws OpenGL through EGL, which Windows lacks:
  // there the context is a hidden window's.
  const char* fallback = "windows";
#else
  const char* fallback = "offscreen";
#endif
  // The hint must be set before the subsystem starts. An empty variable counts as unset.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, driver && *driver ? driver : fallback);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = std::string("no video driver: ") + SDL_GetError();
    return false;
  }
  return true;
}

}  // namespace

GlTestContext::GlTestContext(int width, int height) {
  if (!InitVideo(&error_)) return;
  // SDL needs these attributes before the window is created, as they can affect its pixel format.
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
#ifdef _WIN32
  std::string missing;
  if (!rex::graphics::LoadGlEntryPoints(&SDL_GL_GetProcAddress, &missing)) {
    error_ = "the OpenGL driver lacks " + missing;
    // Deleting and clearing the context makes ok() false and keeps the destructor from deleting it
    // again; the window is left to the destructor.
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
    return;
  }
#endif
  rex::graphics::KeepGlDriverLoaded();
}

GlTestContext::~GlTestContext() {
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(window_);
}

uint32_t LinkGlProgram(const std::string& vertex, const std::string& pixel, std::string* error,
                       const std::vector<std::string>& feedback) {
  return rex::graphics::LinkProgram(vertex, pixel, error, feedback);
}

uint32_t UploadRgbaTexture(int width, int height, const uint8_t* rgba) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // The default minifying filter uses mipmaps, so without this limit a texture with only level 0
  // is incomplete and cannot be sampled properly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  return t;
}

std::vector<uint8_t> ReadRgbaTexture(uint32_t texture, int width, int height) {
  // The sizes must be those of level 0, because glGetTexImage writes the whole level whatever the
  // buffer holds.
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return rgba;
}

}  // namespace zt::testing
