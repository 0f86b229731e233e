// The sprite emitters (types 8 and 9): the configuration's two rotation
// forms, the emission loop's timer and interval, the started sprite's
// ranges, colours and layers, and a full pool.
#include <cmath>
#include <vector>

#include "game/guest/core/guest_call.h"
#include "game/guest/screens/sprite_elements.h"
#include "game/guest/ui/ui_script_entries.h"
#include "tests/guest/menus/menus_fixture.h"

namespace zt::guest::testing {
namespace {

using ui::SpriteEmitterElement;

// Turns the degrees a script writes into the radians an element holds: 90 becomes about 1.5708.
constexpr float kAngle = 0.017453292f;

// Emitters are made in a known state and then stepped by hand: Update lowers the timer, and Draw
// starts sprites in the shared pool, adding the interval for each one until the timer is no longer
// below zero. The tests read the outcome from the pool and from the element's own timer. Sprites
// stay in the pool when a test moves on to its next emitter.
class SpriteEmitterTest : public MenusTest {
 protected:
  // An emitter in a 40 x 20 box at (100, 50, 3), emitting every 0.2 s.
  uint32_t Emitter(int32_t type) {
    const uint32_t e = Create(type);
    SpriteEmitterElement* s = As<SpriteEmitterElement>(e);
    s->base.position = {100.0f, 50.0f, 3.0f};
    s->base.size = {40.0f, 20.0f, 0.0f};
    s->interval = 0.2f;
    s->life = 2.0f;
    s->lifeSpread = 1.0f;
    // Each axis gets its own value and spread, so a start that mixed up two axes, or a rotation
    // with a spin, would show in the comparisons.
    s->rotation = {0.1f, 0.2f, 0.3f};
    s->rotationSpread = {1.0f, 2.0f, 3.0f};
    s->spin = {4.0f, 5.0f, 6.0f};
    s->spinSpread = {0.5f, 0.25f, 0.125f};
    s->size = 1.0f;
    s->sizeSpread = 0.5f;
    s->growth = -0.25f;
    s->growthSpread = 0.75f;
    s->velocity = {7.0f, 8.0f, 0.0f};
    s->acceleration = {0.0f, 9.8f, 0.0f};
    s->extent = {16.0f, 12.0f, 0.0f};
    const uint8_t colour[4] = {200, 10, 20, 30};
    for (auto& c : s->base.colours) std::memcpy(c, colour, 4);
    return e;
  }
  // The next n rand values scaled as the emitter scales them, from `seed`.
  std::vector<float> Draws(uint32_t seed, int n) {
    // The generator is seeded twice: once to read the values ahead, and again so that the next
    // Draw consumes the same ones. Nothing else may call rand between this and that Draw. The
    // scale maps 0..32767 onto 0 to 1, both ends included.
    console::CrtSrand(ctx(), seed);
    std::vector<float> r;
    for (int i = 0; i < n; ++i) r.push_back(float(console::CrtRand(ctx())) * (1.0f / 32767.0f));
    console::CrtSrand(ctx(), seed);
    return r;
  }
};

TEST_F(SpriteEmitterTest, ConfigurationReadsBothRotationFormsAndClearsMissingKeys) {
  const struct {
    const char* table;
    float rotation[3], rotation_spread[3], spin[3], spin_spread[3];
  } cases[] = {
      // The flat form wins over the full form's keys.
      {"{rot = 90, rotVar = 10, spin = 180, spinVar = 20, rotX = 5, spinY = 6}",
       {0, 0, 90},
       {0, 0, 10},
       {0, 0, 180},
       {0, 0, 20}},
      {"{rotX = 1, rotY = 2, rotZ = 3, rotVarX = 4, rotVarY = 5, rotVarZ = 6, spinX = 7, spinY = 8, spinZ = 9,"
       " spinVarX = 10, spinVarY = 11, spinVarZ = 12}",
       {1, 2, 3},
       {4, 5, 6},
       {7, 8, 9},
       {10, 11, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    // The emitter starts with its interval, life, velocity and extent already filled, which is
    // what makes the zeros below proof that Configure wrote them.
    const uint32_t e = Emitter(ui::kSpriteEmitterElementType);
    Configure(e, c.table);
    const SpriteEmitterElement* s = As<SpriteEmitterElement>(e);
    const ui::Vector3* vectors[4] = {&s->rotation, &s->rotationSpread, &s->spin, &s->spinSpread};
    const float* expected[4] = {c.rotation, c.rotation_spread, c.spin, c.spin_spread};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(float(vectors[i]->x), expected[i][0] * kAngle) << i;
      EXPECT_FLOAT_EQ(float(vectors[i]->y), expected[i][1] * kAngle) << i;
      EXPECT_FLOAT_EQ(float(vectors[i]->z), expected[i][2] * kAngle) << i;
    }
    // Every other field was overwritten: absent keys leave zero.
    EXPECT_EQ(float(s->interval), 0.0f);
    EXPECT_EQ(float(s->life), 0.0f);
    EXPECT_EQ(float(s->velocity.x), 0.0f);
    EXPECT_EQ(float(s->extent.x), 0.0f);
  }

  // The other type is checked with the remaining keys. The from key lands in the timer, and the
  // three z components expected as zero belong to vectors given only x and y.
  const uint32_t e = Emitter(ui::kSpriteEmitterElementBType);
  Configure(e,
            "{from = -0.5, interval = 0.25, life = 2, lifeVar = 0.5, size = 3, sizeVar = 1, grow = 4, growVar = 2,"
            " velX = 5, velY = 6, accX = 7, accY = 8, extX = 9, extY = 10}");
  const SpriteEmitterElement* s = As<SpriteEmitterElement>(e);
  const float got[] = {s->timer,      s->interval,       s->life,           s->lifeSpread,     s->size,
                       s->sizeSpread, s->growth,         s->growthSpread,   s->velocity.x,     s->velocity.y,
                       s->velocity.z, s->acceleration.x, s->acceleration.y, s->acceleration.z, s->extent.x,
                       s->extent.y,   s->extent.z};
  const float want[] = {-0.5f, 0.25f, 2, 0.5f, 3, 1, 4, 2, 5, 6, 0, 7, 8, 0, 9, 10, 0};
  for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(got[i], want[i]) << i;
  EXPECT_EQ(As<ui::UiElement>(e)->vtable, ui::ElementTypeClassTable(ui::kSpriteEmitterElementBType));
}

TEST_F(SpriteEmitterTest, BothDrawsEmitWhileTheTimerIsBelowZeroAndTheIntervalAbove) {
  const struct {
    float timer, interval;
    uint32_t sprites;
    float timer_after;
  } cases[] = {
      {-0.5f, 0.2f, 3, 0.1f},  // -2.5 intervals: three, ending at +0.5 intervals
      {0.0f, 0.2f, 0, 0.0f},   // not below zero
      {-10.0f, 0.0f, 0, -10.0f},
      {-10.0f, -1.0f, 0, -10.0f},
  };
  for (int32_t type : {ui::kSpriteEmitterElementBType, ui::kSpriteEmitterElementType}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << "type " << type << " timer " << c.timer << " interval " << c.interval);
      // Sprites from the case before would still be live and would add to this case's count.
      ui::ClearUiSprites(ctx(), pool());
      const uint32_t e = Emitter(type);
      As<SpriteEmitterElement>(e)->timer = c.timer;
      As<SpriteEmitterElement>(e)->interval = c.interval;
      // The first case steps through -0.5, -0.3, -0.1 and 0.1, starting a sprite at each of the
      // three negative values. With an interval of zero or less the timer could never climb to
      // zero, so no sprite and an untouched timer are expected.
      Draw(e);
      EXPECT_EQ(Live(), c.sprites);
      EXPECT_NEAR(float(As<SpriteEmitterElement>(e)->timer), c.timer_after, 1e-6f);
    }
  }
}

TEST_F(SpriteEmitterTest, TheUpdateLowersTheTimerByTheFrameStepUntilSpritesAreDue) {
  const uint32_t e = Emitter(ui::kSpriteEmitterElementType);
  As<SpriteEmitterElement>(e)->timer = 0.1f;
  // 0.1 - 0.25 leaves -0.15, so one sprite is due, and adding the interval gives 0.05.
  Update(e, 0.25f);
  EXPECT_FLOAT_EQ(float(As<SpriteEmitterElement>(e)->timer), -0.15f);
  Draw(e);
  EXPECT_EQ(Live(), 1u);
  EXPECT_FLOAT_EQ(float(As<SpriteEmitterElement>(e)->timer), 0.05f);
  // A steady emitter keeps emitting frame after frame.
  for (int frame = 0; frame < 8; ++frame) {
    Update(e, 0.1f);
    Draw(e);
  }
  // Two steps of 0.1 use up one interval of 0.2: the timer dips to -0.05 on frames 0, 2, 4 and 6,
  // which gives four sprites on top of the first.
  EXPECT_EQ(Live(), 5u);
}

TEST_F(SpriteEmitterTest, TheSpriteStartsInTheBoxWithTheElementsRangesAndLayers) {
  const uint32_t e = Emitter(ui::kSpriteEmitterElementType);
  SpriteEmitterElement* s = As<SpriteEmitterElement>(e);
  s->timer = -0.1f;
  // All bits are set so that the control value expected below shows which of them pass to the
  // sprite: 0x1C is bits 2, 3 and 4.
  s->base.textureFlags = 0xFF;
  s->base.uvSets[0] = {1, {}, {{0.5f, 0.25f}, {1.0f, 0.25f}, {1.0f, 0.5f}, {0.5f, 0.5f}}, 7};
  s->base.uvSets[1].used = 0;
  // Draws: y, x, life, rotation z y x, spin z y x, scale, growth.
  const std::vector<float> r = Draws(7, 11);
  Draw(e);
  ASSERT_EQ(Live(), 1u);
  const ui::UiSprite* p = S(Sprite(0));
  // The comparison is exact, so the expected values use fma, which rounds product and sum once; a
  // separate multiply and add could differ in the last bit. A draw of 0.5 would give y = 0.5 * 20
  // + 50 = 60.
  EXPECT_EQ(float(p->position.y), std::fma(r[0], 20.0f, 50.0f));
  EXPECT_EQ(float(p->position.x), std::fma(r[1], 40.0f, 100.0f));
  EXPECT_EQ(float(p->position.z), 3.0f);
  EXPECT_EQ(float(p->life), std::fma(r[2], 1.0f, 2.0f));
  EXPECT_EQ(float(p->totalLife), float(p->life));
  EXPECT_EQ(float(p->rotation.z), std::fma(r[3], 3.0f, 0.3f));
  EXPECT_EQ(float(p->rotation.y), std::fma(r[4], 2.0f, 0.2f));
  EXPECT_EQ(float(p->rotation.x), std::fma(r[5], 1.0f, 0.1f));
  EXPECT_EQ(float(p->spin.z), std::fma(r[6], 0.125f, 6.0f));
  EXPECT_EQ(float(p->spin.y), std::fma(r[7], 0.25f, 5.0f));
  EXPECT_EQ(float(p->spin.x), std::fma(r[8], 0.5f, 4.0f));
  EXPECT_EQ(float(p->scale), std::fma(r[9], 0.5f, 1.0f));
  EXPECT_EQ(float(p->growth), std::fma(r[10], 0.75f, -0.25f));
  EXPECT_EQ(float(p->velocity.y), 8.0f);
  EXPECT_EQ(float(p->acceleration.y), 9.8f);
  EXPECT_EQ(float(p->extent.x), 16.0f);
  EXPECT_EQ(float(p->extent.y), 12.0f);
  // The element's colours, fading to transparent.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(p->startColours[k][0], 200) << k;
    EXPECT_EQ(p->startColours[k][3], 30) << k;
    EXPECT_EQ(p->endColours[k][0], 0) << k;
    EXPECT_EQ(p->endColours[k][1], 10) << k;
  }
  EXPECT_EQ(p->style.control, 0x1C) << "only the shader pair comes from the element";
  EXPECT_EQ(p->layers[0].on, 1);
  EXPECT_EQ(uint32_t(p->layers[0].texture), 7u);
  EXPECT_EQ(float(p->layers[0].uv[2][1]), 0.5f);
  EXPECT_EQ(p->layers[1].on, 0);
}

