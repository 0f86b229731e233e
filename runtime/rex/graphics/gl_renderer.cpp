// The OpenGL back-end's drawing: its start and end, the command list and its
// draws, and the end of a frame. Programs, fixed state, resources and
// surfaces have files of their own (gl_renderer_*.cpp).
#include "runtime/rex/graphics/gl_renderer.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>

#include "runtime/rex/graphics/gl_link.h"
#include "runtime/rex/graphics/gl_renderer_internal.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"

namespace rex::graphics {

using detail::Bytes;
using detail::kMaxAnisotropy;

namespace {

// Joins several lambdas into one callable: it inherits from each and brings in their call
// operators, so std::visit in Apply picks the lambda by the command's type. A command type that no
// lambda accepts is a compile error, not a silent skip.
template <typename... F>
struct Overload : F... {
  using F::operator()...;
};
// Lets Apply write Overload{...} without naming the lambda types, which have no names.
template <typename... F>
Overload(F...) -> Overload<F...>;

// The 16 pixel samplers from unit kPixelSamplerUnit (0) and the 4 vertex samplers from
// kVertexSamplerUnit (16): 16 + 4 = 20.
constexpr uint32_t kSamplerUnits = 20;

// What of the fetch words a sampler object takes (ApplySampler): the
// address modes, the filters and anisotropy, the level-of-detail bias. A
// new texture's address or size alone leaves the sampler as it is.
std::array<uint32_t, 3> SamplerFields(const std::array<uint32_t, 6>& words) {
  // Words 0 and 3 hold other fields beside the sampler's and are masked; word 4 counts whole. Two
  // fetches with equal results here need no new sampler state.
  return {words[0] & kFetchWord0SamplerMask, words[3] & kFetchWord3SamplerMask, words[4]};
}

// A full-target triangle in a helper pass: positions from the vertex index.
constexpr const char* kHelperVertex = R"(#version 330 core
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  gl_Position = vec4(p, 0.0, 1.0);
}
)";
// The selected sample of a multisample depth surface.
constexpr const char* kDepthCopyPixel = R"(#version 330 core
uniform sampler2DMS source;
uniform int sample_index;
void main() { gl_FragDepth = texelFetch(source, ivec2(gl_FragCoord.xy), sample_index).r; }
)";
// The depth-as-colour view: depth bits 23-16, 15-8 and 7-0 in r, g and a;
// b is added by the stencil passes.
constexpr const char* kDepthViewPixel = R"(#version 330 core
uniform sampler2D depth;
out vec4 colour;
void main() {
  uint d = uint(round(clamp(texelFetch(depth, ivec2(gl_FragCoord.xy), 0).r, 0.0, 1.0) * 16777215.0));
  colour = vec4(float((d >> 16) & 255u), float((d >> 8) & 255u), 0.0, float(d & 255u)) / 255.0;
}
)";
// Writes bit_value to blue and zero to the other channels, so that adding it to the view leaves
// the depth bits in r, g and a alone.
constexpr const char* kStencilBitPixel = R"(#version 330 core
uniform float bit_value;
out vec4 colour;
void main() { colour = vec4(0.0, 0.0, bit_value, 0.0); }
)";

}  // namespace

// Brings the options into range and zeroes the constants. It makes no OpenGL call, so an object
// can be built before there is a context; the host objects come with Init.
GlRenderer::GlRenderer(const GlBackendOptions& options) : options_(options) {
  options_.divisor = std::clamp(options_.divisor, 1, 4);
  // Drawing smaller and drawing larger exclude each other, and the divisor wins: divisor 2 with
  // scale_x 3 gives scale_x 1, while divisor 0 becomes 1 and then a scale of 6 becomes 4.
  options_.scale_x = options_.divisor > 1 ? 1 : std::clamp(options_.scale_x, 1, 4);
  options_.scale_y = options_.divisor > 1 ? 1 : std::clamp(options_.scale_y, 1, 4);
  // Four floats per register, so 1024 per stage; index 0 is the vertex stage and 1 the pixel
  // stage, here and in the buffers and dirty ranges.
  constants_[0].assign(kConstantRegisters * 4, 0.0f);
  constants_[1].assign(kConstantRegisters * 4, 0.0f);
}

