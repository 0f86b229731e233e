// The graphics and texture stand-ins: each call recorded with its
// arguments in order; buffers lockable in console memory; texture loads
// that fail for files that are not there.
#include <filesystem>

#include "console/gfx/gfx.h"
#include "console/gfx/recorder.h"
#include "console/sys/vfs.h"
#include "tests/console/console_fixture.h"
#include "tests/support/test_support.h"

namespace zt::console::testing {
namespace {

using rex::Call;

// These are plain numbers to the recorder: nothing is allocated at either address, and the tests
// only compare or pass them on.
constexpr uint32_t kDevice = 0x40001000;
constexpr uint32_t kFront = 0x40002000;

using GfxTest = ConsoleTest;

TEST_F(GfxTest, LoadingFrameIsRecordedInOrder) {
  uint32_t colour = Block(16);
  // Resolve takes the clear colour by address, so the four floats must be in console memory before
  // the call. Its record holds the address among the integers and the four values read from it
  // after the depth.
  for (uint32_t i = 0; i < 4; ++i) memory.Write<float>(colour + 4 * i, 0.25f);
  Call(ctx, addr::kGfxSetRenderTarget, kDevice, 0u, 0x40003000u);
  Call(ctx, addr::kGfxSetDepthStencilSurface, kDevice, 0u);
  // Device to colour fill the eight integer argument registers and 1.0 travels in a float
  // register, so 255 and 0 are the ninth and tenth integers and have to be fetched from the stack.
  Call(ctx, addr::kGfxResolve, kDevice, 256u, 0u, kFront, 0u, 0u, 0u, colour, 1.0f, 255u, 0u);
  Call(ctx, addr::kGfxPresentSimple, kDevice);
  Call(ctx, addr::kGfxPresent, kDevice, kFront, 0u);
  // The 0.5 stands between integer arguments here but is recorded apart, so the closing 0 moves up
  // to be the sixth integer.
  Call(ctx, addr::kGfxClear, kDevice, 0u, 0u, 15u, 0u, 0.5f, 0u);
  Call(ctx, addr::kGfxPrepareTitleLaunch, kDevice);

  // Integers are widened to 64 bits and floats to double. The values 1.0, 0.5 and 0.25 are exact
  // in binary, so they can be compared for equality.
  struct Expected {
    const char* name;
    std::vector<uint64_t> ints;
    std::vector<double> floats;
  };
  const Expected expected[] = {
      {"GfxSetRenderTarget", {kDevice, 0, 0x40003000}, {}},
      {"GfxSetDepthStencilSurface", {kDevice, 0}, {}},
      // the stencil and parameters come from stack slots, the depth from f1
      {"GfxResolve", {kDevice, 256, 0, kFront, 0, 0, 0, colour, 255, 0}, {1.0, 0.25, 0.25, 0.25, 0.25}},
      {"GfxPresentSimple", {kDevice}, {}},
      {"GfxPresent", {kDevice, kFront, 0}, {}},
      {"GfxClear", {kDevice, 0, 0, 15, 0, 0}, {0.5}},
      {"GfxPrepareTitleLaunch", {kDevice}, {}},
  };
  // Take hands over the calls and empties the recorder, which the last check of this test
  // confirms.
  std::vector<GfxCall> calls = platform().gfx().Take();
  // The count has to match before the loop, since it indexes the expected table by the recorded
  // calls.
  ASSERT_EQ(calls.size(), std::size(expected));
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].name, expected[i].name);
    EXPECT_EQ(calls[i].ints, expected[i].ints) << expected[i].name;
    EXPECT_EQ(calls[i].floats, expected[i].floats) << expected[i].name;
  }
  EXPECT_TRUE(platform().gfx().calls().empty());
}

