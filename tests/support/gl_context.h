#pragma once
// An OpenGL 3.3 core context for tests, current on the calling thread: a
// hidden window of SDL's offscreen video driver (EGL on Mesa's software
// rasteriser), so no display is needed; on Windows, which has no EGL, a
// hidden window of SDL's Windows driver. ZT_TEST_VIDEO_DRIVER names another
// driver (x11 under Xvfb, say).
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace zt::testing {

class GlTestContext {
 public:
  explicit GlTestContext(int width = 64, int height = 64);
  ~GlTestContext();
  GlTestContext(const GlTestContext&) = delete;
  GlTestContext& operator=(const GlTestContext&) = delete;

  bool ok() const { return context_ != nullptr; }
  const std::string& error() const { return error_; }
  SDL_Window* window() const { return window_; }

 private:
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  std::string error_;
};

// Compiles and links a program from two stages (pixel empty: none); with
// `feedback` names, the vertex outputs of those names are captured
// interleaved by transform feedback. 0 with the compiler's log in `error`.
uint32_t LinkGlProgram(const std::string& vertex, const std::string& pixel, std::string* error,
                       const std::vector<std::string>& feedback = {});

// A GL_TEXTURE_2D of one level holding `rgba` (8-bit RGBA rows, row 0
// first), on the current context; the caller deletes it.
uint32_t UploadRgbaTexture(int width, int height, const uint8_t* rgba);
// Level 0 of `texture` (`width` x `height`) as 8-bit RGBA rows, row 0 first.
std::vector<uint8_t> ReadRgbaTexture(uint32_t texture, int width, int height);

}  // namespace zt::testing
