// The pre-render view tables: the stored product and its transpose, the
// 64 bytes the copies write, view B looking along y, and table B left zero
// while its resources are missing.
#include <cmath>
#include <cstring>
#include <vector>

#include "game/guest/render/prerender_views.h"
#include "runtime/rex/memory/memory.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using render::PrerenderTarget;
using scene::Mat4;

class PrerenderViewsTest : public CoreTest {
 protected:
  PrerenderTarget& T(const image::Address& a) { return *memory().View<PrerenderTarget>(image::Read(a)); }
  Mat4 M(const scene::Matrix4& m) { return scene::Load(m); }
  static bool Same(const Mat4& a, const Mat4& b) { return std::memcmp(&a, &b, sizeof(Mat4)) == 0; }
  // Copies into a block with guard bytes around it; answers the block.
  std::vector<uint8_t> CopyWithGuards(uint32_t (*copy)(rex::PPCContext&, uint32_t)) {
    const uint32_t block = Block(64 + 32);
    memory().Fill(block, 0xEE, 96);
    EXPECT_EQ(copy(ctx(), block + 16), block + 16);
    std::vector<uint8_t> bytes(96);
    memory().ReadBytes(block, bytes.data(), 96);
    return bytes;
  }
};

TEST_F(PrerenderViewsTest, TableAHoldsTheProductAndItsTranspose) {
  render::FillPrerenderViewTableA(ctx());
  const PrerenderTarget& a = T(image::kPrerenderTargetA);
  const render::PrerenderView v = render::PrerenderViewA(memory());
  EXPECT_TRUE(Same(M(a.view), v.view));
  EXPECT_TRUE(Same(M(a.projection), v.projection));
  const Mat4 product = scene::Multiply4x4(v.view, v.projection);
  EXPECT_TRUE(Same(M(a.viewProjection), product));
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(float(a.viewProjectionT.m[i][j]), product.m[j][i]) << i << j;
  }
  EXPECT_EQ(v.projection.m[3][3], 1.0f);
  EXPECT_EQ(v.projection.m[3][2], image::Read(memory(), image::kViewAOffsetZ));
  // The eye, raised above the anchor, maps to the view's origin.
  const scene::Vec3 eye{image::Read(memory(), image::kSceneShadingVectors[4]),
                        image::Read(memory(), image::kSceneShadingVectors[5]) + image::Read(memory(), image::kViewAHeight),
                        image::Read(memory(), image::kSceneShadingVectors[6])};
  const scene::Vec3 origin = scene::TransformPoint(v.view, eye);
  EXPECT_NEAR(origin.x, 0.0f, 1e-3f);
  EXPECT_NEAR(origin.y, 0.0f, 1e-3f);
  EXPECT_NEAR(origin.z, 0.0f, 1e-3f);
  // The copy is exactly those 64 bytes.
  const std::vector<uint8_t> bytes = CopyWithGuards(&render::CopyPrerenderMatrixA);
  EXPECT_EQ(std::memcmp(bytes.data() + 16, &a.viewProjectionT, 64), 0);
  for (int i : {0, 15, 80, 95}) EXPECT_EQ(bytes[size_t(i)], 0xEE) << i;
}

TEST_F(PrerenderViewsTest, SetPrerenderViewTableAStoresWhatItIsGiven) {
  const uint32_t view = Block(64), projection = Block(64);
  Mat4 a{}, b{};
  for (int i = 0; i < 16; ++i) {
    a.m[i / 4][i % 4] = float(i + 1);
    b.m[i / 4][i % 4] = float(i % 5) - 2.0f;
  }
  scene::StoreMatrix(memory(), view, a);
  scene::StoreMatrix(memory(), projection, b);
  render::SetPrerenderViewTableA(ctx(), view, projection);
  const PrerenderTarget& t = T(image::kPrerenderTargetA);
  EXPECT_TRUE(Same(M(t.viewProjection), scene::Multiply4x4(a, b)));
  EXPECT_TRUE(Same(M(t.viewProjectionT), scene::Transpose(scene::Multiply4x4(a, b))));
}

TEST_F(PrerenderViewsTest, TableBLooksAlongYAndWaitsForItsResources) {
  // Not created: nothing is filled, the accessors give 0 and a zero matrix.
  render::FillPrerenderViewTableB(ctx());
  EXPECT_EQ(render::GetPrerenderTextureB(ctx()), 0u);
  const std::vector<uint8_t> zero = CopyWithGuards(&render::CopyPrerenderMatrixB);
  for (int i = 16; i < 80; ++i) ASSERT_EQ(zero[size_t(i)], 0) << i;
  PrerenderTarget& b = T(image::kPrerenderTargetB);
  b.surface = 0x1234;
  render::FillPrerenderViewTableB(ctx());
  EXPECT_EQ(float(b.view.m[3][3]), 0.0f) << "the surface alone is not enough";

  b.texture = 0x5678;
  render::FillPrerenderViewTableB(ctx());
  EXPECT_EQ(render::GetPrerenderTextureB(ctx()), 0x5678u);
  const Mat4 view = M(b.view);
  EXPECT_EQ(view.m[0][2], 0.0f);
  EXPECT_FLOAT_EQ(std::fabs(view.m[1][2]), 1.0f);
  EXPECT_EQ(view.m[2][2], 0.0f);
  // The projection's y scale is view A's x scale.
  EXPECT_EQ(float(b.projection.m[1][1]), image::Read(memory(), image::kViewAScaleX));
  const Mat4 product = scene::Multiply4x4(view, M(b.projection));
  EXPECT_TRUE(Same(M(b.viewProjectionT), scene::Transpose(product)));
}

}  // namespace
}  // namespace zt::guest::testing
