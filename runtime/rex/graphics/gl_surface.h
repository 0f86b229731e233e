#pragma once
// What the OpenGL back-end draws into: a window's context and its
// presentation. The window layer implements it; the back-end calls it only
// from its own render thread, which owns the context.
#include <cstdint>
#include <string>

namespace rex::graphics {

class GlSurface {
 public:
  virtual ~GlSurface() = default;
  // Makes an OpenGL 3.3 core context current on the calling thread; false
  // with the reason in `error`.
  virtual bool MakeContextCurrent(std::string* error) = 0;
  // Shows `texture` (GL_TEXTURE_2D, `width` x `height` host pixels, the
  // console's top row first) with the presentation settings and swaps.
  // `frame` counts presents from 0.
  virtual void Present(uint32_t texture, int width, int height, uint64_t frame) = 0;
  // Ends the context on the render thread, before the back-end stops; the
  // last call on that thread, also after a MakeContextCurrent that failed
  // (the place to free the window layer's per-thread data).
  virtual void ReleaseContext() = 0;
};

}  // namespace rex::graphics
