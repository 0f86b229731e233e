#pragma once
// The OpenGL back-end's drawing, on the render thread with its context
// current: it applies a command list's state, keeps the host objects of the
// console's resources by (address, generation) and uploads them when their
// console bytes change, links a program per (vertex program, pixel
// program, declaration) and draws.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "runtime/rex/graphics/commands.h"
#include "runtime/rex/graphics/gl_api.h"
#include "runtime/rex/graphics/gl_backend.h"
#include "runtime/rex/graphics/gl_fetch.h"
#include "runtime/rex/graphics/gpu_records.h"
#include "runtime/rex/graphics/graphics_controls.h"

namespace rex::graphics {

// The console's codes in GL's terms: blend factors and operations (none for
// an unknown code), comparisons, stencil operations, texture address modes.
std::optional<GLenum> BlendFactor(uint32_t code);
std::optional<GLenum> BlendOperation(uint32_t code);
GLenum Comparison(uint32_t code);
GLenum StencilOperation(uint32_t code);
GLint AddressMode(uint32_t code);

// The fireworks' effects as the pixel programs take them (the uniforms of
// gl_program.cpp's zt_city_light and zt_water_light) and the mirror draw
// of the sparks.
struct FireworkEffects {
  std::array<float, 4> city{};   // strength, ceiling (-1 none), standoff squared, lights
  std::array<float, 4> water{};  // strength, shininess, wash, lights
  std::array<float, 4 * kMaxFireworkLights> positions{}, colours{};
  bool reflections = false;  // the sparks drawn again with `mirror` in c0..c3
  std::array<float, 16> mirror{};
  bool operator==(const FireworkEffects&) const = default;
};
// The tuning values, as the flags of those names give them (defaults for a
// flag that is not there or not a number); held to what the shading can
// take: a standoff of at least 1, a shininess of at least 1, a wash of 0..1.
struct FireworkTuning {
  float ceiling = 0.35f;
  float standoff = 350.0f;
  float spread = 20.0f;
  float wash = 0.06f;
};
FireworkTuning ReadFireworkTuning();
// At the top city setting and above the light is not capped.
inline constexpr float kUncappedCityLighting = 32.0f;
FireworkEffects ComputeFireworkEffects(float city_lighting, float water_glow, bool water_reflections,
                                       const FireworkTuning& tuning, const FireworkLights& lights);

// The generic programs for a shader key that has none: the vertex one takes
// the inputs the declaration has (position through c0..c3, or the target
// position with the viewport off; colour, texture coordinate 0 and point
// size passed in registers 0 and 1); the pixel one is sampler 0 times the
// colour, white where no texture is bound.
ProgramSource FallbackVertexProgram(const std::vector<VertexElement>& elements);
ProgramSource FallbackPixelProgram();

class GlRenderer {
 public:
  explicit GlRenderer(const GlBackendOptions& options);
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // With the context current; false with the reason when it is not OpenGL 3.3.
  bool Init(std::string* error);
  void Shutdown();
  // Issues the list's commands; every console byte they name is read
  // before it returns.
  void Execute(const CommandList& list, const Memory& memory);

  struct Present {
    GLuint texture = 0;
    int width = 0, height = 0;
    uint64_t frame = 0;
  };
  // The present of the last list, once.
  std::optional<Present> TakePresent();
  // The presenter changed GL state: forget what was set.
  void AfterPresent();
  // The frame's flush, once the game has been let go (a present or the
  // end of a list that presented asks for it).
  void Flush();