GlRenderer::~GlRenderer() = default;

// Checks the driver, then makes the objects that live until Shutdown. Needs a current context on
// the calling thread. False means the renderer can't draw; the reason is in `error` when the
// caller gave one.
bool GlRenderer::Init(std::string* error) {
  // The zeros matter: a driver too old to know these queries leaves them untouched, and 0 then
  // fails the version test below.
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // Versions compare as two digits: 3.2 gives 32 and is refused, 3.3 gives 33 and 4.1 gives 41.
  if (major * 10 + minor < 33) {
    if (error) *error = fmt::format("OpenGL 3.3 is needed; the driver gives {}", version ? version : "none");
    return false;
  }
  GLint extensions = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
  // Extensions are asked for one by one, because a core profile does not offer the single string
  // of them all.
  for (GLint i = 0; i < extensions; ++i) {
    std::string_view name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
    if (name == "GL_EXT_texture_filter_anisotropic" || name == "GL_ARB_texture_filter_anisotropic") anisotropy_ = true;
  }
  // Without the extension this query is itself an OpenGL error, so max_anisotropy_ keeps its
  // initial value.
  if (anisotropy_) glGetFloatv(kMaxAnisotropy, &max_anisotropy_);
  glGetError();  // nothing of the start-up queries stays standing

  glGenVertexArrays(1, &vao_);
  // A core profile needs a vertex array bound before attribute pointers can be set or anything
  // drawn. This one serves all draws and holds the enabled attributes that enabled_attributes_
  // mirrors.
  glBindVertexArray(vao_);
  glGenFramebuffers(1, &framebuffer_);
  glGenFramebuffers(1, &resolve_framebuffer_);
  glGenBuffers(1, &inline_buffer_);
  glGenBuffers(1, &quad_indices_);
  glGenBuffers(1, &scratch_indices_);
  glGenBuffers(2, constant_buffers_.data());
  for (int stage = 0; stage < 2; ++stage) {
    glBindBuffer(GL_UNIFORM_BUFFER, constant_buffers_[stage]);
    // 256 registers of 16 bytes, 4096 in all. The size stays fixed; later writes replace parts of
    // the contents.
    glBufferData(GL_UNIFORM_BUFFER, kConstantRegisters * 16, constants_[stage].data(), GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, stage == 0 ? kVertexConstantBinding : kPixelConstantBinding,
                     constant_buffers_[stage]);
  }
  glGenSamplers(GLsizei(samplers_.size()), samplers_.data());
  for (uint32_t unit = 0; unit < kSamplerUnits; ++unit) {
    glBindSampler(unit, samplers_[unit]);  // the first frame samples through them too
    // The new sampler objects hold OpenGL's defaults, not what the fetch words say, so each starts
    // out as due for an update.
    sampler_dirty_[unit] = true;
  }
  // Without this OpenGL ignores the size a vertex stage writes and uses its fixed point size.
  glEnable(GL_PROGRAM_POINT_SIZE);
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);

  std::string log;
  depth_copy_program_ = LinkProgram(kHelperVertex, kDepthCopyPixel, &log);
  view_program_ = LinkProgram(kHelperVertex, kDepthViewPixel, &log);
  bit_program_ = LinkProgram(kHelperVertex, kStencilBitPixel, &log);
  if (!depth_copy_program_ || !view_program_ || !bit_program_) {
    if (error) *error = "the back-end's own programs do not compile: " + log;
    return false;
  }
  view_bit_ = glGetUniformLocation(bit_program_, "bit_value");
  CheckGl("start");
  // A positive override is an exponent plus one, held to 2..5: 3 gives 1 << 2 = 4 samples, 5 gives
  // 16, and 1 is raised to 2 and gives 2. Zero is off and a negative value leaves the choice to
  // the game.
  REX_CORE_INFO("[gl] OpenGL back-end: {} on {}; render scale {} x {}{}; anisotropy {}", version ? version : "?",
                renderer ? renderer : "?", options_.scale_x, options_.scale_y,
                options_.divisor > 1 ? fmt::format(", drawn at 1/{} of the game's size", options_.divisor) : "",
                !anisotropy_                        ? "not offered by the driver"
                : options_.anisotropic_override < 0 ? "the game's own"
                : options_.anisotropic_override == 0
                    ? "off"
                    : fmt::format("{} samples", 1 << (std::clamp(options_.anisotropic_override, 2, 5) - 1)));
  return true;
}

