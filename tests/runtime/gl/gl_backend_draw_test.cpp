// The back-end's draws against what the console computes: blend words,
// comparisons, stencil, alpha test, culling with the winding bit, fill
// mode, quad lists, points and target-pixel positions.
#include <cmath>
#include <functional>

#include "tests/runtime/gl/gl_backend_fixture.h"

namespace rex::graphics::testing {
namespace {

using Rgba = std::array<uint8_t, 4>;

// Splits an ARGB word into bytes in red, green, blue, alpha order: 0x80C08040 becomes C0, 80, 40,
// 80.
Rgba Colour(uint32_t argb) { return {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)}; }

void ExpectNear(const Rgba& got, const Rgba& want, int tolerance, const std::string& what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " channel " << i;
}

// The blend equation on the CPU: the factor codes and operations of the blend word.
float Factor(uint32_t code, const float* s, const float* d, int channel) {
  // The two colour codes, 4 and 8, pick the channel being computed, while 6, 7 and 10 use alpha
  // for each channel. The default of -1 marks a code that is not modelled, so a new blend word in
  // the test may need a new case here.
  switch (code) {
    case 0: return 0;
    case 1: return 1;
    case 4: return s[channel];
    case 5: return 1 - s[channel];
    case 6: return s[3];
    case 7: return 1 - s[3];
    case 8: return d[channel];
    case 10: return d[3];
    default: return -1;
  }
}
// Computes the expected pixel. The low half of the word governs colour and the high half alpha,
// each with the source factor in bits 0 to 4, the operation in bits 5 to 7 and the destination
// factor in bits 8 to 12. For 0x0706 the factors are source alpha and one minus source alpha,
// added together.
Rgba Blend(uint32_t word, uint32_t source, uint32_t destination) {
  float s[4], d[4];
  for (int i = 0; i < 4; ++i) s[i] = Colour(source)[i] / 255.0f, d[i] = Colour(destination)[i] / 255.0f;
  Rgba out{};
  for (int i = 0; i < 4; ++i) {
    const uint32_t w = i < 3 ? word : word >> 16;
    const float a = s[i] * Factor(w & 31, s, d, i), b = d[i] * Factor(w >> 8 & 31, s, d, i);
    const uint32_t op = w >> 5 & 7;
    // Minimum and maximum compare the plain colours and ignore the factors; operation 4 is the
    // reversed subtraction, destination minus source.
    const float v = op == 0 ? a + b : op == 1 ? a - b : op == 4 ? b - a : op == 2 ? std::min(s[i], d[i]) : std::max(s[i], d[i]);
    // Clamping comes before the conversion to a byte, because sums can pass 1 and differences can
    // drop below 0.
    out[i] = uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
  }
  return out;
}

using GlBackendBlend = GlBackendTest;

// Traced for the red channel, where the quad has 192 and the background 64: alpha blending at
// 128/255 gives about 128, and 0x01810181 computes 64 - 192 and clamps to 0. The sprite word adds
// the alphas, so 128 + 128 clamps to 255. The tolerance of 2 leaves room for rounding.
TEST_F(GlBackendBlend, EachBlendWordOfTheFrameAndTheInterfaceMatchesTheEquation) {
  const uint32_t background = 0x80402010, quad = 0x80C08040;
  struct Case {
    uint32_t word;
    const char* use;
  };
  for (const Case& c : {Case{0x00010001, "opaque"}, Case{0x01010101, "additive"}, Case{0x07060706, "alpha"},
                        Case{0x01010706, "sprite layer: colour alpha, alpha additive"},
                        Case{0x01810181, "interface: subtractive"}, Case{0x01210121, "subtract"},
                        Case{0x01410141, "minimum"}}) {
    Target(2, 2);
    Clear(background);
    State(kRsBlendEnable, 1);
    State(kRsBlendControl, c.word);
    Rect(0, 0, 2, 2, quad);
    ExpectNear(Frame().At(1, 1), Blend(c.word, quad, background), 2, c.use);
  }
}

using GlBackendDepthStencil = GlBackendTest;

TEST_F(GlBackendDepthStencil, TheComparisonCodesTestDepth) {
  // The codes work as three bits, with 1 for less, 2 for equal and 4 for greater, so 3 means less
  // or equal and 7 passes everything.
  const auto compare = [](int code, float a, float b) {
    switch (code) {
      case 0: return false;
      case 1: return a < b;
      case 2: return a == b;
      case 3: return a <= b;
      case 4: return a > b;
      case 5: return a != b;
      case 6: return a >= b;
      default: return true;
    }
  };
  for (int code = 0; code < 8; ++code) {
    // Against the cleared depth of 0.5 these values give nearer, equal and farther, enough to tell
    // all eight codes apart.
    for (float z : {0.25f, 0.5f, 0.75f}) {
      Target(2, 2);
      Bind(BindSlot::kDepthStencil, Surface(2, 2, kDepthFormat));
      Clear(0xFF000000, 0x3F, 0.5f);
      State(kRsDepthEnable, 1);
      State(kRsDepthFunc, uint32_t(code));
      Rect(0, 0, 2, 2, 0xFFFFFFFF, z);
      // The quad is white on black, so a red value of 255 means that the depth test let it
      // through.
      EXPECT_EQ(Frame().At(0, 0)[0] == 255, compare(code, z, 0.5f)) << "code " << code << " z " << z;
    }
  }
}

// Works in two passes. The first marks the left half of the stencil and uses it to limit a green
// quad; the second draws the resolved depth memory, seen through a colour texture, into a new
// surface.
TEST_F(GlBackendDepthStencil, StencilReplaceWritesTheFlagByteThatTheDepthAsColourViewShowsInBlue) {
  Target(4, 2);
  const ResourceRef depth_surface = Surface(4, 2, kDepthFormat);
  Bind(BindSlot::kDepthStencil, depth_surface);
  Clear(0xFF000000, 0x3F, 0.5f, 0);
  State(kRsStencilEnable, 1);
  // Function 7 passes everywhere and operation 2 stores the reference, so each pixel the quad
  // covers receives 0x5A.
  State(kRsStencilFunc, 7);
  State(kRsStencilPassOp, 2);
  State(kRsStencilRef, 0x5A);
  Rect(0, 0, 2, 2, 0xFF000000);  // the left half gets the flag byte
  State(kRsStencilFunc, 2);      // equal: only where the flag is
  // The quad spans the whole target, yet only the left half turns green, because the right half's
  // stencil is still 0.
  Rect(0, 0, 4, 2, 0xFF00FF00);
  State(kRsStencilEnable, 0);
  // The depth resolved into a texture, and a colour header over its memory.
  const ResourceRef depth = Texture(4, 2, kDepthFormat);
  Resolve(depth, 4);
  // The base word is copied from the depth texture's header, so that the second header describes
  // the same memory in another format.
  const uint32_t base = memory_.View<GfxTextureHeader>(depth.address)->fetch.words[kFetchBaseWord];
  const ResourceRef view = Texture(4, 2, kViewFormat, kTexture2D, {}, base);
  // The first picture is taken before target_ is switched to the new surface.
  const Image stencilled = Frame();
  EXPECT_EQ(stencilled.At(0, 0), Colour(0xFF00FF00));
  EXPECT_EQ(stencilled.At(3, 1), Colour(0xFF000000));

  const ResourceRef sampled = Surface(4, 2);
  // target_ and the bound colour target are changed together, so that the picture taken below
  // comes from the surface being drawn to.
  target_ = sampled;
  Bind(BindSlot::kColourTarget, sampled);
  Bind(BindSlot::kDepthStencil, {});
  Bind(BindSlot::kPixelShader, Shader(false, kTexturedPixel));
  Fetch(0, view);
  Rect(0, 0, 4, 2, 0xFFFFFFFF);
  const Image image = Frame();
  // Depth 0.5 is 0x800000 of 24 bits: r 0x80, g 0, a 0; b the stencil.
  EXPECT_EQ(image.At(0, 0), (Rgba{0x80, 0, 0x5A, 0}));
  EXPECT_EQ(image.At(3, 1), (Rgba{0x80, 0, 0, 0}));
}

using GlBackendAlphaTest = GlBackendTest;

TEST_F(GlBackendAlphaTest, DiscardsWhatFailsTheReference) {
  struct Case {
    uint32_t func, ref;
    bool drawn;
  };
  // The quad's alpha is 0x80 and the codes are those of the depth test. Against a reference of
  // 0x80, greater (4) fails and greater or equal (6) passes, which pins down the boundary.
  for (const Case& c : {Case{4, 0x40, true}, Case{1, 0x40, false}, Case{6, 0x80, true}, Case{4, 0x80, false},
                        Case{0, 0, false}, Case{7, 0xFF, true}}) {
    Target(2, 2);
    Clear(0xFF000000);
    State(kRsAlphaTestEnable, 1);
    State(kRsAlphaFunc, c.func);
    State(kRsAlphaRef, c.ref);
    Rect(0, 0, 2, 2, 0x80FFFFFF);
    EXPECT_EQ(Frame().At(0, 0)[0] == 255, c.drawn) << "func " << c.func << " ref " << c.ref;
  }
}

using GlBackendCull = GlBackendTest;

TEST_F(GlBackendCull, TheWindingBitNamesClockwiseInTargetPixelsAsFront) {
  struct Case {
    uint32_t mode;
    bool clockwise, drawn;
  };
  // Bit 4 makes clockwise the front face; without it, counter-clockwise is the front. Bit 1
  // removes front faces and bit 2 back faces. Mode 2 alone therefore drops the clockwise triangle,
  // while 2 | 4 keeps it.
  for (const Case& c : {Case{0, true, true}, Case{0, false, true}, Case{2 | 4, true, true}, Case{2 | 4, false, false},
                        Case{2, true, false}, Case{2, false, true}, Case{1 | 4, true, false}}) {
    Target(4, 4);
    Clear(0xFF000000);
    State(kRsCullMode, c.mode);
    // Clockwise on a y-down screen: top-left, top-right, bottom-left.
    if (c.clockwise) {
      Vertices({{0, 0, 0.5f, 0xFFFFFFFF, 0, 0}, {4, 0, 0.5f, 0xFFFFFFFF, 0, 0}, {0, 4, 0.5f, 0xFFFFFFFF, 0, 0}});
    } else {
      Vertices({{0, 0, 0.5f, 0xFFFFFFFF, 0, 0}, {0, 4, 0.5f, 0xFFFFFFFF, 0, 0}, {4, 0, 0.5f, 0xFFFFFFFF, 0, 0}});
    }
    // Primitive type 4 is a triangle list, and pixel (0, 0) lies inside the triangle in both
    // vertex orders.
    Draw(4, 3);
    EXPECT_EQ(Frame().At(0, 0)[0] == 255, c.drawn) << "mode " << c.mode << (c.clockwise ? " clockwise" : " counter");
  }
}

using GlBackendPrimitives = GlBackendTest;

TEST_F(GlBackendPrimitives, WireframeDrawsTheEdgesOnly) {
  for (uint32_t fill : {0u, 1u}) {
    Target(16, 16);
    Clear(0xFF000000);
    State(kRsFillMode, fill);
    // Corners at .5 lie on pixel centres, so the top edge runs straight through the centres of row
    // 1, where (8, 1) is checked. Pixel (5, 5) is well inside, since its centre adds up to 11 and
    // the slanted edge lies where x + y is 16.
    Vertices({{1.5f, 1.5f, 0.5f, 0xFFFFFFFF, 0, 0},
              {14.5f, 1.5f, 0.5f, 0xFFFFFFFF, 0, 0},
              {1.5f, 14.5f, 0.5f, 0xFFFFFFFF, 0, 0}});
    Draw(4, 3);
    const Image image = Frame();
    EXPECT_EQ(image.At(8, 1)[0], 255) << "edge, fill " << fill;
    // Fill mode 0 is solid and 1 draws lines, so the inside stays black only for 1.
    EXPECT_EQ(image.At(5, 5)[0], fill ? 0 : 255) << "inside, fill " << fill;
  }
}

TEST_F(GlBackendPrimitives, ScreenSpaceQuadsCoverExactlyTheirTargetPixels) {
  struct Case {
    float x0, y0, x1, y1;
  };
  for (const Case& c : {Case{0, 0, 8, 4}, Case{1, 1, 3, 3}, Case{0, 0, 8, 3}, Case{6, 2, 8, 4}}) {
    Target(8, 4);
    Clear(0xFF000000);
    Rect(c.x0, c.y0, c.x1, c.y1, 0xFFFFFFFF);
    const Image image = Frame();
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 8; ++x) {
        // The right and bottom edges are excluded: the quad from 1 to 3 covers pixels 1 and 2 in
        // each direction.
        const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        ASSERT_EQ(image.At(x, y)[0], inside ? 255 : 0) << x << "," << y << " of " << c.x0 << "," << c.y0;
      }
    }
  }
}

