// The scene state's start-up: its arrays, colours, textures and buffers.
#include <string>

#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "game/guest/image_data.h"
#include "game/guest/scene/scene_state.h"
#include "tests/guest/data_fixture.h"

namespace zt::guest::testing {
namespace {

using scene::SceneState;

// The tests share one shape: put on disc only the textures that should be found, take a scene
// record full of junk, run the start-up, then read the record and the recorded calls.
class SceneInitTest : public DataTest {
 protected:
  // The first six characters of the stored name are cut off before the file is written, so the
  // name must be at least that long or substr throws.
  void WriteTexture(const image::String& name) { WriteGameTexture(image::Read(memory(), name).substr(6)); }
  uint32_t NewScene() {
    const uint32_t scene = Block(scene::kSceneStateSize);
    // With every byte 0xCD, a field the start-up forgets to set reads as junk, so the checks for 0
    // below can fail.
    memory().Fill(scene, 0xCD, scene::kSceneStateSize);  // start-up memory is not cleared
    return scene;
  }
};

TEST_F(SceneInitTest, ReservesTheSpritesLoadsBothTexturesAndMakesThreeBuffers) {
  WriteTexture(image::kSceneSpriteTextureA);
  WriteTexture(image::kSceneSpriteTextureB);
  const uint32_t scene = NewScene();
  console::platform().gfx().Clear();
  EXPECT_EQ(scene::SceneStateInit(ctx(), scene, 4096), scene);

  const SceneState* s = memory().View<SceneState>(scene);
  EXPECT_EQ(s->spriteLimit, 4096);
  EXPECT_EQ(s->sprites.count, 0);
  EXPECT_EQ(s->sprites.capacity, 4096);
  EXPECT_NE(s->sprites.data, 0u);
  // These two arrays get no storage here, but their fields still have to be written as zero.
  for (const scene::RecordArray* a : {&s->sortScratch, &s->rocketPoints}) {
    EXPECT_EQ(a->data, 0u);
    EXPECT_EQ(a->capacity, 0);
    EXPECT_EQ(a->count, 0);
  }
  EXPECT_EQ(s->burstLightCount, 0u);
  EXPECT_EQ(s->useTextureB, 0);
  EXPECT_EQ(s->resetRequested, 0);
  EXPECT_EQ(s->vertexBufferIndex, 0u);
  EXPECT_EQ(s->lastClock, 0.0f);
  const float end = image::Read(memory(), image::kSpriteEndLevel);
  const float start_colour[4] = {image::Read(memory(), image::kTrailDamping), 1.0f, 1.0f, 1.0f};
  const float end_colour[4] = {end, end, end, 0.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s->spriteColourStart[i], start_colour[i]) << i;
    EXPECT_EQ(s->spriteColourEnd[i], end_colour[i]) << i;
  }

  const auto calls = console::platform().gfx().Take();
  ASSERT_EQ(calls.size(), 5u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(calls[i].name, "TexLoadFromFileEx");
    EXPECT_EQ(calls[i].ints[6], 0x1A200153u);
    EXPECT_EQ(calls[i].ints[7], 1u);
  }
  EXPECT_NE(s->spriteTextureA, 0u);
  EXPECT_NE(s->spriteTextureB, 0u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(calls[2 + i].name, "GfxCreateBuffer");
    // 458752 is 4096 x 112, room for the whole sprite limit at four 28-byte vertices a sprite.
    EXPECT_EQ(calls[2 + i].ints, (std::vector<uint64_t>{458752, 0, 0}));
    EXPECT_NE(s->spriteVertexBuffers[i], 0u);
  }
  EXPECT_EQ(dirty_disc.load(), 0);
}

TEST_F(SceneInitTest, AMissingTextureIsFatal) {
  // The case without texture A runs first, since the loop never removes the file once written. The
  // loads stop at the first failure: one call with A missing, two with only B missing.
  for (bool a_present : {false, true}) {
    SCOPED_TRACE(a_present);
    if (a_present) WriteTexture(image::kSceneSpriteTextureA);
    const uint32_t scene = NewScene();
    console::platform().gfx().Clear();
    ExpectFatal([&] { scene::SceneStateInit(ctx(), scene, 16); });
    const auto calls = console::platform().gfx().Take();
    EXPECT_EQ(calls.size(), a_present ? 2u : 1u);  // no buffer is made
  }
}

}  // namespace
}  // namespace zt::guest::testing
