#pragma once
// What the presenter and its output effects share: programs that draw a
// whole target from textures, the sampler they read with, the state they
// draw with, and the saved GL state that is put back after a present, so
// that the back-end finds its own. On the thread that holds the OpenGL
// context.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "runtime/rex/graphics/gl_api.h"

namespace rex::ui {

// Links `vertex` and `pixel` and points each sampler named in `samplers` at
// the texture unit of its place in the list; the current program stays
// current. 0 with the compiler's or linker's log in `log`.
uint32_t LinkPassProgram(const std::string& vertex, const std::string& pixel,
                         std::initializer_list<const char*> samplers, std::string* log);

// A sampler that filters linearly and clamps at the edges.
uint32_t MakeLinearClampSampler();

// The state a pass draws with: no scissor, blending, depth, stencil or face
// culling; polygons filled and every colour channel written.
void SetPassState();

// The GL state a present changes: framebuffers, program, vertex array, the
// textures and samplers of units 0 and 1, viewport, polygon mode, blending,
// colour mask, clear colour and the tests SetPassState turns off.
struct SavedGlState {
  GLint draw_framebuffer = 0, read_framebuffer = 0, program = 0, vertex_array = 0, active_texture = 0;
  GLint texture[2] = {}, sampler[2] = {};
  GLint viewport[4] = {};
  GLint polygon_mode[2] = {};
  GLint blend_equation[2] = {}, blend_func[4] = {};
  GLboolean colour_mask[4] = {};
  GLboolean scissor = 0, blend = 0, depth = 0, stencil = 0, cull = 0;
  GLfloat clear_colour[4] = {};

  void Save();
  void Restore() const;
};

}  // namespace rex::ui
