/*
 * Turns the flags into settings, the settings and window size into a rectangle and a texture
 * range, and draws the front buffer there with one small GL program. A frame goes through the
 * effect chain first, and the texture that comes out is both scaled into the window and handed
 * back, so that a capture can read it at its own size. Init must succeed before Draw does
 * anything, and Release must run while the context is still current. The layout and pacing choices
 * are plain functions that touch no GL.
 */
#include "runtime/rex/ui/presenter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "runtime/rex/graphics/gl_api.h"
#include "runtime/rex/runtime_flags.h"
#include "runtime/rex/ui/gl_pass.h"
#include "runtime/rex/ui/png_file.h"

namespace rex::ui {
namespace fs = std::filesystem;
namespace {

constexpr double kConsoleAspect = 16.0 / 9.0;

// A strip of four corners from gl_VertexID; the picture's top row lands at
// the window's top (GL's y grows upwards, the front buffer's rows downwards).
constexpr const char* kVertexStage = R"(#version 330 core
uniform vec4 u_uv;
out vec2 v_uv;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
  v_uv = vec2(mix(u_uv.x, u_uv.z, corner.x), mix(u_uv.w, u_uv.y, corner.y));
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Alpha is written as 1, so whatever the front buffer holds there does not reach the window.
constexpr const char* kPixelStage = R"(#version 330 core
uniform sampler2D u_picture;
in vec2 v_uv;
out vec4 o_colour;
void main() { o_colour = vec4(texture(u_picture, v_uv).rgb, 1.0); }
)";

}  // namespace

PresentSettings PresentSettingsFromFlags() {
  PresentSettings s;
  s.letterbox = FLAG_present_letterbox.get();
  s.safe_area_x = std::clamp<int32_t>(FLAG_present_safe_area_x.get(), 1, 100);
  s.safe_area_y = std::clamp<int32_t>(FLAG_present_safe_area_y.get(), 1, 100);
  s.effects = OutputEffectsFromFlags();
  return s;
}

// Fits the largest 16:9 rectangle into the window and centres it. A 2560 x 1080 window is wider
// than 16:9, so the picture is 1920 wide at x = 320; a 1920 x 1200 one is taller, so it is 1080
// high at y = 60. Negative sizes count as 0, which also keeps the division away from a zero
// height.
PresentLayout ComputePresentLayout(int window_width, int window_height, const PresentSettings& settings) {
  PresentLayout layout;
  const int w = std::max(window_width, 0), h = std::max(window_height, 0);
  layout.width = w;
  layout.height = h;
  if (settings.letterbox && w > 0 && h > 0) {
    if (double(w) / double(h) > kConsoleAspect) {
      layout.width = std::min(w, int(std::lround(h * kConsoleAspect)));
      layout.x = (w - layout.width) / 2;
    } else {
      layout.height = std::min(h, int(std::lround(w / kConsoleAspect)));
      layout.y = (h - layout.height) / 2;
    }
  }
  // The cut is shared evenly by both sides: 90 percent gives u0 = 0.05 and u1 = 0.95. Clamped here
  // too, as settings need not come from the flags.
  const float sx = float(std::clamp(settings.safe_area_x, 1, 100)) / 100.0f;
  const float sy = float(std::clamp(settings.safe_area_y, 1, 100)) / 100.0f;
  layout.u0 = (1.0f - sx) / 2.0f;
  layout.u1 = 1.0f - layout.u0;
  layout.v0 = (1.0f - sy) / 2.0f;
  layout.v1 = 1.0f - layout.v0;
  return layout;
}

// Without vsync nothing paces, whatever the other two say; a hidden window falls back to the timer
// even with display sync on.
Pacing ChoosePacing(bool vsync, bool display_sync, bool window_shows) {
  if (!vsync) return Pacing::kNone;
  return display_sync && window_shows ? Pacing::kSwap : Pacing::kTimer;
}

Pacing ChoosePacingFromFlags(bool window_shows) {
  return ChoosePacing(FLAG_vsync.get(), FLAG_vblank_display_sync.get(), window_shows);
}