TEST_F(GfxTest, VertexBufferIsFilledThroughItsLock) {
  uint32_t buffer = Call<uint32_t>(ctx, addr::kGfxCreateBuffer, 96u, 8u, 1u);
  ASSERT_NE(buffer, 0u);
  // Offset 0 with size 0 locks the whole buffer, here 96 bytes.
  uint32_t data = Call<uint32_t>(ctx, addr::kGfxLockBufferRange, buffer, 0u, 0u, 0u);
  ASSERT_NE(data, 0u);
  memory.Fill(data, 0xAB, 96);  // the whole buffer is there to write
  Call(ctx, addr::kGfxUnlockResource, buffer);
  // The offset must lie below the size: 96 is the first byte past the end and gives 0.
  EXPECT_EQ(GfxLockBufferRange(ctx, buffer, 96, 0, 0), 0u) << "outside the buffer";
  // The start at 90 is inside, but 90 + 8 = 98 runs past 96, so the whole range is refused rather
  // than shortened.
  EXPECT_EQ(GfxLockBufferRange(ctx, buffer, 90, 8, 0), 0u);
  uint32_t empty = GfxCreateBuffer(ctx, 0, 8, 1);
  ASSERT_NE(empty, 0u) << "a buffer of no bytes is made";
  EXPECT_EQ(GfxLockBufferRange(ctx, empty, 0, 0, 0), 0u) << "and has no bytes to lock";
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kGfxResourceRelease, buffer), 0u);
  EXPECT_EQ(GfxResourceRelease(ctx, buffer), 0u) << "a released resource is none";
  // The calls were never taken in this test, so the first record is still the creation with its
  // three arguments.
  EXPECT_EQ(platform().gfx().calls().front().ints, (std::vector<uint64_t>{96, 8, 1}));
}

TEST_F(GfxTest, TextureLoadsNeedTheFile) {
  zt::testing::TempDir dir;
  // A 1 x 1 DDS of 32-bit texels.
  std::string dds(128, '\0');
  dds.replace(0, 4, "DDS ");
  // DDS fields are little-endian, so the lowest byte goes first, unlike the big-endian words of
  // the console.
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) dds[at + i] = char(v >> (8 * i));
  };
  // The header's own size is 124, which with the four magic bytes makes the 128 allotted above;
  // the ones at 12 and 16 are height and width.
  put(4, 124);
  put(12, 1);
  put(16, 1);
  put(76, 32);
  put(80, 0x41);
  put(88, 32);
  // The four masks give red, green, blue and alpha a byte each of the 32-bit texel.
  put(92, 0x00FF0000);
  put(96, 0x0000FF00);
  put(100, 0x000000FF);
  put(104, 0xFF000000);
  dds += std::string("\x01\x02\x03\x04", 4);
  zt::testing::WriteFile(dir / "Spark.dds", dds);
  platform().vfs().Mount("game", dir.path());
  uint32_t out = Block(4);
  // The file was written as Spark.dds and is asked for in lower case, so the lookup must ignore
  // case.
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kTexLoadFromFileEx, kDevice, Text("game:\\spark.dds"), 0u, 0u, 0u, 0u,
                           0x1A200154u, 1u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u, 0u, 0u, out),
            kTexOk);
  uint32_t texture = memory.Read<uint32_t>(out);
  ASSERT_NE(texture, 0u);
  EXPECT_EQ(memory.View<GfxTextureHeader>(texture)->format, 0x1A200154u);
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kTexLoadFromFile, kDevice, Text("game:\\missing.tga"), out), kTexFileNotFound);
  // The parent step would leave the mounted folder, and it answers just like a file that is
  // missing.
  EXPECT_EQ(TexLoadFromFile(ctx, kDevice, Text("game:\\..\\Spark.dds"), out), kTexFileNotFound);
  std::vector<GfxCall> calls = platform().gfx().calls();
  // The two failed loads are recorded as well as the good one.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].text, "game:\\spark.dds");
  // The path counts as an integer too, by its address, besides being kept as text.
  EXPECT_EQ(calls[0].ints.size(), 14u);
  EXPECT_EQ(calls[0].ints[13], out) << "the last argument came from a stack slot";
}

}  // namespace
}  // namespace zt::console::testing
