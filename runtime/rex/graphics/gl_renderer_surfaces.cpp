// Render targets and what is done with them: the host surfaces and the
// framebuffer of a draw, clears, resolves into textures and the
// depth-as-colour view of a resolved depth texture. What a target of one
// colour holds is known: a resolve of it fills its texture, and a clear to
// that colour again is left out.
#include <algorithm>
#include <cmath>

#include "runtime/rex/graphics/gl_renderer.h"
#include "runtime/rex/graphics/gl_renderer_internal.h"
#include "runtime/rex/memory/memory.h"

namespace rex::graphics {

using detail::Record;

// Makes new storage only when the texture is not yet marked gpu or has another host size. A
// repeated resolve therefore keeps the texture, along with levels and regions it does not write.
bool GlRenderer::MakeResolveTarget(HostTexture& t, int width, int height) {
  if (!t.gpu || t.host_width != width || t.host_height != height) {
    t.gpu = true;
    t.shadow.clear();
    CreateTexture(t, width, height);
  }
  return t.name != 0;
}

// Finds or makes the host texture behind a console surface, and gives nullptr after a Skip when
// the record cannot be used. PrepareFramebuffer holds the colour pointer while it prepares the
// depth surface, so entries of surfaces_ must stay in place when another is added.
GlRenderer::HostSurface* GlRenderer::PrepareSurface(const Memory& memory, ResourceRef ref) {
  const GfxSurface* r = Record<GfxSurface>(memory, ref.address, kResourceSurface);
  if (r == nullptr) {
    Skip("no live surface at", ref.address);
    return nullptr;
  }
  const GfxFormat* format = FindGfxFormat(r->format);
  if (format == nullptr) {
    Skip("unknown surface format word", uint32_t(r->format));
    return nullptr;
  }
  // Zero stands for a plain 2D texture; a nonzero count selects the multisample target here, in
  // PrepareFramebuffer and in Resolve.
  const int samples = r->multisample == 1 ? 2 : r->multisample == 2 ? 4 : 0;
  const int width = int(std::min<uint32_t>(r->width, 8192)), height = int(std::min<uint32_t>(r->height, 8192));
  if (width == 0 || height == 0) {
    Skip("surface of no size at", ref.address);
    return nullptr;
  }
  // This adds an empty entry for a new address, whose name 0 sends it on to creation. The checks
  // above return first, so a bad record adds none.
  HostSurface& s = surfaces_[ref.address];
  const bool depth = format->role == GfxFormatRole::kDepthStencil;
  // The generation tells apart two surfaces that used the same address one after the other, even
  // when size and format agree.
  if (s.name != 0 && s.generation == ref.generation && s.width == width && s.height == height &&
      s.samples == samples && s.depth == depth) {
    return &s;
  }
  if (s.name) glDeleteTextures(1, &s.name);
  // Assigning a whole new value also resets the fields not listed, uniform and colour among them,
  // so nothing known of the old contents carries over.
  s = HostSurface{ref.generation, 0, depth, width, height, HostX(width), HostY(height), samples};
  glGenTextures(1, &s.name);
  const GLenum internal = depth ? GL_DEPTH24_STENCIL8 : GL_RGBA8;
  if (samples != 0) {
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, s.name);
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, internal, s.host_width, s.host_height, GL_TRUE);
  } else {
    glBindTexture(GL_TEXTURE_2D, s.name);
    // With GL's default maximum level, a mipmapped filter would make this single-level texture
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), s.host_width, s.host_height, 0,
                 depth ? GL_DEPTH_STENCIL : GL_RGBA, depth ? GL_UNSIGNED_INT_24_8 : GL_UNSIGNED_BYTE, nullptr);
  }
  // The new texture was bound on whichever unit was active, and GL may hand out the deleted name
  // again. Neither the noted bindings nor the attachments can be relied on after that, so both are
  // marked for renewal.
  for (GLuint& bound : bound_textures_) bound = 0;
  framebuffer_dirty_ = true;
  CheckGl("surface creation");
  return &s;
}