TEST_F(SpriteEmitterTest, TypeEightKeepsARandomStartColourWhileTypeNineFades) {
  const uint32_t steady = Emitter(ui::kSpriteEmitterElementBType);
  As<SpriteEmitterElement>(steady)->timer = -0.1f;
  // Type 8 takes a twelfth draw, for its colour, after the eleven listed in the test above.
  const std::vector<float> r = Draws(3, 12);
  Draw(steady);
  const uint32_t fading = Emitter(ui::kSpriteEmitterElementType);
  As<SpriteEmitterElement>(fading)->timer = -0.1f;
  Draw(fading);
  ASSERT_EQ(Live(), 2u);

  const ui::UiSprite* a = S(Sprite(0));
  // A total life of zero turns the fade off, so the start colour holds for the whole life.
  EXPECT_EQ(float(a->totalLife), 0.0f);
  // The twelfth draw sets byte 1 between 12 and 254: 0.5 gives 0.5 * 0.95 * 255 + 12 = 133.125,
  // cut to 133. The other three bytes are fixed, and the element's colour plays no part.
  const uint8_t red = uint8_t(int64_t(r[11] * 0.95f * 255.0f + 12.0f));
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(a->startColours[k][0], 255) << k;
    EXPECT_EQ(a->startColours[k][1], red) << k;
    EXPECT_EQ(a->startColours[k][2], 51) << k;
    EXPECT_EQ(a->startColours[k][3], 244) << k;
  }
  // Half way through their lives: type 8 as it started, type 9 half faded.
  const float half[2] = {float(a->life) / 2, float(S(Sprite(1))->life) / 2};
  for (uint32_t i = 0; i < 2; ++i) ui::UpdateUiSprite(ctx(), Sprite(i), half[i]);
  ui::DrawUiSprites(ctx(), pool());
  ASSERT_EQ(uint32_t(l()->count), 2u);
  EXPECT_EQ(Queued(0).vertices[0].colour[0], 255);
  EXPECT_EQ(Queued(0).vertices[0].colour[1], red);
  // Halfway from 200 to 0 is 100; byte 1 is 10 at both ends and so does not change.
  EXPECT_EQ(Queued(1).vertices[0].colour[0], 100);
  EXPECT_EQ(Queued(1).vertices[0].colour[1], 10);
}

