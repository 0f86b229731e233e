// The back-end's targets: render-to-texture keeping the console's
// orientation, multisample resolves, clears after a resolve, render scale,
// textures, buffers and programs as the commands name them, and the work
// left out where the picture does not need it.
#include <algorithm>

#include "tests/runtime/gl/gl_backend_fixture.h"

namespace rex::graphics::testing {
namespace {

using Rgba = std::array<uint8_t, 4>;
// Bytes in the order R, G, B, A, as Image::At gives them. The draw and clear colours in these
// tests are A R G B words instead, so 0xFFFF0000 there is kRed here.
constexpr Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255}, kGreen{0, 255, 0, 255},
                 kWhite{255, 255, 255, 255};

using GlBackendTargets = GlBackendTest;

TEST_F(GlBackendTargets, RenderToTextureThenSamplingKeepsTheTopRowFirst) {
  Target(4, 4);
  Clear(0xFF000000);
  Rect(0, 0, 4, 2, 0xFFFF0000);  // the top half red
  const ResourceRef drawn = Texture(4, 4);
  Resolve(drawn);
  const ResourceRef second = Surface(4, 4);
  // The quad that samples goes into a second surface, so the picture checked below comes from the
  // resolved texture and not from the pixels first drawn.
  target_ = second;
  Bind(BindSlot::kColourTarget, second);
  Bind(BindSlot::kPixelShader, Shader(false, kTexturedPixel));
  Fetch(0, drawn);
  Rect(0, 0, 4, 4, 0xFFFFFFFF);  // v = 0 at the top
  const Image image = Frame();
  // The quad maps the 4 x 4 texture onto the 4 x 4 target texel for pixel. Rows 0 and 1 must be
  // red and rows 2 and 3 black; a copy stored upside down would swap them.
  EXPECT_EQ(image.At(0, 0), kRed);
  EXPECT_EQ(image.At(3, 1), kRed);
  EXPECT_EQ(image.At(0, 2), kBlack);
  EXPECT_EQ(image.At(3, 3), kBlack);
}

TEST_F(GlBackendTargets, AMultisampleColourResolveAveragesTheSamples) {
  Target(1, 1, kColourPixel, 2);  // four samples
  Clear(0xFF000000);
  Rect(0, 0, 0.5f, 1, 0xFFFFFFFF);  // half of the pixel's samples
  const uint8_t r = Frame().At(0, 0)[0];
  // The bounds only ask that white and black were mixed. Two of four samples covered average to
  // about 127, one to 64 and three to 191; a result taken from a single sample would be 0 or 255
  // and fail.
  EXPECT_GT(r, 40);
  EXPECT_LT(r, 215);
}

TEST_F(GlBackendTargets, ADepthResolveTakesTheSelectedSample) {
  // Four samples at the standard positions: sample 0 at x 0.375, sample 1 at x 0.875.
  for (uint32_t sample : {0u, 1u}) {
    Target(1, 1, kColourPixel, 2);
    Bind(BindSlot::kDepthStencil, Surface(1, 1, kDepthFormat, 2));
    Clear(0xFF000000, 0x3F, 0.25f);
    State(kRsDepthEnable, 1);
    State(kRsDepthFunc, 7);
    State(kRsDepthWriteEnable, 1);
    // The quad ends at x 0.5. Sample 0 at 0.375 is covered and goes from depth 0.25 to 0.75, while
    // sample 1 at 0.875 keeps the cleared 0.25, so the two resolves must differ.
    Rect(0, 0, 0.5f, 1, 0xFFFFFFFF, 0.75f);
    const ResourceRef depth = Texture(1, 1, kDepthFormat);
    // The shift binds before the or: the flags are 4 for sample 0 and 0x14 for sample 1.
    Resolve(depth, 4 | sample << 4);
    const uint32_t base = memory_.View<GfxTextureHeader>(depth.address)->fetch.words[kFetchBaseWord];
    // A second header over the same console address as the depth texture, with a colour-like
    // format. Sampling it must give the resolved depth, though no texels were written there by the
    // game.
    const ResourceRef view = Texture(1, 1, kViewFormat, kTexture2D, {}, base);
    const ResourceRef plain = Surface(1, 1);
    target_ = plain;
    Bind(BindSlot::kColourTarget, plain);
    // The last quad is drawn without the depth surface and with the test off, so the stored depths
    // cannot reject it.
    Bind(BindSlot::kDepthStencil, {});
    State(kRsDepthEnable, 0);
    Bind(BindSlot::kPixelShader, Shader(false, kTexturedPixel));
    Fetch(0, view);
    Rect(0, 0, 1, 1, 0xFFFFFFFF);
    // 0.75 of 255 is 191.25, stored as 0xBF, and 0.25 of 255 is 63.75, rounded to 0x40.
    EXPECT_EQ(Frame().At(0, 0)[0], sample == 0 ? 0xBF : 0x40) << "sample " << sample;
  }
}

TEST_F(GlBackendTargets, AResolveClearsAfterItsCopyAndAResolveIntoNoTextureStillClears) {
  Target(2, 2);
  Clear(0xFFFF0000);
  const ResourceRef copy = Texture(2, 2);
  // One command copies and then clears the target to the given R G B A colour, here blue. With the
  // order reversed the copy would be blue as well, and the check for red below would fail.
  Resolve(copy, 0x100, {0, 0, 1, 1});
  EXPECT_EQ(Frame().At(1, 1), kBlue);  // the target after the clear
  // The copy is presented by hand, since Frame() shows the target. The present counter is raised
  // in the wait, so that the picture checked is the one from this present and not an earlier one.
  list_.commands.emplace_back(PresentCommand{copy});
  Submit(true);
  EXPECT_EQ(surface_->WaitForPresent(++presents_).At(1, 1), kRed);  // what was copied
  // An empty reference names no texture, so there is nothing to copy to, but the clear to green
  // must still reach the target.
  Resolve({}, 0x100, {0, 1, 0, 1});
  EXPECT_EQ(Frame().At(0, 0), kGreen);
}

TEST_F(GlBackendTargets, RenderScaleAndDivisorSizeSurfacesResolvesAndScissorsAlike) {
  struct Case {
    GlBackendOptions options;
    int size;  // of the 4 x 4 game target on the host
  };
  // The first case doubles the 4 pixels to 8, the second halves them to 2. The third would give 6
  // if scale 3 and divisor 2 were both applied, so a size of 2 shows that the divisor wins.
  const Case cases[] = {
      {{2, 2, -1, 1}, 8},
      {{1, 1, -1, 2}, 2},
      {{3, 3, -1, 2}, 2},  // a divisor leaves the scale at 1
  };
  for (const Case& c : cases) {
    // Each case starts the back-end with its own options, so the target is made after this call
    // and not shared between cases.
    Start(c.options);
    Target(4, 4);
    Clear(0xFF000000);
    Rect(0, 0, 2, 4, 0xFFFFFFFF);  // game pixels
    const Image image = Frame();
    // An assertion rather than an expectation, because the loops and lookups below index the
    // picture by c.size.
    ASSERT_EQ(image.width, c.size);
    ASSERT_EQ(image.height, c.size);
    for (int x = 0; x < c.size; ++x) EXPECT_EQ(image.At(x, c.size - 1)[0], x < c.size / 2 ? 255 : 0) << x;
    // The scissor's rectangle is in game pixels too.
    State(kRsViewportControl, 1);
    // Game rows 2 to 4 are the lower half. At size 8 that is host rows 4 to 7, at size 2 only row
    // 1.
    for (auto [word, value] : {std::pair{kRsClipLeft, 0}, {kRsClipTop, 2}, {kRsClipRight, 4}, {kRsClipBottom, 4}}) {
      State(word, value);
    }
    Rect(0, 0, 4, 4, 0xFF0000FF);
    const Image clipped = Frame();
    // The last row above the scissor keeps the white of the earlier quad and the first row inside
    // it turns blue: rows 3 and 4 at size 8, rows 0 and 1 at size 2. An unscaled rectangle would
    // put the edge elsewhere.
    EXPECT_EQ(clipped.At(0, c.size / 2 - 1), kWhite) << c.size;
    EXPECT_EQ(clipped.At(0, c.size / 2), kBlue) << c.size;
    // The scissor goes off again, or the textured quad would miss the top row that the check for
    // red reads.
    State(kRsViewportControl, 0);
    // A texture the game fills keeps its size and is sampled over the scaled target.
    std::vector<uint8_t> texels = {0xFF, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF};  // A R G B: red, blue
    Bind(BindSlot::kPixelShader, Shader(false, kTexturedPixel));
    // Two texels stretched over the whole target: red fills the left half and blue the right,
    // whatever the host size. Only the target is scaled, not this texture.
    Fetch(0, Texture(2, 1, kColourFormat, kTexture2D, texels));
    Rect(0, 0, 4, 4, 0xFFFFFFFF);
    const Image sampled = Frame();
    EXPECT_EQ(sampled.At(0, 0), kRed) << c.size;
    EXPECT_EQ(sampled.At(c.size - 1, c.size - 1), kBlue) << c.size;
  }
}

using GlBackendResources = GlBackendTest;

TEST_F(GlBackendResources, LibraryBuffersUploadAgainWhenTheirVersionMovesAndGameHeadersEveryFrame) {
  // The same steps run for a buffer the library owns and for a header the game made itself; only
  // the expectation after the write without a lock differs.
  for (bool owned : {true, false}) {
    Target(2, 2);
    Clear(0xFF000000);
    std::vector<uint8_t> bytes;
    // The four corners of the 2 x 2 target, 24 bytes each: the position in bytes 0 to 11, the
    // colour in 12 to 15 and the texture coordinate in 16 to 23.
    for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {2, 2}, {0, 2}}) {
      for (uint8_t b : BigEndian({float(x), float(y), 0.5f})) bytes.push_back(b);
      for (uint8_t b : {0xFF, 0xFF, 0, 0}) bytes.push_back(b);  // red
      for (uint8_t b : BigEndian({0, 0})) bytes.push_back(b);
    }
    const ResourceRef buffer = Buffer(bytes, owned);
    Bind(BindSlot::kVertexStream, buffer, 0, 24);
    Draw(13, 4);
    EXPECT_EQ(Frame().At(0, 0), kRed);
    // The colours turn blue in console memory without a lock.
    GfxResource* r = memory_.View<GfxResource>(buffer.address);
    // Byte 12 of each 24-byte vertex is its colour. The version is left alone, so nothing but the
    // bytes themselves tells of the change.
    for (uint32_t v = 0; v < 4; ++v) memory_.Write<uint32_t>(r->data + v * 24 + 12, 0xFF0000FF);
    Draw(13, 4);
    // An owned buffer is uploaded again only when its version moves, so it still draws the old
    // red. The game's own header has no such signal to rely on, and its bytes are read again for
    // the new frame.
    EXPECT_EQ(Frame().At(0, 0), owned ? kRed : kBlue) << owned;
    r->version = r->version + 2;  // a lock and its unlock
    Draw(13, 4);
    EXPECT_EQ(Frame().At(0, 0), kBlue) << owned;
  }
}