// Attaches the bound colour and depth surfaces to framebuffer_, sets the viewport and hands back
// the host size and the console size. Clear and Resolve call it first, and rely on the
// colour_surface_, attached_colour_ and attached_depth_ it leaves.
bool GlRenderer::PrepareFramebuffer(const Memory& memory, int* width, int* height, int* game_width,
                                    int* game_height) {
  colour_surface_ = nullptr;
  const ResourceRef colour_ref = bound_[size_t(BindSlot::kColourTarget)];
  const ResourceRef depth_ref = bound_[size_t(BindSlot::kDepthStencil)];
  HostSurface* colour = colour_ref.address ? PrepareSurface(memory, colour_ref) : nullptr;
  HostSurface* depth = depth_ref.address ? PrepareSurface(memory, depth_ref) : nullptr;
  // An address of 0 just means that the slot is empty, which is fine for one of the two; an
  // address whose surface could not be prepared fails the call.
  if ((colour_ref.address && colour == nullptr) || (depth_ref.address && depth == nullptr)) return false;
  if (colour == nullptr && depth == nullptr) return Skip("no render target bound", 0);
  if (colour != nullptr && colour->depth) return Skip("a depth surface bound as colour target at", colour_ref.address);
  if (depth != nullptr && !depth->depth) return Skip("a colour surface bound as depth surface at", depth_ref.address);
  // GL calls a framebuffer incomplete when its attachments differ in sample count. The check also
  // lets one texture target serve both attachments below.
  if (colour && depth && colour->samples != depth->samples) {
    return Skip("colour and depth surfaces of different sample counts at", colour_ref.address);
  }
  colour_surface_ = colour;
  const HostSurface& size = colour ? *colour : *depth;
  *width = size.host_width;
  *height = size.host_height;
  *game_width = size.width;
  *game_height = size.height;
  if (bound_framebuffer_ != framebuffer_) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    bound_framebuffer_ = framebuffer_;
  }
  // The references alone are not enough: PrepareSurface can replace the texture behind an
  // unchanged reference, and then sets framebuffer_dirty_.
  if (framebuffer_dirty_ || !(attached_colour_ == colour_ref) || !(attached_depth_ == depth_ref)) {
    const GLenum target = size.samples ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, colour ? colour->name : 0, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, target, depth ? depth->name : 0, 0);
    // With depth alone there is no colour image to draw to or read from, and naming one would make
    // the framebuffer incomplete in OpenGL 3.3.
    const GLenum draw = colour ? GL_COLOR_ATTACHMENT0 : GL_NONE;
    glDrawBuffers(1, &draw);
    glReadBuffer(draw);
    attached_colour_ = colour_ref;
    attached_depth_ = depth_ref;
    framebuffer_dirty_ = false;
    state_dirty_ = true;  // the scissor follows the target's scale
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      // The references were noted above, so without this the next call would take the incomplete
      // framebuffer as ready.
      framebuffer_dirty_ = true;
      return Skip("render targets that do not make a whole framebuffer at", colour_ref.address);
    }
  }
  // Passes that set a viewport of their own leave a size of 0 here, which no surface has, so the
  // next call sets the viewport again.
  if (target_width_ != *width || target_height_ != *height) {
    glViewport(0, 0, *width, *height);
    target_width_ = *width;
    target_height_ = *height;
  }
  target_game_width_ = *game_width;
  target_game_height_ = *game_height;
  return true;
}