// Deletes the host objects and waits for the driver to finish. The context must still be current,
// which is why this is not left to the destructor.
void GlRenderer::Shutdown() {
  for (auto& [address, b] : buffers_) glDeleteBuffers(1, &b.name);
  for (auto& [address, t] : textures_) DeleteTexture(t);
  for (auto& [address, s] : surfaces_) glDeleteTextures(1, &s.name);
  for (auto& [key, p] : programs_) glDeleteProgram(p.program);
  buffers_.clear();
  textures_.clear();
  surfaces_.clear();
  programs_.clear();
  glDeleteTextures(GLsizei(black_.size()), black_.data());
  glDeleteSamplers(GLsizei(samplers_.size()), samplers_.data());
  glDeleteBuffers(2, constant_buffers_.data());
  for (GLuint* b : {&inline_buffer_, &quad_indices_, &scratch_indices_}) glDeleteBuffers(1, b);
  glDeleteFramebuffers(1, &framebuffer_);
  glDeleteFramebuffers(1, &resolve_framebuffer_);
  glDeleteVertexArrays(1, &vao_);
  for (GLuint p : {depth_copy_program_, view_program_, bit_program_}) glDeleteProgram(p);
  glFinish();
}

// Logs a command that can't be carried out, once per pair of text and value, so that a fault
// repeated each frame does not flood the log. The result is false so that a bool method can return
// the call directly.
bool GlRenderer::Skip(const char* what, uint64_t value) {
  if (logged_.insert(fmt::format("{}:{:x}", what, value)).second) {
    REX_CORE_WARN("[gl] {} {:#x}; the command is skipped", what, value);
  }
  return false;
}

void GlRenderer::CheckGl(const char* site) {
  GLenum e = glGetError();
  if (e == GL_NO_ERROR) return;
  // OpenGL may hold several error flags at once. The first is reported and the rest are drained,
  // or they would be blamed on the next site that checks.
  while (glGetError() != GL_NO_ERROR) {
  }
  if (logged_.insert(std::string("gl:") + site).second) {
    REX_CORE_WARN("[gl] OpenGL error {:#x} at {}", e, site);
  }
}

// One set of counters for the whole process, made at the first call.
detail::WorkCounters& detail::Counts() {
  static WorkCounters counts;
  return counts;
}

// Each counter is read atomically but not all at one moment, so the numbers may be slightly out of
// step with each other while drawing goes on.
GlWorkCounts GlWorkCountsSoFar() {
  const detail::WorkCounters& c = detail::Counts();
  auto get = [](const std::atomic<uint64_t>& a) { return a.load(std::memory_order_relaxed); };
  return {get(c.resolve_copies), get(c.resolve_fills), get(c.resolves_left),
          get(c.colour_clears),  get(c.clears_left),   get(c.vertex_bytes)};
}

// Hands a frame out once: a second call before the next present command gives nothing.
std::optional<GlRenderer::Present> GlRenderer::TakePresent() {
  auto p = present_;
  present_.reset();
  return p;
}

