// The fixed-function state of a draw: the console's codes in GL's terms,
// blend, depth, stencil, cull and scissor, the constant uploads, the
// sampler parameters and the textures bound to the draw's samplers.
#include <fmt/format.h>

#include <algorithm>
#include <bit>

#include "runtime/rex/graphics/gl_renderer.h"
#include "runtime/rex/graphics/gl_renderer_internal.h"
#include "runtime/rex/logging.h"

namespace rex::graphics {

using detail::kAnisotropy;
using detail::TargetOf;

// Codes 2 and 3 and those above 16 have no factor here and give nullopt, so ApplyFixedState can
// refuse the state. The field in the blend word is five bits wide and can hold up to 31, so such
// codes can arrive.
std::optional<GLenum> BlendFactor(uint32_t code) {
  switch (code) {
    case 0: return GL_ZERO;
    case 1: return GL_ONE;
    case 4: return GL_SRC_COLOR;
    case 5: return GL_ONE_MINUS_SRC_COLOR;
    case 6: return GL_SRC_ALPHA;
    case 7: return GL_ONE_MINUS_SRC_ALPHA;
    case 8: return GL_DST_COLOR;
    case 9: return GL_ONE_MINUS_DST_COLOR;
    case 10: return GL_DST_ALPHA;
    case 11: return GL_ONE_MINUS_DST_ALPHA;
    case 12: return GL_CONSTANT_COLOR;
    case 13: return GL_ONE_MINUS_CONSTANT_COLOR;
    case 14: return GL_CONSTANT_ALPHA;
    case 15: return GL_ONE_MINUS_CONSTANT_ALPHA;
    case 16: return GL_SRC_ALPHA_SATURATE;
    default: return std::nullopt;
  }
}

// The three-bit field can hold 0 to 7; 5, 6 and 7 give nullopt and make ApplyFixedState refuse the
// state.
std::optional<GLenum> BlendOperation(uint32_t code) {
  switch (code) {
    case 0: return GL_FUNC_ADD;
    case 1: return GL_FUNC_SUBTRACT;
    case 2: return GL_MIN;
    case 3: return GL_MAX;
    case 4: return GL_FUNC_REVERSE_SUBTRACT;
    default: return std::nullopt;
  }
}

// Serves both the depth and the stencil test. The mask keeps the index inside the eight entries,
// so higher bits are ignored: 3 and 11 both give GL_LEQUAL.
GLenum Comparison(uint32_t code) {
  static constexpr GLenum kCodes[] = {GL_NEVER,    GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                      GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return kCodes[code & 7];
}

GLenum StencilOperation(uint32_t code) {
  static constexpr GLenum kCodes[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                      GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return kCodes[code & 7];
}

// Masks the code itself, so ApplySampler may pass a whole fetch word shifted down with other
// fields still above the three bits. Codes other than 0, 1 and 6 clamp to the edge.
GLint AddressMode(uint32_t code) {
  switch (code & 7) {
    case 0: return GL_REPEAT;
    case 1: return GL_MIRRORED_REPEAT;
    case 6: return GL_CLAMP_TO_BORDER;
    default: return GL_CLAMP_TO_EDGE;
  }
}

// Sends the render states to GL only after something set state_dirty_, and otherwise repeats the
// last verdict. Code that changes blend, depth, stencil, cull or scissor behind its back must set
// state_dirty_, as the clears and resolves do.
bool GlRenderer::ApplyFixedState() {
  if (!state_dirty_) return state_ok_;
  state_dirty_ = false;
  // Stays false on the early returns below, so a refused state is refused again on later calls,
  // without another Skip, until the state is dirty again.
  state_ok_ = false;
  if (state_[kRsBlendEnable]) {
    const uint32_t w = state_[kRsBlendControl];
    // Colour uses the low half of the word and alpha the high half: source in bits 0-4, operation
    // in 5-7, destination in 8-12, then the same 16 bits up. 0x07060706 gives source alpha (6),
    // one minus source alpha (7) and add (0) for both.
    auto cs = BlendFactor(w & 31), cd = BlendFactor(w >> 8 & 31), as = BlendFactor(w >> 16 & 31),
         ad = BlendFactor(w >> 24 & 31);
    auto co = BlendOperation(w >> 5 & 7), ao = BlendOperation(w >> 21 & 7);
    // Both checks come before the first GL call, so no empty optional is dereferenced and a
    // refused word leaves GL's blend state as it was.
    if (!cs || !cd || !as || !ad) return Skip("unknown blend factor in the blend word", w);
    if (!co || !ao) return Skip("unknown blend operation in the blend word", w);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(*cs, *cd, *as, *ad);
    glBlendEquationSeparate(*co, *ao);
  } else {
    glDisable(GL_BLEND);
  }
  if (state_[kRsDepthEnable]) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(Comparison(state_[kRsDepthFunc]));
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthMask(state_[kRsDepthWriteEnable] ? GL_TRUE : GL_FALSE);
  if (state_[kRsStencilEnable]) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(Comparison(state_[kRsStencilFunc]), GLint(state_[kRsStencilRef] & 0xFF), 0xFF);
    // Only the pass operation comes from the console's state; a failed stencil or depth test keeps
    // the stored value.
    glStencilOp(GL_KEEP, GL_KEEP, StencilOperation(state_[kRsStencilPassOp]));
    glStencilMask(0xFF);
  } else {
    glDisable(GL_STENCIL_TEST);
  }
  // Host targets hold the console's top row first, so GL's window
  // coordinates are the console's target pixels: a triangle clockwise
  // there with y down is counter-clockwise to GL.
  const uint32_t cull = state_[kRsCullMode];
  // Bit 2 picks the front winding and the low two bits pick the faces to cull. Code 6, for
  // example, makes counter-clockwise triangles the front ones and culls the back.
  glFrontFace(cull & 4 ? GL_CCW : GL_CW);
  switch (cull & 3) {
    case 0: glDisable(GL_CULL_FACE); break;
    case 1: glEnable(GL_CULL_FACE), glCullFace(GL_FRONT); break;
    case 2: glEnable(GL_CULL_FACE), glCullFace(GL_BACK); break;
    default: glEnable(GL_CULL_FACE), glCullFace(GL_FRONT_AND_BACK); break;
  }
  glPolygonMode(GL_FRONT_AND_BACK, state_[kRsFillMode] ? GL_LINE : GL_FILL);
  if (state_[kRsViewportControl] == 1) {
    // The limit is applied while the value is still unsigned, so 0xFFFFFFFF becomes 8192 and not
    // -1 in the cast to int.
    const int l = int(std::min<uint32_t>(state_[kRsClipLeft], 8192)), t = int(std::min<uint32_t>(state_[kRsClipTop], 8192));
    const int r = int(std::min<uint32_t>(state_[kRsClipRight], 8192)),
              b = int(std::min<uint32_t>(state_[kRsClipBottom], 8192));
    glEnable(GL_SCISSOR_TEST);
    // The edges are scaled first and subtracted afterwards, so rectangles that share an edge still
    // share it at host scale. A right edge left of the left one gives size 0, since GL rejects a
    // negative size.
    glScissor(HostX(l), HostY(t), std::max(0, HostX(r) - HostX(l)), std::max(0, HostY(b) - HostY(t)));
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  state_ok_ = true;
  return true;
}

// Sends each stage's changed registers, the half-open range from dirty_low_ to dirty_high_, and
// then empties the range. A register is 16 bytes or four elements: low 10 and high 12 send 32
// bytes to offset 160, read from element 40.
void GlRenderer::UploadConstants() {
  for (int stage = 0; stage < 2; ++stage) {
    if (dirty_low_[stage] >= dirty_high_[stage]) continue;
    glBindBuffer(GL_UNIFORM_BUFFER, constant_buffers_[stage]);
    glBufferSubData(GL_UNIFORM_BUFFER, GLintptr(dirty_low_[stage] * 16),
                    GLsizeiptr((dirty_high_[stage] - dirty_low_[stage]) * 16),
                    constants_[stage].data() + dirty_low_[stage] * 4);
    dirty_low_[stage] = dirty_high_[stage] = 0;
  }
}

void GlRenderer::ApplySampler(uint32_t unit, const HostTexture& texture) {
  // The level count and the target belong to the check because the minification filter and the
  // anisotropy below depend on them, so the same fetch words can need new parameters for another
  // texture.
  if (!sampler_dirty_[unit] && sampler_levels_[unit] == texture.levels && sampler_targets_[unit] == texture.target) {
    return;
  }
  sampler_dirty_[unit] = false;
  sampler_levels_[unit] = texture.levels;
  sampler_targets_[unit] = texture.target;
  const auto& w = fetch_[unit].words;
  const GLuint s = samplers_[unit];
  glSamplerParameteri(s, GL_TEXTURE_WRAP_S, AddressMode(w[0] >> kAddressUShift));
  glSamplerParameteri(s, GL_TEXTURE_WRAP_T, AddressMode(w[0] >> kAddressVShift));
  glSamplerParameteri(s, GL_TEXTURE_WRAP_R, AddressMode(w[0] >> kAddressWShift));
  // Only code 1 counts as linear; the other codes of the two-bit fields filter to the nearest
  // texel.
  const bool mag_linear = (w[3] >> kMagFilterShift & 3) == 1, min_linear = (w[3] >> kMinFilterShift & 3) == 1;
  const uint32_t mip = w[3] >> kMipFilterShift & 3;
  // Without mip levels, or with mip codes 2 and 3, this plain filter stays and only the base level
  // is read. Linear with mip code 1 and five levels becomes GL_LINEAR_MIPMAP_LINEAR; with one
  // level it stays GL_LINEAR.
  GLint min = min_linear ? GL_LINEAR : GL_NEAREST;
  if (texture.levels > 1 && mip == 0) min = min_linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  if (texture.levels > 1 && mip == 1) min = min_linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, mag_linear ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, min);
  // The word already holds the bits of a float, so it is reinterpreted and not converted:
  // 0x3F800000 is a bias of 1.0.
  glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, std::bit_cast<float>(w[4]));
  if (anisotropy_) {
    // A negative override means that the game's own four-bit field decides; otherwise the option,
    // held to 0 to 5, replaces it.
    int level = options_.anisotropic_override < 0 ? int(w[3] >> kAnisoShift & 15)
                                                  : std::clamp(options_.anisotropic_override, 0, 5);
    if (options_.anisotropic_override == 1) level = 0;
    // Only flat textures filter anisotropically: Mesa's software driver
    // crashes compiling an anisotropic fetch from a cube or 1D texture.
    if (texture.target != GL_TEXTURE_2D) level = 0;
    // Levels 2, 3, 4 and 5 mean 2, 4, 8 and 16 samples, and 0 and 1 mean one. Higher field values
    // count as 5, and the result is capped at max_anisotropy_.
    const float samples = level <= 1 ? 1.0f : float(1 << (std::min(level, 5) - 1));
    glSamplerParameterf(s, kAnisotropy, std::min(samples, max_anisotropy_));
  }
}

// Runs PrepareTexture for the textures the linked program samples, without binding them to the
// samplers' units; BindTextures asks for them again and does that. A sampler with no texture
// address is passed over, as it will read black.
bool GlRenderer::PrepareTextures(const Memory& memory, const Linked& linked) {
  for (const auto* samplers : {&linked.pixel_samplers, &linked.vertex_samplers}) {
    const uint32_t first = samplers == &linked.pixel_samplers ? kPixelSamplerUnit : kVertexSamplerUnit;
    for (const ProgramSampler& s : *samplers) {
      const ResourceRef ref = fetch_[first + s.index].texture;
      if (ref.address != 0 && PrepareTexture(memory, ref) == nullptr) return false;
    }
  }
  return true;
}

bool GlRenderer::BindTextures(const Memory& memory, const Linked& linked) {
  auto bind = [&](uint32_t unit, const ProgramSampler& s) {
    const ResourceRef ref = fetch_[unit].texture;
    GLuint name = 0;
    GLenum target = TargetOf(s.dimension);
    if (ref.address != 0) {
      HostTexture* t = PrepareTexture(memory, ref);
      if (t == nullptr) return false;
      // A GL sampler type can only read its own target, so a texture of another target is not
      // bound and name stays 0 for the black fallback. The logged_ key holds unit and address, so
      // each pair warns once.
      if (t->target != target) {
        if (logged_.insert(fmt::format("kind:{}:{:x}", unit, ref.address)).second) {
          REX_CORE_WARN("[gl] sampler {} reads the texture at {:#x} of another kind; it reads black", unit,
                        ref.address);
        }
      } else {
        name = t->name;
        ApplySampler(unit, *t);
      }
    }
    if (name == 0) {
      name = BlackTexture(s.dimension);
      // The filter is overwritten here without ApplySampler knowing, so the unit is marked dirty
      // and the next real texture on it gets all its parameters again.
      sampler_dirty_[unit] = true;
      glSamplerParameteri(samplers_[unit], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      if (anisotropy_) glSamplerParameterf(samplers_[unit], kAnisotropy, 1.0f);
    }
    // Comparing names is enough, since GL never shares a texture name between targets. It holds
    // only while code that binds textures directly zeroes the entries it disturbs, as
    // PrepareSurface and BuildDepthView do.
    if (bound_textures_[unit] != name) {
      glActiveTexture(GL_TEXTURE0 + unit);
      glBindTexture(target, name);
      bound_textures_[unit] = name;
    }
    return true;
  };
  for (const ProgramSampler& s : linked.pixel_samplers) {
    if (!bind(kPixelSamplerUnit + s.index, s)) return false;
  }
  for (const ProgramSampler& s : linked.vertex_samplers) {
    if (!bind(kVertexSamplerUnit + s.index, s)) return false;
  }
  return true;
}

}  // namespace rex::graphics
