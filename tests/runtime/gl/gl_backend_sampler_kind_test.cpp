// Anisotropic filtering by texture kind: only flat textures get it. The
// software driver's JIT crashes compiling an anisotropic fetch from a cube
// or 1D texture, so such a draw here would take the test down without it.
#include "tests/runtime/gl/gl_backend_fixture.h"

namespace rex::graphics::testing {
namespace {

constexpr uint64_t kMixedKindsPixel = 0x7E57000000000101, kFlatPixel = 0x7E57000000000102;

void RegisterKindPrograms() {
  ProgramSource mixed;
  mixed.key = kMixedKindsPixel;
  mixed.stage = ProgramStage::kPixel;
  mixed.name = "test cube, flat and 1D";
  mixed.interpolators = {{1, 15}};
  mixed.samplers = {{0, SamplerDimension::kCube}, {1, SamplerDimension::k2D}, {2, SamplerDimension::k1D}};
  mixed.body =
      "void zt_main() { o_colour = texture(s0, vec3(v1.xy, 1.0)) + texture(s1, v1.xy) + texture(s2, v1.x); }\n";
  Programs().Register(mixed);

  ProgramSource flat = mixed;
  flat.key = kFlatPixel;
  flat.name = "test flat";
  flat.samplers = {{0, SamplerDimension::k2D}};
  flat.body = "void zt_main() { o_colour = texture(s0, v1.xy); }\n";
  Programs().Register(flat);
}

struct Seen {
  std::mutex mutex;
  bool offered = false;
  float max = 1;
  std::array<float, 3> anisotropy{};  // of the samplers of pixel units 0..2
};

void ProbeSamplers(CaptureSurface& surface, Seen& seen) {
  surface.ProbeNextPresent([&seen] {
    bool offered = false;
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions; ++i) {
      const std::string_view name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
      offered = offered || name == "GL_EXT_texture_filter_anisotropic" || name == "GL_ARB_texture_filter_anisotropic";
    }
    float max = 1;
    std::array<float, 3> anisotropy{};
    if (offered) {
      glGetFloatv(0x84FF /* GL_MAX_TEXTURE_MAX_ANISOTROPY */, &max);
      for (GLuint unit = 0; unit < 3; ++unit) {
        GLint sampler = 0;
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        if (sampler != 0) glGetSamplerParameterfv(GLuint(sampler), 0x84FE /* GL_TEXTURE_MAX_ANISOTROPY */, &anisotropy[unit]);
      }
      glActiveTexture(GL_TEXTURE0);
    }
    std::lock_guard lock(seen.mutex);
    seen.offered = offered;
    seen.max = max;
    seen.anisotropy = anisotropy;
  });
}

using GlBackendSamplerKinds = GlBackendTest;

TEST_F(GlBackendSamplerKinds, CubeAnd1DTexturesSampleWithoutAnisotropyAndAFlatOneOnTheSameUnitGetsItBack) {
  RegisterKindPrograms();
  const uint32_t eight = 4u << kAnisoShift;  // the game's level 4: 8 samples
  Target(4, 4, kMixedKindsPixel);
  Fetch(0, Texture(2, 2, kColourFormat, kTextureCube), 0, eight);
  Fetch(1, Texture(2, 2), 0, eight);
  Fetch(2, Texture(128, 1, kColourFormat, kTexture1D), 0, eight);
  Rect(0, 0, 4, 4, 0xFFFFFFFF);
  Seen first;
  ProbeSamplers(*surface_, first);
  Frame();
  {
    std::lock_guard lock(first.mutex);
    if (!first.offered) GTEST_SKIP() << "the driver offers no anisotropic filtering";
    EXPECT_EQ(first.anisotropy[0], 1.0f) << "cube";
    EXPECT_EQ(first.anisotropy[1], std::min(8.0f, first.max)) << "flat";
    EXPECT_EQ(first.anisotropy[2], 1.0f) << "1D";
  }

  // The same sampler state on unit 0, now over a flat texture of as many
  // levels: the sampler is set again for it.
  Bind(BindSlot::kPixelShader, Shader(false, kFlatPixel));
  Fetch(0, Texture(2, 2), 0, eight);
  Rect(0, 0, 4, 4, 0xFFFFFFFF);
  Seen second;
  ProbeSamplers(*surface_, second);
  Frame();
  std::lock_guard lock(second.mutex);
  EXPECT_EQ(second.anisotropy[0], std::min(8.0f, second.max));
  EXPECT_FALSE(surface_->gl_error());
}

// A sampler is set from its fields of the fetch words: a new texture with
// the same fields keeps it; a filter change with a new texture is applied.
TEST_F(GlBackendSamplerKinds, ANewTextureKeepsTheSamplerAndAFilterChangeWithItIsApplied) {
  RegisterKindPrograms();
  const uint32_t linear = 1u << kMagFilterShift | 1u << kMinFilterShift;
  const uint32_t clamp = 2u << kAddressUShift;
  Target(4, 4, kFlatPixel);
  Fetch(0, Texture(2, 2), clamp, linear);
  Rect(0, 0, 4, 4, 0xFFFFFFFF);
  Fetch(0, Texture(4, 4), clamp, linear);
  Rect(0, 0, 4, 4, 0xFFFFFFFF);
  Fetch(0, Texture(2, 2), clamp, 0);  // point filtering
  Rect(0, 0, 4, 4, 0xFFFFFFFF);
  struct Read {
    std::mutex mutex;
    GLint mag = 0, min = 0, wrap = 0;
  } read;
  surface_->ProbeNextPresent([&read] {
    GLint sampler = 0;
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    std::lock_guard lock(read.mutex);
    if (sampler == 0) return;
    glGetSamplerParameteriv(GLuint(sampler), GL_TEXTURE_MAG_FILTER, &read.mag);
    glGetSamplerParameteriv(GLuint(sampler), GL_TEXTURE_MIN_FILTER, &read.min);
    glGetSamplerParameteriv(GLuint(sampler), GL_TEXTURE_WRAP_S, &read.wrap);
  });
  Frame();
  std::lock_guard lock(read.mutex);
  EXPECT_EQ(read.mag, GL_NEAREST);
  EXPECT_EQ(read.min, GL_NEAREST);
  EXPECT_EQ(read.wrap, GL_CLAMP_TO_EDGE);
  EXPECT_FALSE(surface_->gl_error());
}

}  // namespace
}  // namespace rex::graphics::testing