// To be called after the presenter has drawn and before the next Execute. It binds what draws take
// for granted and forgets the cached bindings, since a stale cache would make a draw skip a bind
// it needs.
void GlRenderer::AfterPresent() {
  // The presenter draws with its own objects: bind ours again.
  glBindVertexArray(vao_);
  for (int stage = 0; stage < 2; ++stage) {
    glBindBufferBase(GL_UNIFORM_BUFFER, stage == 0 ? kVertexConstantBinding : kPixelConstantBinding,
                     constant_buffers_[stage]);
  }
  for (uint32_t unit = 0; unit < kSamplerUnits; ++unit) glBindSampler(unit, samplers_[unit]);
  bound_textures_.fill(0);
  state_dirty_ = framebuffer_dirty_ = true;
  current_program_ = bound_framebuffer_ = 0;
  // Forces the attribute pointers to be set again. enabled_attributes_ is kept, for the enable
  // bits belong to vao_, which is bound again above.
  vertex_setup_ = {};
  glUseProgram(0);
  glEnable(GL_PROGRAM_POINT_SIZE);
  CheckGl("present");
}

// Runs a list in order. Render state, constants, fetches and bindings live in members, so what one
// list sets still holds for the next.
void GlRenderer::Execute(const CommandList& list, const Memory& memory) {
  ++serial_;
  // Before the commands, because Draw reads effects_ to decide on the mirrored sparks.
  UpdateFireworkEffects();
  glBindVertexArray(vao_);
  for (const Command& command : list.commands) Apply(command, list, memory);
}

// State commands only record values and raise dirty flags; the OpenGL work waits for a draw.
// Setting a state several times between two draws therefore costs little.
void GlRenderer::Apply(const Command& command, const CommandList& list, const Memory& memory) {
  std::visit(Overload{
                 [&](const RenderStateCommand& c) {
                   // A word set to the value it has raises no flag, so repeated settings do not
                   // cause the fixed state to be applied again.
                   if (c.word < kRenderStateWords && state_[c.word] != c.value) {
                     state_[c.word] = c.value;
                     state_dirty_ = true;
                   }
                 },
                 [&](const ConstantsCommand& c) {
                   // A start outside the registers drops the command, while a run past the end is
                   // cut: first 250 with count 10 writes the 6 registers 250..255.
                   if (c.stage > 1 || c.first >= kConstantRegisters) return;
                   const uint32_t count = std::min<uint32_t>(c.count, kConstantRegisters - c.first);
                   // Offsets count floats, four to a register. The sum is taken in 64 bits so that
                   // a huge offset can't wrap round and pass.
                   if (uint64_t(c.offset) + count * 4 > list.floats.size()) return;
                   std::copy_n(list.floats.begin() + c.offset, count * 4, constants_[c.stage].begin() + c.first * 4);
                   // The dirty range is [low, high), empty when low >= high. One range per stage
                   // covers all changes: registers 4..7 and then 20..23 give [4, 24), and those
                   // between are simply sent again.
                   if (dirty_low_[c.stage] >= dirty_high_[c.stage]) {
                     dirty_low_[c.stage] = c.first;
                     dirty_high_[c.stage] = c.first + count;
                   } else {
                     dirty_low_[c.stage] = std::min<uint32_t>(dirty_low_[c.stage], c.first);
                     dirty_high_[c.stage] = std::max<uint32_t>(dirty_high_[c.stage], c.first + count);
                   }
                 },
                 [&](const FetchCommand& c) {
                   if (c.sampler >= kSamplers) return;
                   // Must come before the new words are stored below, as it compares them with the
                   // old ones.
                   if (c.sampler < kSamplerUnits && SamplerFields(fetch_[c.sampler].words) != SamplerFields(c.words)) {
                     sampler_dirty_[c.sampler] = true;
                   }
                   fetch_[c.sampler] = c;
                 },
                 [&](const BindCommand& c) {
                   bound_[size_t(c.slot)] = c.resource;
                   // Keeps the latest generation seen at each shader's or declaration's address.
                   // Address 0 means nothing is bound and gets no entry.
                   if ((c.slot == BindSlot::kVertexShader || c.slot == BindSlot::kPixelShader ||
                        c.slot == BindSlot::kDeclaration) &&
                       c.resource.address != 0) {
                     program_generations_[c.resource.address] = c.resource.generation;
                   }
                   if (c.slot == BindSlot::kVertexStream) {
                     stream_offset_ = c.offset;
                     stream_stride_ = c.stride;
                   }
                   if (c.slot == BindSlot::kColourTarget || c.slot == BindSlot::kDepthStencil) {
                     framebuffer_dirty_ = true;
                   }
                 },
                 [&](const DrawCommand& c) { Draw(c, memory); },
                 [&](const ClearCommand& c) { Clear(c, memory); },
                 [&](const ResolveCommand& c) { Resolve(c, memory); },
                 [&](const PresentCommand& c) { PresentFrame(c, memory); },
             },
             command);
}