// Both ways of drawing must give the same picture, a red quad on the left and a blue one on the
// right. A missing second triangle would leave background pixels in a half.
TEST_F(GlBackendPrimitives, QuadListsStreamedAndIndexedDrawTwoTrianglesPerQuad) {
  const std::vector<Vertex> two_quads = {
      {0, 0, 0.5f, 0xFFFF0000, 0, 0}, {2, 0, 0.5f, 0xFFFF0000, 0, 0}, {2, 2, 0.5f, 0xFFFF0000, 0, 0},
      {0, 2, 0.5f, 0xFFFF0000, 0, 0}, {2, 0, 0.5f, 0xFF0000FF, 0, 0}, {4, 0, 0.5f, 0xFF0000FF, 0, 0},
      {4, 2, 0.5f, 0xFF0000FF, 0, 0}, {2, 2, 0.5f, 0xFF0000FF, 0, 0}};
  for (bool indexed : {false, true}) {
    Target(4, 2);
    Clear(0xFF000000);
    Vertices(two_quads);
    if (indexed) {
      // 16-bit indices, the second quad first; then 32-bit ones with a base of 4.
      Bind(BindSlot::kIndexBuffer, IndexBuffer({4, 5, 6, 7, 0, 1, 2, 3}, false));
      // Four indices are read starting at position 4, which are 0 to 3, the red quad. If the start
      // were ignored, the blue quad would be drawn instead and the left half would stay black.
      Draw(13, 4, DrawKind::kIndexed, 4);
      Bind(BindSlot::kIndexBuffer, IndexBuffer({0, 1, 2, 3}, true));
      // The base of 4 is added to each index, turning 0 to 3 into vertices 4 to 7, the blue quad.
      Draw(13, 4, DrawKind::kIndexed, 0, 4);
    } else {
      Draw(13, 8);
    }
    const Image image = Frame();
    for (int y = 0; y < 2; ++y) {
      EXPECT_EQ(image.At(0, y), Colour(0xFFFF0000)) << indexed;
      EXPECT_EQ(image.At(1, y), Colour(0xFFFF0000)) << indexed;
      EXPECT_EQ(image.At(2, y), Colour(0xFF0000FF)) << indexed;
      EXPECT_EQ(image.At(3, y), Colour(0xFF0000FF)) << indexed;
    }
  }
}

