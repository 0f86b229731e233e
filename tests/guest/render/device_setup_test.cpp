// The device set-up: the target sizes derived from each video mode, the
// present parameters, the recorded creation order with its arguments, the
// depth-as-colour headers and the end of the game when a target cannot be
// made; the creation wrappers' arguments.
#include <cstring>

#include "console/exports.h"
#include "console/gfx/gfx.h"
#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/resource_wrappers.h"
#include "runtime/rex/ui/message_box.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using render::RenderConfig;
using render::RenderTargets;
using render::TargetDesc;

// Fixture for the set-up tests. A test puts a video mode on the platform, runs the set-up and
// checks it from two sides: the records it leaves in guest memory, read through Config and
// Targets, and the library calls the recorder kept, read through Calls. The mode has to be set
// first, because the sizes come from the mode in force when the set-up runs.
class DeviceSetupTest : public CoreTest {
 protected:
  void SetMode(uint32_t width, uint32_t height, bool wide) {
    console::VideoModeInfo mode;
    mode.width = width;
    mode.height = height;
    mode.widescreen = wide;
    console::platform().set_video_mode(mode);
  }
  // The image global holds the guest address of the record, so two steps are needed: read the
  // address, then view the record there. Targets works the same way.
  const RenderConfig& Config() { return *memory().View<RenderConfig>(image::Read(image::kRenderConfig)); }
  const RenderTargets& Targets() {
    return *memory().View<RenderTargets>(image::Read(image::kRenderTargetsGlobal));
  }
  // Returned by value, so the list a test holds is a snapshot that later library calls do not
  // lengthen.
  std::vector<console::GfxCall> Calls() { return console::platform().gfx().calls(); }
};

// The defaulted comparison lets one expectation check width and height together.
struct Size {
  uint32_t w, h;
  bool operator==(const Size&) const = default;
};
Size Of(const TargetDesc& d) { return {d.width, d.height}; }

TEST_F(DeviceSetupTest, BuildPresentParametersDerivesEveryTargetFromTheVideoMode) {
  struct Case {
    uint32_t w, h;
    bool wide;
    Size back, main, reflection, blur, quarter;
  };
  // The back buffer keeps the mode's size except at 1920 x 1080, which becomes 1280 x 720 when
  // wide and 1280 x 1024 when not. Main is 1024 x 512, but 640 x 480 in the smallest mode.
  // Reflection is half of main on each side; blur is half and quarter a fourth of the back buffer:
  // 1024 x 768 gives 512 x 384 and 256 x 192.
  const Case cases[] = {
      {1280, 720, true, {1280, 720}, {1024, 512}, {512, 256}, {640, 360}, {320, 180}},
      {1280, 1024, false, {1280, 1024}, {1024, 512}, {512, 256}, {640, 512}, {320, 256}},
      {1920, 1080, true, {1280, 720}, {1024, 512}, {512, 256}, {640, 360}, {320, 180}},
      {1920, 1080, false, {1280, 1024}, {1024, 512}, {512, 256}, {640, 512}, {320, 256}},
      {640, 480, false, {640, 480}, {640, 480}, {320, 240}, {320, 240}, {160, 120}},
      {1024, 768, false, {1024, 768}, {1024, 512}, {512, 256}, {512, 384}, {256, 192}},
  };
  const uint32_t config = image::Read(image::kRenderConfig);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << (c.wide ? " wide" : ""));
    SetMode(c.w, c.h, c.wide);
    // The fill wipes the previous case's results and marks every byte, so a field the set-up fails
    // to write shows up as 0xCD and the bytes it must leave alone can be recognised afterwards.
    memory().Fill(config, 0xCD, sizeof(RenderConfig));
    render::BuildPresentParameters(ctx(), config);
    const RenderConfig& r = Config();
    EXPECT_EQ(r.wideScreen, c.wide ? 1 : 0);
    EXPECT_EQ(Of(r.frameDesc), c.back);
    EXPECT_EQ(Of(r.mainDesc), c.main);
    EXPECT_EQ(Of(r.reflectionDesc), c.reflection);
    EXPECT_EQ(Of(r.blurDesc), c.blur);
    // Glow, sprite and flash share one size, a fourth of the back buffer on each side.
    for (const TargetDesc* d : {&r.glowDesc, &r.spriteDesc, &r.flashDesc}) EXPECT_EQ(Of(*d), c.quarter);
    const TargetDesc* all[] = {&r.frameDesc, &r.glowDesc, &r.reflectionDesc, &r.blurDesc,
                               &r.spriteDesc, &r.flashDesc, &r.mainDesc};
    // Entry i belongs to all[i], so both lists must keep the same order: glow has 2, reflection
    // and main have 1, the other four have 0.
    const uint32_t samples[] = {0, 2, 1, 0, 0, 0, 1};
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(all[i]->format, 0x18280106u);
      EXPECT_EQ(all[i]->multisample, samples[i]);
    }
    EXPECT_EQ(r.depthFormat, 0x2D200196u);
    EXPECT_EQ(r.reflectionDepthFormat, 0x2D200196u);
    // The ratio follows the chosen back buffer, not the video mode: 1920 x 1080 without wide gives
    // 1280 / 1024 = 1.25. Both sides divide as floats, so an exact comparison holds.
    EXPECT_EQ(float(r.aspectRatio), float(c.back.w) / float(c.back.h));
    // The reserved words between the formats and the aspect ratio are not the set-up's.
    EXPECT_EQ(memory().Read<uint8_t>(config + 124), 0xCD);
    // Only the two ends of the run are probed: byte 124 is its first and byte 287 its last, with
    // the aspect ratio following at 288.
    EXPECT_EQ(memory().Read<uint8_t>(config + 287), 0xCD);
  }
}

