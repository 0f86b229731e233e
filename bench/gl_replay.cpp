/*
 * Turns a recorded frame into OpenGL objects and a flat list of steps once, then plays that list
 * back on demand. The constructor walks the commands, follows the bound colour and depth targets,
 * and stores each clear, resolve and draw with the indices and names it needs, so that Frame reads
 * no guest memory and makes no objects. The lookup methods find or create, which lets commands
 * share targets, textures, samplers and programs. Frame and Apply skip calls whose values are
 * already set. A GL context must be current for construction, replay and destruction, and error()
 * should be empty before Frame is called.
 */
#include "bench/gl_replay.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <variant>

#include "runtime/rex/graphics/gl_renderer.h"
#include "runtime/rex/graphics/gpu_records.h"

namespace zt::bench {

using namespace rex::graphics;
using console::RecordedDraw;
using console::RecordedFrame;

namespace {

// Codes without a case fall through to triangles. That suits code 13 because the constructor
// rewrites its quads as triangle indices before drawing.
GLenum Mode(uint8_t primitive) {
  switch (primitive) {
    case 1: return GL_POINTS;
    case 2: return GL_LINES;
    case 3: return GL_LINE_STRIP;
    case 5: return GL_TRIANGLE_FAN;
    case 6: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLES;  // lists, and quad lists drawn as two triangles a quad
  }
}

// Reads a register word as the float whose bits it holds, so 0x3F800000 gives 1.0. Copying the
// bytes avoids the undefined behaviour of a pointer cast between the two types.
float Bits(uint32_t word) {
  float f;
  std::memcpy(&f, &word, 4);
  return f;
}

}  // namespace

// An error found in the loop returns early, before the vertex and index buffers are made. The
// destructor still works on such an object, since GL ignores the name 0 when deleting.
DirectReplay::DirectReplay(const RecordedFrame& frame, const rex::Memory& memory) {
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(2, constants_.data());
  for (int stage = 0; stage < 2; ++stage) {
    glBindBuffer(GL_UNIFORM_BUFFER, constants_[stage]);
    // Both stages share one array of 2 * 256 * 4 = 2048 floats, so stage 1 begins at float 1024.
    // With an array of another size the pointer is null, and the buffer gets its 4096 bytes of
    // storage without defined contents.
    const float* start = frame.start_constants.size() == 2 * 256 * 4 ? &frame.start_constants[stage * 256 * 4] : nullptr;
    glBufferData(GL_UNIFORM_BUFFER, 256 * 16, start, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, stage == 0 ? kVertexConstantBinding : kPixelConstantBinding, constants_[stage]);
  }
  std::vector<uint8_t> vertex_bytes;
  std::vector<uint32_t> index_words;
  // The commands in order: the bound targets for the clears and resolves,
  // and the draws, which the recorder keeps one for one.
  uint32_t colour = 0, depth = 0;
  // last_writes is how far into frame.writes earlier draws have consumed, so each draw takes only
  // the writes after it.
  size_t next_draw = 0, last_writes = 0;
  for (const Command& command : frame.commands) {
    if (const auto* bind = std::get_if<BindCommand>(&command)) {
      if (bind->slot == BindSlot::kColourTarget) colour = bind->resource.address;
      if (bind->slot == BindSlot::kDepthStencil) depth = bind->resource.address;
    } else if (const auto* clear = std::get_if<ClearCommand>(&command)) {
      // The size before the push is the index the new entry will have, so the step must be added
      // first. The same holds for resolves and draws below.
      steps_.push_back({Step::kClear, clears_.size()});
      clears_.push_back({TargetFor(colour, depth, memory), *clear});
    } else if (const auto* resolve = std::get_if<ResolveCommand>(&command)) {
      // A resolve copies depth only when its source is the depth surface bound at this point. A
      // zero source address counts as colour, even with no depth surface bound.
      const bool from_depth = resolve->source.address != 0 && resolve->source.address == depth;
      const size_t source = TargetFor(colour, depth, memory);
      Resolve r{source, from_depth, 0, targets_[source].width, targets_[source].height, *resolve};
      if (resolve->texture.address != 0) {
        const GLuint texture =
            TextureFor(resolve->texture.address, memory, from_depth ? &targets_[source] : nullptr).name;
        // Each resolve into a texture gets its own framebuffer, so replay only binds it. The name
        // also goes into framebuffers_, which the destructor deletes.
        glGenFramebuffers(1, &r.destination);
        framebuffers_.push_back(r.destination);
        glBindFramebuffer(GL_FRAMEBUFFER, r.destination);
        glFramebufferTexture2D(GL_FRAMEBUFFER, from_depth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_COLOR_ATTACHMENT0,
                               GL_TEXTURE_2D, texture, 0);
        // A colour copy covers the size in the texture's header. A depth copy keeps the source
        // size set above, because a depth blit from a multisampled source cannot scale.
        if (!from_depth) {
          const auto* header = memory.View<GfxTextureHeader>(resolve->texture.address);
          r.width = header->width;
          r.height = header->height;
        }
      }
      steps_.push_back({Step::kResolve, resolves_.size()});
      resolves_.push_back(r);
    } else if (std::holds_alternative<DrawCommand>(command)) {
      if (next_draw >= frame.draws.size()) {
        error_ = "the frame has more draw commands than recorded draws";
        return;
      }
      const RecordedDraw& d = frame.draws[next_draw++];
      Draw out;
      // A draw carries its own record of what was bound, so its target comes from there and not
      // from the colour and depth followed for clears and resolves.
      out.target = TargetFor(d.Bound(BindSlot::kColourTarget).address, d.Bound(BindSlot::kDepthStencil).address, memory);
      out.program = ProgramFor(d, memory);
      if (!error_.empty()) return;
      using enum GfxRenderState;
      out.state = {d.State(kRsBlendEnable) != 0, d.State(kRsBlendControl), d.State(kRsDepthEnable) != 0,
                   d.State(kRsDepthWriteEnable) != 0, d.State(kRsDepthFunc), d.State(kRsCullMode),
                   d.State(kRsFillMode), d.State(kRsStencilEnable) != 0, d.State(kRsStencilFunc),
                   d.State(kRsStencilPassOp), d.State(kRsStencilRef)};
      const Target& t = targets_[out.target];
      out.viewport = {d.State(kRsViewportEnable) == 0 ? 1.0f : 0.0f, 0, float(t.width), float(t.height)};
      // The reference goes from 0..255 to 0..1, so 128 becomes about 0.502.
      out.alpha_test = {float(d.State(kRsAlphaTestEnable) != 0), float(d.State(kRsAlphaFunc)),
                        float(d.State(kRsAlphaRef)) / 255.0f, 0};
      out.point_size = {Bits(d.State(kRsPointSizeMin)), Bits(d.State(kRsPointSizeMax)), 1, 0};
      // The registers written since the previous draw, one range a stage.
      std::array<uint32_t, 2> low{256, 256}, high{0, 0};
      // Writes to registers 4 and 9 of one stage give low 4 and high 10, hence a single upload of
      // six registers. Registers 5 to 8 come along with the values they have at this draw, which
      // leaves them correct. The second bound stops a write count larger than the list from
      // reading past its end.
      for (size_t w = last_writes; w < d.constant_writes && w < frame.writes.size(); ++w) {
        const auto& write = frame.writes[w];
        low[write.stage] = std::min<uint32_t>(low[write.stage], write.reg);
        high[write.stage] = std::max<uint32_t>(high[write.stage], write.reg + 1u);
      }
      last_writes = d.constant_writes;
      for (int stage = 0; stage < 2; ++stage) {
        // A stage without writes still has low 256 and high 0, and gets no upload.
        if (low[stage] >= high[stage]) continue;
        Upload u{stage, low[stage], {}};
        for (uint32_t reg = low[stage]; reg < high[stage]; ++reg) {
          const std::array<float, 4> v = frame.Constant(d, stage, reg);
          u.values.insert(u.values.end(), v.begin(), v.end());
        }
        out.uploads.push_back(std::move(u));
      }
      for (const console::RecordedSampler& s : d.samplers) {
        const HostTexture t = TextureFor(s.texture.address, memory);
        out.textures.push_back({GLuint(s.sampler), t.name, t.target, SamplerFor(s.fetch)});
      }
      out.mode = Mode(d.draw.primitive);
      out.stride = d.draw.kind == DrawKind::kInline ? d.draw.inline_stride : d.stream_stride;
      // Each draw's vertices start at a multiple of 16 bytes, since the shared array is padded
      // after each append: 52 bytes of vertices move the next draw to offset 64.
      out.vertex_offset = uint32_t(vertex_bytes.size());
      vertex_bytes.insert(vertex_bytes.end(), d.vertex_bytes.begin(), d.vertex_bytes.end());
      while (vertex_bytes.size() % 16 != 0) vertex_bytes.push_back(0);
      out.index_offset = uint32_t(index_words.size() * 4);
      if (!d.indices.empty()) {
        // Indices are made relative to the lowest one, so 100, 102, 101 become 0, 2, 1. This
        // relies on the recorded vertex bytes starting at that lowest vertex.
        const uint32_t lowest = *std::min_element(d.indices.begin(), d.indices.end());
        for (uint32_t i : d.indices) index_words.push_back(i - lowest);
        out.indexed = true;
        out.count = uint32_t(d.indices.size());
      } else if (d.draw.primitive == 13) {
        // Eight vertices give 0 1 2 0 2 3 and 4 5 6 4 6 7. An incomplete last quad is dropped here
        // and in the count alike: for 10 vertices, 10 / 4 * 6 is 12 indices.
        for (uint32_t q = 0; q + 4 <= d.draw.count; q += 4) {
          index_words.insert(index_words.end(), {q, q + 1, q + 2, q, q + 2, q + 3});
        }
        out.indexed = true;
        out.count = d.draw.count / 4 * 6;
      } else {
        // The count comes from the bytes actually recorded, so the draw stays within its own
        // vertices. A zero stride would divide by zero and draws nothing instead.
        out.count = out.stride != 0 ? uint32_t(d.vertex_bytes.size() / out.stride) : 0;
      }
      steps_.push_back({Step::kDraw, draws_.size()});
      draws_.push_back(std::move(out));
    }
  }
  if (next_draw != frame.draws.size()) error_ = "recorded draws without their draw commands";
  glGenBuffers(1, &vertices_);
  glBindBuffer(GL_ARRAY_BUFFER, vertices_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertex_bytes.size()), vertex_bytes.data(), GL_STATIC_DRAW);
  glGenBuffers(1, &indices_);
  // The index buffer binding is part of the vertex array object, so vao_ must still be bound here.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(index_words.size() * 4), index_words.data(), GL_STATIC_DRAW);
  // One check covers the GL calls of the whole constructor. An earlier, more specific message is
  // kept.
  if (glGetError() != GL_NO_ERROR && error_.empty()) error_ = "a GL error making the frame's objects";
}