// --------------------------------------------------------------------- draws

void GlRenderer::Draw(const DrawCommand& draw, const Memory& memory) {
  // Each step may drop the draw: primitive, program, textures, target, vertex range, then state,
  // uniforms and attributes. The range is checked before anything is issued, since OpenGL does not
  // promise what a read past a buffer's end gives.
  GLenum mode = GL_TRIANGLES;
  bool quads = false;
  switch (draw.primitive) {
    case 1: mode = GL_POINTS; break;
    case 2: mode = GL_LINES; break;
    case 3: mode = GL_LINE_STRIP; break;
    case 4: mode = GL_TRIANGLES; break;
    case 5: mode = GL_TRIANGLE_FAN; break;
    case 6: mode = GL_TRIANGLE_STRIP; break;
    // Core OpenGL has no quads; `issue` below turns them into triangles, for which mode already
    // stands at GL_TRIANGLES.
    case 13: quads = true; break;
    default: Skip("unknown primitive type", draw.primitive); return;
  }
  // An incomplete last quad is left out: 10 vertices draw as 8, and 3 draw nothing.
  const uint32_t count = quads ? draw.count / 4 * 4 : draw.count;
  if (count == 0) return;
  Linked* linked = ProgramFor(memory);
  if (linked == nullptr) return;
  // The textures before the target and the state: a depth view is built by
  // a pass of its own, which changes the framebuffer, the viewport, the
  // fixed state and the textures bound.
  if (!PrepareTextures(memory, *linked)) return;
  int width = 0, height = 0, game_width = 0, game_height = 0;
  if (!PrepareFramebuffer(memory, &width, &height, &game_width, &game_height)) return;
  // A draw may leave different colours across the surface, so it no longer counts as uniform. The
  // flag goes even if a check below drops the draw.
  if (colour_surface_ != nullptr) colour_surface_->uniform = false;

  // The vertices: the range the draw reads must lie inside its buffer.
  const FetchLayout& fetch = linked->fetch;
  GLuint vertex_buffer = 0;
  uint32_t stride = stream_stride_, offset = stream_offset_;
  uint64_t vertices = 0;  // whole vertices the buffer holds
  HostBuffer* stream = nullptr;
  const HostBuffer* indices = nullptr;
  if (draw.kind == DrawKind::kInline) {
    stride = draw.inline_stride;
    offset = 0;
    // In 64 bits, as the product of two 32-bit values can overflow.
    const uint64_t bytes = uint64_t(draw.count) * stride;
    const uint8_t* data = Bytes(memory, draw.inline_address, bytes);
    if (data == nullptr || stride == 0 || stride % 4 != 0) {
      Skip("inline vertices outside console memory at", draw.inline_address);
      return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, inline_buffer_);
    // Replaces the whole storage, so draws already queued keep the data they were issued with.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
    vertex_buffer = inline_buffer_;
    vertices = draw.count;
    // The last vertex would read past the uploaded bytes: with a stride of 20 and a declaration
    // reaching to byte 24, by 4 bytes.
    if (fetch.vertex_bytes > stride) {
      Skip("inline vertices shorter than their declaration, stride", stride);
      return;
    }
  } else {
    stream = PrepareBuffer(memory, bound_[size_t(BindSlot::kVertexStream)], false);
    if (stream == nullptr) return;
    // Attributes are fetched as 32-bit words, so both must be multiples of 4.
    if (stride % 4 != 0 || offset % 4 != 0) {
      Skip("a vertex stream of unaligned stride or offset", stride);
      return;
    }
    vertex_buffer = stream->name;
    // If not even one vertex fits, `vertices` stays 0 and the range check below drops the draw.
    // The last vertex needs only vertex_bytes, not a full stride: 100 bytes, offset 0, stride 16
    // and vertex_bytes 12 give 88 / 16 + 1 = 6 vertices, the last ending at byte 92.
    if (stream->size >= uint64_t(offset) + fetch.vertex_bytes) {
      vertices = stride == 0 ? UINT32_MAX : (stream->size - offset - fetch.vertex_bytes) / stride + 1;
    }
  }
  uint64_t last = uint64_t(draw.start) + count;  // one past the last vertex read
  if (draw.kind == DrawKind::kIndexed) {
    indices = PrepareBuffer(memory, bound_[size_t(BindSlot::kIndexBuffer)], true);
    if (indices == nullptr) return;
    if (uint64_t(draw.start) + count > indices->indices.size()) {
      Skip("indices past the end of their buffer, start", draw.start);
      return;
    }
    // The range is never empty here, as count 0 has returned above, so both iterators can be read.
    auto [lo, hi] = std::minmax_element(indices->indices.begin() + draw.start,
                                        indices->indices.begin() + draw.start + count);
    // The base moves every index: a highest index of 9 with base 100 gives 110. A negative sum
    // wraps to a huge number, but then the lowest index is negative too and the test below returns
    // before `last` is used.
    last = uint64_t(int64_t(*hi) + draw.base + 1);
    if (int64_t(*lo) + draw.base < 0) {
      Skip("an index below the start of its vertex buffer, base", uint32_t(draw.base));
      return;
    }
  }
  if (last > vertices) {
    Skip("vertices past the end of their buffer, draw of", count);
    return;
  }
  // Only the bytes up to the last vertex read go up (the spark buffers are
  // sized for the most sparks there can be).
  if (stream != nullptr && last != 0 &&
      !UploadVertexBytes(memory, *stream, uint32_t(offset + (last - 1) * stride + fetch.vertex_bytes))) {
    return;
  }
  if (!ApplyFixedState()) return;
  if (!BindTextures(memory, *linked)) return;

  if (current_program_ != linked->program) {
    glUseProgram(linked->program);
    current_program_ = linked->program;
  }
  SetUniforms(*linked, game_width, game_height, mode == GL_POINTS && !quads);
  SetEffectUniforms(*linked);
  // The uniform's value stays with its program object, so it is remembered per program and set
  // only on a change. It must follow glUseProgram, since glUniform1f writes to the program in use.
  if (linked->fallback_pixel) {
    const float textured = fetch_[0].texture.address != 0 ? 1.0f : 0.0f;
    if (linked->fallback_value != textured && linked->fallback_texture >= 0) {
      glUniform1f(linked->fallback_texture, textured);
      linked->fallback_value = textured;
    }
  }
  UploadConstants();

  // The attribute pointers stay while buffer, stride, offset and layout do.
  const VertexSetup setup{vertex_buffer, stride, offset, &fetch};
  uint32_t enabled = enabled_attributes_;
  if (vertex_buffer == inline_buffer_ || !(setup == vertex_setup_)) {
    vertex_setup_ = setup;
    // glVertexAttribIPointer takes the buffer bound at the time of the call, so this bind has to
    // come first.
    glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer);
    enabled = 0;
    for (const FetchAttribute& a : fetch.attributes) {
      // The integer form passes the words to the shader bit for bit, with no conversion to float.
      // The pointer argument is a byte offset into the bound buffer.
      glVertexAttribIPointer(a.location, GLint(a.words), GL_UNSIGNED_INT, GLsizei(stride),
                             reinterpret_cast<const void*>(uintptr_t(offset + a.offset)));
      enabled |= 1u << a.location;
    }
  }
  // Visits just the attributes whose state differs, lowest bit first: from 0101 to 0110 the
  // difference is 0011, so location 0 is disabled and location 1 enabled.
  for (uint32_t changed = enabled ^ enabled_attributes_; changed != 0; changed &= changed - 1) {
    const uint32_t location = uint32_t(std::countr_zero(changed));
    if (enabled >> location & 1) {
      glEnableVertexAttribArray(location);
    } else {
      glDisableVertexAttribArray(location);
    }
  }
  enabled_attributes_ = enabled;

  // A lambda, because DrawMirrored issues the same primitives a second time with other constants.
  auto issue = [&] {
    if (quads) {
      // Two triangles per quad, both of the quad's winding.
      if (draw.kind == DrawKind::kIndexed) {
        scratch_.resize(size_t(count) / 4 * 6);
        const uint32_t* q = indices->indices.data() + draw.start;
        for (uint32_t i = 0, o = 0; i < count; i += 4, o += 6) {
          // A quad of indices 4, 5, 6, 7 becomes the triangles 4, 5, 6 and 4, 6, 7.
          scratch_[o] = q[i], scratch_[o + 1] = q[i + 1], scratch_[o + 2] = q[i + 2];
          scratch_[o + 3] = q[i], scratch_[o + 4] = q[i + 2], scratch_[o + 5] = q[i + 3];
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, scratch_indices_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(scratch_.size() * 4), scratch_.data(), GL_STREAM_DRAW);
        glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(scratch_.size()), GL_UNSIGNED_INT, nullptr, draw.base);
      } else {
        // Unindexed quads share one index pattern counted from vertex 0, rebuilt only when a draw
        // needs more. It starts at 6 * 1024 indices, enough for 1024 quads.
        if (quad_index_count_ < count / 4 * 6) {
          quad_index_count_ = std::max<uint32_t>(count / 4 * 6, 6 * 1024);
          scratch_.resize(quad_index_count_);
          for (uint32_t q = 0; q < quad_index_count_ / 6; ++q) {
            const uint32_t v = q * 4, o = q * 6;
            scratch_[o] = v, scratch_[o + 1] = v + 1, scratch_[o + 2] = v + 2;
            scratch_[o + 3] = v, scratch_[o + 4] = v + 2, scratch_[o + 5] = v + 3;
          }
          glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quad_indices_);
          glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(quad_index_count_ * 4), scratch_.data(), GL_STATIC_DRAW);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quad_indices_);
        // The base vertex shifts the shared pattern to the draw's start. Inline vertices were
        // uploaded from their first one, so theirs is 0.
        glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(count / 4 * 6), GL_UNSIGNED_INT, nullptr,
                                 GLint(draw.kind == DrawKind::kInline ? 0 : draw.start));
      }
    } else if (draw.kind == DrawKind::kIndexed) {
      // Indices are 32 bits wide in the host buffer, so the start becomes a byte offset by 4:
      // start 6 reads from byte 24.
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->name);
      glDrawElementsBaseVertex(mode, GLsizei(count), GL_UNSIGNED_INT,
                               reinterpret_cast<const void*>(uintptr_t(draw.start) * 4), draw.base);
    } else {
      glDrawArrays(mode, GLint(draw.kind == DrawKind::kInline ? 0 : draw.start), GLsizei(count));
    }
  };
  issue();
  if (linked->sparks && effects_.reflections) DrawMirrored(issue);
  CheckGl("draw");
}

