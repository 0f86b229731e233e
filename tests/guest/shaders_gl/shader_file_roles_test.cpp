// The programs standing in for the game's shader files: found under the
// synthetic copy's tags, each triple links, and they draw what the sprite
// passes need.
#include <gtest/gtest.h>

#include "console/gfx/shader_container.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/shaders/builtin_programs.h"
#include "game/guest/shaders/shader_file_roles.h"
#include "tests/guest/shaders_gl/program_rig.h"

namespace zt::guest::shaders {
namespace {

using namespace zt::guest::shaders::testing;
using rex::graphics::ProgramSource;

// The role's program as the registry gives it for the synthetic copy's file.
// `stage` 1 picks a vertex role, 0 a pixel role, -1 either (a file of one
// role).
ProgramSource Registered(const rex::graphics::ProgramRegistry& registry, const image::String& file, int stage = -1) {
  for (const ShaderFileRole& role : ShaderFileRoles()) {
    // The role is matched by the address of the `image` constant, not by its text, so a caller has
    // to pass the constant itself. With stage -1 the first role listed for that file is taken; an
    // interface name serves both a vertex and a pixel role, so it needs 1 or 0 to tell them apart.
    if (role.file != &file || (stage >= 0 && role.vertex != (stage == 1))) continue;
    const std::vector<uint8_t> bytes = ShaderFileContainer(role);
    const auto info = console::ReadShaderContainer(bytes);
    EXPECT_TRUE(info.has_value());
    // gtest's ASSERT macros return without a value and cannot be used in this function, so a
    // failed expectation leaves the loop by hand. It then reaches the failure after the loop too,
    // and the caller gets an empty program.
    if (!info) break;
    const auto program = registry.Find(console::ShaderKey(bytes, *info));
    EXPECT_TRUE(program.has_value()) << file.role;
    if (!program) break;
    EXPECT_EQ(program->stage == rex::graphics::ProgramStage::kVertex, role.vertex) << file.role;
    EXPECT_TRUE(program->inferred);
    return *program;
  }
  ADD_FAILURE() << "no role for " << file.role;
  return {};
}

TEST(ShaderFileRoles, SyntheticFilesFindTheirProgramsAndEachTripleLinks) {
  rex::graphics::ProgramRegistry registry;
  RegisterShaderFilePrograms(registry);
  EXPECT_EQ(registry.size(), ShaderFilePrograms().size() + PlayerShaderFileHashes().size());
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  struct Pair {
    const image::String *vertex, *pixel;
  };
  // Vertex file B appears twice because two pixel files are linked behind it.
  for (const Pair& pair : {Pair{&image::kShaderFileVertexA, &image::kShaderFilePixelA},
                           Pair{&image::kShaderFileVertexB, &image::kShaderFilePixelB1},
                           Pair{&image::kShaderFileVertexB, &image::kShaderFilePixelB2},
                           Pair{&image::kShaderFileVertexC, &image::kShaderFilePixelC}}) {
    const ProgramSource vs = Registered(registry, *pair.vertex), ps = Registered(registry, *pair.pixel);
    std::string error;
    EXPECT_TRUE(rig.Links(vs, &ps, &error)) << pair.vertex->role << ": " << error;
  }
}

TEST(ShaderFileRoles, QuadAndPointProgramsDrawTextureTimesColour) {
  rex::graphics::ProgramRegistry registry;
  RegisterShaderFilePrograms(registry);
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  Constants c;
  // One register per clip component. Point (1, 2, 3, 1) gives x = 2 + 1 = 3, y = 6 - 1 = 5, z =
  // 1.5 and w = 0.3 + 1 = 1.3. The last row makes w depend on z, so a program that simply wrote 1
  // there would fail.
  c.Rows(0, {{2, 0, 0, 1}, {0, 3, 0, -1}, {0, 0, 0.5f, 0}, {0, 0, 0.1f, 1}});
  c.Set(4, {9, 9, 9, 9}).Set(5, {9, 9, 9, 9}).Set(7, {9, 9, 9, 9});  // the sprites' constants change nothing
  const std::vector<F4> p = {{1, 2, 3, 1}, {-4, 0, 10, 1}};
  const std::vector<F4> colour = {{1, 0.5f, 0.25f, 1}, {0, 0, 1, 0.5f}};
  const std::vector<F4> size = {{8, 0, 0, 1}, {2.5f, 0, 0, 1}};
  auto clip = [&](F4 q) { return F4{Dot(q, c[0]), Dot(q, c[1]), Dot(q, c[2]), Dot(q, c[3])}; };

  // Both point programs take position, colour and size in that order; the size travels in the
  // third input's x and comes out as the point size, while the colour goes to r0.
  for (const image::String* file : {&image::kShaderFileVertexB, &image::kShaderFileVertexC}) {
    const auto out = rig.RunVertex(Registered(registry, *file), {p, colour, size}, c);
    ASSERT_EQ(out.size(), 2u);
    for (size_t v = 0; v < 2; ++v) {
      EXPECT_TRUE(Near(out[v].position, clip(p[v])));
      EXPECT_TRUE(Near(out[v].r[0], colour[v]));
      EXPECT_FLOAT_EQ(out[v].point_size, size[v].x);
    }
  }
  const std::vector<F4> uv = {{0.25f, 0.75f, 0, 1}, {1, 0, 0, 1}};
  const auto quad = rig.RunVertex(Registered(registry, image::kShaderFileVertexA), {p, colour, uv}, c);
  ASSERT_EQ(quad.size(), 2u);
  EXPECT_TRUE(Near(quad[0].position, clip(p[0])));
  // The quad program has its own register layout: the texture coordinate is in r0 and the colour
  // in r1, and its third input is a coordinate instead of a size. Only two components of r0 count,
  // hence the mask 3.
  EXPECT_TRUE(Near(quad[0].r[0], uv[0], 3));
  EXPECT_TRUE(Near(quad[0].r[1], colour[0]));

  const Texture quadrants{0, rex::graphics::SamplerDimension::k2D, 2, 2, 1,
                          {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}}};
  std::array<F4, 16> v{};
  // Follows the quad layout, coordinate then colour. On a 2 x 2 texture (0.75, 0.25) falls in
  // column 1 of row 0, the green texel, so the result should be (0, 1, 0, 1) * (0.5, 1, 0.5, 1) =
  // (0, 1, 0, 1).
  v[0] = {0.75f, 0.25f}, v[1] = {0.5f, 1, 0.5f, 1};
  const auto pixel = rig.RunPixel(Registered(registry, image::kShaderFilePixelA), v, {}, {quadrants});
  ASSERT_TRUE(pixel.has_value());
  EXPECT_TRUE(Near(*pixel, quadrants.At(0.75f, 0.25f) * v[1]));