void GlRenderer::Clear(const ClearCommand& clear, const Memory& memory) {
  int width = 0, height = 0, gw = 0, gh = 0;
  if (!PrepareFramebuffer(memory, &width, &height, &gw, &gh)) return;
  // GL clears obey the scissor and the write masks, so all are opened first; state_dirty_ then has
  // ApplyFixedState bring the draw's values back.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  state_dirty_ = true;
  // Any one of the low four bits clears all four channels.
  if ((clear.flags & 15) && attached_colour_.address != 0) {
    const uint32_t c = clear.colour;
    // The word holds alpha, red, green and blue from the top byte down: 0xFF804020 gives red
    // 128/255, green 64/255, blue 32/255 and alpha 1.
    ClearColour({float(c >> 16 & 255) / 255, float(c >> 8 & 255) / 255, float(c & 255) / 255, float(c >> 24) / 255});
  }
  if ((clear.flags & 0x30) && attached_depth_.address != 0) {
    // Bit 0x10 asks for depth and 0x20 for stencil. Both together go through the one call that
    // clears the combined buffer, and either alone leaves the other's contents as they are.
    if ((clear.flags & 0x30) == 0x30) {
      glClearBufferfi(GL_DEPTH_STENCIL, 0, std::clamp(clear.depth, 0.0f, 1.0f), GLint(clear.stencil & 0xFF));
    } else if (clear.flags & 0x10) {
      const float depth = std::clamp(clear.depth, 0.0f, 1.0f);
      glClearBufferfv(GL_DEPTH, 0, &depth);
    } else {
      const GLint stencil = GLint(clear.stencil & 0xFF);
      glClearBufferiv(GL_STENCIL, 0, &stencil);
    }
  }
  CheckGl("clear");
}

namespace {

// A colour that an 8-bit channel holds exactly (k / 255 in each lane): a
// clear with it writes what a copy from an 8-bit target of it writes.
bool HeldExactly(const std::array<float, 4>& colour) {
  for (float c : colour) {
    // The range test is written as a negation so that NaN fails as well. 0.5 is not held: 127.5
    // rounds to 128, and 128/255 is not 0.5.
    if (!(c >= 0.0f && c <= 1.0f) || float(std::lround(c * 255.0f)) / 255.0f != c) return false;
  }
  return true;
}

}  // namespace

