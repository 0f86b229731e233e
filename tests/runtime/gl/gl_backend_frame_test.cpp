// The back-end's frames: clears and presents on the render thread, one
// frame in flight, and the end of the render thread.
#include "tests/runtime/gl/gl_backend_fixture.h"

namespace rex::graphics::testing {
namespace {

using GlBackendFrame = GlBackendTest;

TEST_F(GlBackendFrame, PresentsTheClearedTargetAndCountsFrames) {
  Target(8, 4);
  for (uint32_t colour : {0xFF102030u, 0x80FF0000u}) {
    Clear(colour);
    const Image image = Frame();
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.height, 4);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 8; ++x) {
        const std::array<uint8_t, 4> want = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour),
                                             uint8_t(colour >> 24)};
        ASSERT_EQ(image.At(x, y), want) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(surface_->frames(), (std::vector<uint64_t>{0, 1}));
  EXPECT_FALSE(surface_->gl_error());
}

TEST_F(GlBackendFrame, AStoppedBackEndTakesFurtherFramesAsNoOps) {
  Target(4, 4);
  Clear(0xFF00FF00);
  Frame();
  // A frame submitted but not yet presented when the window closes.
  Clear(0xFFFF0000);
  Bind(BindSlot::kColourTarget, target_);
  Resolve(present_texture_);
  list_.commands.emplace_back(PresentCommand{present_texture_});
  Submit(true);
  StopGlBackend(*backend_);
  Clear(0xFF0000FF);
  list_.commands.emplace_back(PresentCommand{present_texture_});
  Submit(true);  // returns at once
  EXPECT_LE(surface_->frames().size(), 2u);
  backend_.reset();
}

TEST(GlBackendStart, ASurfaceWithoutAContextIsRefusedWithItsReason) {
  struct NoContext : GlSurface {
    bool MakeContextCurrent(std::string* error) override {
      *error = "no display";
      return false;
    }
    void Present(uint32_t, int, int, uint64_t) override {}
    void ReleaseContext() override {}
  };
  std::string error;
  EXPECT_EQ(CreateGlBackend(std::make_shared<NoContext>(), {}, &error), nullptr);
  EXPECT_EQ(error, "no display");
}

}  // namespace
}  // namespace rex::graphics::testing
