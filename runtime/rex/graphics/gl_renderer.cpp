#include "runtime/rex/graphics/gl_renderer.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "runtime/rex/graphics/gl_link.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"

namespace rex::graphics {
namespace {

template <typename... F>
struct Overload : F... {
  using F::operator()...;
};
template <typename... F>
Overload(F...) -> Overload<F...>;

constexpr GLenum kAnisotropy = 0x84FE, kMaxAnisotropy = 0x84FF;
constexpr uint32_t kSamplerUnits = 20;
constexpr uint32_t kMaxTextureBytes = 512u << 20;

// A live record of `kind` at `address`: whole in console memory, its kind
// word right and, except textures (whose headers the game lays itself),
// referenced.
template <typename T>
const T* Record(const Memory& memory, uint32_t address, uint32_t kind) {
  if (address == 0 || address % 4 != 0 || !memory.IsCommitted(address, sizeof(T))) return nullptr;
  const T* r = memory.View<T>(address);
  if (uint32_t(r->kind) != kind) return nullptr;
  if (kind != kResourceTexture && uint32_t(memory.Read<uint32_t>(address + 4)) == 0) return nullptr;
  return r;
}

const uint8_t* Bytes(const Memory& memory, uint64_t address, uint64_t size) {
  if (size == 0 || address + size > 0xE0000000ull || !memory.IsCommitted(uint32_t(address), uint32_t(size))) {
    return nullptr;
  }
  return memory.Translate(uint32_t(address), uint32_t(size));
}

}  // namespace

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

GLint AddressMode(uint32_t code) {
  switch (code & 7) {
    case 0: return GL_REPEAT;
    case 1: return GL_MIRRORED_REPEAT;
    case 6: return GL_CLAMP_TO_BORDER;
    default: return GL_CLAMP_TO_EDGE;
  }
}

namespace {

SamplerDimension DimensionOf(uint8_t dimension) {
  switch (dimension) {
    case kTexture1D: return SamplerDimension::k1D;
    case kTextureVolume: return SamplerDimension::k3D;
    case kTextureCube: return SamplerDimension::kCube;
    default: return SamplerDimension::k2D;
  }
}

GLenum TargetOf(SamplerDimension dimension) {
  switch (dimension) {
    case SamplerDimension::k1D: return GL_TEXTURE_1D;
    case SamplerDimension::k3D: return GL_TEXTURE_3D;
    case SamplerDimension::kCube: return GL_TEXTURE_CUBE_MAP;
    default: return GL_TEXTURE_2D;
  }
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
constexpr const char* kStencilBitPixel = R"(#version 330 core
uniform float bit_value;
out vec4 colour;
void main() { colour = vec4(0.0, 0.0, bit_value, 0.0); }
)";

}  // namespace

ProgramSource FallbackVertexProgram(const std::vector<VertexElement>& elements) {
  auto has = [&](uint8_t usage) {
    return std::any_of(elements.begin(), elements.end(),
                       [&](const VertexElement& e) { return e.usage == usage && e.usage_index == 0; });
  };
  ProgramSource p;
  p.stage = ProgramStage::kVertex;
  p.name = "generic vertex program";
  p.inputs = {{kUsagePosition, 0}};
  p.interpolators = {{0, 15}, {1, 15}};
  std::string body =
      "void zt_main() {\n"
      "  vec4 p = POSITION0;\n"
      "  o_position = zt_viewport.x != 0.0 ? p : vec4(dot(p, c[0]), dot(p, c[1]), dot(p, c[2]), dot(p, c[3]));\n";
  if (has(kUsageColour)) {
    p.inputs.push_back({kUsageColour, 0});
    body += "  o_r0 = COLOR0;\n";
  } else {
    body += "  o_r0 = vec4(1.0);\n";
  }
  if (has(kUsageTexcoord)) {
    p.inputs.push_back({kUsageTexcoord, 0});
    body += "  o_r1 = TEXCOORD0;\n";
  }
  if (has(kUsagePointSize)) {
    p.inputs.push_back({kUsagePointSize, 0});
    p.point_size = true;
    body += "  o_point_size = PSIZE0.x;\n";
  }
  p.body = body + "}\n";
  return p;
}

ProgramSource FallbackPixelProgram() {
  ProgramSource p;
  p.stage = ProgramStage::kPixel;
  p.name = "generic pixel program";
  p.interpolators = {{0, 15}, {1, 15}};
  p.samplers = {{0, SamplerDimension::k2D}};
  p.body =
      "uniform float zt_fallback_texture;\n"
      "void zt_main() { o_colour = v0 * (zt_fallback_texture != 0.0 ? texture(s0, v1.xy) : vec4(1.0)); }\n";
  return p;
}

GlRenderer::GlRenderer(const GlBackendOptions& options) : options_(options) {
  options_.scale_x = std::clamp(options_.scale_x, 1, 4);
  options_.scale_y = std::clamp(options_.scale_y, 1, 4);
  constants_[0].assign(kConstantRegisters * 4, 0.0f);
  constants_[1].assign(kConstantRegisters * 4, 0.0f);
}

GlRenderer::~GlRenderer() = default;

bool GlRenderer::Init(std::string* error) {
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (major * 10 + minor < 33) {
    if (error) *error = fmt::format("OpenGL 3.3 is needed; the driver gives {}", version ? version : "none");
    return false;
  }
  GLint extensions = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
  for (GLint i = 0; i < extensions; ++i) {
    std::string_view name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
    if (name == "GL_EXT_texture_filter_anisotropic" || name == "GL_ARB_texture_filter_anisotropic") anisotropy_ = true;
  }
  if (anisotropy_) glGetFloatv(kMaxAnisotropy, &max_anisotropy_);
  glGetError();  // nothing of the start-up queries stays standing

  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenFramebuffers(1, &framebuffer_);
  glGenFramebuffers(1, &resolve_framebuffer_);
  glGenBuffers(1, &inline_buffer_);
  glGenBuffers(1, &quad_indices_);
  glGenBuffers(1, &scratch_indices_);
  glGenBuffers(2, constant_buffers_.data());
  for (int stage = 0; stage < 2; ++stage) {
    glBindBuffer(GL_UNIFORM_BUFFER, constant_buffers_[stage]);
    glBufferData(GL_UNIFORM_BUFFER, kConstantRegisters * 16, constants_[stage].data(), GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, stage == 0 ? kVertexConstantBinding : kPixelConstantBinding,
                     constant_buffers_[stage]);
  }
  glGenSamplers(GLsizei(samplers_.size()), samplers_.data());
  for (uint32_t unit = 0; unit < kSamplerUnits; ++unit) {
    glBindSampler(unit, samplers_[unit]);  // the first frame samples through them too
    sampler_dirty_[unit] = true;
  }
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
  REX_CORE_INFO("[gl] OpenGL back-end: {} on {}; render scale {} x {}; anisotropy {}", version ? version : "?",
                renderer ? renderer : "?", options_.scale_x, options_.scale_y,
                !anisotropy_                        ? "not offered by the driver"
                : options_.anisotropic_override < 0 ? "the game's own"
                : options_.anisotropic_override == 0
                    ? "off"
                    : fmt::format("{} samples", 1 << (std::clamp(options_.anisotropic_override, 2, 5) - 1)));
  return true;
}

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

bool GlRenderer::Skip(const char* what, uint64_t value) {
  if (logged_.insert(fmt::format("{}:{:x}", what, value)).second) {
    REX_CORE_WARN("[gl] {} {:#x}; the command is skipped", what, value);
  }
  return false;
}

void GlRenderer::CheckGl(const char* site) {
  GLenum e = glGetError();
  if (e == GL_NO_ERROR) return;
  while (glGetError() != GL_NO_ERROR) {
  }
  if (logged_.insert(std::string("gl:") + site).second) {
    REX_CORE_WARN("[gl] OpenGL error {:#x} at {}", e, site);
  }
}

std::optional<GlRenderer::Present> GlRenderer::TakePresent() {
  auto p = present_;
  present_.reset();
  return p;
}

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
  vertex_setup_ = {};
  glUseProgram(0);
  glEnable(GL_PROGRAM_POINT_SIZE);
  CheckGl("present");
}