// The targets' framebuffers join the resolves' so that one call deletes both. surfaces_ needs no
// pass of its own, because renderbuffers_ holds the same names.
DirectReplay::~DirectReplay() {
  for (const DirectProgram& p : programs_) glDeleteProgram(p.program);
  for (const auto& [address, t] : textures_) glDeleteTextures(1, &t.name);
  for (const auto& [key, s] : samplers_) glDeleteSamplers(1, &s);
  for (const Target& t : targets_) framebuffers_.push_back(t.framebuffer);
  glDeleteFramebuffers(GLsizei(framebuffers_.size()), framebuffers_.data());
  glDeleteRenderbuffers(GLsizei(renderbuffers_.size()), renderbuffers_.data());
  glDeleteBuffers(2, constants_.data());
  glDeleteBuffers(1, &vertices_);
  glDeleteBuffers(1, &indices_);
  glDeleteVertexArrays(1, &vao_);
}

// Returns an index and not a pointer, because targets_ can reallocate as it grows. Creating a
// target leaves its framebuffer bound.
size_t DirectReplay::TargetFor(uint32_t colour, uint32_t depth, const rex::Memory& memory) {
  const auto found = target_index_.find({colour, depth});
  if (found != target_index_.end()) return found->second;
  Target t;
  // The colour surface decides the size, and the depth surface only when there is no colour. With
  // neither, the target stays 0 by 0 and has no attachments.
  const uint32_t sized = colour != 0 ? colour : depth;
  if (sized != 0) {
    const auto* surface = memory.View<GfxSurface>(sized);
    t.width = int(surface->width);
    t.height = int(surface->height);
  }
  glGenFramebuffers(1, &t.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
  // Each surface its own storage, shared by the pairs it is part of.
  for (const auto& [address, format, attachment] :
       {std::tuple{colour, GLenum(GL_RGBA8), GLenum(GL_COLOR_ATTACHMENT0)},
        std::tuple{depth, GLenum(GL_DEPTH24_STENCIL8), GLenum(GL_DEPTH_STENCIL_ATTACHMENT)}}) {
    if (address == 0) continue;
    GLuint rb = 0;
    const auto it = surfaces_.find(address);
    if (it != surfaces_.end()) {
      rb = it->second;
    } else {
      const auto* surface = memory.View<GfxSurface>(address);
      glGenRenderbuffers(1, &rb);
      glBindRenderbuffer(GL_RENDERBUFFER, rb);
      // Multisample surfaces as the back-end keeps them: two or four samples.
      const uint32_t ms = surface->multisample;
      // Zero samples means ordinary single-sample storage, so one call serves both kinds of
      // surface.
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, ms == 1 ? 2 : ms == 2 ? 4 : 0, format,
                                       GLsizei(surface->width), GLsizei(surface->height));
      renderbuffers_.push_back(rb);
      surfaces_[address] = rb;
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, rb);
  }
  // Without a colour attachment the default draw and read buffers would name something missing,
  // which can make the framebuffer incomplete. Both settings belong to the framebuffer, so setting
  // them once is enough.
  if (colour == 0) {
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
  }
  target_index_[{colour, depth}] = targets_.size();
  targets_.push_back(t);
  return targets_.size() - 1;
}