TEST_F(GlBackendResources, ATextureIsUploadedAgainWhenItsTexelsChange) {
  Target(1, 1, kTexturedPixel);
  const ResourceRef texture = Texture(1, 1, kColourFormat, kTexture2D, {0xFF, 0xFF, 0, 0});
  Fetch(0, texture);
  Rect(0, 0, 1, 1, 0xFFFFFFFF);
  EXPECT_EQ(Frame().At(0, 0), kRed);
  const uint32_t base = memory_.View<GfxTextureHeader>(texture.address)->fetch.words[kFetchBaseWord];
  // The texel is changed straight at the address in the fetch words, with no lock and no new
  // Fetch. The second draw turns blue only if the back-end notices the changed memory by itself.
  memory_.Write<uint32_t>(base, 0xFF0000FF);
  Rect(0, 0, 1, 1, 0xFFFFFFFF);
  EXPECT_EQ(Frame().At(0, 0), kBlue);
}

TEST_F(GlBackendResources, KeysWithoutAProgramDrawThroughTheGenericOnes) {
  Target(2, 2);
  // No program is registered under either key, so both stages have to fall back, and each fallback
  // is expected to log its key as sixteen hex digits.
  Bind(BindSlot::kVertexShader, Shader(true, 0x1234));
  Bind(BindSlot::kPixelShader, Shader(false, 0x5678));
  State(kRsViewportEnable, 1);
  // Clip-space positions through c0..c3 (the identity).
  Constants(0, 0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  Clear(0xFF000000);
  // The positions are already in clip space, -1 to 1 on both axes, because the constants above are
  // the identity matrix; the quad therefore covers the whole target.
  Rect(-1, -1, 1, 1, 0xFF00FF00);
  EXPECT_EQ(Frame().At(1, 1), kGreen);  // the colour times white
  // Multiplied per channel, yellow (1, 1, 0) times green (0, 1, 0) is (0, 1, 0), so the result
  // stays green.
  Fetch(0, Texture(1, 1, kColourFormat, kTexture2D, {0xFF, 0xFF, 0xFF, 0}));  // yellow
  Rect(-1, -1, 1, 1, 0xFF00FF00);
  EXPECT_EQ(Frame().At(1, 1), kGreen);  // the colour times the texel
  EXPECT_TRUE(log_.Contains("no program for vertex shader key 0000000000001234"));
  EXPECT_TRUE(log_.Contains("no program for pixel shader key 0000000000005678"));
}

TEST_F(GlBackendResources, ATextureOfAnotherKindReadsBlack) {
  Target(1, 1, kTexturedPixel);
  // Six faces of one four-byte texel make 24 bytes, all 0xFF. The texels are white and so is the
  // clear below, so black can only come from the program's 2D sampler being refused a cube
  // texture.
  Fetch(0, Texture(1, 1, kColourFormat, kTextureCube, std::vector<uint8_t>(24, 0xFF)));
  Clear(0xFFFFFFFF);
  Rect(0, 0, 1, 1, 0xFFFFFFFF);
  EXPECT_EQ(Frame().At(0, 0), kBlack);
  EXPECT_TRUE(log_.Contains("of another kind; it reads black"));
}

using GlBackendFaults = GlBackendTest;

TEST_F(GlBackendFaults, ABadDrawIsSkippedWithOneLogLinePerValueAndNoGlError) {
  // Each case pairs a piece of the expected log line with a draw that provokes it. The draw takes
  // the fixture as a parameter, and most of them finish with the shared quad.
  struct Case {
    const char* what;
    std::function<void(GlBackendTest&)> draw;
  };
  // Red over the whole target, so a draw that was not skipped shows at pixel (0, 0) in place of
  // the black clear.
  auto quad = [](GlBackendTest& t) { t.Rect(0, 0, 2, 2, 0xFFFF0000); };
  // Kept outside the lambda, which captures it by reference. The log line names the shader's
  // address, so both rounds must use the same shader; a new one each round would be a second value
  // with a line of its own.
  ResourceRef released{};
  const std::vector<Case> cases = {
      {"unknown primitive type 0x9",
       [&](GlBackendTest& t) {
         t.Vertices({{0, 0, 0.5f, 0xFFFF0000, 0, 0}, {2, 0, 0.5f, 0xFFFF0000, 0, 0}, {0, 2, 0.5f, 0xFFFF0000, 0, 0}});
         t.Draw(9, 3);
       }},
      {"unknown vertex element type 0x123456",
       [&](GlBackendTest& t) {
         t.Bind(BindSlot::kDeclaration, t.Declaration({{kFloat3, 0, kUsagePosition, 0}, {0x123456, 12, kUsageColour, 0}}));
         quad(t);
       }},
      {"unknown blend factor in the blend word 0x10203",
       [&](GlBackendTest& t) {
         t.State(kRsBlendEnable, 1);
         t.State(kRsBlendControl, 0x00010203);
         quad(t);
         // Blending is switched off again so that the bad blend word does not reach the draws of
         // later cases.
         t.State(kRsBlendEnable, 0);
       }},
      {"no live vertex shader at",
       [&](GlBackendTest& t) {
         if (released.address == 0) {
           released = t.Shader(true, kPassVertex);
           t.memory_.Write<uint32_t>(released.address + 4, 0);  // no references left
         }
         t.Bind(BindSlot::kVertexShader, released);
         quad(t);
       }},
      {"vertices past the end of their buffer, draw of 0x8",
       [&](GlBackendTest& t) {
         t.Vertices({{0, 0, 0.5f, 0xFFFF0000, 0, 0}, {2, 0, 0.5f, 0xFFFF0000, 0, 0}, {2, 2, 0.5f, 0xFFFF0000, 0, 0},
                     {0, 2, 0.5f, 0xFFFF0000, 0, 0}});
         // The buffer holds 4 vertices and the draw asks for 8, which is the count the log line
         // gives.
         t.Draw(13, 8);
       }},
      {"indices past the end of their buffer, start 0x2",
       [&](GlBackendTest& t) {
         t.Vertices({{0, 0, 0.5f, 0xFFFF0000, 0, 0}, {2, 0, 0.5f, 0xFFFF0000, 0, 0}, {0, 2, 0.5f, 0xFFFF0000, 0, 0}});
         t.Bind(BindSlot::kIndexBuffer, t.IndexBuffer({0, 1, 2}, false));
         // Starting at index 2, three indices would be entries 2, 3 and 4, but the buffer ends
         // after entry 2.
         t.Draw(4, 3, DrawKind::kIndexed, 2);
       }},
      {"vertices past the end of their buffer, draw of 0x3",
       [&](GlBackendTest& t) {
         t.Vertices({{0, 0, 0.5f, 0xFFFF0000, 0, 0}, {2, 0, 0.5f, 0xFFFF0000, 0, 0}, {0, 2, 0.5f, 0xFFFF0000, 0, 0}});
         // The index buffer itself is long enough here; it is the value 3 that points past
         // vertices 0 to 2. The limit has to be checked against the indices' contents, not just
         // their count.
         t.Bind(BindSlot::kIndexBuffer, t.IndexBuffer({0, 1, 3}, true));  // vertex 3 is not there
         t.Draw(4, 3, DrawKind::kIndexed);
       }},
      {"unknown texture format word 0x12345678",
       [&](GlBackendTest& t) {
         t.Bind(BindSlot::kPixelShader, t.Shader(false, kTexturedPixel));
         const ResourceRef texture = t.Texture(1, 1);
         // The format word is overwritten after the helper has built a valid header, so everything
         // else about the texture is in order.
         t.memory_.View<GfxTextureHeader>(texture.address)->format = 0x12345678;
         t.Fetch(0, texture);
         quad(t);
       }},
  };
  for (const Case& c : cases) {
    log_.Clear();
    Target(2, 2);
    // The second round repeats the same bad value. It must be skipped again, yet add no log line,
    // which is why the count below is 1 and not 2.
    for (int round = 0; round < 2; ++round) {
      Clear(0xFF000000);
      c.draw(*this);
      EXPECT_EQ(Frame().At(0, 0), kBlack) << c.what;
    }
    int lines = 0;
    for (const LoggedLine& line : log_.lines()) lines += line.message.find(c.what) != std::string::npos;
    EXPECT_EQ(lines, 1) << c.what;
    EXPECT_FALSE(log_.Contains("OpenGL error")) << c.what;
  }
  EXPECT_FALSE(surface_->gl_error());
}

}  // namespace
}  // namespace rex::graphics::testing