// Clears the whole colour target and notes its colour for Resolve. The callers must have
// framebuffer_ bound and the scissor off, or uniform would claim more than was cleared; whatever
// draws into the surface later has to drop the flag.
void GlRenderer::ClearColour(const std::array<float, 4>& colour) {
  // Left out when the target holds that colour already.
  if (colour_surface_ != nullptr && colour_surface_->uniform && colour_surface_->colour == colour) {
    detail::Count(detail::Counts().clears_left);
    return;
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearBufferfv(GL_COLOR, 0, colour.data());
  detail::Count(detail::Counts().colour_clears);
  if (colour_surface_ != nullptr) {
    colour_surface_->uniform = true;
    colour_surface_->colour = colour;
  }
}

// Copies the bound colour or depth surface into a texture, then clears the targets if the flags
// ask for it. PrepareFramebuffer comes first because the blits read from framebuffer_ with the
// source attached.
void GlRenderer::Resolve(const ResolveCommand& resolve, const Memory& memory) {
  int width = 0, height = 0, gw = 0, gh = 0;
  if (!PrepareFramebuffer(memory, &width, &height, &gw, &gh)) return;
  const bool from_depth = (resolve.flags & 7) == 4;
  const ResourceRef source_ref = bound_[size_t(from_depth ? BindSlot::kDepthStencil : BindSlot::kColourTarget)];
  const HostSurface* source = source_ref.address ? PrepareSurface(memory, source_ref) : nullptr;
  if (resolve.texture.address != 0) {
    if (source == nullptr) {
      Skip("a resolve from no bound surface, flags", resolve.flags);
      return;
    }
    HostTexture* t = FindTexture(memory, resolve.texture);
    if (t == nullptr) return;
    // Depth resolves only into a depth texture and colour only into another layout, as the blit
    // cannot convert between them.
    const bool depth_texture = t->layout == GfxTexelLayout::kDepth24Stencil8;
    if (depth_texture != from_depth || t->target != GL_TEXTURE_2D) {
      Skip("a resolve into a texture of another kind at", resolve.texture.address);
      return;
    }
    const int level = int(std::min<uint32_t>(resolve.level, uint32_t(t->levels - 1)));
    if (!MakeResolveTarget(*t, HostX(t->width), HostY(t->height))) return;
    // The region is the smaller of the source and the mip level: a texture 1280 wide at level 2
    // takes at most 320 columns. The maximum with 1 keeps the smallest levels from shrinking to
    // nothing.
    const int w = std::min(source->host_width, std::max(1, t->host_width >> level));
    const int h = std::min(source->host_height, std::max(1, t->host_height >> level));
    glDisable(GL_SCISSOR_TEST);
    state_dirty_ = true;
    // Only the draw side changes, so framebuffer_ stays bound for reading and feeds the blits. The
    // noted binding becomes 0 because the two sides now differ.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_framebuffer_);
    bound_framebuffer_ = 0;
    // A source of one colour that 8 bits hold exactly: the region is filled
    // with it (or left as it is when a fill of it is all it holds).
    const bool one_colour =
        !from_depth && colour_surface_ != nullptr && colour_surface_->uniform && HeldExactly(colour_surface_->colour);
    // Level and size are part of the fill, so the same colour in another level or over a smaller
    // region does not pass for work already done.
    const HostTexture::Fill fill{one_colour ? colour_surface_->colour : std::array<float, 4>{}, level, w, h};
    if (one_colour && t->filled == fill) {
      detail::Count(detail::Counts().resolves_left);
    } else if (!from_depth) {
      // The resolve framebuffer serves colour and depth in turn, so the other kind's attachment is
      // taken off first; a leftover one would be written too or could make the framebuffer
      // incomplete.
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->name, level);
      const GLenum attachment = GL_COLOR_ATTACHMENT0;
      glDrawBuffers(1, &attachment);
      if (one_colour) {
        // A clear would cover the whole level; the scissor holds it to the region a blit would
        // have written.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, w, h);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearBufferfv(GL_COLOR, 0, fill.colour.data());
        glDisable(GL_SCISSOR_TEST);
        t->filled = fill;
        detail::Count(detail::Counts().resolve_fills);
      } else {
        // Colour: a multisample source is averaged by the blit.
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // The level now holds copied pixels, so a later fill must not be left out on the strength
        // of an older one.
        t->filled.reset();
        detail::Count(detail::Counts().resolve_copies);
      }
    } else {
      t->filled.reset();
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, t->name, level);
      const GLenum none = GL_NONE;
      glDrawBuffers(1, &none);
      if (source->samples == 0) {
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
      } else {
        // Depth of the selected sample through a pass; the stencil by the blit.
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_STENCIL_BUFFER_BIT, GL_NEAREST);
        // The stencil blit still needed framebuffer_ on the read side. From here on the source is
        // sampled as a texture, so it is taken off both bindings.
        glBindFramebuffer(GL_FRAMEBUFFER, resolve_framebuffer_);
        bound_framebuffer_ = 0;
        glViewport(0, 0, w, h);
        // GL writes depth only while the depth test is on, so it is enabled with a comparison that
        // lets every fragment through.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glDepthMask(GL_TRUE);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glUseProgram(depth_copy_program_);
        current_program_ = depth_copy_program_;
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, source->name);
        glBindSampler(0, 0);
        bound_textures_[0] = 0;
        glUniform1i(glGetUniformLocation(depth_copy_program_, "source"), 0);
        // Bits 4-6 of the flags choose the sample, held to the last one there is: flags 0x74 ask
        // for sample 7, and a surface of four samples gives sample 3.
        glUniform1i(glGetUniformLocation(depth_copy_program_, "sample_index"),
                    std::min<int>(int(resolve.flags >> 4 & 7), source->samples - 1));
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
        glBindSampler(0, samplers_[0]);
        // Marks the viewport as changed; the check after the copy sets the target's size again.
        target_width_ = target_height_ = 0;
      }
      // The serial tells that the depth has changed since a view was built from it; BuildDepthView
      // copies the number into the view.
      ++t->serial;
      depth_by_base_[t->base] = resolve.texture.address;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    bound_framebuffer_ = framebuffer_;
    if (target_width_ == 0) {
      glViewport(0, 0, width, height);
      target_width_ = width;
      target_height_ = height;
    }
    CheckGl("resolve");
  }
  // Clears after the copy (a resolve into no texture clears too).
  if (resolve.flags & 0x300) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glDisable(GL_SCISSOR_TEST);
    state_dirty_ = true;
    bound_framebuffer_ = framebuffer_;
    // Comes after the copy, which needs the old contents. ClearColour also notes the colour, so a
    // following resolve of the untouched target can become a fill.
    if ((resolve.flags & 0x100) && attached_colour_.address != 0) ClearColour(resolve.clear_colour);
    if ((resolve.flags & 0x200) && attached_depth_.address != 0) {
      glDepthMask(GL_TRUE);
      glStencilMask(0xFF);
      // Unlike Clear, one flag clears depth and stencil together here.
      glClearBufferfi(GL_DEPTH_STENCIL, 0, std::clamp(resolve.clear_depth, 0.0f, 1.0f),
                      GLint(resolve.clear_stencil & 0xFF));
    }
    CheckGl("resolve clear");
  }
}