// The first call for an address fixes the texture's size and format. Later calls return the same
// texture and do not look at `depth`.
DirectReplay::HostTexture DirectReplay::TextureFor(uint32_t address, const rex::Memory& memory,
                                                  const Target* depth) {
  const auto found = textures_.find(address);
  if (found != textures_.end()) return found->second;
  const auto* header = memory.View<GfxTextureHeader>(address);
  // A depth resolve's texture takes its source's size, as a depth copy must.
  const GLsizei width = depth != nullptr ? depth->width : std::max<GLsizei>(1, header->width);
  const GLsizei height = depth != nullptr ? depth->height : std::max<GLsizei>(1, header->height);
  HostTexture host;
  GLuint& t = host.name;
  glGenTextures(1, &t);
  if (header->dimension == kTextureVolume) {
    host.target = GL_TEXTURE_3D;
    glBindTexture(GL_TEXTURE_3D, t);
    // Only level 0 gets storage. Capping the levels there keeps the texture complete whatever the
    // minifying filter, and the other kinds below do the same.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, width, height, std::max<GLsizei>(1, header->depth), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
  } else if (header->dimension == kTexture1D) {
    host.target = GL_TEXTURE_1D;
    glBindTexture(GL_TEXTURE_1D, t);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, width, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  } else if (header->dimension == kTextureCube) {
    host.target = GL_TEXTURE_CUBE_MAP;
    glBindTexture(GL_TEXTURE_CUBE_MAP, t);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);
    // The six face targets are consecutive values, so adding the face number selects one. A cube
    // map is complete only when all six faces have storage.
    for (int face = 0; face < 6; ++face) {
      glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   nullptr);
    }
  } else {
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // The format equals that of the depth renderbuffers, because a depth blit requires matching
    // formats.
    if (depth != nullptr) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, width, height, 0, GL_DEPTH_STENCIL,
                   GL_UNSIGNED_INT_24_8, nullptr);
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
  }
  textures_[address] = host;
  return host;
}