std::string DescribePacing(Pacing pacing, double refresh_rate) {
  switch (pacing) {
    case Pacing::kSwap:
      return "by the display's refresh (swap interval 1)";
    case Pacing::kTimer:
      return fmt::format("by a timer at {:.2f} Hz", refresh_rate);
    case Pacing::kNone:
      break;
  }
  return "not paced (vsync off)";
}

// Deletes no GL object itself: Release has to be called before, while the context is current.
Presenter::~Presenter() = default;

bool Presenter::Init(std::string* error) {
  std::string log;
  program_ = LinkPassProgram(kVertexStage, kPixelStage, {"u_picture"}, &log);
  if (program_ == 0) {
    if (error) *error = "the presenter's program does not build: " + log;
    return false;
  }
  uv_location_ = glGetUniformLocation(program_, "u_uv");
  glGenVertexArrays(1, &vertex_array_);
  sampler_ = MakeLinearClampSampler();
  // By now the program, vertex array and sampler exist, so a failure here has to give them back.
  if (!effects_.Init(error)) {
    Release();
    return false;
  }
  return true;
}

uint32_t Presenter::Draw(uint32_t texture, int width, int height, int window_width, int window_height,
                         const PresentSettings& settings) {
  if (program_ == 0) return texture;
  // Saved before the effects run, because the chain changes GL state without restoring it; each
  // return below has to restore it.
  SavedGlState saved;
  saved.Save();
  // Also for a window of no size, so that a capture keeps the effects.
  texture = effects_.Apply(texture, width, height, settings.effects);
  if (window_width <= 0 || window_height <= 0) {
    saved.Restore();
    return texture;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  SetPassState();
  glViewport(0, 0, window_width, window_height);
  // glClear is not limited by the viewport, so the whole window turns black and the bars are what
  // the smaller viewport below leaves uncovered. With texture 0 the window just stays black.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const PresentLayout l = ComputePresentLayout(window_width, window_height, settings);
  if (texture != 0 && l.width > 0 && l.height > 0) {
    glViewport(l.x, l.y, l.width, l.height);
    glUseProgram(program_);
    glUniform4f(uv_location_, l.u0, l.v0, l.u1, l.v1);
    glBindVertexArray(vertex_array_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindSampler(0, sampler_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  saved.Restore();
  return texture;
}

void Presenter::Release() {
  effects_.Release();
  if (program_) glDeleteProgram(program_);
  if (vertex_array_) glDeleteVertexArrays(1, &vertex_array_);
  if (sampler_) glDeleteSamplers(1, &sampler_);
  program_ = vertex_array_ = sampler_ = 0;
}

bool CaptureTexture(uint32_t texture, int width, int height, const fs::path& path, std::string* error) {
  // Rejected before the buffer is sized, since a negative size would turn into a huge size_t.
  if (texture == 0 || width <= 0 || height <= 0) {
    if (error) *error = "no front buffer to capture";
    return false;
  }
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  GLint previous = 0, alignment = 4;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glBindTexture(GL_TEXTURE_2D, texture);
  // With an alignment of 8, rows of an odd width would get 4 bytes of padding each and no longer
  // fit the tightly packed buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  GLint level_width = 0, level_height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &level_width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &level_height);
  // glGetTexImage writes the whole level whatever the buffer holds, so a larger texture would
  // overrun it; the read is done only when the sizes agree.
  const bool sized = level_width == width && level_height == height;
  // Rows come back from GL's row 0, which holds the console's top row.
  if (sized) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  glBindTexture(GL_TEXTURE_2D, GLuint(previous));
  if (!sized) {
    if (error) *error = fmt::format("the front buffer is {} x {}, not {} x {}", level_width, level_height, width, height);
    return false;
  }
  // The display shows no alpha: the picture is kept as the player sees it.
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 0xFF;
  return WritePngFile(path, width, height, rgba, error);
}

}  // namespace rex::ui