  Constants pixel_constants;
  pixel_constants.Set(6, {9, 9, 9, 9});
  // For the point programs r0 is the colour, and the coordinate comes from the point itself.
  v[0] = {0.5f, 0.25f, 1, 0.5f};
  for (const image::String* file : {&image::kShaderFilePixelB1, &image::kShaderFilePixelB2, &image::kShaderFilePixelC}) {
    // A point of 2 pixels over a 2 x 2 target puts one texel under each pixel, so pixel and texel
    // share an index and a flipped or swapped axis shows up. Pixel 3 is the 0.5 texel times the
    // colour: (0.25, 0.125, 0.5, 0.25).
    const auto pixels = rig.RunPoint(Registered(registry, *file), v, pixel_constants, {quadrants}, 2);
    ASSERT_EQ(pixels.size(), 4u);
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(Near(pixels[size_t(j * 2 + i)], quadrants.texels[size_t(j * 2 + i)] * v[0])) << i << "," << j;
      }
    }
  }
}

TEST(ShaderFileRoles, InterfacePairsProjectAndTextureTheirQuads) {
  rex::graphics::ProgramRegistry registry;
  RegisterShaderFilePrograms(registry);
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  // The interface's projection: units times c0 plus c1, depth 0.
  Constants c;
  // Position (640, 480) gives x = 640 * 0.00234375 - 0.75 = 0.75 and y = -480 / 240 + 1 = -1,
  // while the origin lands on (-0.75, 1). The inputs' z of 3 and -2 must not reach the depth, and
  // c2 holds 9s because it must not matter.
  c.Set(0, {0.00234375f, -1.0f / 240, 0, 0}).Set(1, {-0.75f, 1, 0, 0}).Set(2, {9, 9, 9, 9});
  const std::vector<F4> p = {{0, 0, 3, 1}, {640, 480, -2, 1}};
  const std::vector<F4> colour = {{1, 0.5f, 0.25f, 1}, {0, 0, 1, 0.5f}};
  const std::vector<F4> uv0 = {{0.25f, 0.75f, 0, 1}, {1, 0, 0, 1}}, uv1 = {{0.5f, 0.125f, 0, 1}, {0, 1, 0, 1}};
  const F4 expected[2] = {{-0.75f, 1, 0, 1}, {0.75f, -1, 0, 1}};
  for (const image::String* name : {&image::kUiShaderName0, &image::kUiShaderName1}) {
    SCOPED_TRACE(name->text);
    const ProgramSource vs = Registered(registry, *name, 1), ps = Registered(registry, *name, 0);
    std::string error;
    EXPECT_TRUE(rig.Links(vs, &ps, &error)) << error;
    const auto out = rig.RunVertex(vs, {p, colour, uv0, uv1}, c);
    ASSERT_EQ(out.size(), 2u);
    for (size_t v = 0; v < 2; ++v) {
      EXPECT_TRUE(Near(out[v].position, expected[v])) << v;
      // The two coordinate pairs share r0, the first in xy and the second in zw: vertex 0 gives
      // (0.25, 0.75, 0.5, 0.125).
      EXPECT_TRUE(Near(out[v].r[0], F4{uv0[v].x, uv0[v].y, uv1[v].x, uv1[v].y})) << v;
      EXPECT_TRUE(Near(out[v].r[1], colour[v])) << v;
    }
  }
  const Texture t0{0, rex::graphics::SamplerDimension::k2D, 2, 2, 1,
                   {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}}};
  const Texture t1{1, rex::graphics::SamplerDimension::k2D, 2, 2, 1,
                   {{0.5f, 1, 1, 1}, {1, 0.25f, 1, 1}, {1, 1, 0.5f, 1}, {1, 1, 1, 0.25f}}};
  std::array<F4, 16> v{};
  v[0] = {0.75f, 0.25f, 0.25f, 0.75f}, v[1] = {0.5f, 1, 0.5f, 1};
  Constants pixel_constants;
  pixel_constants.Set(0, {9, 9, 9, 9}).Set(1, {9, 9, 9, 9}).Set(2, {9, 9, 9, 9});  // taken, not read
  // Both textures are bound for both programs, but this one is expected to use only t0, at r0's
  // xy, times the colour in r1.
  const auto one = rig.RunPixel(Registered(registry, image::kUiShaderName0, 0), v, pixel_constants, {t0, t1});
  ASSERT_TRUE(one.has_value());
  EXPECT_TRUE(Near(*one, t0.At(0.75f, 0.25f) * v[1]));
  // The second program also reads t1 at r0's zw and multiplies both texels with the colour.
  const auto two = rig.RunPixel(Registered(registry, image::kUiShaderName1, 0), v, pixel_constants, {t0, t1});
  ASSERT_TRUE(two.has_value());
  EXPECT_TRUE(Near(*two, t0.At(0.75f, 0.25f) * t1.At(0.25f, 0.75f) * v[1]));
}

}  // namespace
}  // namespace zt::guest::shaders