GLuint DirectReplay::SamplerFor(const std::array<uint32_t, 6>& fetch) {
  // Only the masked bits take part in the key, so fetch constants that differ elsewhere share one
  // sampler.
  const std::pair key{fetch[0] & kFetchWord0SamplerMask, fetch[3] & kFetchWord3SamplerMask};
  const auto found = samplers_.find(key);
  if (found != samplers_.end()) return found->second;
  GLuint s = 0;
  glGenSamplers(1, &s);
  glSamplerParameteri(s, GL_TEXTURE_WRAP_S, AddressMode((fetch[0] >> kAddressUShift) & 7));
  glSamplerParameteri(s, GL_TEXTURE_WRAP_T, AddressMode((fetch[0] >> kAddressVShift) & 7));
  glSamplerParameteri(s, GL_TEXTURE_WRAP_R, AddressMode((fetch[0] >> kAddressWShift) & 7));
  glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, ((fetch[3] >> kMagFilterShift) & 3) == 1 ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, ((fetch[3] >> kMinFilterShift) & 3) == 1 ? GL_LINEAR : GL_NEAREST);
  samplers_[key] = s;
  return s;
}

// The declaration is part of the key because its elements shape the fetch code linked into the
// vertex stage, so the same two shaders need another program for another declaration. A failed
// link is cached too, but sets error_, on which the constructor stops.
size_t DirectReplay::ProgramFor(const RecordedDraw& d, const rex::Memory& memory) {
  const uint32_t declaration = d.Bound(BindSlot::kDeclaration).address;
  const std::tuple key{d.vertex_shader_key, d.pixel_shader_key, declaration};
  const auto found = program_index_.find(key);
  if (found != program_index_.end()) return found->second;
  std::vector<VertexElement> elements;
  if (declaration != 0) {
    if (auto read = ReadDeclaration(memory, declaration)) elements = std::move(*read);
  }
  // The back-end's generic programs where a key has none.
  std::optional<ProgramSource> vertex = Programs().Find(d.vertex_shader_key);
  if (!vertex) vertex = FallbackVertexProgram(elements);
  std::optional<ProgramSource> pixel;
  // Without a bound pixel shader `pixel` stays empty and the program is linked without a pixel
  // stage. The generic program is used only when a shader is bound but its key is unknown.
  if (d.Bound(BindSlot::kPixelShader).address != 0) {
    pixel = Programs().Find(d.pixel_shader_key);
    if (!pixel) pixel = FallbackPixelProgram();
  }
  std::string log;
  DirectProgram p = LinkDirectProgram(*vertex, pixel ? &*pixel : nullptr, elements, &log);
  if (p.program == 0) error_ = "a program does not link: " + log;
  program_index_[key] = programs_.size();
  programs_.push_back(std::move(p));
  return programs_.size() - 1;
}

