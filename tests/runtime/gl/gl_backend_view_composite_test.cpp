// Draws that sample several textures made ready in the draw itself: a
// view's composite as the game's frame draws it (the view drawn into
// two-sample colour and depth surfaces, its depth and then its colour
// resolved into textures, and a quad that samples the colour, the depth and
// the depth-as-colour view together), and two textures uploaded for one draw.
#include "tests/runtime/gl/gl_backend_fixture.h"

namespace rex::graphics::testing {
namespace {

using Rgba = std::array<uint8_t, 4>;
constexpr Rgba kRed{255, 0, 0, 255}, kBlack{0, 0, 0, 255};
constexpr uint64_t kCompositePixel = 0x7E57000000000010, kSumPixel = 0x7E57000000000011;

class GlBackendComposite : public GlBackendTest {
 public:
  void SetUp() override {
    GlBackendTest::SetUp();
    ProgramSource composite;
    composite.key = kCompositePixel;
    composite.stage = ProgramStage::kPixel;
    composite.name = "test composite";
    composite.interpolators = {{1, 15}};
    composite.samplers = {{0, SamplerDimension::k2D}, {1, SamplerDimension::k2D}, {2, SamplerDimension::k2D}};
    composite.body =
        "void zt_main() { o_colour = vec4(texture(s0, v1.xy).rgb + 0.0 * (texture(s1, v1.xy).rgb + "
        "texture(s2, v1.xy).rgb), 1.0); }\n";
    Programs().Register(composite);
    ProgramSource sum = composite;
    sum.key = kSumPixel;
    sum.name = "test sum of two textures";
    sum.samplers = {{0, SamplerDimension::k2D}, {1, SamplerDimension::k2D}};
    sum.body = "void zt_main() { o_colour = vec4(texture(s0, v1.xy).rgb + texture(s1, v1.xy).rgb, 1.0); }\n";
    Programs().Register(sum);
  }
};

// The composite reads the resolved colour whether or not a depth-stencil
// surface is bound while it draws (the resolve cleared its stencil to 0).
TEST_F(GlBackendComposite, TheCompositeSamplesTheResolvedColourBesideTheDepthAndItsView) {
  for (bool depth_bound : {false, true}) {
    Target(4, 4, kColourPixel, 1);  // two samples
    const ResourceRef depth_surface = Surface(4, 4, kDepthFormat, 1);
    Bind(BindSlot::kDepthStencil, depth_surface);
    Clear(0xFF000000, 0x3F, 0.25f, 0x80);
    Rect(0, 0, 4, 2, 0xFFFF0000);  // the top half red
    const ResourceRef depth = Texture(4, 4, kDepthFormat);
    Resolve(depth, 0x14);
    const ResourceRef colour = Texture(4, 4);
    Resolve(colour, 0x300);  // colour copied, then colour, depth and stencil cleared
    const uint32_t base = memory_.View<GfxTextureHeader>(depth.address)->fetch.words[kFetchBaseWord];
    const ResourceRef view = Texture(4, 4, kViewFormat, kTexture2D, {}, base);

    Bind(BindSlot::kDepthStencil, depth_bound ? depth_surface : ResourceRef{});
    Bind(BindSlot::kPixelShader, Shader(false, kCompositePixel));
    Fetch(0, colour);
    Fetch(1, depth);
    Fetch(2, view);
    Rect(0, 0, 4, 4, 0xFFFFFFFF);
    const Image image = Frame();
    EXPECT_EQ(image.At(1, 0), kRed) << "depth bound " << depth_bound;
    EXPECT_EQ(image.At(2, 1), kRed) << "depth bound " << depth_bound;
    EXPECT_EQ(image.At(1, 3), kBlack) << "depth bound " << depth_bound;
  }
  EXPECT_FALSE(surface_->gl_error());
}

TEST_F(GlBackendComposite, EachSamplerReadsItsOwnTextureWhenBothAreUploadedForTheSameDraw) {
  Target(1, 1, kSumPixel);
  Clear(0xFF000000);
  Fetch(0, Texture(1, 1, kColourFormat, kTexture2D, {0xFF, 0xFF, 0x00, 0x00}));  // red
  Fetch(1, Texture(1, 1, kColourFormat, kTexture2D, {0xFF, 0x00, 0x00, 0xFF}));  // blue
  Rect(0, 0, 1, 1, 0xFFFFFFFF);
  EXPECT_EQ(Frame().At(0, 0), (Rgba{255, 0, 255, 255}));
}

}  // namespace
}  // namespace rex::graphics::testing