void GlRenderer::Execute(const CommandList& list, const Memory& memory) {
  ++serial_;
  glBindVertexArray(vao_);
  for (const Command& command : list.commands) Apply(command, list, memory);
}

void GlRenderer::Apply(const Command& command, const CommandList& list, const Memory& memory) {
  std::visit(Overload{
                 [&](const RenderStateCommand& c) {
                   if (c.word < kRenderStateWords && state_[c.word] != c.value) {
                     state_[c.word] = c.value;
                     state_dirty_ = true;
                   }
                 },
                 [&](const ConstantsCommand& c) {
                   if (c.stage > 1 || c.first >= kConstantRegisters) return;
                   const uint32_t count = std::min<uint32_t>(c.count, kConstantRegisters - c.first);
                   if (uint64_t(c.offset) + count * 4 > list.floats.size()) return;
                   std::copy_n(list.floats.begin() + c.offset, count * 4, constants_[c.stage].begin() + c.first * 4);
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
                   if (c.sampler < kSamplerUnits && fetch_[c.sampler].words != c.words) sampler_dirty_[c.sampler] = true;
                   fetch_[c.sampler] = c;
                 },
                 [&](const BindCommand& c) {
                   bound_[size_t(c.slot)] = c.resource;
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

// ---------------------------------------------------------------- resources

GlRenderer::HostBuffer* GlRenderer::PrepareBuffer(const Memory& memory, ResourceRef ref, bool index) {
  const GfxResource* r = Record<GfxResource>(memory, ref.address, index ? kResourceIndexBuffer : kResourceBuffer);
  if (r == nullptr) {
    Skip(index ? "no live index buffer at" : "no live vertex buffer at", ref.address);
    return nullptr;
  }
  HostBuffer& b = buffers_[ref.address];
  if (b.generation != ref.generation || b.name == 0) {
    if (b.name) glDeleteBuffers(1, &b.name);
    vertex_setup_ = {};
    b = HostBuffer{};
    b.generation = ref.generation;
    glGenBuffers(1, &b.name);
  }
  const uint32_t data = r->data, size = r->size, version = r->version;
  // The library's buffers change only through locks; a header the game
  // made itself may change at any time.
  const bool owned = (version & kBufferOwned) != 0;
  const bool current = b.uploaded != 0 && b.data == data && b.size == size &&
                       (owned ? b.version == version : b.uploaded == serial_);
  if (current) return &b;
  const uint8_t* bytes = Bytes(memory, data, size);
  if (bytes == nullptr) {
    Skip("buffer bytes outside console memory at", data);
    return nullptr;
  }
  // Storage of the same size is overwritten in place.
  const bool same_storage = b.uploaded != 0 && b.size == size;
  b.data = data;
  b.size = size;
  b.version = version;
  b.uploaded = serial_;
  b.index = index;
  if (index) {
    const bool wide = r->format == 6;
    const uint32_t n = size / (wide ? 4 : 2);
    b.indices.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      b.indices[i] = wide ? load_be<uint32_t>(bytes + 4 * i) : load_be<uint16_t>(bytes + 2 * i);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.name);
    if (same_storage) {
      glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(n * 4), b.indices.data());
    } else {
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(n * 4), b.indices.data(), GL_DYNAMIC_DRAW);
    }
  } else {
    glBindBuffer(GL_ARRAY_BUFFER, b.name);
    if (same_storage) {
      glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(size), bytes);
    } else {
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size), bytes, GL_DYNAMIC_DRAW);
    }
  }
  CheckGl("buffer upload");
  return &b;
}

void GlRenderer::DeleteTexture(HostTexture& t) {
  if (t.name) glDeleteTextures(1, &t.name);
  t.name = 0;
}