 private:
  struct HostBuffer {
    uint32_t generation = 0;
    GLuint name = 0;
    uint32_t data = 0, size = 0, version = 0;
    uint64_t uploaded = 0;  // the list it was last uploaded in; 0 never
    uint32_t valid = 0;     // vertex buffers: bytes [0, valid) of that upload are in the host buffer
    bool index = false;
    std::vector<uint32_t> indices;  // index buffers: swapped, widened
  };
  struct HostTexture {
    uint32_t generation = 0;
    GLuint name = 0;
    GLenum target = GL_TEXTURE_2D;
    uint8_t dimension = kTexture2D;
    uint32_t format = 0;
    GfxTexelLayout layout = GfxTexelLayout::kRgba8;
    int width = 0, height = 0, depth = 1, levels = 1;
    int host_width = 0, host_height = 0;
    uint32_t base = 0;
    bool gpu = false;  // holds what a resolve or a conversion wrote, not console bytes
    std::vector<uint8_t> shadow;
    uint64_t checked = 0;
    uint64_t serial = 0;  // depth textures: resolves so far; colour views: the one they show
    // Set by a resolve that filled the region [0, w) x [0, h) of `level`
    // with `colour`; any other write of the texture clears it.
    struct Fill {
      std::array<float, 4> colour{};
      int level = 0, w = 0, h = 0;
      bool operator==(const Fill&) const = default;
    };
    std::optional<Fill> filled;
  };
  struct HostSurface {
    uint32_t generation = 0;
    GLuint name = 0;
    bool depth = false;
    int width = 0, height = 0, host_width = 0, host_height = 0, samples = 0;
    // Colour surfaces: every pixel holds `colour` (as cleared) since the
    // last clear, no draw having been made into it since.
    bool uniform = false;
    std::array<float, 4> colour{};
  };
  struct Linked {
    GLuint program = 0;
    bool failed = false;
    std::string name;
    FetchLayout fetch;
    std::vector<ProgramSampler> pixel_samplers, vertex_samplers;
    bool fallback_pixel = false;
    bool sparks = false;
    GLint viewport = -1, alpha_test = -1, point_size = -1, fallback_texture = -1;
    GLint city_lighting = -1, water_glow = -1, light_positions = -1, light_colours = -1;
    uint64_t effects_serial = 0;  // the effects its uniforms hold
    std::array<float, 12> uniforms{};  // what was set last: viewport, alpha test, point size and width
    bool uniforms_set = false;
    float fallback_value = -1;
    // The (vertex shader, pixel shader, declaration) records it was used
    // for; it goes once none of them is live.
    std::vector<std::array<ResourceRef, 3>> sources;
  };
  using ProgramKey = std::tuple<uint64_t, uint64_t, uint32_t, uint32_t>;

  void Apply(const Command& command, const CommandList& list, const Memory& memory);
  void Draw(const DrawCommand& draw, const Memory& memory);
  void Clear(const ClearCommand& clear, const Memory& memory);
  void Resolve(const ResolveCommand& resolve, const Memory& memory);
  // The colour target (the framebuffer bound, no scissor) to one colour.
  void ClearColour(const std::array<float, 4>& colour);
  void PresentFrame(const PresentCommand& present, const Memory& memory);
  void EndFrame(const Memory& memory);
  void DropPrograms(const Memory& memory);

  bool Skip(const char* what, uint64_t value);
  void CheckGl(const char* site);

  // Index buffers are uploaded whole; a vertex buffer gets its storage
  // here and its bytes from UploadVertexBytes.
  HostBuffer* PrepareBuffer(const Memory& memory, ResourceRef ref, bool index);
  // Bytes [0, end) of the buffer's current console bytes into its host
  // buffer (what a draw reads), those not there yet; false (logged) when
  // they are no longer console memory.
  bool UploadVertexBytes(const Memory& memory, HostBuffer& b, uint32_t end);
  HostTexture* FindTexture(const Memory& memory, ResourceRef ref);
  HostTexture* PrepareTexture(const Memory& memory, ResourceRef ref);
  void CreateTexture(HostTexture& t, int host_width, int host_height);
  void UploadTexture(HostTexture& t, const uint8_t* bytes, uint32_t pitch);
  bool MakeResolveTarget(HostTexture& t, int width, int height);
  void BuildDepthView(HostTexture& view, HostTexture& depth);
  HostSurface* PrepareSurface(const Memory& memory, ResourceRef ref);
  bool PrepareFramebuffer(const Memory& memory, int* width, int* height, int* game_width, int* game_height);
  Linked* ProgramFor(const Memory& memory);
  bool ApplyFixedState();
  void UploadConstants();
  // Uploads or builds what the draw's samplers read; before anything else
  // of the draw is set, as building a depth view changes GL state.
  bool PrepareTextures(const Memory& memory, const Linked& linked);
  bool BindTextures(const Memory& memory, const Linked& linked);
  void ApplySampler(uint32_t unit, const HostTexture& texture);
  GLuint BlackTexture(SamplerDimension dimension);
  // `points`: the draw is of point sprites, which take point_sprite_scale_x.
  void SetUniforms(Linked& linked, int game_width, int game_height, bool points);
  void DeleteTexture(HostTexture& t);
  // The controls, flags and lights in force for this list; logs a change.
  void UpdateFireworkEffects();
  void SetEffectUniforms(Linked& linked);
  // The sparks once more with the mirror camera, over everything.
  template <typename F>
  void DrawMirrored(F&& issue);

