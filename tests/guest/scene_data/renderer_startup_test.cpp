// The renderer's start-up: its order, the point field, and the texture
// files that do not load.
#include <cmath>
#include <vector>

#include "console/crt/runtime_library.h"
#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "game/guest/render/generated_textures.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/renderer_startup.h"
#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/memory/heap.h"
#include "tests/guest/scene_data/scene_fixture.h"

namespace zt::guest::testing {
namespace {

class RendererStartupTest : public SceneTest {
 protected:
  std::vector<uint8_t> Field() {
    const uint32_t data = Block(render::kPointFieldBytes);
    render::FillPointField(ctx(), data);
    std::vector<uint8_t> bytes(render::kPointFieldBytes);
    memory().ReadBytes(data, bytes.data(), uint32_t(bytes.size()));
    return bytes;
  }
};

TEST_F(RendererStartupTest, ThePointFieldIsFourThousandPointsOnASphereTheSameFromOneRandState) {
  console::CrtSrand(ctx(), 3);
  std::vector<int32_t> r;
  for (int i = 0; i < 4; ++i) r.push_back(console::CrtRand(ctx()));
  console::CrtSrand(ctx(), 3);
  const std::vector<uint8_t> a = Field();
  console::CrtSrand(ctx(), 3);
  const std::vector<uint8_t> b = Field();
  EXPECT_EQ(a.size(), 128000u);
  EXPECT_EQ(a, b);
  // The first vertex from the first four values.
  auto f = [&](size_t at) {
    uint32_t w = uint32_t(a[at]) << 24 | uint32_t(a[at + 1]) << 16 | uint32_t(a[at + 2]) << 8 | a[at + 3];
    return std::bit_cast<float>(w);
  };
  const float x = std::fma(float(r[0]), 1.0f / 16384, -1.0f), h = std::fma(float(r[1]), 1.0f / 32768, 0.125f);
  const float z = std::fma(float(r[2]), 1.0f / 16384, -1.0f);
  const float len = float(std::sqrt(double(std::fma(x, x, std::fma(z, z, h * h)))));
  EXPECT_EQ(f(0), 500.0f * (x * (1.0f / len)));
  EXPECT_EQ(f(4), 500.0f * (h * (1.0f / len)));
  EXPECT_NEAR(std::sqrt(f(0) * f(0) + f(4) * f(4) + f(8) * f(8)), 500.0f, 0.01f);
  const float t = float(r[3]) * (1.0f / 32768);
  EXPECT_EQ(f(12), f(16));
  EXPECT_EQ(f(28), std::fma(t, 2.0f, 1.0f));
}

TEST_F(RendererStartupTest, StartUpRunsInItsOrderAndMissingTextureFilesAreLoggedAndLeftZero) {
  rex::LogCapture capture;
  UseBundle({});
  WriteScene(tools::SceneFileSpec{});
  WriteGameTexture(Relative(image::kFallbackMeshTextureFile));
  Record(image::kGameDebugPrint, [&](rex::PPCContext& c) { log.Add(Text(uint32_t(c.r[3]))); });
  console::platform().gfx().set_enabled(true);
  console::platform().gfx().Clear();
  render::InitRenderer(ctx());
  std::vector<std::string> order;
  for (const auto& c : console::platform().gfx().calls()) {
    if (c.name == "GfxCreateTexture" || c.name == "GfxCreateIndexBuffer" || c.name == "GfxCreateBuffer" ||
        c.name.rfind("TexLoadFromFile", 0) == 0 || c.name == "GfxCreateVertexShader") {
      const std::string tag = c.name + (c.name == "GfxCreateTexture" ? ":" + std::to_string(c.ints.back()) : "");
      if (order.empty() || order.back() != tag) order.push_back(tag);
    }
  }
  console::platform().gfx().set_enabled(false);
  const std::vector<std::string> expected = {
      "GfxCreateVertexShader", "GfxCreateTexture:17", "GfxCreateTexture:3", "GfxCreateIndexBuffer",
      "GfxCreateBuffer",       "TexLoadFromFileB",    "TexLoadFromFile",    "GfxCreateBuffer",
      "GfxCreateTexture:20"};
  EXPECT_EQ(order, expected);
  std::vector<std::string> progress;
  for (const std::string& s : log.calls()) {
    if (s.rfind("renderer:", 0) == 0) progress.push_back(s);
  }
  EXPECT_EQ(progress.size(), 5u);
  EXPECT_NE(memory().Read<uint32_t>(image::Read(image::kGeneratedTexturesPtr)), 0u);
  EXPECT_NE(Global(image::kFallbackMeshTextureGlobal), 0u);
  EXPECT_EQ(Global(image::kSceneFileTextureGlobal), 0u);
  EXPECT_TRUE(capture.Contains("scene_cube.dds"));
  EXPECT_NE(Global(image::kPointFieldBufferGlobal), 0u);
  EXPECT_EQ(memory().View<console::GfxResource>(Global(image::kPointFieldBufferGlobal))->size, 128000u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_NE(memory().Read<uint32_t>(image::Read(image::kColourHistoryTexturesGlobal) + 4 * i), 0u);
}

TEST_F(RendererStartupTest, TheGeneratedTexturesObjectComesFromTheConsolesOperatorNew) {
  // With the heap spent just before it, the object's 16 bytes are the
  // first ask: operator new ends the game rather than storing a null.
  UseBundle({});
  WriteScene(tools::SceneFileSpec{});
  std::vector<uint32_t> taken;
  const std::string first = image::Read(memory(), image::kRendererProgress[0]);
  Record(image::kGameDebugPrint, [&](rex::PPCContext& c) {
    if (Text(uint32_t(c.r[3])) != first) return;
    for (uint32_t size = 1u << 28; size >= 16; size /= 2) {
      while (uint32_t a = memory().heap().Allocate(size)) taken.push_back(a);
    }
  });
  std::vector<uint32_t> asked;
  console::platform().set_out_of_memory_handler([&](uint32_t size) { asked.push_back(size); });
  EXPECT_THROW(render::InitRenderer(ctx()), rex::kernel::ThreadExit);
  console::platform().set_out_of_memory_handler(nullptr);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), 16u);
  for (uint32_t a : taken) memory().heap().Free(a);
}

}  // namespace
}  // namespace zt::guest::testing