GlRenderer::HostTexture* GlRenderer::FindTexture(const Memory& memory, ResourceRef ref) {
  const GfxTextureHeader* h = Record<GfxTextureHeader>(memory, ref.address, kResourceTexture);
  if (h == nullptr) {
    Skip("no live texture at", ref.address);
    return nullptr;
  }
  const GfxFormat* format = FindGfxFormat(h->format);
  if (format == nullptr) {
    Skip("unknown texture format word", uint32_t(h->format));
    return nullptr;
  }
  if (h->width == 0 || h->height == 0 || h->depth == 0 || h->levels == 0) {
    Skip("texture of no size at", ref.address);
    return nullptr;
  }
  HostTexture& t = textures_[ref.address];
  const uint32_t base = uint32_t(h->fetch.words[kFetchBaseWord]) & ~kFetchFlagBits;
  const bool same = t.name != 0 && t.generation == ref.generation && t.format == h->format &&
                    t.width == h->width && t.height == h->height && t.dimension == h->dimension &&
                    t.levels == std::min<int>(h->levels, 14) && t.base == base;
  if (!same) {
    DeleteTexture(t);
    t = HostTexture{};
    t.generation = ref.generation;
    t.format = h->format;
    t.layout = format->layout;
    t.width = h->width;
    t.height = h->height;
    t.depth = h->dimension == kTextureVolume ? int(h->depth) : h->dimension == kTextureCube ? 6 : 1;
    t.levels = std::min<int>(h->levels, 14);
    t.dimension = h->dimension;
    t.target = TargetOf(DimensionOf(h->dimension));
    t.base = base;
    // Depth textures only ever hold what a resolve wrote.
    t.gpu = format->layout == GfxTexelLayout::kDepth24Stencil8;
    const int scale_x = t.gpu ? options_.scale_x : 1, scale_y = t.gpu ? options_.scale_y : 1;
    CreateTexture(t, t.width * scale_x, t.height * scale_y);
  }
  return &t;
}

void GlRenderer::CreateTexture(HostTexture& t, int host_width, int host_height) {
  DeleteTexture(t);
  t.host_width = host_width;
  t.host_height = host_height;
  glGenTextures(1, &t.name);
  glBindTexture(t.target, t.name);
  glTexParameteri(t.target, GL_TEXTURE_MAX_LEVEL, t.levels - 1);
  GLenum internal = GL_RGBA8, format = GL_BGRA, type = GL_UNSIGNED_INT_8_8_8_8;
  if (t.layout == GfxTexelLayout::kRgba16) {
    internal = GL_RGBA16;
    format = GL_RGBA;
    type = GL_UNSIGNED_SHORT;
  } else if (t.layout == GfxTexelLayout::kDepth24Stencil8) {
    internal = GL_DEPTH24_STENCIL8;
    format = GL_DEPTH_STENCIL;
    type = GL_UNSIGNED_INT_24_8;
  }
  for (int level = 0; level < t.levels; ++level) {
    const int w = std::max(1, host_width >> level), h = std::max(1, host_height >> level);
    switch (t.target) {
      case GL_TEXTURE_1D: glTexImage1D(GL_TEXTURE_1D, level, GLint(internal), w, 0, format, type, nullptr); break;
      case GL_TEXTURE_3D:
        glTexImage3D(GL_TEXTURE_3D, level, GLint(internal), w, h, std::max(1, t.depth >> level), 0, format, type,
                     nullptr);
        break;
      case GL_TEXTURE_CUBE_MAP:
        for (int face = 0; face < 6; ++face) {
          glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), level, GLint(internal), w, h, 0, format, type,
                       nullptr);
        }
        break;
      default: glTexImage2D(GL_TEXTURE_2D, level, GLint(internal), w, h, 0, format, type, nullptr); break;
    }
  }
  for (GLuint& bound : bound_textures_) bound = 0;
  CheckGl("texture creation");
}

void GlRenderer::UploadTexture(HostTexture& t, const uint8_t* bytes, uint32_t pitch) {
  const uint32_t bpp = t.layout == GfxTexelLayout::kRgba16 ? 8 : 4;
  GLenum format = GL_BGRA, type = GL_UNSIGNED_INT_8_8_8_8;
  if (t.layout == GfxTexelLayout::kRgba16) {
    format = GL_RGBA;
    type = GL_UNSIGNED_SHORT;
  }
  glBindTexture(t.target, t.name);
  for (GLuint& bound : bound_textures_) bound = 0;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  size_t at = 0;
  std::vector<uint16_t> swapped;
  for (int level = 0; level < t.levels; ++level) {
    const int w = std::max(1, t.width >> level), h = std::max(1, t.height >> level);
    const int d = t.target == GL_TEXTURE_3D ? std::max(1, t.depth >> level) : t.target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    const uint32_t row = level == 0 ? pitch : w * bpp;
    const size_t level_bytes = size_t(row) * h * d;
    const uint8_t* texels = bytes + at;
    if (t.layout == GfxTexelLayout::kRgba16) {
      swapped.resize(level_bytes / 2);
      for (size_t i = 0; i < swapped.size(); ++i) swapped[i] = load_be<uint16_t>(texels + 2 * i);
      texels = reinterpret_cast<const uint8_t*>(swapped.data());
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(row / bpp));
    switch (t.target) {
      case GL_TEXTURE_1D: glTexSubImage1D(GL_TEXTURE_1D, level, 0, w, format, type, texels); break;
      case GL_TEXTURE_3D: glTexSubImage3D(GL_TEXTURE_3D, level, 0, 0, 0, w, h, d, format, type, texels); break;
      case GL_TEXTURE_CUBE_MAP:
        for (int face = 0; face < 6; ++face) {
          glTexSubImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), level, 0, 0, w, h, format, type,
                          texels + size_t(face) * row * h);
        }
        break;
      default: glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, format, type, texels); break;
    }
    at += level_bytes;
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  CheckGl("texture upload");
}