TEST_F(DeviceSetupTest, ThePresentParametersGiveTheBackBufferSizeAndTheFixedWords) {
  // The 124-byte block as the platform receives it; the set-up stops there.
  struct Stop {};
  std::vector<uint32_t> words;
  // The handler stands in for the library's device creation. r7 carries the fifth argument, the
  // guest address of the present parameters, which are copied out here before the throw unwinds
  // the set-up.
  Record(console::addr::kGfxCreateDevice, "create device", [&](rex::PPCContext& c) {
    // The handler runs once per case, so the words of the case before must go first.
    words.clear();
    for (uint32_t i = 0; i < 124; i += 4) words.push_back(memory().Read<uint32_t>(uint32_t(c.r[7]) + i));
    throw Stop();
  });
  struct Case {
    uint32_t w, h;
    bool wide;
    Size back;
  };
  const Case cases[] = {{1280, 720, true, {1280, 720}},
                        {1920, 1080, true, {1280, 720}},
                        {1280, 1024, false, {1280, 1024}},
                        {640, 480, false, {640, 480}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
    SetMode(c.w, c.h, c.wide);
    // Expecting Stop also proves that the set-up reached device creation; if it did not, the words
    // would be left over from an earlier case.
    EXPECT_THROW(render::InitGraphicsDevice(ctx()), Stop);
    // 124 bytes make 31 words. A wrong count ends the test here.
    ASSERT_EQ(words.size(), 31u);
    // Starting from zeros means that every word not set below is required to be zero.
    std::vector<uint32_t> expected(31, 0);
    expected[0] = c.back.w;
    expected[1] = c.back.h;
    // The offsets are in bytes and are divided by 4 to index the words: 0x34 is word 13 and 0x5C
    // is word 23. Spelling out the first pair gives the whole list its element type.
    for (auto [offset, value] : {std::pair{0x34u, 1u}, {0x38u, 1u}, {0x3Cu, 1u}, {0x4Cu, 0x8000u},
                                 {0x54u, 0x400000u}, {0x5Cu, 0x20u}}) {
      expected[offset / 4] = value;
    }
    EXPECT_EQ(words, expected);
  }
}

TEST_F(DeviceSetupTest, RenderGlobalsConstructKeepsOnlyTheAspectRatio) {
  const uint32_t config = image::Read(image::kRenderConfig);
  // A non-zero fill is needed to tell bytes the constructor cleared from bytes it never touched.
  memory().Fill(config, 0xAB, sizeof(RenderConfig));
  render::RenderGlobalsConstruct(ctx(), config);
  // The assertion stops at the first byte that was not cleared and prints its offset, rather than
  // reporting up to 288 failures.
  for (uint32_t i = 0; i < 288; ++i) ASSERT_EQ(memory().Read<uint8_t>(config + i), 0) << i;
  EXPECT_EQ(memory().Read<uint32_t>(config + 288), 0xABABABABu);
}

TEST_F(DeviceSetupTest, InitGraphicsDeviceCreatesTheDeviceAndTargetsInOrder) {
  SetMode(1280, 720, true);
  // The checks below index the calls from 0, so anything recorded earlier has to be dropped.
  console::platform().gfx().Clear();
  render::InitGraphicsDevice(ctx());

  const uint32_t device = memory().View<render::RenderDevice>(image::Read(image::kRenderDeviceGlobal))->device;
  ASSERT_NE(device, 0u);
  using Ints = std::vector<uint64_t>;
  const uint64_t colour = 0x18280106, depth = 0x2D200196;
  // {name, arguments}: the device's present parameters and out word are
  // checked apart; surfaces by all but their parameter record.
  std::vector<std::pair<std::string, Ints>> expected = {
      {"GfxSurfaceTileSize", {512, 256, colour, 1}},
      {"GfxSurfaceTileSize", {1024, 512, colour, 1}},
  };
  // Appends one expected creation, so the order of these helper calls is the order required of the
  // set-up. Only size and format vary; the other arguments are the fixed ones of
  // CreateRenderTexture.
  auto texture = [&](uint64_t w, uint64_t h, uint64_t format) {
    expected.push_back({"GfxCreateTexture", {w, h, 1, 1, 0, format, 0, 3}});
  };
  for (int i = 0; i < 4; ++i) texture(1280, 720, colour);  // three front buffers, the frame copy
  // From here the textures run in the order of the handles list further down, from mainColour to
  // flashTexture.
  texture(1024, 512, colour);
  texture(320, 180, colour);
  texture(512, 256, colour);
  texture(1024, 512, depth);
  texture(512, 256, depth);
  texture(640, 360, colour);
  texture(320, 180, colour);
  texture(320, 180, colour);
  auto surface = [&](uint64_t w, uint64_t h, uint64_t format, uint64_t samples) {
    expected.push_back({"GfxCreateTextureB", {w, h, format, samples}});
  };
  // Main colour and depth come first, then frame, glow, reflection colour and depth, blur, sprite
  // and flash. The last argument repeats the multisample value of each target's description, such
  // as 2 for glow.
  surface(1024, 512, colour, 1);
  surface(1024, 512, depth, 1);
  surface(1280, 720, colour, 0);
  surface(320, 180, colour, 2);
  surface(512, 256, colour, 1);
  surface(512, 256, depth, 1);
  surface(640, 360, colour, 0);
  surface(320, 180, colour, 0);
  surface(320, 180, colour, 0);

  std::vector<console::GfxCall> calls = Calls();
  // One device creation, 23 expected calls and 5 closing ones make 29. The assertion keeps the
  // indexing below in range; calls after those are allowed and not examined.
  ASSERT_GE(calls.size(), 1 + expected.size() + 5);
  EXPECT_EQ(calls[0].name, "GfxCreateDevice");
  EXPECT_EQ(calls[0].ints[0], 0u);
  EXPECT_EQ(calls[0].ints[1], 1u);
  EXPECT_EQ(calls[0].ints[2], 0u);
  EXPECT_EQ(calls[0].ints[3], 1u);
  // The library writes the new device into the first word of the render device record, the same
  // word the device was read from above. Argument 4, the address of the present parameters, is
  // left out because another test covers its contents.
  EXPECT_EQ(calls[0].ints[5], image::Read(image::kRenderDeviceGlobal));
  std::vector<uint32_t> base_tiles;
  for (size_t i = 0; i < expected.size(); ++i) {
    // Call 0 is the device creation, so the expected list starts at call 1.
    const console::GfxCall& call = calls[1 + i];
    SCOPED_TRACE(i);
    EXPECT_EQ(call.name, expected[i].first);
    Ints ints = call.ints;
    // The arguments after the fourth belong to the parameter record, so a copy is cut down to
    // size, format and samples.
    if (call.name == "GfxCreateTextureB") ints.resize(4);
    EXPECT_EQ(ints, expected[i].second);
  }
  // The depth surfaces start after their colour surfaces' tiles: 1024 x 512
  // with two samples is 13 x 64 tiles, 512 x 256 is 7 x 32.
  const RenderTargets& t = Targets();
  EXPECT_EQ(memory().View<console::GfxSurface>(t.mainSurface)->baseTile, 0u);
  // That is tile 832, and the reflection depth below starts at 224. The main and frame surfaces
  // both start at tile 0, so they share tiles and cannot hold their contents side by side.
  EXPECT_EQ(memory().View<console::GfxSurface>(t.mainDepthSurface)->baseTile, 13u * 64);
  EXPECT_EQ(memory().View<console::GfxSurface>(t.reflectionDepthSurface)->baseTile, 7u * 32);
  EXPECT_EQ(memory().View<console::GfxSurface>(t.frameSurface)->baseTile, 0u);

  size_t next = 1 + expected.size();
  EXPECT_EQ(calls[next].name, "XgrSetTextureHeader");
  // The header has the depth texture's size but a different format. The 4096 is 1024 times 4, as
  // the 2048 below is 512 times 4, and the last argument is the address of the header being
  // filled.
  EXPECT_EQ(calls[next].ints, (Ints{1024, 512, 1, 0, 0x18280186, 0, 0, 4096, t.mainDepthAsColour}));
  EXPECT_EQ(calls[next + 1].name, "XgrOffsetFetchBase");
  EXPECT_EQ(calls[next + 2].name, "XgrSetTextureHeader");
  EXPECT_EQ(calls[next + 2].ints, (Ints{512, 256, 1, 0, 0x18280186, 0, 0, 2048, t.reflectionDepthAsColour}));
  EXPECT_EQ(calls[next + 3].name, "XgrOffsetFetchBase");
  EXPECT_EQ(calls[next + 4].name, "GfxSetRenderStateL");
  EXPECT_EQ(calls[next + 4].ints, (Ints{device, 100}));

  // Every field holds its own handle; the front-buffer index starts at 0.
  const uint32_t handles[] = {t.frontBuffers[0], t.frontBuffers[1], t.frontBuffers[2], t.frameCopy,
                              t.mainColour, t.glowTexture, t.reflectionColour, t.mainDepth,
                              t.reflectionDepth, t.blurTexture, t.spriteTexture, t.flashTexture,
                              t.mainSurface, t.frameSurface, t.reflectionDepthSurface, t.flashSurface};
  for (uint32_t h : handles) EXPECT_NE(h, 0u);
  EXPECT_EQ(t.frontBufferIndex, 0u);
}

TEST_F(DeviceSetupTest, TheDepthAsColourHeadersReadTheDepthTexturesMemory) {
  SetMode(1280, 720, true);
  render::InitGraphicsDevice(ctx());
  const RenderTargets& t = Targets();
  const struct {
    uint32_t header, depth, w, h;
  } pairs[] = {{t.mainDepthAsColour, t.mainDepth, 1024, 512}, {t.reflectionDepthAsColour, t.reflectionDepth, 512, 256}};
  for (const auto& p : pairs) {
    const auto* header = memory().View<console::GfxTextureHeader>(p.header);
    const auto* depth = memory().View<console::GfxTextureHeader>(p.depth);
    EXPECT_EQ(header->format, 0x18280186u);
    EXPECT_EQ(header->width, p.w);
    EXPECT_EQ(header->height, p.h);
    EXPECT_EQ(header->levels, 1);
    // The base word also carries flag bits, which may differ between the two headers, so they are
    // masked off and only the address is compared.
    uint32_t base = depth->fetch.words[console::kFetchBaseWord] & ~console::kFetchFlagBits;
    // Without this check, two headers that were never given an address would compare equal.
    EXPECT_NE(base, 0u);
    EXPECT_EQ(header->fetch.words[console::kFetchBaseWord] & ~console::kFetchFlagBits, base);
  }
}

TEST_F(DeviceSetupTest, ATargetThatCannotBeMadeEndsTheGameNamingIt) {
  // A video mode of no pixels gives a back buffer no texture can have.
  EXPECT_EXIT(
      {
        SetMode(0, 0, false);
        rex::ui::SetMessageBoxHandler([](const rex::ui::MessageBoxRequest& r) {
          // The death test matches its pattern against the child's standard error, so the box text
          // has to be written there.
          std::fprintf(stderr, "box: %s\n", r.text.c_str());
          // Answering at once lets the child go on to its exit without waiting for a user.
          return rex::ui::MessageBoxAnswer::kOk;
        });
        render::InitGraphicsDevice(ctx());
      },
      ::testing::ExitedWithCode(1), "box: The graphics device could not be set up: the first front buffer");
}

TEST_F(DeviceSetupTest, TheWrappersPassTheLibrarysFixedArguments) {
  console::platform().gfx().Clear();
  EXPECT_NE(render::CreateRenderTexture(ctx(), 64, 32, 0x18280106), 0u);
  EXPECT_NE(render::CreateVolumeTexture(ctx(), 16, 16, 16, 1, 0x18280086), 0u);
  // The 40 is the base tile. It travels in the parameter record, not among the four leading
  // arguments, so it is checked on the surface itself further down.
  uint32_t surface = render::CreateRenderTextureB(ctx(), 64, 32, 0x2D200196, 1, 40);
  ASSERT_NE(surface, 0u);
  EXPECT_NE(render::CreateSceneVertexBuffer(ctx(), 240), 0u);
  EXPECT_NE(render::CreateSceneIndexBuffer(ctx(), 96, 6), 0u);
  // The library's refusal comes back as 0.
  EXPECT_EQ(render::CreateRenderTexture(ctx(), 64, 32, 0x12345678), 0u);

  std::vector<console::GfxCall> calls = Calls();
  // Five creations and the refused one: the recorder keeps a call even when the library answers 0.
  ASSERT_EQ(calls.size(), 6u);
  using Ints = std::vector<uint64_t>;
  EXPECT_EQ(calls[0].ints, (Ints{64, 32, 1, 1, 0, 0x18280106, 0, 3}));
  // A volume texture ends in 17 where a plain one ends in 3.
  EXPECT_EQ(calls[1].ints, (Ints{16, 16, 16, 1, 0, 0x18280086, 0, 17}));
  EXPECT_EQ(calls[2].name, "GfxCreateTextureB");
  EXPECT_EQ((Ints{calls[2].ints.begin(), calls[2].ints.begin() + 4}), (Ints{64, 32, 0x2D200196, 1}));
  const auto* s = memory().View<console::GfxSurface>(surface);
  EXPECT_EQ(s->baseTile, 40u);
  EXPECT_EQ(s->hiZ, 0u);
  EXPECT_EQ(calls[3].name, "GfxCreateBuffer");
  EXPECT_EQ(calls[3].ints, (Ints{240, 0, 0}));
  EXPECT_EQ(calls[4].name, "GfxCreateIndexBuffer");
  // The size comes first and the caller's 6 lands in the third place, with zeros in the other two.
  EXPECT_EQ(calls[4].ints, (Ints{96, 0, 6, 0}));
}

}  // namespace
}  // namespace zt::guest::testing
