// The back-end's linked programs after their shaders are released, and the
// anisotropy that reaches the GL samplers.
#include "tests/runtime/gl/gl_backend_fixture.h"

namespace rex::graphics::testing {
namespace {

using GlBackendPrograms = GlBackendTest;

// The program the frame's last draw used, and whether a name is still a
// program, as the render thread sees them at the present.
struct ProgramProbe {
  std::mutex mutex;
  GLint current = 0;
  bool watched_alive = false;
};

void ProbePrograms(CaptureSurface& surface, ProgramProbe& probe, GLuint watched) {
  surface.ProbeNextPresent([&probe, watched] {
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    const bool alive = watched != 0 && glIsProgram(watched) == GL_TRUE;
    std::lock_guard lock(probe.mutex);
    probe.current = current;
    probe.watched_alive = alive;
  });
}

// A red quad over the 4 x 4 target, presented: the program that drew it.
GLuint DrawAndTakeProgram(GlBackendTest& t, ProgramProbe& probe) {
  t.Rect(0, 0, 4, 4, 0xFFFF0000);
  ProbePrograms(*t.surface_, probe, 0);
  t.Frame();
  std::lock_guard lock(probe.mutex);
  return GLuint(probe.current);
}

TEST_F(GlBackendPrograms, ALinkedProgramGoesAfterTheFrameOnceAShaderOrDeclarationItWasLinkedFromIsReleased) {
  enum class Released { kVertex, kPixel, kDeclaration };
  for (Released released : {Released::kVertex, Released::kPixel, Released::kDeclaration}) {
    SCOPED_TRACE(int(released));
    Start({});
    Target(4, 4);
    const ResourceRef declaration = Declaration({{kFloat3, 0, kUsagePosition, 0},
                                                 {kColourElement, 12, kUsageColour, 0},
                                                 {kFloat2, 16, kUsageTexcoord, 0}});
    const ResourceRef vs = Shader(true, kPassVertex), ps = Shader(false, kColourPixel);
    Bind(BindSlot::kDeclaration, declaration);
    Bind(BindSlot::kVertexShader, vs);
    Bind(BindSlot::kPixelShader, ps);
    ProgramProbe probe;
    const GLuint linked = DrawAndTakeProgram(*this, probe);
    ASSERT_NE(linked, 0u);

    // Another record of the same program keeps the link alive: the frame
    // draws through it while the first one is released.
    const ResourceRef other = released == Released::kVertex  ? Shader(true, kPassVertex)
                              : released == Released::kPixel ? Shader(false, kColourPixel)
                                                             : declaration;
    const ResourceRef gone = released == Released::kVertex ? vs : released == Released::kPixel ? ps : declaration;
    Bind(released == Released::kVertex  ? BindSlot::kVertexShader
         : released == Released::kPixel ? BindSlot::kPixelShader
                                        : BindSlot::kDeclaration,
         other);
    Rect(0, 0, 4, 4, 0xFFFF0000);
    if (released != Released::kDeclaration) memory_.Write<uint32_t>(gone.address + 4, 0);
    ProbePrograms(*surface_, probe, linked);
    Frame();
    {
      std::lock_guard lock(probe.mutex);
      EXPECT_TRUE(probe.watched_alive);
      EXPECT_EQ(GLuint(probe.current), linked);
    }

    // Now the last record it was used for is released: the frame that
    // follows ends without it.
    memory_.Write<uint32_t>(other.address + 4, 0);
    Clear(0xFF000000);
    ProbePrograms(*surface_, probe, linked);
    Frame();
    {
      std::lock_guard lock(probe.mutex);
      EXPECT_FALSE(probe.watched_alive);
    }

    // New records of the same keys link again and draw.
    Bind(BindSlot::kDeclaration, Declaration({{kFloat3, 0, kUsagePosition, 0},
                                              {kColourElement, 12, kUsageColour, 0},
                                              {kFloat2, 16, kUsageTexcoord, 0}}));
    Bind(BindSlot::kVertexShader, Shader(true, kPassVertex));
    Bind(BindSlot::kPixelShader, Shader(false, kColourPixel));
    Rect(0, 0, 4, 4, 0xFF00FF00);
    const Image image = Frame();
    EXPECT_EQ(image.At(1, 1), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_FALSE(surface_->gl_error());
  }
}

TEST_F(GlBackendPrograms, AnAddressReusedByANewShaderDropsWhatTheOldOneLinked) {
  Target(4, 4);
  const ResourceRef ps = Shader(false, kColourPixel);
  Bind(BindSlot::kPixelShader, ps);
  ProgramProbe probe;
  const GLuint linked = DrawAndTakeProgram(*this, probe);
  ASSERT_NE(linked, 0u);
  // Released and made again at the same address within one frame, with
  // another program: the record looks live, its generation says otherwise.
  GfxShader* record = memory_.View<GfxShader>(ps.address);
  record->keyLow = uint32_t(kTexturedPixel);
  Bind(BindSlot::kPixelShader, Fresh(ps.address));
  Rect(0, 0, 4, 4, 0xFFFF0000);
  ProbePrograms(*surface_, probe, linked);
  Frame();
  std::lock_guard lock(probe.mutex);
  EXPECT_FALSE(probe.watched_alive);
  EXPECT_NE(GLuint(probe.current), linked);
}

// The anisotropy that the game's sampler state sets (fetch word 3) as the
// GL sampler of pixel unit 0 holds it, under each override.
using GlBackendSamplers = GlBackendTest;

TEST_F(GlBackendSamplers, TheAnisotropyOfTheSamplerStatesReachesTheGlSampler) {
  struct Case {
    int override_level;  // anisotropic_override
    uint32_t game_level;  // the sampler state's value in fetch word 3
    float samples;        // before the driver's maximum
  };
  const std::vector<Case> cases = {
      {-1, 0, 1}, {-1, 1, 1}, {-1, 2, 2}, {-1, 4, 8}, {-1, 5, 16}, {-1, 15, 16},
      {0, 4, 1},  {1, 4, 1},  {2, 0, 2},  {3, 5, 4},  {5, 1, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "override " << c.override_level << ", game " << c.game_level);
    GlBackendOptions options;
    options.anisotropic_override = c.override_level;
    Start(options);
    Target(4, 4, kTexturedPixel);
    Fetch(0, Texture(2, 2), 0, c.game_level << kAnisoShift);
    Rect(0, 0, 4, 4, 0xFFFFFFFF);
    struct Seen {
      std::mutex mutex;
      bool offered = false;
      float max = 0, anisotropy = 0;
    } seen;
    surface_->ProbeNextPresent([&seen] {
      bool offered = false;
      GLint extensions = 0;
      glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
      for (GLint i = 0; i < extensions; ++i) {
        const std::string_view name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        offered = offered || name == "GL_EXT_texture_filter_anisotropic" ||
                  name == "GL_ARB_texture_filter_anisotropic";
      }
      float max = 1, anisotropy = 0;
      GLint sampler = 0;
      glActiveTexture(GL_TEXTURE0);
      glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
      if (offered) {
        glGetFloatv(0x84FF /* GL_MAX_TEXTURE_MAX_ANISOTROPY */, &max);
        if (sampler != 0) glGetSamplerParameterfv(GLuint(sampler), 0x84FE /* GL_TEXTURE_MAX_ANISOTROPY */, &anisotropy);
      }
      std::lock_guard lock(seen.mutex);
      seen.offered = offered;
      seen.max = max;
      seen.anisotropy = anisotropy;
    });
    Frame();
    std::lock_guard lock(seen.mutex);
    if (!seen.offered) GTEST_SKIP() << "the driver offers no anisotropic filtering";
    EXPECT_EQ(seen.anisotropy, std::min(c.samples, seen.max));
    EXPECT_FALSE(surface_->gl_error());
  }
}

}  // namespace
}  // namespace rex::graphics::testing