// Sends only what differs from last_state_, which must therefore mirror the context. Pass `force`
// when that may not hold, as at the start of a replay or after a clear has changed the depth mask.
void DirectReplay::Apply(const State& s, bool force) {
  State& last = last_state_;
  if (!force && s == last) return;
  if (force || s.blend != last.blend) s.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
  if (force || s.blend_control != last.blend_control) {
    // The low half holds the colour factors and operation, the high half those for alpha. In
    // 0x07060706 each half gives source factor 6, operation 0 and destination factor 7. Codes
    // without a GL equivalent become GL_ONE and GL_FUNC_ADD.
    const uint32_t b = s.blend_control;
    auto factor = [](uint32_t code) { return BlendFactor(code).value_or(GL_ONE); };
    auto op = [](uint32_t code) { return BlendOperation(code).value_or(GL_FUNC_ADD); };
    glBlendFuncSeparate(factor(b & 31), factor((b >> 8) & 31), factor((b >> 16) & 31), factor((b >> 24) & 31));
    glBlendEquationSeparate(op((b >> 5) & 7), op((b >> 21) & 7));
  }
  if (force || s.depth != last.depth) s.depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
  if (force || s.depth_write != last.depth_write) glDepthMask(s.depth_write ? GL_TRUE : GL_FALSE);
  // GL's eight comparisons are consecutive from GL_NEVER, so code 3 gives GL_LEQUAL.
  if (force || s.depth_func != last.depth_func) glDepthFunc(GL_NEVER + (s.depth_func & 7));
  if (force || s.cull != last.cull) {
    // The low two bits choose the faces and bit 2 the winding: 6 culls back faces with
    // counter-clockwise fronts. The winding is set even when culling is off.
    const uint32_t faces = s.cull & 3;
    faces == 0 ? glDisable(GL_CULL_FACE) : glEnable(GL_CULL_FACE);
    if (faces != 0) glCullFace(faces == 1 ? GL_FRONT : faces == 2 ? GL_BACK : GL_FRONT_AND_BACK);
    glFrontFace((s.cull & 4) != 0 ? GL_CCW : GL_CW);
  }
  if (force || s.fill != last.fill) glPolygonMode(GL_FRONT_AND_BACK, s.fill == 0 ? GL_FILL : GL_LINE);
  if (force || s.stencil != last.stencil) s.stencil ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
  // One GL call takes both the function and the reference, so a change in either sends both.
  if (force || s.stencil_func != last.stencil_func || s.stencil_ref != last.stencil_ref) {
    glStencilFunc(GL_NEVER + (s.stencil_func & 7), GLint(s.stencil_ref & 0xFF), 0xFF);
  }
  if (force || s.stencil_op != last.stencil_op) glStencilOp(GL_KEEP, GL_KEEP, StencilOperation(s.stencil_op));
  last = s;
}