namespace rex::graphics::testing {
namespace {

// A pixel program that samples s0 of `dimension` at the coordinate in c0.
uint64_t SamplingProgram(SamplerDimension dimension) {
  ProgramSource p;
  // The dimension is part of the key, so each kind of sampler gets a program of its own, and a
  // repeated call registers the same key with the same body.
  p.key = 0x7E57000000000100 + uint64_t(dimension);
  p.stage = ProgramStage::kPixel;
  p.name = "test sampling";
  p.samplers = {{0, dimension}};
  // The coordinate needs as many components as the sampler takes: one for 1D, three for a cube's
  // direction and two otherwise.
  p.body = dimension == SamplerDimension::k1D   ? "void zt_main() { o_colour = texture(s0, c[0].x); }\n"
           : dimension == SamplerDimension::kCube ? "void zt_main() { o_colour = texture(s0, c[0].xyz); }\n"
                                                  : "void zt_main() { o_colour = texture(s0, c[0].xy); }\n";
  Programs().Register(p);
  return p.key;
}

using GlBackendTextures = GlBackendTest;

TEST_F(GlBackendTextures, SixteenBitChannelsAreSwappedAndAOneDimensionalTextureIsSampledAsOne) {
  Target(1, 1, SamplingProgram(SamplerDimension::k1D));
  // Two texels of four big-endian 16-bit channels, R G B A.
  const std::vector<uint8_t> texels = {0xFF, 0xFF, 0, 0, 0x80, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF};
  Fetch(0, Texture(2, 1, 0x1A20005A, kTexture1D, texels));
  // Of two texels the first has its centre at (0 + 0.5) / 2 = 0.25, so the first texel is read
  // without its neighbour.
  Constants(1, 0, {0.25f, 0.5f, 0, 0});
  Rect(0, 0, 1, 1, 0xFFFFFFFF);
  const Rgba got = Frame().At(0, 0);
  EXPECT_EQ(got[0], 255);
  EXPECT_EQ(got[1], 0);
  // Blue shows the byte swap: 0x8000 is about half of 65535, near 128 of 255, while the unswapped
  // 0x0080 would come out as 0. The other channels read the same in either byte order.
  EXPECT_NEAR(got[2], 128, 1);
  EXPECT_EQ(got[3], 255);
}

TEST_F(GlBackendTextures, CubeFacesFollowTheSliceOrder) {
  // Faces +X, -X, +Y, -Y, +Z, -Z, one A R G B texel each.
  std::vector<uint8_t> faces;
  for (uint32_t argb : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu}) {
    for (int s = 24; s >= 0; s -= 8) faces.push_back(uint8_t(argb >> s));
  }
  struct Case {
    std::array<float, 4> direction;
    Rgba want;
  };
  // One direction along each axis, with both signs among them: +X reads face 0 (red), -Y face 3
  // (yellow) and -Z face 5 (magenta).
  for (const Case& c : {Case{{1, 0, 0, 0}, {255, 0, 0, 255}}, Case{{0, -1, 0, 0}, {255, 255, 0, 255}},
                        Case{{0, 0, -1, 0}, {255, 0, 255, 255}}}) {
    Target(1, 1, SamplingProgram(SamplerDimension::kCube));
    Fetch(0, Texture(1, 1, kColourFormat, kTextureCube, faces));
    Constants(1, 0, {c.direction[0], c.direction[1], c.direction[2], 0});
    Rect(0, 0, 1, 1, 0xFFFFFFFF);
    EXPECT_EQ(Frame().At(0, 0), c.want);
  }
}

using GlBackendLeftOut = GlBackendTest;

// What the back-end leaves out of a frame, against what the picture needs.
GlWorkCounts Since(const GlWorkCounts& before) {
  const GlWorkCounts now = GlWorkCountsSoFar();
  // The counts run on across tests, so only differences mean something. The values are matched to
  // the fields by position, so their order must follow the declaration of GlWorkCounts.
  return {now.resolve_copies - before.resolve_copies, now.resolve_fills - before.resolve_fills,
          now.resolves_left - before.resolves_left,   now.colour_clears - before.colour_clears,
          now.clears_left - before.clears_left,       now.vertex_bytes - before.vertex_bytes};
}

TEST_F(GlBackendLeftOut, AResolveOfAClearedTargetFillsItsTextureAndADrawAfterItIsCopied) {
  for (uint32_t samples : {0u, 2u}) {
    SCOPED_TRACE(samples);
    Target(4, 4, kColourPixel, samples);
    const ResourceRef copy = Texture(4, 4);
    // Presents a texture instead of the target, which makes the contents left by a resolve
    // visible.
    auto shown = [&](ResourceRef texture) {
      list_.commands.emplace_back(PresentCommand{texture});
      Submit(true);
      return surface_->WaitForPresent(++presents_);
    };
    // Red over an old blue picture in the texture: the fill replaces it all.
    Clear(0xFF0000FF);
    Resolve(copy);
    EXPECT_EQ(shown(copy).At(0, 0), kBlue);
    GlWorkCounts before = GlWorkCountsSoFar();
    Bind(BindSlot::kColourTarget, target_);
    Clear(0xFFFF0000);
    Resolve(copy, 0x100, {1, 0, 0, 1});  // its clear again of the same colour is left out
    Image image = shown(copy);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) EXPECT_EQ(image.At(x, y), kRed) << x << "," << y;
    }
    GlWorkCounts n = Since(before);
    // The target is one known colour, so the texture is filled with it and nothing is copied. The
    // single clear counted is the explicit one; the resolve's own clear to red finds the target
    // red already.
    EXPECT_EQ(n.resolve_fills, 1u);
    EXPECT_EQ(n.resolve_copies, 0u);
    EXPECT_EQ(n.colour_clears, 1u);
    EXPECT_EQ(n.clears_left, 1u);
    // Again with nothing drawn: the texture holds it already.
    before = GlWorkCountsSoFar();
    Bind(BindSlot::kColourTarget, target_);
    Resolve(copy, 0x100, {1, 0, 0, 1});
    EXPECT_EQ(shown(copy).At(2, 2), kRed);
    n = Since(before);
    EXPECT_EQ(n.resolves_left, 1u);
    // The counts are unsigned, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(n.resolve_fills + n.resolve_copies + n.colour_clears, 0u);
    // A draw after the clear: its pixels are copied, and the target is
    // cleared again.
    before = GlWorkCountsSoFar();
    Bind(BindSlot::kColourTarget, target_);
    // Green over the left half means the target is no longer a single colour: the resolve has to
    // copy, and its clear to red is needed again.
    Rect(0, 0, 2, 4, 0xFF00FF00);
    Resolve(copy, 0x100, {1, 0, 0, 1});
    image = shown(copy);
    EXPECT_EQ(image.At(0, 0), kGreen);
    EXPECT_EQ(image.At(3, 3), kRed);
    n = Since(before);
    EXPECT_EQ(n.resolve_copies, 1u);
    EXPECT_EQ(n.colour_clears, 1u);
    EXPECT_EQ(Frame().At(0, 0), kRed);  // the target after its clear
    // The copy's pixels in the texture are filled over again.
    Bind(BindSlot::kColourTarget, target_);
    // The target is all red again but the texture still holds the green half from the copy.
    // Leaving this resolve out as already done would show green at (0, 0).
    Resolve(copy);
    EXPECT_EQ(shown(copy).At(0, 0), kRed);
  }
}