GlRenderer::HostTexture* GlRenderer::PrepareTexture(const Memory& memory, ResourceRef ref) {
  HostTexture* t = FindTexture(memory, ref);
  if (t == nullptr) return nullptr;
  // A colour header over the memory of a resolved depth texture: the
  // depth-as-colour view of its last resolve.
  if (t->layout == GfxTexelLayout::kRgba8 && t->target == GL_TEXTURE_2D) {
    auto d = depth_by_base_.find(t->base);
    if (d != depth_by_base_.end() && d->second != ref.address) {
      auto depth = textures_.find(d->second);
      if (depth != textures_.end() && depth->second.name != 0 && depth->second.base == t->base) {
        if (!t->gpu || t->serial != depth->second.serial) BuildDepthView(*t, depth->second);
        return t;
      }
    }
  }
  if (t->gpu || t->checked == serial_) return t;
  t->checked = serial_;
  const GfxTextureHeader* h = memory.View<GfxTextureHeader>(ref.address);
  const uint32_t bpp = FindGfxFormat(h->format)->bytes_per_texel;
  const uint32_t pitch = std::max<uint32_t>(h->pitch, t->width * bpp);
  const uint32_t slices = uint32_t(t->target == GL_TEXTURE_CUBE_MAP ? 6 : t->depth);
  const uint64_t first = uint64_t(pitch) * t->height * slices;
  const uint64_t all = TextureBytes(bpp, t->width, t->height, slices, t->levels, t->target == GL_TEXTURE_3D);
  const uint64_t rest = all - TextureBytes(bpp, t->width, t->height, slices, 1, t->target == GL_TEXTURE_3D);
  if (first + rest > kMaxTextureBytes) {
    Skip("texture too large at", ref.address);
    return nullptr;
  }
  const uint8_t* level0 = Bytes(memory, t->base, first);
  uint32_t mip = uint32_t(h->fetch.words[kFetchMipWord]) & ~kFetchFlagBits;
  if (mip == 0) mip = uint32_t(t->base + first);
  const uint8_t* levels = rest == 0 ? level0 : Bytes(memory, mip, rest);
  if (level0 == nullptr || levels == nullptr) {
    Skip("texels outside console memory for the texture at", ref.address);
    return nullptr;
  }
  const size_t total = size_t(first + rest);
  if (t->shadow.size() == total && std::memcmp(t->shadow.data(), level0, first) == 0 &&
      (rest == 0 || std::memcmp(t->shadow.data() + first, levels, rest) == 0)) {
    return t;
  }
  t->shadow.resize(total);
  std::memcpy(t->shadow.data(), level0, first);
  if (rest != 0) std::memcpy(t->shadow.data() + first, levels, rest);
  UploadTexture(*t, t->shadow.data(), pitch);
  return t;
}

bool GlRenderer::MakeResolveTarget(HostTexture& t, int width, int height) {
  if (!t.gpu || t.host_width != width || t.host_height != height) {
    t.gpu = true;
    t.shadow.clear();
    CreateTexture(t, width, height);
  }
  return t.name != 0;
}

GLuint GlRenderer::BlackTexture(SamplerDimension dimension) {
  GLuint& name = black_[size_t(dimension)];
  if (name != 0) return name;
  const uint8_t black[4] = {0, 0, 0, 255};
  const GLenum target = TargetOf(dimension);
  glGenTextures(1, &name);
  glBindTexture(target, name);
  switch (target) {
    case GL_TEXTURE_1D: glTexImage1D(target, 0, GL_RGBA8, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black); break;
    case GL_TEXTURE_3D: glTexImage3D(target, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black); break;
    case GL_TEXTURE_CUBE_MAP:
      for (int face = 0; face < 6; ++face) {
        glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     black);
      }
      break;
    default: glTexImage2D(target, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black); break;
  }
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
  for (GLuint& bound : bound_textures_) bound = 0;
  return name;
}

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
  const int samples = r->multisample == 1 ? 2 : r->multisample == 2 ? 4 : 0;
  const int width = int(std::min<uint32_t>(r->width, 8192)), height = int(std::min<uint32_t>(r->height, 8192));
  if (width == 0 || height == 0) {
    Skip("surface of no size at", ref.address);
    return nullptr;
  }
  HostSurface& s = surfaces_[ref.address];
  const bool depth = format->role == GfxFormatRole::kDepthStencil;
  if (s.name != 0 && s.generation == ref.generation && s.width == width && s.height == height &&
      s.samples == samples && s.depth == depth) {
    return &s;
  }
  if (s.name) glDeleteTextures(1, &s.name);
  s = HostSurface{ref.generation, 0, depth, width, height, width * options_.scale_x, height * options_.scale_y,
                  samples};
  glGenTextures(1, &s.name);
  const GLenum internal = depth ? GL_DEPTH24_STENCIL8 : GL_RGBA8;
  if (samples != 0) {
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, s.name);
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, internal, s.host_width, s.host_height, GL_TRUE);
  } else {
    glBindTexture(GL_TEXTURE_2D, s.name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), s.host_width, s.host_height, 0,
                 depth ? GL_DEPTH_STENCIL : GL_RGBA, depth ? GL_UNSIGNED_INT_24_8 : GL_UNSIGNED_BYTE, nullptr);
  }
  for (GLuint& bound : bound_textures_) bound = 0;
  framebuffer_dirty_ = true;
  CheckGl("surface creation");
  return &s;
}