// Issues the current draw again with the mirror camera's matrix in place of the game's, then puts
// the matrix and the depth test back. It relies on Draw having set up everything else.
template <typename F>
void GlRenderer::DrawMirrored(F&& issue) {
  // c0..c3 hold the view-projection the sparks are drawn with.
  constexpr uint32_t kMatrixFloats = 16;
  std::array<float, kMatrixFloats> saved;
  std::vector<float>& c = constants_[0];
  std::copy_n(c.begin(), kMatrixFloats, saved.begin());
  // Writes the 64 bytes of c0..c3 directly, past the dirty ranges; the second call brings buffer
  // and constants_ into agreement again.
  auto upload = [&] {
    glBindBuffer(GL_UNIFORM_BUFFER, constant_buffers_[0]);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(kMatrixFloats * 4), c.data());
  };
  // The mirror matrix may not exceed kMatrixFloats, as only that many floats are saved, uploaded
  // and restored.
  std::copy(effects_.mirror.begin(), effects_.mirror.end(), c.begin());
  upload();
  // Over everything: the depth that would hide them is the frame's, not
  // the mirror's.
  const bool depth = glIsEnabled(GL_DEPTH_TEST);
  // Changed behind the back of the fixed state, with state_dirty_ not raised, so it has to be
  // enabled again right after the draw.
  if (depth) glDisable(GL_DEPTH_TEST);
  issue();
  if (depth) glEnable(GL_DEPTH_TEST);
  std::copy(saved.begin(), saved.end(), c.begin());
  upload();
}