// Draws the depth texture into a colour texture in two stages, depth through view_program_ and
// then the stencil bits into blue. It sets GL state directly, so the end restores it or marks what
// was noted as stale.
void GlRenderer::BuildDepthView(HostTexture& view, HostTexture& depth) {
  view.gpu = true;
  // The view is about to be overwritten, so a fill noted earlier no longer describes it.
  view.filled.reset();
  view.shadow.clear();
  view.serial = depth.serial;
  if (view.host_width != depth.host_width || view.host_height != depth.host_height || view.name == 0) {
    CreateTexture(view, depth.host_width, depth.host_height);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, resolve_framebuffer_);
  bound_framebuffer_ = 0;
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, view.name, 0);
  // The depth texture is sampled in this first stage and must not be attached meanwhile, since GL
  // leaves reading and writing one image at once undefined. It is attached only after it has been
  // unbound from the unit.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  const GLenum attachment = GL_COLOR_ATTACHMENT0;
  glDrawBuffers(1, &attachment);
  glViewport(0, 0, depth.host_width, depth.host_height);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glUseProgram(view_program_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, depth.name);
  glBindSampler(0, 0);
  glUniform1i(glGetUniformLocation(view_program_, "depth"), 0);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The stencil into .b, one stencil-tested pass per bit (OpenGL 3.3 cannot
  // sample the stencil).
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth.name, 0);
  glUseProgram(bit_program_);
  glEnable(GL_STENCIL_TEST);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  // The passes only test the stencil; with the write mask at 0 the depth texture's own stencil
  // cannot change.
  glStencilMask(0);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // The passes add up on top of what the first stage left in blue. A stencil of 0xA5 passes for
  // bits 0, 2, 5 and 7, adding 1 + 4 + 32 + 128 = 165, or 165/255.
  glBlendFunc(GL_ONE, GL_ONE);
  glColorMask(GL_FALSE, GL_FALSE, GL_TRUE, GL_FALSE);
  for (int bit = 0; bit < 8; ++bit) {
    // Reference and mask are the same single bit, so the test passes exactly where that bit is
    // set.
    glStencilFunc(GL_EQUAL, 1 << bit, GLuint(1 << bit));
    glUniform1f(view_bit_, float(1 << bit) / 255.0f);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  // ApplyFixedState sets the stencil mask only when the stencil test is enabled, so the mask is
  // opened again here.
  glStencilMask(0xFF);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBindSampler(0, samplers_[0]);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  bound_framebuffer_ = framebuffer_;
  // Textures and program were bound without being noted, so zeros make the next draw bind its own;
  // the size of 0 does the same for the viewport.
  bound_textures_.fill(0);
  current_program_ = 0;
  state_dirty_ = true;
  target_width_ = target_height_ = 0;
  CheckGl("depth view");
}

}  // namespace rex::graphics