bool GlRenderer::PrepareFramebuffer(const Memory& memory, int* width, int* height, int* game_width,
                                    int* game_height) {
  const ResourceRef colour_ref = bound_[size_t(BindSlot::kColourTarget)];
  const ResourceRef depth_ref = bound_[size_t(BindSlot::kDepthStencil)];
  HostSurface* colour = colour_ref.address ? PrepareSurface(memory, colour_ref) : nullptr;
  HostSurface* depth = depth_ref.address ? PrepareSurface(memory, depth_ref) : nullptr;
  if ((colour_ref.address && colour == nullptr) || (depth_ref.address && depth == nullptr)) return false;
  if (colour == nullptr && depth == nullptr) return Skip("no render target bound", 0);
  if (colour != nullptr && colour->depth) return Skip("a depth surface bound as colour target at", colour_ref.address);
  if (depth != nullptr && !depth->depth) return Skip("a colour surface bound as depth surface at", depth_ref.address);
  if (colour && depth && colour->samples != depth->samples) {
    return Skip("colour and depth surfaces of different sample counts at", colour_ref.address);
  }
  const HostSurface& size = colour ? *colour : *depth;
  *width = size.host_width;
  *height = size.host_height;
  *game_width = size.width;
  *game_height = size.height;
  if (bound_framebuffer_ != framebuffer_) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    bound_framebuffer_ = framebuffer_;
  }
  if (framebuffer_dirty_ || !(attached_colour_ == colour_ref) || !(attached_depth_ == depth_ref)) {
    const GLenum target = size.samples ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, colour ? colour->name : 0, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, target, depth ? depth->name : 0, 0);
    const GLenum draw = colour ? GL_COLOR_ATTACHMENT0 : GL_NONE;
    glDrawBuffers(1, &draw);
    glReadBuffer(draw);
    attached_colour_ = colour_ref;
    attached_depth_ = depth_ref;
    framebuffer_dirty_ = false;
    state_dirty_ = true;  // the scissor follows the target's scale
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      framebuffer_dirty_ = true;
      return Skip("render targets that do not make a whole framebuffer at", colour_ref.address);
    }
  }
  if (target_width_ != *width || target_height_ != *height) {
    glViewport(0, 0, *width, *height);
    target_width_ = *width;
    target_height_ = *height;
  }
  target_game_width_ = *game_width;
  target_game_height_ = *game_height;
  return true;
}

// ------------------------------------------------------------------ programs

GlRenderer::Linked* GlRenderer::ProgramFor(const Memory& memory) {
  const ResourceRef vs_ref = bound_[size_t(BindSlot::kVertexShader)];
  const ResourceRef ps_ref = bound_[size_t(BindSlot::kPixelShader)];
  const ResourceRef decl_ref = bound_[size_t(BindSlot::kDeclaration)];
  const GfxShader* vs = Record<GfxShader>(memory, vs_ref.address, kResourceVertexShader);
  if (vs == nullptr) return Skip("no live vertex shader at", vs_ref.address), nullptr;
  const GfxShader* ps = nullptr;
  if (ps_ref.address != 0 && (ps = Record<GfxShader>(memory, ps_ref.address, kResourcePixelShader)) == nullptr) {
    return Skip("no live pixel shader at", ps_ref.address), nullptr;
  }
  if (Record<GfxDeclaration>(memory, decl_ref.address, kResourceDeclaration) == nullptr) {
    return Skip("no live vertex declaration at", decl_ref.address), nullptr;
  }
  const uint64_t vs_key = (uint64_t(vs->keyHigh) << 32) | vs->keyLow;
  const uint64_t ps_key = ps ? (uint64_t(ps->keyHigh) << 32) | ps->keyLow : 0;
  const ProgramKey key{vs_key, ps ? ps_key : ~0ull, decl_ref.address, decl_ref.generation};
  const std::array<ResourceRef, 3> source{vs_ref, ps ? ps_ref : ResourceRef{}, decl_ref};
  auto it = programs_.find(key);
  if (it != programs_.end()) {
    Linked& found = it->second;
    if (std::find(found.sources.begin(), found.sources.end(), source) == found.sources.end()) {
      found.sources.push_back(source);
    }
    return found.failed ? nullptr : &found;
  }

  Linked& linked = programs_[key];
  linked.sources.push_back(source);
  auto elements = ReadDeclaration(memory, decl_ref.address);
  if (!elements) {
    linked.failed = true;
    return Skip("a vertex declaration not whole in console memory at", decl_ref.address), nullptr;
  }
  for (const VertexElement& e : *elements) {
    if (FindElementType(e.type) == nullptr) {
      programs_.erase(key);
      return Skip("unknown vertex element type", e.type), nullptr;
    }
    if (e.stream != 0 || e.offset % 4 != 0) {
      programs_.erase(key);
      return Skip("a vertex element the back-end cannot fetch at offset", e.offset), nullptr;
    }
  }
  std::optional<ProgramSource> vertex = Programs().Find(vs_key);
  if (!vertex) {
    if (logged_.insert(fmt::format("key:{:x}", vs_key)).second) {
      REX_CORE_WARN("[gl] no program for vertex shader key {:016x}; the generic one draws it", vs_key);
    }
    vertex = FallbackVertexProgram(*elements);
  }
  std::optional<ProgramSource> pixel;
  if (ps) {
    pixel = Programs().Find(ps_key);
    if (!pixel) {
      if (logged_.insert(fmt::format("key:{:x}", ps_key)).second) {
        REX_CORE_WARN("[gl] no program for pixel shader key {:016x}; the generic one draws it", ps_key);
      }
      pixel = FallbackPixelProgram();
      linked.fallback_pixel = true;
    }
  }
  linked.name = vertex->name + (pixel ? " + " + pixel->name : "");
  linked.fetch = FetchPrologue(*vertex, *elements);
  uint32_t written = 0;
  for (const ProgramInterpolator& i : vertex->interpolators) written |= 1u << i.reg;
  std::string log;
  linked.program = LinkProgram(ComposeVertexStage(*vertex, linked.fetch.prologue),
                        pixel ? ComposePixelStage(*pixel, written) : std::string(), &log);
  if (linked.program == 0) {
    linked.failed = true;
    REX_CORE_ERROR("[gl] the programs {} do not link; their draws are skipped: {}", linked.name, log);
    return nullptr;
  }
  const GLuint p = linked.program;
  glUseProgram(p);
  current_program_ = p;
  if (GLuint block = glGetUniformBlockIndex(p, "ZtVertexConstants"); block != GL_INVALID_INDEX) {
    glUniformBlockBinding(p, block, kVertexConstantBinding);
  }
  if (GLuint block = glGetUniformBlockIndex(p, "ZtPixelConstants"); block != GL_INVALID_INDEX) {
    glUniformBlockBinding(p, block, kPixelConstantBinding);
  }
  for (const ProgramSampler& s : vertex->samplers) {
    glUniform1i(glGetUniformLocation(p, fmt::format("vs{}", s.index).c_str()), GLint(kVertexSamplerUnit + s.index));
    if (s.index < 4) linked.vertex_samplers.push_back(s);
  }
  if (pixel) {
    for (const ProgramSampler& s : pixel->samplers) {
      glUniform1i(glGetUniformLocation(p, fmt::format("s{}", s.index).c_str()), GLint(kPixelSamplerUnit + s.index));
      if (s.index < 16) linked.pixel_samplers.push_back(s);
    }
  }
  linked.viewport = glGetUniformLocation(p, "zt_viewport");
  linked.alpha_test = glGetUniformLocation(p, "zt_alpha_test");
  linked.point_size = glGetUniformLocation(p, "zt_point_size");
  linked.fallback_texture = glGetUniformLocation(p, "zt_fallback_texture");
  CheckGl("program link");
  return &linked;
}