// -------------------------------------------------------------------- frames

void GlRenderer::PresentFrame(const PresentCommand& present, const Memory& memory) {
  // Address 0 is a present without a picture and passes without a log line; a texture that can't
  // be shown is logged below. Both leave present_ empty.
  HostTexture* t = present.texture.address ? PrepareTexture(memory, present.texture) : nullptr;
  if (t != nullptr && t->target == GL_TEXTURE_2D && t->layout != GfxTexelLayout::kDepth24Stencil8) {
    present_ = Present{t->name, t->host_width, t->host_height, frames_++};
  } else {
    if (present.texture.address != 0) Skip("a present of no colour texture at", present.texture.address);
    present_.reset();
  }
  // After present_ is set, because EndFrame spares the texture it names.
  EndFrame(memory);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  bound_framebuffer_ = 0;
  // The next draw must bind its target again, now that framebuffer 0 is bound.
  framebuffer_dirty_ = true;
  flush_pending_ = true;
}

// Sends the queued commands to the driver at most once per present command; further calls do
// nothing.
void GlRenderer::Flush() {
  if (!flush_pending_) return;
  flush_pending_ = false;
  glFlush();
}

void GlRenderer::EndFrame(const Memory& memory) {
  // Host objects of released records go once their frame has been issued.
  auto live = [&](uint32_t address, uint32_t kind) {
    // The first word of a record in console memory is its kind. A record whose memory is gone, or
    // holds another kind by now, counts as released; the commit test comes first so that the read
    // is valid.
    return memory.IsCommitted(address, 4) && memory.Read<uint32_t>(address) == kind;
  };
  for (auto it = buffers_.begin(); it != buffers_.end();) {
    if (!live(it->first, it->second.index ? kResourceIndexBuffer : kResourceBuffer)) {
      glDeleteBuffers(1, &it->second.name);
      it = buffers_.erase(it);
      // OpenGL may give the deleted name to a new buffer. The remembered setup could then match
      // it, and the pointers would not be set again.
      vertex_setup_ = {};
    } else {
      ++it;
    }
  }
  const GLuint presented = present_ ? present_->texture : 0;
  for (auto it = textures_.begin(); it != textures_.end();) {
    // The texture about to be shown stays even if its record is released; a later frame's end
    // removes it once it is no longer the presented one.
    if (!live(it->first, kResourceTexture) && it->second.name != presented) {
      DeleteTexture(it->second);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
  // Runs after the textures, so that entries leading to one erased just now go too.
  for (auto it = depth_by_base_.begin(); it != depth_by_base_.end();) {
    it = textures_.count(it->second) ? std::next(it) : depth_by_base_.erase(it);
  }
  for (auto it = surfaces_.begin(); it != surfaces_.end();) {
    if (!live(it->first, kResourceSurface)) {
      glDeleteTextures(1, &it->second.name);
      it = surfaces_.erase(it);
      // The deleted surface may have been attached to the framebuffer, so the attachments must be
      // worked out again.
      framebuffer_dirty_ = true;
    } else {
      ++it;
    }
  }
  DropPrograms(memory);
}

}  // namespace rex::graphics