void DirectReplay::Frame() {
  // These start at values no step uses, so each replay makes its own first bindings and assumes
  // nothing about what ran before it.
  size_t bound_target = SIZE_MAX, bound_program = SIZE_MAX;
  uint32_t vertex_offset = UINT32_MAX, stride = 0;
  std::array<GLuint, 20> units{}, unit_samplers{};
  // Uniform values belong to a program and survive switching away from it, so the last values sent
  // are remembered per program.
  std::vector<std::array<std::array<float, 4>, 3>> uniforms(programs_.size());
  std::vector<bool> uniforms_set(programs_.size(), false);
  bool force = true;
  const auto bind_target = [&](size_t index) {
    if (index == bound_target) return;
    const Target& t = targets_[index];
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glViewport(0, 0, t.width, t.height);
    bound_target = index;
  };
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vertices_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
  for (const Step& step : steps_) {
    if (step.kind == Step::kClear) {
      const Clear& c = clears_[step.index];
      bind_target(c.target);
      GLbitfield mask = 0;
      if ((c.clear.flags & 15) != 0) {
        // The word holds alpha in its top byte, then red, green and blue: 0xFF804000 clears to red
        // 0.502, green 0.251, blue 0 and alpha 1.
        const uint32_t w = c.clear.colour;
        glClearColor(float((w >> 16) & 255) / 255, float((w >> 8) & 255) / 255, float(w & 255) / 255,
                     float(w >> 24) / 255);
        mask |= GL_COLOR_BUFFER_BIT;
      }
      if ((c.clear.flags & 0x30) != 0) {
        // glClear obeys the depth mask, so a preceding draw with depth writes off would leave the
        // depth buffer uncleared.
        glDepthMask(GL_TRUE);
        glClearDepth(c.clear.depth);
        glClearStencil(GLint(c.clear.stencil));
        mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
        force = true;  // the depth mask
      }
      glClear(mask);
    } else if (step.kind == Step::kResolve) {
      const Resolve& r = resolves_[step.index];
      const Target& source = targets_[r.source];
      // A resolve without a texture has no destination and can only clear.
      if (r.destination != 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, source.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.destination);
        glBlitFramebuffer(0, 0, source.width, source.height, 0, 0, r.width, r.height,
                          r.depth ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // Reading and drawing now use different framebuffers, so no target counts as bound and the
        // next bind_target must bind again.
        bound_target = SIZE_MAX;
      }
      // The clear has to follow the copy, or the texture would receive the cleared contents.
      if ((r.resolve.flags & 0x300) != 0) {
        bind_target(r.source);
        const auto& c = r.resolve.clear_colour;
        glClearColor(c[0], c[1], c[2], c[3]);
        glDepthMask(GL_TRUE);
        glClearDepth(r.resolve.clear_depth);
        glClear(((r.resolve.flags & 0x100) != 0 ? GL_COLOR_BUFFER_BIT : 0) |
                ((r.resolve.flags & 0x200) != 0 ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
        force = true;
      }
    } else {
      const Draw& d = draws_[step.index];
      bind_target(d.target);
      Apply(d.state, force);
      force = false;
      const DirectProgram& p = programs_[d.program];
      if (d.program != bound_program) {
        glUseProgram(p.program);
        bound_program = d.program;
        // The attribute layout comes from the program, so even the same vertices need their
        // pointers set again. The impossible offset triggers that below.
        vertex_offset = UINT32_MAX;
      }
      auto& u = uniforms[d.program];
      if (!uniforms_set[d.program] || u[0] != d.viewport || u[1] != d.alpha_test || u[2] != d.point_size) {
        glUniform4fv(p.viewport, 1, d.viewport.data());
        glUniform4fv(p.alpha_test, 1, d.alpha_test.data());
        glUniform4fv(p.point_size, 1, d.point_size.data());
        u = {d.viewport, d.alpha_test, d.point_size};
        uniforms_set[d.program] = true;
      }
      for (const Upload& up : d.uploads) {
        glBindBuffer(GL_UNIFORM_BUFFER, constants_[up.stage]);
        // A register is four floats, or 16 bytes, so an upload starting at register 4 goes to byte
        // 64. The constructor attached both buffers to their binding points, which the plain bind
        // above leaves alone.
        glBufferSubData(GL_UNIFORM_BUFFER, GLintptr(up.first) * 16, GLsizeiptr(up.values.size() * 4),
                        up.values.data());
      }
      for (const auto& [unit, texture, target, sampler] : d.textures) {
        if (unit >= units.size()) continue;
        // Comparing the name alone is enough, since a texture keeps the one target it was created
        // with.
        if (units[unit] != texture) {
          glActiveTexture(GL_TEXTURE0 + unit);
          glBindTexture(target, texture);
          units[unit] = texture;
        }
        if (unit_samplers[unit] != sampler) {
          glBindSampler(unit, sampler);
          unit_samplers[unit] = sampler;
        }
      }
      if (d.vertex_offset != vertex_offset || d.stride != stride) {
        uint32_t used = 0;
        for (const FetchAttribute& a : p.fetch.attributes) {
          // The attributes reach the vertex stage as raw 32-bit words, without conversion to
          // float. The pointer refers to the buffer now bound to GL_ARRAY_BUFFER, and adds the
          // attribute's offset to the draw's: 64 and 12 give byte 76.
          glVertexAttribIPointer(a.location, GLint(a.words), GL_UNSIGNED_INT, GLsizei(d.stride),
                                 reinterpret_cast<const void*>(uintptr_t(d.vertex_offset + a.offset)));
          used |= 1u << a.location;
        }
        // Only locations whose bit changed are switched. enabled_ outlives the replay because the
        // vertex array object keeps its enabled locations too.
        for (uint32_t location = 0; location < 16; ++location) {
          const uint32_t bit = 1u << location;
          if ((used & bit) != (enabled_ & bit)) {
            (used & bit) != 0 ? glEnableVertexAttribArray(location) : glDisableVertexAttribArray(location);
          }
        }
        enabled_ = used;
        vertex_offset = d.vertex_offset;
        stride = d.stride;
      }
      if (d.indexed) {
        // No base vertex is needed: the indices count from 0 and the attribute pointers already
        // start at this draw's vertices.
        glDrawElements(d.mode, GLsizei(d.count), GL_UNSIGNED_INT, reinterpret_cast<const void*>(uintptr_t(d.index_offset)));
      } else {
        glDrawArrays(d.mode, 0, GLsizei(d.count));
      }
    }
  }
  // Waits until GL has completed the commands, so a time taken around Frame includes their
  // execution and not just their submission.
  glFinish();
}

}  // namespace zt::bench