void GlRenderer::SetUniforms(Linked& linked, int game_width, int game_height) {
  std::array<float, 12> u{};
  if (state_[kRsViewportEnable] == 0) {
    u[0] = 1;
    u[2] = float(game_width);
    u[3] = float(game_height);
  }
  u[4] = state_[kRsAlphaTestEnable] ? 1.0f : 0.0f;
  u[5] = float(state_[kRsAlphaFunc] & 7);
  u[6] = float(std::min<uint32_t>(state_[kRsAlphaRef], 255)) / 255.0f;
  u[8] = std::bit_cast<float>(state_[kRsPointSizeMin]);
  u[9] = std::bit_cast<float>(state_[kRsPointSizeMax]);
  if (!(u[9] > 0)) u[8] = u[9] = 0;
  u[10] = float(options_.scale_x + options_.scale_y) / 2;
  if (linked.uniforms_set && u == linked.uniforms) return;
  linked.uniforms = u;
  linked.uniforms_set = true;
  if (linked.viewport >= 0) glUniform4fv(linked.viewport, 1, &u[0]);
  if (linked.alpha_test >= 0) glUniform4fv(linked.alpha_test, 1, &u[4]);
  if (linked.point_size >= 0) glUniform4fv(linked.point_size, 1, &u[8]);
}

// ---------------------------------------------------------------- draw state

bool GlRenderer::ApplyFixedState() {
  if (!state_dirty_) return state_ok_;
  state_dirty_ = false;
  state_ok_ = false;
  if (state_[kRsBlendEnable]) {
    const uint32_t w = state_[kRsBlendControl];
    auto cs = BlendFactor(w & 31), cd = BlendFactor(w >> 8 & 31), as = BlendFactor(w >> 16 & 31),
         ad = BlendFactor(w >> 24 & 31);
    auto co = BlendOperation(w >> 5 & 7), ao = BlendOperation(w >> 21 & 7);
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
    glStencilOp(GL_KEEP, GL_KEEP, StencilOperation(state_[kRsStencilPassOp]));
    glStencilMask(0xFF);
  } else {
    glDisable(GL_STENCIL_TEST);
  }
  // Host targets hold the console's top row first, so GL's window
  // coordinates are the console's target pixels: a triangle clockwise
  // there with y down is counter-clockwise to GL.
  const uint32_t cull = state_[kRsCullMode];
  glFrontFace(cull & 4 ? GL_CCW : GL_CW);
  switch (cull & 3) {
    case 0: glDisable(GL_CULL_FACE); break;
    case 1: glEnable(GL_CULL_FACE), glCullFace(GL_FRONT); break;
    case 2: glEnable(GL_CULL_FACE), glCullFace(GL_BACK); break;
    default: glEnable(GL_CULL_FACE), glCullFace(GL_FRONT_AND_BACK); break;
  }
  glPolygonMode(GL_FRONT_AND_BACK, state_[kRsFillMode] ? GL_LINE : GL_FILL);
  if (state_[kRsViewportControl] == 1) {
    const int l = int(std::min<uint32_t>(state_[kRsClipLeft], 8192)), t = int(std::min<uint32_t>(state_[kRsClipTop], 8192));
    const int r = int(std::min<uint32_t>(state_[kRsClipRight], 8192)),
              b = int(std::min<uint32_t>(state_[kRsClipBottom], 8192));
    glEnable(GL_SCISSOR_TEST);
    glScissor(l * options_.scale_x, t * options_.scale_y, std::max(0, r - l) * options_.scale_x,
              std::max(0, b - t) * options_.scale_y);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  state_ok_ = true;
  return true;
}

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
  const bool mag_linear = (w[3] >> kMagFilterShift & 3) == 1, min_linear = (w[3] >> kMinFilterShift & 3) == 1;
  const uint32_t mip = w[3] >> kMipFilterShift & 3;
  GLint min = min_linear ? GL_LINEAR : GL_NEAREST;
  if (texture.levels > 1 && mip == 0) min = min_linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  if (texture.levels > 1 && mip == 1) min = min_linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, mag_linear ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, min);
  glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, std::bit_cast<float>(w[4]));
  if (anisotropy_) {
    int level = options_.anisotropic_override < 0 ? int(w[3] >> kAnisoShift & 15)
                                                  : std::clamp(options_.anisotropic_override, 0, 5);
    if (options_.anisotropic_override == 1) level = 0;
    // Only flat textures filter anisotropically: Mesa's software driver
    // crashes compiling an anisotropic fetch from a cube or 1D texture.
    if (texture.target != GL_TEXTURE_2D) level = 0;
    const float samples = level <= 1 ? 1.0f : float(1 << (std::min(level, 5) - 1));
    glSamplerParameterf(s, kAnisotropy, std::min(samples, max_anisotropy_));
  }
}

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
      sampler_dirty_[unit] = true;
      glSamplerParameteri(samplers_[unit], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      if (anisotropy_) glSamplerParameterf(samplers_[unit], kAnisotropy, 1.0f);
    }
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

// --------------------------------------------------------------------- draws