  // An edge or a length in the game's pixels on the host's targets: times
  // the render scale, or divided by the divisor and rounded up, so that a
  // pixel stays one and rectangles that meet still meet.
  int HostX(int v) const { return (v * options_.scale_x + options_.divisor - 1) / options_.divisor; }
  int HostY(int v) const { return (v * options_.scale_y + options_.divisor - 1) / options_.divisor; }

  GlBackendOptions options_;
  bool anisotropy_ = false;
  bool flush_pending_ = false;
  float max_anisotropy_ = 1;
  uint64_t serial_ = 0;  // lists executed
  uint64_t frames_ = 0;  // presents
  std::optional<Present> present_;
  FireworkEffects effects_;
  uint64_t effects_serial_ = 1;
  std::string effects_logged_;

  std::set<std::string> logged_;
  std::unordered_map<uint32_t, HostBuffer> buffers_;
  std::unordered_map<uint32_t, HostTexture> textures_;
  std::unordered_map<uint32_t, HostSurface> surfaces_;
  std::unordered_map<uint32_t, uint32_t> depth_by_base_;  // texel base -> depth texture address
  std::map<ProgramKey, Linked> programs_;
  // The generation last bound at a shader's or declaration's address: an
  // older one there has been released, whatever the record now says.
  std::unordered_map<uint32_t, uint32_t> program_generations_;

  // The state the commands set.
  std::array<ResourceRef, kBindSlotCount> bound_{};
  uint32_t stream_offset_ = 0, stream_stride_ = 0;
  std::array<uint32_t, kRenderStateWords> state_{};
  std::array<FetchCommand, kSamplers> fetch_{};
  std::array<std::vector<float>, 2> constants_;
  std::array<uint32_t, 2> dirty_low_{}, dirty_high_{};  // registers [low, high) to upload

  // GL objects and what is bound.
  GLuint vao_ = 0, framebuffer_ = 0, resolve_framebuffer_ = 0, inline_buffer_ = 0, quad_indices_ = 0,
         scratch_indices_ = 0;
  uint32_t quad_index_count_ = 0;
  std::array<GLuint, 2> constant_buffers_{};
  std::array<GLuint, 20> samplers_{};
  std::array<bool, 20> sampler_dirty_{};
  std::array<int, 20> sampler_levels_{};
  std::array<GLenum, 20> sampler_targets_{};  // the texture kind the sampler was set for
  std::array<GLuint, 20> bound_textures_{};
  std::array<GLuint, 4> black_{};
  GLuint depth_copy_program_ = 0, view_program_ = 0, bit_program_ = 0;
  GLint view_bit_ = -1;
  bool state_dirty_ = true, framebuffer_dirty_ = true, state_ok_ = true;
  GLuint current_program_ = 0, bound_framebuffer_ = 0;
  struct VertexSetup {
    GLuint buffer = 0;
    uint32_t stride = 0, offset = 0;
    const FetchLayout* layout = nullptr;
    bool operator==(const VertexSetup&) const = default;
  };
  VertexSetup vertex_setup_;
  uint32_t enabled_attributes_ = 0;
  ResourceRef attached_colour_{}, attached_depth_{};
  HostSurface* colour_surface_ = nullptr;  // the colour target of the last PrepareFramebuffer
  int target_width_ = 0, target_height_ = 0, target_game_width_ = 0, target_game_height_ = 0;
  std::vector<uint32_t> scratch_;
};

}  // namespace rex::graphics