TEST_F(SpriteEmitterTest, AFullPoolDropsTheDueSpritesWhileTheTimerAdvances) {
  // A life above zero marks a slot as taken, so this leaves no free slot.
  for (uint32_t i = 0; i < ui::kUiSpriteCount; ++i) S(Sprite(i))->life = 5.0f;
  for (int32_t type : {ui::kSpriteEmitterElementBType, ui::kSpriteEmitterElementType}) {
    const uint32_t e = Emitter(type);
    As<SpriteEmitterElement>(e)->timer = -0.5f;
    Draw(e);
    // Three intervals are added, just as with a free pool. If the timer stood still, the overdue
    // sprites would pile up and burst out once slots came free.
    EXPECT_NEAR(float(As<SpriteEmitterElement>(e)->timer), 0.1f, 1e-6f) << type;
  }
  EXPECT_EQ(float(S(Sprite(0))->life), 5.0f) << "no live sprite was taken over";
}

TEST_F(SpriteEmitterTest, ATimerFarBelowZeroEmitsAPoolsWorthAndEndsItsFrame) {
  // A script's start time so far below zero that adding the interval does
  // not move it (or never can): the frame emits the pool's worth and the
  // timer ends past the last due sprite, as the steps would have left it.
  const struct {
    float timer;
    float timer_after;
  } cases[] = {
      {-1e8f, 0.0f},
      {-INFINITY, 0.0f},
      {-300.5f, 0.5f},  // 301 due: 256 emitted, the timer as 301 steps leave it
      {-2.5f, 0.5f},    // fewer than the pool: every one, step by step
  };
  // Four pools' worth is 1024 calls, well above the 256 expected at most, so the limit acts only
  // on a loop that runs away.
  constexpr uint32_t kStepLimit = 4 * ui::kUiSpriteCount;
  uint32_t calls = 0;
  // The recorder captures this by reference, so it must be set before Draw for the limit to reach
  // the emitter being drawn.
  uint32_t emitter = 0;
  // Counts the emissions; past the limit it ends the loop by clearing the
  // interval, so an unbounded loop fails here rather than hangs.
  Record(image::kEmitUiSpriteEntry, [&](rex::PPCContext& c) {
    if (++calls >= kStepLimit) As<SpriteEmitterElement>(emitter)->interval = 0.0f;
    c.r[3] = 0;
  });
  for (int32_t type : {ui::kSpriteEmitterElementBType, ui::kSpriteEmitterElementType}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << "type " << type << " timer " << c.timer);
      emitter = Emitter(type);
      As<SpriteEmitterElement>(emitter)->timer = c.timer;
      As<SpriteEmitterElement>(emitter)->interval = 1.0f;
      calls = 0;
      Draw(emitter);
      // With an interval of 1 the sprites due equal the timer's depth rounded up: -2.5 needs 3.
      // Below -256 the pool size caps the count, so -300.5 gives 256.
      EXPECT_EQ(calls, c.timer < -float(ui::kUiSpriteCount) ? ui::kUiSpriteCount : uint32_t(std::ceil(-c.timer)));
      EXPECT_EQ(float(As<SpriteEmitterElement>(emitter)->timer), c.timer_after);
      EXPECT_EQ(float(As<SpriteEmitterElement>(emitter)->interval), 1.0f);
    }
  }
}