void GlRenderer::Draw(const DrawCommand& draw, const Memory& memory) {
  GLenum mode = GL_TRIANGLES;
  bool quads = false;
  switch (draw.primitive) {
    case 1: mode = GL_POINTS; break;
    case 2: mode = GL_LINES; break;
    case 3: mode = GL_LINE_STRIP; break;
    case 4: mode = GL_TRIANGLES; break;
    case 5: mode = GL_TRIANGLE_FAN; break;
    case 6: mode = GL_TRIANGLE_STRIP; break;
    case 13: quads = true; break;
    default: Skip("unknown primitive type", draw.primitive); return;
  }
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

  // The vertices: the range the draw reads must lie inside its buffer.
  const FetchLayout& fetch = linked->fetch;
  GLuint vertex_buffer = 0;
  uint32_t stride = stream_stride_, offset = stream_offset_;
  uint64_t vertices = 0;  // whole vertices the buffer holds
  const HostBuffer* indices = nullptr;
  if (draw.kind == DrawKind::kInline) {
    stride = draw.inline_stride;
    offset = 0;
    const uint64_t bytes = uint64_t(draw.count) * stride;
    const uint8_t* data = Bytes(memory, draw.inline_address, bytes);
    if (data == nullptr || stride == 0 || stride % 4 != 0) {
      Skip("inline vertices outside console memory at", draw.inline_address);
      return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, inline_buffer_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
    vertex_buffer = inline_buffer_;
    vertices = draw.count;
    if (fetch.vertex_bytes > stride) {
      Skip("inline vertices shorter than their declaration, stride", stride);
      return;
    }
  } else {
    const HostBuffer* stream = PrepareBuffer(memory, bound_[size_t(BindSlot::kVertexStream)], false);
    if (stream == nullptr) return;
    if (stride % 4 != 0 || offset % 4 != 0) {
      Skip("a vertex stream of unaligned stride or offset", stride);
      return;
    }
    vertex_buffer = stream->name;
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
    auto [lo, hi] = std::minmax_element(indices->indices.begin() + draw.start,
                                        indices->indices.begin() + draw.start + count);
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
  if (!ApplyFixedState()) return;
  if (!BindTextures(memory, *linked)) return;

  if (current_program_ != linked->program) {
    glUseProgram(linked->program);
    current_program_ = linked->program;
  }
  SetUniforms(*linked, game_width, game_height);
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
    glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer);
    enabled = 0;
    for (const FetchAttribute& a : fetch.attributes) {
      glVertexAttribIPointer(a.location, GLint(a.words), GL_UNSIGNED_INT, GLsizei(stride),
                             reinterpret_cast<const void*>(uintptr_t(offset + a.offset)));
      enabled |= 1u << a.location;
    }
  }
  for (uint32_t changed = enabled ^ enabled_attributes_; changed != 0; changed &= changed - 1) {
    const uint32_t location = uint32_t(std::countr_zero(changed));
    if (enabled >> location & 1) {
      glEnableVertexAttribArray(location);
    } else {
      glDisableVertexAttribArray(location);
    }
  }
  enabled_attributes_ = enabled;

  if (quads) {
    // Two triangles per quad, both of the quad's winding.
    if (draw.kind == DrawKind::kIndexed) {
      scratch_.resize(size_t(count) / 4 * 6);
      const uint32_t* q = indices->indices.data() + draw.start;
      for (uint32_t i = 0, o = 0; i < count; i += 4, o += 6) {
        scratch_[o] = q[i], scratch_[o + 1] = q[i + 1], scratch_[o + 2] = q[i + 2];
        scratch_[o + 3] = q[i], scratch_[o + 4] = q[i + 2], scratch_[o + 5] = q[i + 3];
      }
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, scratch_indices_);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(scratch_.size() * 4), scratch_.data(), GL_STREAM_DRAW);
      glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(scratch_.size()), GL_UNSIGNED_INT, nullptr, draw.base);
    } else {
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
      glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(count / 4 * 6), GL_UNSIGNED_INT, nullptr,
                               GLint(draw.kind == DrawKind::kInline ? 0 : draw.start));
    }
  } else if (draw.kind == DrawKind::kIndexed) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->name);
    glDrawElementsBaseVertex(mode, GLsizei(count), GL_UNSIGNED_INT,
                             reinterpret_cast<const void*>(uintptr_t(draw.start) * 4), draw.base);
  } else {
    glDrawArrays(mode, GLint(draw.kind == DrawKind::kInline ? 0 : draw.start), GLsizei(count));
  }
  CheckGl("draw");
}

// ------------------------------------------------------- clears and resolves

void GlRenderer::Clear(const ClearCommand& clear, const Memory& memory) {
  int width = 0, height = 0, gw = 0, gh = 0;
  if (!PrepareFramebuffer(memory, &width, &height, &gw, &gh)) return;
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  state_dirty_ = true;
  if ((clear.flags & 15) && attached_colour_.address != 0) {
    const uint32_t c = clear.colour;
    const float colour[4] = {float(c >> 16 & 255) / 255, float(c >> 8 & 255) / 255, float(c & 255) / 255,
                             float(c >> 24) / 255};
    glClearBufferfv(GL_COLOR, 0, colour);
  }
  if ((clear.flags & 0x30) && attached_depth_.address != 0) {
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
    const bool depth_texture = t->layout == GfxTexelLayout::kDepth24Stencil8;
    if (depth_texture != from_depth || t->target != GL_TEXTURE_2D) {
      Skip("a resolve into a texture of another kind at", resolve.texture.address);
      return;
    }
    const int level = int(std::min<uint32_t>(resolve.level, uint32_t(t->levels - 1)));
    if (!MakeResolveTarget(*t, t->width * options_.scale_x, t->height * options_.scale_y)) return;
    const int w = std::min(source->host_width, std::max(1, t->host_width >> level));
    const int h = std::min(source->host_height, std::max(1, t->host_height >> level));
    glDisable(GL_SCISSOR_TEST);
    state_dirty_ = true;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_framebuffer_);
    bound_framebuffer_ = 0;
    if (!from_depth) {
      // Colour: a multisample source is averaged by the blit.
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->name, level);
      const GLenum attachment = GL_COLOR_ATTACHMENT0;
      glDrawBuffers(1, &attachment);
      glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, t->name, level);
      const GLenum none = GL_NONE;
      glDrawBuffers(1, &none);
      if (source->samples == 0) {
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
      } else {
        // Depth of the selected sample through a pass; the stencil by the blit.
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_STENCIL_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, resolve_framebuffer_);
        bound_framebuffer_ = 0;
        glViewport(0, 0, w, h);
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
        glUniform1i(glGetUniformLocation(depth_copy_program_, "sample_index"),
                    std::min<int>(int(resolve.flags >> 4 & 7), source->samples - 1));
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
        glBindSampler(0, samplers_[0]);
        target_width_ = target_height_ = 0;
      }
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
    if ((resolve.flags & 0x100) && attached_colour_.address != 0) {
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glClearBufferfv(GL_COLOR, 0, resolve.clear_colour.data());
    }
    if ((resolve.flags & 0x200) && attached_depth_.address != 0) {
      glDepthMask(GL_TRUE);
      glStencilMask(0xFF);
      glClearBufferfi(GL_DEPTH_STENCIL, 0, std::clamp(resolve.clear_depth, 0.0f, 1.0f),
                      GLint(resolve.clear_stencil & 0xFF));
    }
    CheckGl("resolve clear");
  }
}

