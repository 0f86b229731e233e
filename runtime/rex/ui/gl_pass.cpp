/*
 * Holds the OpenGL groundwork for full-target passes: building their programs and sampler, setting
 * a plain drawing state and putting the earlier state back. A present has to call Save before it
 * changes anything, then SetPassState and its draws, then Restore. Save and Restore cover the same
 * fields, so a pass that touches further state must add it to both.
 */
#include "runtime/rex/ui/gl_pass.h"

#include "runtime/rex/graphics/gl_link.h"

namespace rex::ui {
namespace {

void Enable(GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); }

}  // namespace

uint32_t LinkPassProgram(const std::string& vertex, const std::string& pixel,
                         std::initializer_list<const char*> samplers, std::string* log) {
  const uint32_t program = graphics::LinkProgram(vertex, pixel, log);
  if (program == 0) return 0;
  GLint previous = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
  // glUniform1i writes to the program in use, so the new one has to be current while its samplers
  // are set.
  glUseProgram(program);
  GLint unit = 0;
  // A name the program does not use has location -1, which OpenGL ignores, yet it still takes up a
  // unit: in {"u_source", "u_glow"} the second is unit 1 either way.
  for (const char* name : samplers) glUniform1i(glGetUniformLocation(program, name), unit++);
  glUseProgram(GLuint(previous));
  return program;
}

uint32_t MakeLinearClampSampler() {
  GLuint sampler = 0;
  glGenSamplers(1, &sampler);
  // While bound to a unit, a sampler object overrides the texture's own filter and wrap settings.
  // GL_LINEAR reads no mipmaps, so a texture with a single level is enough.
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return sampler;
}

void SetPassState() {
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void SavedGlState::Save() {
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_framebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_framebuffer);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertex_array);
  // Read before the loop below, which switches the active unit.
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active_texture);
  for (GLuint unit = 0; unit < 2; ++unit) {
    // The texture and sampler queries answer for the active unit only.
    glActiveTexture(GL_TEXTURE0 + unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture[unit]);
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler[unit]);
  }
  glGetIntegerv(GL_VIEWPORT, viewport);
  // This query can write two values, front and back, so the field needs room for both.
  glGetIntegerv(GL_POLYGON_MODE, polygon_mode);
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &blend_equation[0]);
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blend_equation[1]);
  glGetIntegerv(GL_BLEND_SRC_RGB, &blend_func[0]);
  glGetIntegerv(GL_BLEND_DST_RGB, &blend_func[1]);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend_func[2]);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &blend_func[3]);
  glGetBooleanv(GL_COLOR_WRITEMASK, colour_mask);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_colour);
  scissor = glIsEnabled(GL_SCISSOR_TEST);
  blend = glIsEnabled(GL_BLEND);
  depth = glIsEnabled(GL_DEPTH_TEST);
  stencil = glIsEnabled(GL_STENCIL_TEST);
  cull = glIsEnabled(GL_CULL_FACE);
}

void SavedGlState::Restore() const {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw_framebuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_framebuffer));
  glUseProgram(GLuint(program));
  glBindVertexArray(GLuint(vertex_array));
  for (GLuint unit = 0; unit < 2; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture[unit]));
    glBindSampler(unit, GLuint(sampler[unit]));
  }
  // Comes after the loop, which leaves unit 1 active.
  glActiveTexture(GLenum(active_texture));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  // The core profile accepts only GL_FRONT_AND_BACK here, so the front's saved mode serves both
  // faces.
  glPolygonMode(GL_FRONT_AND_BACK, GLenum(polygon_mode[0]));
  glBlendEquationSeparate(GLenum(blend_equation[0]), GLenum(blend_equation[1]));
  glBlendFuncSeparate(GLenum(blend_func[0]), GLenum(blend_func[1]), GLenum(blend_func[2]), GLenum(blend_func[3]));
  glColorMask(colour_mask[0], colour_mask[1], colour_mask[2], colour_mask[3]);
  glClearColor(clear_colour[0], clear_colour[1], clear_colour[2], clear_colour[3]);
  Enable(GL_SCISSOR_TEST, scissor);
  Enable(GL_BLEND, blend);
  Enable(GL_DEPTH_TEST, depth);
  Enable(GL_STENCIL_TEST, stencil);
  Enable(GL_CULL_FACE, cull);
}

}  // namespace rex::ui