TEST_F(SpriteEmitterTest, SetCornerAlphaKeepsTheLowByteOfTheTruncatedValue) {
  const uint32_t block = Block(16);
  memory().Fill(block, 0x11, 16);
  const struct {
    float value;
    uint8_t alpha;
  } cases[] = {{0.0f, 0}, {12.9f, 12}, {255.0f, 255}, {300.7f, 44}, {-1.0f, 255}};
  for (const auto& c : cases) {
    // 300.7 truncates to 300, which is 0x12C, and its low byte 0x2C is 44; -1 has all bits set and
    // gives 255. The value wraps rather than being clamped.
    ui::SetCornerAlpha(ctx(), block, c.value);
    for (uint32_t k = 0; k < 4; ++k) {
      EXPECT_EQ(memory().Read<uint8_t>(block + 4 * k), c.alpha) << c.value;
      EXPECT_EQ(memory().Read<uint8_t>(block + 4 * k + 1), 0x11);
    }
  }
}

TEST_F(SpriteEmitterTest, AScriptMadeEmitterEmitsThroughItsClassTable) {
  ASSERT_EQ(Run("id = element.CreateElement({type = 9, x = 10, y = 20, width = 30, height = 40,"
                " from = -0.25, interval = 0.1, life = 1})"),
            0)
      << last_error;
  // The script keeps an id, not an address, so the element is looked up in the registry under that
  // id.
  const uint32_t e = CallEntry<&ui::FindElementById>(ctx(), image::kFindElementByIdEntry,
                                                     image::Read(image::kElementTypeRegistry), int32_t(Number("id")));
  ASSERT_NE(e, 0u);
  EXPECT_EQ(float(As<SpriteEmitterElement>(e)->interval), 0.1f);
  Draw(e);
  // From -0.25 in steps of 0.1 the timer passes -0.15 and -0.05 before reaching 0.05: three
  // sprites.
  EXPECT_EQ(Live(), 3u);
  const ui::UiSprite* p = S(Sprite(0));
  EXPECT_GE(float(p->position.x), 10.0f);
  EXPECT_LT(float(p->position.x), 40.0f);
  EXPECT_GE(float(p->position.y), 20.0f);
  EXPECT_LT(float(p->position.y), 60.0f);
}

}  // namespace
}  // namespace zt::guest::testing
