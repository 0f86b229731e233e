#pragma once
// The OpenGL 3.3 core back-end: it takes each frame's commands, reads what
// they name from console memory inside Submit, and draws them on a render
// thread of its own, which owns the surface's context. At most one frame is
// in flight: Submit of a frame's last list returns once that frame's
// console memory has been read.
#include <memory>
#include <string>

#include "runtime/rex/graphics/commands.h"
#include "runtime/rex/graphics/gl_surface.h"

namespace rex::graphics {

struct GlBackendOptions {
  // Render scale per axis (1 to 4): surfaces and resolve destinations are
  // made this many times the game's size.
  int scale_x = 1;
  int scale_y = 1;
  // -1 the game's own anisotropy, 0 off, 2..5 for 2^(n-1) samples.
  int anisotropic_override = -1;
  // Draw at 1/divisor of the game's size in both directions instead (1 to
  // 4; above 1 the scale is 1): surfaces, resolve destinations, textures
  // the GPU writes, scissors and point sprites alike.
  int divisor = 1;
};

// Starts the render thread and makes the surface's context current there.
// nullptr with the reason in `error` when no OpenGL 3.3 context can be made.
// Destroying the back-end ends the render thread cleanly, a frame in flight
// included.
std::shared_ptr<Backend> CreateGlBackend(std::shared_ptr<GlSurface> surface, const GlBackendOptions& options,
                                         std::string* error);

// What the drawing of every back-end in the process has done so far, for
// the tests of what it leaves out: colour resolves copied, filled with the
// one colour their source holds, or left out because their texture holds
// it already; colour clears issued and left out because the target holds
// that colour already; vertex bytes uploaded.
struct GlWorkCounts {
  uint64_t resolve_copies = 0, resolve_fills = 0, resolves_left = 0;
  uint64_t colour_clears = 0, clears_left = 0;
  uint64_t vertex_bytes = 0;
};
GlWorkCounts GlWorkCountsSoFar();

// Ends the render thread of a back-end from CreateGlBackend (the window
// closes), a frame in flight included; Submits after it are no-ops.
void StopGlBackend(Backend& backend);

}  // namespace rex::graphics