void GlRenderer::BuildDepthView(HostTexture& view, HostTexture& depth) {
  view.gpu = true;
  view.shadow.clear();
  view.serial = depth.serial;
  if (view.host_width != depth.host_width || view.host_height != depth.host_height || view.name == 0) {
    CreateTexture(view, depth.host_width, depth.host_height);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, resolve_framebuffer_);
  bound_framebuffer_ = 0;
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, view.name, 0);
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
  glStencilMask(0);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_ONE, GL_ONE);
  glColorMask(GL_FALSE, GL_FALSE, GL_TRUE, GL_FALSE);
  for (int bit = 0; bit < 8; ++bit) {
    glStencilFunc(GL_EQUAL, 1 << bit, GLuint(1 << bit));
    glUniform1f(view_bit_, float(1 << bit) / 255.0f);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  glStencilMask(0xFF);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBindSampler(0, samplers_[0]);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  bound_framebuffer_ = framebuffer_;
  bound_textures_.fill(0);
  current_program_ = 0;
  state_dirty_ = true;
  target_width_ = target_height_ = 0;
  CheckGl("depth view");
}

// -------------------------------------------------------------------- frames

void GlRenderer::PresentFrame(const PresentCommand& present, const Memory& memory) {
  HostTexture* t = present.texture.address ? PrepareTexture(memory, present.texture) : nullptr;
  if (t != nullptr && t->target == GL_TEXTURE_2D && t->layout != GfxTexelLayout::kDepth24Stencil8) {
    present_ = Present{t->name, t->host_width, t->host_height, frames_++};
  } else {
    if (present.texture.address != 0) Skip("a present of no colour texture at", present.texture.address);
    present_.reset();
  }
  EndFrame(memory);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  bound_framebuffer_ = 0;
  framebuffer_dirty_ = true;
  flush_pending_ = true;
}

void GlRenderer::Flush() {
  if (!flush_pending_) return;
  flush_pending_ = false;
  glFlush();
}

void GlRenderer::EndFrame(const Memory& memory) {
  // Host objects of released records go once their frame has been issued.
  auto live = [&](uint32_t address, uint32_t kind) {
    return memory.IsCommitted(address, 4) && memory.Read<uint32_t>(address) == kind;
  };
  for (auto it = buffers_.begin(); it != buffers_.end();) {
    if (!live(it->first, it->second.index ? kResourceIndexBuffer : kResourceBuffer)) {
      glDeleteBuffers(1, &it->second.name);
      it = buffers_.erase(it);
      vertex_setup_ = {};
    } else {
      ++it;
    }
  }
  const GLuint presented = present_ ? present_->texture : 0;
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (!live(it->first, kResourceTexture) && it->second.name != presented) {
      DeleteTexture(it->second);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = depth_by_base_.begin(); it != depth_by_base_.end();) {
    it = textures_.count(it->second) ? std::next(it) : depth_by_base_.erase(it);
  }
  for (auto it = surfaces_.begin(); it != surfaces_.end();) {
    if (!live(it->first, kResourceSurface)) {
      glDeleteTextures(1, &it->second.name);
      it = surfaces_.erase(it);
      framebuffer_dirty_ = true;
    } else {
      ++it;
    }
  }
  DropPrograms(memory);
}

void GlRenderer::DropPrograms(const Memory& memory) {
  auto live = [&](ResourceRef ref, uint32_t kind) {
    if (kind == kResourcePixelShader && ref.address == 0) return true;  // linked without a pixel shader
    auto g = program_generations_.find(ref.address);
    if (g != program_generations_.end() && g->second != ref.generation) return false;
    return kind == kResourceDeclaration ? Record<GfxDeclaration>(memory, ref.address, kind) != nullptr
                                        : Record<GfxShader>(memory, ref.address, kind) != nullptr;
  };
  for (auto it = programs_.begin(); it != programs_.end();) {
    std::erase_if(it->second.sources, [&](const std::array<ResourceRef, 3>& s) {
      return !live(s[0], kResourceVertexShader) || !live(s[1], kResourcePixelShader) ||
             !live(s[2], kResourceDeclaration);
    });
    if (!it->second.sources.empty()) {
      ++it;
      continue;
    }
    if (it->second.program != 0) {
      glDeleteProgram(it->second.program);
      if (current_program_ == it->second.program) current_program_ = 0;
    }
    vertex_setup_ = {};  // it may point at this program's fetch layout
    it = programs_.erase(it);
  }
  for (auto it = program_generations_.begin(); it != program_generations_.end();) {
    const uint32_t kind = memory.IsCommitted(it->first, 4) ? memory.Read<uint32_t>(it->first) : 0;
    const bool record = kind == kResourceVertexShader || kind == kResourcePixelShader || kind == kResourceDeclaration;
    it = record ? std::next(it) : program_generations_.erase(it);
  }
}

}  // namespace rex::graphics
