// The programs of the OpenGL back-end: the generic programs, linking a
// program per (vertex program, pixel program, declaration), its uniforms,
// and dropping programs whose records are gone.
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "runtime/rex/graphics/gl_link.h"
#include "runtime/rex/graphics/gl_renderer.h"
#include "runtime/rex/graphics/gl_renderer_internal.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/runtime_flags.h"

namespace rex::graphics {

using detail::Record;

// Builds the shader text piece by piece: for each optional input the declaration has, the input is
// listed and the body line that reads it is added together, since the body names inputs such as
// COLOR0 that exist only once listed. Position is listed without a test.
ProgramSource FallbackVertexProgram(const std::vector<VertexElement>& elements) {
  // Looks at usage index 0 alone, so a declaration whose sole colour element has index 1 counts as
  // having none and draws white.
  auto has = [&](uint8_t usage) {
    return std::any_of(elements.begin(), elements.end(),
                       [&](const VertexElement& e) { return e.usage == usage && e.usage_index == 0; });
  };
  ProgramSource p;
  p.stage = ProgramStage::kVertex;
  p.name = "generic vertex program";
  p.inputs = {{kUsagePosition, 0}};
  // The same two registers with the same masks as in FallbackPixelProgram, so that the two generic
  // programs fit each other.
  p.interpolators = {{0, 15}, {1, 15}};
  // zt_viewport.x is the first float SetUniforms packs: 1 while the viewport is disabled, which
  // passes the position through, and 0 otherwise, which multiplies it by the rows in c0..c3.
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
  // zt_fallback_texture is this program's own switch between the texel and white; ProgramFor looks
  // up its location after linking.
  p.body =
      "uniform float zt_fallback_texture;\n"
      "void zt_main() { o_colour = v0 * (zt_fallback_texture != 0.0 ? texture(s0, v1.xy) : vec4(1.0)); }\n";
  return p;
}

// Finds or links the program for the shaders and declaration now bound; null means the draw is to
// be skipped. A declaration that cannot be read or a failed link stays in the map as failed and is
// not tried again under that key, while an unsupported element removes its entry, so the next draw
// examines the declaration afresh.
GlRenderer::Linked* GlRenderer::ProgramFor(const Memory& memory) {
  const ResourceRef vs_ref = bound_[size_t(BindSlot::kVertexShader)];
  const ResourceRef ps_ref = bound_[size_t(BindSlot::kPixelShader)];
  const ResourceRef decl_ref = bound_[size_t(BindSlot::kDeclaration)];
  const GfxShader* vs = Record<GfxShader>(memory, vs_ref.address, kResourceVertexShader);
  if (vs == nullptr) return Skip("no live vertex shader at", vs_ref.address), nullptr;
  const GfxShader* ps = nullptr;
  // Address 0 is a valid binding meaning no pixel shader; a nonzero address has to hold a live
  // record.
  if (ps_ref.address != 0 && (ps = Record<GfxShader>(memory, ps_ref.address, kResourcePixelShader)) == nullptr) {
    return Skip("no live pixel shader at", ps_ref.address), nullptr;
  }
  if (Record<GfxDeclaration>(memory, decl_ref.address, kResourceDeclaration) == nullptr) {
    return Skip("no live vertex declaration at", decl_ref.address), nullptr;
  }
  const uint64_t vs_key = (uint64_t(vs->keyHigh) << 32) | vs->keyLow;
  const uint64_t ps_key = ps ? (uint64_t(ps->keyHigh) << 32) | ps->keyLow : 0;
  // Shaders enter by their content key, so two records of the same shader share a program, but the
  // declaration enters by address and generation. A missing pixel shader is all ones rather than
  // 0, which keeps it apart from a shader whose key is 0.
  const ProgramKey key{vs_key, ps ? ps_key : ~0ull, decl_ref.address, decl_ref.generation};
  const std::array<ResourceRef, 3> source{vs_ref, ps ? ps_ref : ResourceRef{}, decl_ref};
  auto it = programs_.find(key);
  if (it != programs_.end()) {
    Linked& found = it->second;
    // Each new combination of records is noted even on a cache hit; otherwise DropPrograms would
    // delete the program when the first combination is released although another still uses it.
    if (std::find(found.sources.begin(), found.sources.end(), source) == found.sources.end()) {
      found.sources.push_back(source);
    }
    return found.failed ? nullptr : &found;
  }

  // The entry is made before the checks, so each early return below must either mark it failed or
  // erase it. References into a std::map survive later insertions, which lets the caller hold the
  // returned pointer.
  Linked& linked = programs_[key];
  linked.sources.push_back(source);
  auto elements = ReadDeclaration(memory, decl_ref.address);
  if (!elements) {
    linked.failed = true;
    return Skip("a vertex declaration not whole in console memory at", decl_ref.address), nullptr;
  }
  for (const VertexElement& e : *elements) {
    if (FindElementType(e.type) == nullptr) {
      // Ends the life of `linked`, which must not be touched afterwards; `e` belongs to `elements`
      // and can still be read.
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
    // insert reports true for the first sighting of a key, so the warning comes once and not at
    // every draw.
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
  // One bit per register the vertex program writes: registers 0 and 1 give 1 | 2 = 3. The pixel
  // stage is composed against this mask.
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
  // glUniform1i below acts on the program in use, so this one has to be made current first, and
  // current_program_ has to follow.
  glUseProgram(p);
  current_program_ = p;
  if (GLuint block = glGetUniformBlockIndex(p, "ZtVertexConstants"); block != GL_INVALID_INDEX) {
    glUniformBlockBinding(p, block, kVertexConstantBinding);
  }
  if (GLuint block = glGetUniformBlockIndex(p, "ZtPixelConstants"); block != GL_INVALID_INDEX) {
    glUniformBlockBinding(p, block, kPixelConstantBinding);
  }
  for (const ProgramSampler& s : vertex->samplers) {
    // Sampler units are fixed at link time and stay with the program. A sampler the linker removed
    // has location -1, which glUniform1i ignores.
    glUniform1i(glGetUniformLocation(p, fmt::format("vs{}", s.index).c_str()), GLint(kVertexSamplerUnit + s.index));
    if (s.index < 4) linked.vertex_samplers.push_back(s);
  }
  if (pixel) {
    for (const ProgramSampler& s : pixel->samplers) {
      glUniform1i(glGetUniformLocation(p, fmt::format("s{}", s.index).c_str()), GLint(kPixelSamplerUnit + s.index));
      if (s.index < 16) linked.pixel_samplers.push_back(s);
    }
  }
  // A location is -1 when the program lacks that uniform; the setters test for it.
  linked.viewport = glGetUniformLocation(p, "zt_viewport");
  linked.alpha_test = glGetUniformLocation(p, "zt_alpha_test");
  linked.point_size = glGetUniformLocation(p, "zt_point_size");
  linked.fallback_texture = glGetUniformLocation(p, "zt_fallback_texture");
  linked.city_lighting = glGetUniformLocation(p, "zt_city_lighting");
  linked.water_glow = glGetUniformLocation(p, "zt_water_glow");
  linked.light_positions = glGetUniformLocation(p, "zt_light_position");
  linked.light_colours = glGetUniformLocation(p, "zt_light_colour");
  linked.sparks = vertex->sparks;
  CheckGl("program link");
  return &linked;
}

// Packs three vec4 values (viewport, alpha test, point size) into twelve floats and sends them if
// they differ from what this program last got. The program must already be in use, as glUniform4fv
// writes to the current one.
void GlRenderer::SetUniforms(Linked& linked, int game_width, int game_height, bool points) {
  std::array<float, 12> u{};
  if (state_[kRsViewportEnable] == 0) {
    u[0] = 1;
    u[2] = float(game_width);
    u[3] = float(game_height);
  }
  u[4] = state_[kRsAlphaTestEnable] ? 1.0f : 0.0f;
  u[5] = float(state_[kRsAlphaFunc] & 7);
  // A reference of 128 becomes about 0.502; anything above 255 is held to 1.
  u[6] = float(std::min<uint32_t>(state_[kRsAlphaRef], 255)) / 255.0f;
  // The state words hold the bits of floats, so they are reinterpreted, not converted.
  u[8] = std::bit_cast<float>(state_[kRsPointSizeMin]);
  u[9] = std::bit_cast<float>(state_[kRsPointSizeMax]);
  // Written as a negation so that a NaN maximum also lands here; both limits then become 0.
  if (!(u[9] > 0)) u[8] = u[9] = 0;
  // The mean host scale of a game pixel: scales 3 and 2 with divisor 1 give 2.5, scales 1 and 1
  // with divisor 2 give 0.5.
  u[10] = float(options_.scale_x + options_.scale_y) / 2 / float(options_.divisor);
  if (points) {
    // Read at every draw: the presentation layer changes it while the game runs.
    const double sprite = FLAG_point_sprite_scale_x.get();
    u[11] = std::isfinite(sprite) && sprite > 0 ? float(sprite) : 1.0f;
  }
  if (linked.uniforms_set && u == linked.uniforms) return;
  linked.uniforms = u;
  linked.uniforms_set = true;
  if (linked.viewport >= 0) glUniform4fv(linked.viewport, 1, &u[0]);
  if (linked.alpha_test >= 0) glUniform4fv(linked.alpha_test, 1, &u[4]);
  if (linked.point_size >= 0) glUniform4fv(linked.point_size, 1, &u[8]);
}

// Forgets the released record combinations of each program, then deletes the programs left with
// none. The second loop trims the generation map.
void GlRenderer::DropPrograms(const Memory& memory) {
  auto live = [&](ResourceRef ref, uint32_t kind) {
    if (kind == kResourcePixelShader && ref.address == 0) return true;  // linked without a pixel shader
    auto g = program_generations_.find(ref.address);
    // If generation 5 was last bound at an address, a source that names generation 4 there is dead
    // even when the memory holds a valid record.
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
      // GL may give the deleted name to a later program, which would then wrongly pass for the one
      // in use.
      if (current_program_ == it->second.program) current_program_ = 0;
    }
    vertex_setup_ = {};  // it may point at this program's fetch layout
    it = programs_.erase(it);
  }
  for (auto it = program_generations_.begin(); it != program_generations_.end();) {
    // The kind word alone decides here, not the reference count: a released record whose bytes
    // remain keeps its entry, which still rules out older generations at that address.
    const uint32_t kind = memory.IsCommitted(it->first, 4) ? memory.Read<uint32_t>(it->first) : 0;
    const bool record = kind == kResourceVertexShader || kind == kResourcePixelShader || kind == kResourceDeclaration;
    it = record ? std::next(it) : program_generations_.erase(it);
  }
}

}  // namespace rex::graphics