// One point is drawn at (4, 4) with a size of 4, first with a maximum of 0, which does not limit
// it, and then with a maximum of 2.
TEST_F(GlBackendPrimitives, PointsTakeTheirSizeFromTheVertexAndTheCoordinateFromTheTopLeft) {
  for (float max_size : {0.0f, 2.0f}) {
    Target(8, 8, kPointCoordPixel);
    Bind(BindSlot::kDeclaration, Declaration({{kFloat3, 0, kUsagePosition, 0}, {kFloat1, 12, kUsagePointSize, 0}}));
    Bind(BindSlot::kVertexShader, Shader(true, kPointVertex));
    // Each vertex takes 16 bytes, three position floats and then the size at offset 12, which must
    // agree with the declaration above.
    Bind(BindSlot::kVertexStream, Buffer(BigEndian({4, 4, 0.5f, 4})), 0, 16);
    State(kRsPointSprite, 1);
    // Render states hold 32-bit words, so the float is passed by its bits and not converted to an
    // integer.
    State(kRsPointSizeMax, std::bit_cast<uint32_t>(max_size));
    Clear(0xFF0000FF);
    Draw(1, 1);
    const Image image = Frame();
    if (max_size == 0) {
      // Pixels 2..5 in both directions; the coordinate's (0, 0) at the top-left.
      EXPECT_NEAR(image.At(2, 2)[0], 32, 2);
      EXPECT_NEAR(image.At(2, 2)[1], 32, 2);
      // Red holds the horizontal coordinate and green the vertical one, taken at pixel centres:
      // 0.5 / 4 * 255 is about 32 for the first pixel and 3.5 / 4 * 255 about 223 for the last.
      EXPECT_NEAR(image.At(5, 2)[0], 223, 2);
      EXPECT_NEAR(image.At(2, 5)[1], 223, 2);
      EXPECT_EQ(image.At(1, 1), Colour(0xFF0000FF));
      EXPECT_EQ(image.At(6, 6), Colour(0xFF0000FF));
    } else {
      // Clamped to two pixels by render state K.
      EXPECT_EQ(image.At(2, 2), Colour(0xFF0000FF));
      // A size of 2 around (4, 4) spans 3 to 5, so pixels 3 and 4 are covered while 2 and 5 keep
      // the background.
      EXPECT_NE(image.At(3, 3), Colour(0xFF0000FF));
      EXPECT_NE(image.At(4, 4), Colour(0xFF0000FF));
      EXPECT_EQ(image.At(5, 5), Colour(0xFF0000FF));
    }
  }
}

}  // namespace
}  // namespace rex::graphics::testing