TEST_F(GlBackendLeftOut, AClearColourThatEightBitsDoNotHoldIsCopiedAsTheTargetHoldsIt) {
  Target(2, 2);
  Clear(0xFF000000);
  // 0.5 of 255 is 127.5, between two stored values, so a fill computed from the float might round
  // differently from the target.
  const std::array<float, 4> grey{0.5f, 0.25f, 0.8f, 1.0f};
  Resolve({}, 0x100, grey);
  const Image target = Frame();  // a fresh texture: the copy of what the target holds
  const ResourceRef copy = Texture(2, 2);
  const GlWorkCounts before = GlWorkCountsSoFar();
  Bind(BindSlot::kColourTarget, target_);
  Resolve(copy);
  list_.commands.emplace_back(PresentCommand{copy});
  Submit(true);
  // Compared with what the target showed, not with a fixed number, so either rounding of 127.5
  // passes as long as copy and target agree.
  EXPECT_EQ(surface_->WaitForPresent(++presents_).At(1, 1), target.At(1, 1));
  EXPECT_EQ(Since(before).resolve_copies, 1u);
  EXPECT_EQ(Since(before).resolve_fills, 0u);
}

TEST_F(GlBackendLeftOut, AGameBufferUploadsTheBytesItsDrawsReadEachFrame) {
  Target(4, 4);
  // 64 vertices of which the draws read 4, then 8: a red quad, then a blue
  // one over the right half.
  std::vector<Vertex> vertices(64, Vertex{0, 0, 0.5f, 0xFF000000, 0, 0});
  const std::vector<Vertex> quads = {{0, 0, 0.5f, 0xFFFF0000, 0, 0}, {4, 0, 0.5f, 0xFFFF0000, 0, 0},
                                     {4, 4, 0.5f, 0xFFFF0000, 0, 0}, {0, 4, 0.5f, 0xFFFF0000, 0, 0},
                                     {2, 0, 0.5f, 0xFF0000FF, 0, 0}, {4, 0, 0.5f, 0xFF0000FF, 0, 0},
                                     {4, 4, 0.5f, 0xFF0000FF, 0, 0}, {2, 4, 0.5f, 0xFF0000FF, 0, 0}};
  std::copy(quads.begin(), quads.end(), vertices.begin());
  std::vector<uint8_t> bytes;
  for (const Vertex& v : vertices) {
    for (uint8_t b : BigEndian({v.x, v.y, v.z})) bytes.push_back(b);
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(v.argb >> s));
    for (uint8_t b : BigEndian({v.u, v.v})) bytes.push_back(b);
  }
  const ResourceRef buffer = Buffer(bytes, false);
  for (const Rgba& right : {kBlue, kGreen}) {
    const GlWorkCounts before = GlWorkCountsSoFar();
    Clear(0xFF000000);
    Bind(BindSlot::kVertexStream, buffer, 0, 24);
    Draw(13, 4);
    // Starts at vertex 4, so the two draws together read vertices 0 to 7. The second quad lies
    // over the right half of the first.
    Draw(13, 4, DrawKind::kStream, 4);
    const Image image = Frame();
    EXPECT_EQ(image.At(0, 0), kRed);
    EXPECT_EQ(image.At(3, 3), right);
    // Eight vertices of 24 bytes are 192 bytes, out of the 1536 in the buffer. The second frame
    // must upload the same amount again, since the buffer is the game's and its colours have
    // changed.
    EXPECT_EQ(Since(before).vertex_bytes, 8u * 24);
    // The game rewrites the second quad green between the frames.
    const uint32_t data = memory_.View<GfxResource>(buffer.address)->data;
    // Vertices 4 to 7 only, at their colour; for vertex 4 that is byte 4 * 24 + 12 = 108. The
    // first quad stays red in both frames.
    for (uint32_t v = 4; v < 8; ++v) memory_.Write<uint32_t>(data + v * 24 + 12, 0xFF00FF00);
  }
}

}  // namespace
}  // namespace rex::graphics::testing
