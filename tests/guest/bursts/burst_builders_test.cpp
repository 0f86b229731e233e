// The shell, scattered and ring bursts field by field against their
// section, the shell's colour patterns key by key, and the scattered
// burst's emitter count bounded for a count that reads as billions.
#include <array>
#include <atomic>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

#include "game/guest/core/file_helpers.h"
#include "game/guest/fireworks/burst_builders.h"
#include "game/guest/fireworks/command_ring.h"
#include "game/guest/fireworks/emitter.h"
#include "game/guest/fireworks/firework_settings.h"
#include "game/guest/image_data.h"
#include "tests/guest/fireworks/spark_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace fireworks;

// A key as compared here: its value and its segment's end, lane 0 of each
// (every lane but the value's is the same).
struct Key {
  float value[4];
  float end;
  bool operator==(const Key&) const = default;
};

// The inputs are laid so that components differ from one another: a builder that swaps two axes,
// two fields or two palette rows then fails a comparison instead of passing by chance.
class BurstBuildersTest : public SparkTest {
 protected:
  BurstBuildersTest() {
    rex::Memory& m = memory();
    // Pushed() reads ring(), so the global that holds the game's command ring has to name that
    // same ring before a builder runs.
    m.Write<uint32_t>(image::Read(image::kGameCommandRing), ring());
    for (uint32_t i = 0; i < 3; ++i) {
      // The position becomes (10, 20, 30) and the motion (-0.5, -1, -1.5). ExpectRecord reads both
      // back from guest memory rather than repeating the numbers.
      m.Write<float>(position_ + 4 * i, 10.0f * float(i + 1));
      m.Write<float>(motion_ + 4 * i, -0.5f * float(i + 1));
    }
    // The tempo divides two expected times: the shell's life is kShellLifeBeats / 96, and
    // scattered emitter i waits i / 96 times a factor.
    m.Write<float>(image::kChartTempo.address, 96.0f);
    // Three palette rows of five colours, every byte its own.
    auto* table = m.View<core::ColourTable>(image::Read(image::kPaletteFile));
    const uint32_t rows = Block(12);
    for (uint32_t r = 0; r < 3; ++r) {
      const uint32_t row = Block(20);
      // Row 2, column 3 gives 0x8002030D: the row in the second byte, the column in the third, and
      // 2 * 5 + 3 = 13 in the last, which by itself tells all fifteen entries apart.
      for (uint32_t k = 0; k < 5; ++k) m.Write<uint32_t>(row + 4 * k, 0x80000000u | (r << 16) | (k << 8) | (r * 5 + k));
      m.Write<uint32_t>(rows + 4 * r, row);
    }
    // The table holds the guest address of an array of row addresses, and each row is a separate
    // block of five colour words.
    table->rows = rows;
    table->rowCount = 3;
    table->columnCount = 5;
  }

  // A section with every field its own value; a trail when `trail`.
  uint32_t Section(int32_t count, bool trail) {
    // The test bodies and the Expect helpers repeat these values as literals, so a change here
    // must be made there too. The count is the section's first word, which the test with the
    // watcher thread relies on when it writes through the bare section address.
    const uint32_t at = Block(sizeof(FireworkSection));
    FireworkSection* s = memory().View<FireworkSection>(at);
    s->sparkCount = count;
    s->floatParam1 = 2.0f;
    s->floatParam2 = 1.5f;
    s->floatParam3 = 0.75f;
    s->keyScheme = 3;
    s->emitterFlags = trail ? 1 : 0;
    s->layer1Class = 5;
    s->layer1IntParam = 7;
    s->layer1FloatParam = 0.125f;
    s->layer2Class = 9;
    s->layer2IntParam = 11;
    s->layer2FloatParam = 0.25f;
    return at;
  }
  float K(const image::Float& value) const { return image::Read(memory(), value); }

  // The start records in the ring, in push order.
  std::vector<StartEmitterCommand> Pushed() const {
    const rex::Memory& m = memory();
    std::vector<StartEmitterCommand> out;
    uint32_t p = m.Read<uint32_t>(ring() + kRingReadIndex);
    const uint32_t end = m.Read<uint32_t>(ring() + kRingWriteIndex);
    while (p != end) {
      const uint32_t tag = m.Read<uint32_t>(ring() + 4 * p);
      // The marker has no length word to read: the records go on at word 0, so the walk restarts
      // there and compares with the end again.
      if (tag == kRingWrapMarker) {
        p = 0;
        continue;
      }
      // The length is in bytes but the ring is indexed in words, so the payload is rounded up: 10
      // bytes take (10 + 3) / 4 = 3 words, and with the two header words the next record lies 5
      // words on.
      const uint32_t bytes = m.Read<uint32_t>(ring() + 4 * (p + 1));
      // Other commands are stepped over by their length. The record is copied out, so later pushes
      // cannot change what a test already holds.
      if (tag == kCommandAddEmitterRecord) out.push_back(*m.View<StartEmitterCommand>(ring() + 4 * (p + 2)));
      p += 2 + (bytes + 3) / 4;
    }
    return out;
  }
  // Copies the keys out of guest memory in list order, up to keyCount. The result stays valid when
  // the same emitter's list is filled again.
  std::vector<Key> Keys(uint32_t e) const {
    std::vector<Key> out;
    const KeyList& list = emitter(e)->keys;
    for (int32_t i = 0; i < list.keyCount; ++i) {
      const EmitterKey& k = list.keys[i];
      out.push_back({{k.value.v[0], k.value.v[1], k.value.v[2], k.value.v[3]}, k.endTime.v[0]});
    }
    return out;
  }
  // The keys that (value, duration) pairs make, through the key list's own
  // append.
  std::vector<Key> Expected(const std::vector<std::pair<std::array<float, 4>, float>>& keys) {
    // The pairs carry durations while Keys() returns end times. Building the expectation on a
    // spare emitter with the same append gives the same rounding of the running time, which is
    // what lets Key be compared exactly.
    const uint32_t e = NewEmitter();
    EmitterClearKeys(ctx(), e + kKeyListOffset);
    for (const auto& [value, duration] : keys) {
      const uint32_t v = Block(16);
      for (uint32_t i = 0; i < 4; ++i) memory().Write<float>(v + 4 * i, value[i]);
      EmitterAddKey(ctx(), e + kKeyListOffset, v, duration);
    }
    return Keys(e);
  }
  std::array<float, 4> Colour(uint32_t row, uint32_t column) {
    // The expected colour comes from PaletteKeyValue itself, so these tests judge which row and
    // column a key used, not how a colour word becomes four floats.
    const uint32_t v = Block(16);
    PaletteKeyValue(ctx(), v, row, column);
    return {memory().Read<float>(v), memory().Read<float>(v + 4), memory().Read<float>(v + 8),
            memory().Read<float>(v + 12)};
  }
  std::array<float, 4> All(float f) { return {f, f, f, f}; }

  // The type values of a type (levels L0..L3 by the type's pair).
  std::pair<float, float> Types(int type) const {
    const float l[4] = {K(image::kClearedFieldFloat), K(image::kPlayK085C), K(image::kUnitFloat),
                        K(image::kBurstLevelD)};
    // Type 5 is the pair {0, 2}, so birth takes level 0 and death level 2; type 9 is {2, 3}. A
    // type outside 0 to 9 gives level 0 for both.
    const int pairs[10][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    return type >= 0 && type <= 9 ? std::pair{l[pairs[type][0]], l[pairs[type][1]]} : std::pair{l[0], l[0]};
  }
  // The trail's fields from the section's second type, mode and growth.
  void ExpectChild(uint32_t child) const {
    // The literals are the layer 2 values that Section() writes: class 9, parameter 11 and growth
    // 0.25.
    const Emitter* c = emitter(child);
    EXPECT_EQ(float(c->paramBirth), Types(9).first);
    EXPECT_EQ(float(c->paramDeath), Types(9).second);
    EXPECT_EQ(int32_t(c->texRow), 11);
    EXPECT_EQ(float(c->spinRate), 0.25f);
  }
  // The section's first type, mode and growth; the trail (flags bit 0)
  // when `trail`.
  void ExpectLayers(uint32_t e, bool trail) const {
    // The literals are the layer 1 values that Section() writes: class 5, parameter 7 and growth
    // 0.125.
    const Emitter* em = emitter(e);
    EXPECT_EQ(int32_t(em->texRow), 7);
    EXPECT_EQ(float(em->paramBirth), Types(5).first);
    EXPECT_EQ(float(em->paramDeath), Types(5).second);
    EXPECT_EQ(float(em->spinRate), 0.125f);
    // Only bit 0 is compared, because the shell carries bit 1 as well; the tests check the whole
    // flags word themselves.
    EXPECT_EQ(uint32_t(em->flags) & 1u, trail ? 1u : 0u);
    EXPECT_EQ(uint32_t(em->child) != 0, trail);
    // The expectation above does not stop the test when the trail is missing, so the child is
    // tested again before it is followed.
    if (trail && em->child != 0) ExpectChild(em->child);
  }
  void ExpectRecord(const StartEmitterCommand& c, const float offset[3]) const {
    // The sums are compared exactly, so the caller must compute each offset with the same
    // operations in the same order as the builder, or the last bit may differ.
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(float(c.emitPosition[i]), memory().Read<float>(position_ + 4 * i) + offset[i]) << i;
      EXPECT_EQ(float(c.emitVelocity[i]), memory().Read<float>(motion_ + 4 * i)) << i;
    }
    EXPECT_EQ(float(c.emitPosition[3]), K(image::kUnitFloat));
    EXPECT_EQ(float(c.emitVelocity[3]), K(image::kClearedFieldFloat));
    EXPECT_EQ(uint32_t(c.sparkColour), 0xFFFFFFFFu);
  }

  // These initialisers run before the constructor's body although they stand below it, so the body
  // can already write through both addresses.
  const uint32_t position_ = Block(16);
  const uint32_t motion_ = Block(16);
  // The builders get rows 1 and 2, both inside the three-row palette. Row 0 is left out on purpose
  // of the calls, so a builder that ignored its row argument would show the wrong colours.
  static constexpr uint32_t kRowA = 1;
};

TEST_F(BurstBuildersTest, TheShellBurstsStarsWhereItsSparksDieAndTimesItsSound) {
  const float tempo = 96.0f;
  // The one value expected in three places: the shell's shortest life, its longest life and the
  // sound countdown. With the two lives equal the shell's sparks die together, at the moment the
  // countdown is set for.
  const float life = K(image::kShellLifeBeats) / tempo;
  for (bool trail : {true, false}) {
    for (bool playing : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "trail " << trail << ", playing " << playing);
      const uint32_t holder = Block(64);
      // The holder starts at -1 so that an untouched countdown can be told from a written one.
      // When the global is 0 this block is not the current holder, and the last check expects the
      // -1 to survive.
      memory().Write<float>(holder + image::kPlayHolderSoundCountdown, -1.0f);
      memory().Write<uint32_t>(image::Read(image::kCurrentPlayHolder), playing ? holder : 0);
      // The ring is not drained between the four rounds, so each round counts from what the
      // earlier ones left.
      const size_t before = Pushed().size();
      BuildBurstKind3(ctx(), position_, motion_, kRowA, kRowA + 1, Section(40, trail));
      const std::vector<StartEmitterCommand> pushed = Pushed();
      ASSERT_EQ(pushed.size(), before + 1) << "the shell alone";
      const StartEmitterCommand& c = pushed.back();
      const float none[3] = {0, 0, 0};
      ExpectRecord(c, none);
      EXPECT_EQ(int32_t(c.emitMode), kEmitBurst);

      const uint32_t shell = c.emitter;
      const Emitter* h = emitter(shell);
      // Bit 0 marks the trail and bit 1 is set on the shell in both cases: 3 with a trail, 2
      // without. The star below has bit 0 alone or nothing.
      EXPECT_EQ(uint32_t(h->flags), trail ? 3u : 2u);
      // The star is never pushed to the ring. It is reachable only through the shell's next field,
      // so a missing link has to stop the test before the star is read.
      const uint32_t star = h->next;
      ASSERT_NE(star, 0u);
      const Emitter* s = emitter(star);
      // The one trail, held by both.
      EXPECT_EQ(uint32_t(h->child), uint32_t(s->child));
      EXPECT_EQ(uint32_t(s->flags), trail ? 1u : 0u);

      EXPECT_EQ(float(h->sizeBirth), K(image::kRingBurstSize));
      EXPECT_EQ(float(h->sizeDeath), K(image::kRingBurstSize));
      EXPECT_EQ(float(h->velocityShare), K(image::kUnitFloat));
      EXPECT_EQ(float(h->drag), K(image::kPlayK08AC));
      EXPECT_EQ(float(h->gravity), 1.5f * K(image::kRingBurstGravity));
      // The shell's life follows the tempo and not the section's 0.75, which goes to the star
      // instead.
      EXPECT_EQ(float(h->lifeMin), life);
      EXPECT_EQ(float(h->lifeMax), life);
      EXPECT_EQ(float(h->amount), 40.0f);
      ExpectLayers(shell, trail);
      const auto* hs = memory().View<SparkShapeBall>(h->shape);
      EXPECT_EQ(float(hs->speed), 2.0f * 1.5f);
      EXPECT_EQ(float(hs->speedSpread), K(image::kUnitFloat));
      // Pattern 3 of row A.
      const float step = K(image::kRingJitterCentre);
      EXPECT_EQ(Keys(shell), Expected({{Colour(kRowA, 0), step},
                                       {Colour(kRowA, 0), step},
                                       {Colour(kRowA, 1), K(image::kClearedFieldFloat)}}));

      EXPECT_EQ(float(s->sizeBirth), K(image::kStarSize));
      EXPECT_EQ(float(s->sizeDeath), K(image::kStarSize));
      EXPECT_EQ(float(s->velocityShare), K(image::kStarShare));
      EXPECT_EQ(float(s->drag), K(image::kPlayK08AC));
      EXPECT_EQ(float(s->gravity), 1.5f * K(image::kRingBurstGravity));
      EXPECT_EQ(float(s->lifeMin), 0.75f);
      EXPECT_EQ(float(s->lifeMax), 0.75f);
      EXPECT_EQ(float(s->amount), K(image::kPlayK0998));
      ExpectLayers(star, trail);
      const auto* ss = memory().View<SparkShapeBall>(s->shape);
      // The star bursts at the shell's speed, 2.0 * 1.5 = 3, scaled by kRingJitterCentre; the
      // grouping keeps the product's rounding the same as the builder's.
      EXPECT_EQ(float(ss->speed), K(image::kRingJitterCentre) * (2.0f * 1.5f));
      EXPECT_EQ(float(ss->speedSpread), K(image::kUnitFloat));
      EXPECT_EQ(Keys(star), Expected({{All(K(image::kUnitFloat)), K(image::kUnitFloat)},
                                      {All(K(image::kClearedFieldFloat)), K(image::kClearedFieldFloat)}}));

      EXPECT_EQ(memory().Read<float>(holder + image::kPlayHolderSoundCountdown), playing ? life : -1.0f);
    }
  }
}

TEST_F(BurstBuildersTest, TheScatteredBurstStartsOneEmitterPerSparkOnTheBeat) {
  constexpr uint32_t kSeed = 12345;
  // A known seed lets the loop below replay the builder's draws one by one and predict each
  // offset.
  SetSeed(kSeed);
  const uint32_t section = Section(5, true);
  BuildBurstKind8(ctx(), position_, motion_, kRowA, kRowA + 1, section);
  const std::vector<StartEmitterCommand> pushed = Pushed();
  ASSERT_EQ(pushed.size(), 5u);
  uint32_t x = kSeed;
  for (uint32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const StartEmitterCommand& c = pushed[i];
    float offset[3];
    for (float& o : offset) {
      // The first emitter sits at the given position and draws nothing. If it drew, every later
      // offset and the final seed would be out of step.
      if (i == 0) {
        o = K(image::kClearedFieldFloat);
        continue;
      }
      // The draws are taken in the order x, y, z for each emitter, so the replay must advance the
      // seed in that same order.
      x = NextSeed(x);
      // The fused multiply-add rounds once, where a separate multiply and subtract would round
      // twice and could miss by the last bit. The factors 2.0 and 1.5 are the section's first two
      // float parameters, applied one after the other.
      o = (std::fma(float(x), K(image::kRotatedSpreadScale), -K(image::kUnitFloat)) * 2.0f) * 1.5f;
    }
    ExpectRecord(c, offset);
    EXPECT_EQ(int32_t(c.emitMode), kEmitDelayed);
    // Emitter 0 starts at once, and emitter 3 waits 3 / 96 = 0.03125 times the rate factor. The
    // delay travels in the record's runDuration.
    EXPECT_EQ(float(c.runDuration), (float(i) / 96.0f) * K(image::kPickRateFactor));

    const Emitter* e = emitter(c.emitter);
    EXPECT_EQ(float(e->sizeBirth), K(image::kRingBurstSize));
    EXPECT_EQ(float(e->sizeDeath), K(image::kRingBurstSize));
    EXPECT_EQ(float(e->velocityShare), K(image::kClearedFieldFloat));
    EXPECT_EQ(float(e->drag), K(image::kScatterDrag));
    EXPECT_EQ(float(e->gravity), 1.5f * K(image::kScatterGravity));
    EXPECT_EQ(float(e->amount), K(image::kScatterAmount));
    EXPECT_EQ(float(e->lifeMin), 0.75f);
    EXPECT_EQ(float(e->lifeMax), 0.75f + K(image::kRingJitterCentre));
    EXPECT_EQ(uint32_t(e->flags), 1u);
    ExpectLayers(c.emitter, true);
    const auto* shape = memory().View<SparkShapeBall>(e->shape);
    EXPECT_EQ(float(shape->speed), 1.5f * K(image::kScatterSpeed));
    EXPECT_EQ(float(shape->speedSpread), K(image::kUnitFloat));
    // The reference list is made by SetEmitterKeys, so this checks only that the builder passes
    // scheme 3, row A and the right key time. What each scheme holds is checked in its own test
    // further down.
    const uint32_t reference = NewEmitter();
    SetEmitterKeys(ctx(), reference + kKeyListOffset, 3, kRowA, K(image::kRingBurstKeyTime));
    EXPECT_EQ(Keys(c.emitter), Keys(reference));
  }
  // Five emitters less the first make four, so x stands twelve draws after the start seed.
  EXPECT_EQ(Seed(), x) << "three draws for every emitter after the first";

  // No sparks, no emitters.
  BuildBurstKind8(ctx(), position_, motion_, kRowA, kRowA + 1, Section(0, true));
  // Still the five records of the first build, since nothing has taken them from the ring.
  EXPECT_EQ(Pushed().size(), 5u);
}

TEST_F(BurstBuildersTest, AScatteredCountThatReadsAsBillionsStartsAPoolsWorthOfEmitters) {
  // A count of -1 from a settings file reads as about four billion. A
  // watcher ends the build by clearing the count (read again after every
  // emitter) once the ring holds more than the pool's records could take,
  // so an unbounded loop fails here rather than spins.
  const uint32_t section = Section(-1, false);
  // Two header words, the tag and the length, go before each payload, so the write index grows by
  // this much for each pushed record.
  constexpr uint32_t kWordsPerRecord = 2 + sizeof(StartEmitterCommand) / 4;
  // Twice the pool leaves room between the count that passes and the one that trips the watcher.
  // The assertion below keeps the limit short of the ring's end: past a wrap the write index would
  // start again from a low value and the watcher could miss it.
  constexpr uint32_t kLimit = 2 * kActiveEmitterCount;
  static_assert(kLimit * kWordsPerRecord < kCommandRingWords);
  std::atomic<bool> done{false};
  // The thread captures locals by reference, so it has to be joined before this scope ends.
  std::thread watcher([&] {
    while (!done.load()) {
      // The index is read atomically because the build writes it on the other thread at the same
      // time.
      if (memory().AtomicLoad32(ring() + kRingWriteIndex) >= kLimit * kWordsPerRecord) {
        // The section's address is also that of its count, so this store is what brings a runaway
        // loop to an end.
        memory().AtomicStore32(section, 0);
      }
      std::this_thread::yield();
    }
  });
  BuildBurstKind8(ctx(), position_, motion_, kRowA, kRowA + 1, section);
  // The flag is set only after the build returns, and the join comes before the checks, so no
  // store from the watcher can land while they read.
  done = true;
  watcher.join();
  EXPECT_EQ(Pushed().size(), kActiveEmitterCount);
  EXPECT_EQ(memory().Read<int32_t>(section), -1) << "the count was never cleared";
}

TEST_F(BurstBuildersTest, TheRingBurstTurnsItsRaysByTheGivenRotation) {
  const uint32_t matrix = Block(64);
  // The sixteen entries run from -1 to 2.75 in steps of 0.25, all different, so a transposed or
  // shifted copy of the matrix fails.
  for (uint32_t i = 0; i < 16; ++i) memory().Write<float>(matrix + 4 * i, 0.25f * float(i) - 1.0f);
  BuildBurstKind10(ctx(), position_, motion_, kRowA, kRowA + 1, Section(24, true), matrix);
  const std::vector<StartEmitterCommand> pushed = Pushed();
  ASSERT_EQ(pushed.size(), 1u);
  const float none[3] = {0, 0, 0};
  ExpectRecord(pushed[0], none);
  EXPECT_EQ(int32_t(pushed[0].emitMode), kEmitBurst);
  const Emitter* e = emitter(pushed[0].emitter);
  EXPECT_EQ(float(e->sizeBirth), K(image::kRingBurstSize));
  EXPECT_EQ(float(e->sizeDeath), K(image::kRingBurstSize));
  EXPECT_EQ(float(e->velocityShare), K(image::kBurstSecondTilt));
  EXPECT_EQ(float(e->drag), K(image::kRingBurstDrag));
  EXPECT_EQ(float(e->gravity), K(image::kRingBurstGravity) * 1.5f);
  EXPECT_EQ(float(e->lifeMin), 0.75f);
  EXPECT_EQ(float(e->lifeMax), 0.75f + K(image::kRingJitterCentre));
  // The section's count of 24 is expected twice: here as the emitter's amount and below as the
  // shape's ray count.
  EXPECT_EQ(float(e->amount), 24.0f);
  EXPECT_EQ(uint32_t(e->currentBlock), 0u);
  EXPECT_EQ(uint32_t(e->flags), 1u);
  ExpectLayers(pushed[0].emitter, true);
  const auto* ring_shape = memory().View<SparkShapeCircle>(e->shape);
  EXPECT_EQ(uint32_t(ring_shape->rayCount), 24u);
  EXPECT_EQ(uint32_t(ring_shape->nextRay), 0u);
  EXPECT_EQ(float(ring_shape->speed), 2.0f * 1.5f);
  EXPECT_EQ(float(ring_shape->jitter), K(image::kFlashDecayFactor));
  EXPECT_EQ(float(ring_shape->speedVariation), K(image::kRingBurstVariation));
  for (uint32_t r = 0; r < 4; ++r) {
    for (uint32_t c = 0; c < 4; ++c) {
      // Entry (r, c) lies at byte 16 * r + 4 * c, so the rows are stored one after another, as in
      // the block filled above.
      EXPECT_EQ(float(ring_shape->matrix.m[r][c]), memory().Read<float>(matrix + 16 * r + 4 * c));
    }
  }
  const uint32_t reference = NewEmitter();
  SetEmitterKeys(ctx(), reference + kKeyListOffset, 3, kRowA, K(image::kRingBurstKeyTime));
  EXPECT_EQ(Keys(pushed[0].emitter), Keys(reference));
}

TEST_F(BurstBuildersTest, EachShellPatternAppendsItsPaletteKeysAndAnyOtherNone) {
  const float half = K(image::kRingJitterCentre), rest = K(image::kClearedFieldFloat);
  const float one = K(image::kUnitFloat), four = K(image::kPaletteKeyStepFour), five = K(image::kPlayK08AC);
  const float six = K(image::kBurstSecondTilt);
  using Keys_ = std::vector<std::pair<std::array<float, 4>, float>>;
  const uint32_t a = kRowA;
  // Each pair is a colour and how long the key lasts; the last key of a list takes the cleared
  // duration. Pattern 2 is the only one that reaches into the next row, the others stay in row a.
  const Keys_ patterns[8] = {
      {{Colour(a, 0), one}, {Colour(a, 0), rest}},
      {{Colour(a, 0), half}, {Colour(a, 0), half}, {All(one), rest}},
      {{Colour(a, 0), half}, {Colour(a, 0), half}, {Colour(a + 1, 0), rest}},
      {{Colour(a, 0), half}, {Colour(a, 0), half}, {Colour(a, 1), rest}},
      {{Colour(a, 0), four}, {Colour(a, 0), four}, {Colour(a, 1), four}, {Colour(a, 2), rest}},
      {{Colour(a, 0), five}, {Colour(a, 0), five}, {Colour(a, 1), five}, {Colour(a, 2), five}, {Colour(a, 3), rest}},
      {{Colour(a, 0), six},
       {Colour(a, 0), six},
       {Colour(a, 1), six},
       {Colour(a, 2), six},
       {Colour(a, 3), six},
       {Colour(a, 4), rest}},
      {{Colour(a, 0), half}, {Colour(a, 0), half}, {Colour(a, 4), rest}},
  };
  // The colours told apart: a key from the wrong row or column shows.
  ASSERT_NE(Colour(a, 0), Colour(a + 1, 0));
  ASSERT_NE(Colour(a, 0), Colour(a, 1));
  // One emitter serves all the patterns, so each call has to empty the list before it appends.
  // Otherwise the second comparison would find the first pattern's keys in front.
  const uint32_t e = NewEmitter();
  for (uint32_t pattern = 0; pattern < 8; ++pattern) {
    SCOPED_TRACE(pattern);
    SetEmitterKeysKind3(ctx(), e + kKeyListOffset, pattern, a);
    EXPECT_EQ(Keys(e), Expected(patterns[pattern]));
  }
  for (uint32_t pattern : {8u, 0xFFFFFFFFu}) {
    // Pattern 6 first leaves six keys in the list. The empty result after it then shows that an
    // unknown pattern clears the list and does not merely add nothing.
    SetEmitterKeysKind3(ctx(), e + kKeyListOffset, 6, a);
    SetEmitterKeysKind3(ctx(), e + kKeyListOffset, pattern, a);
    EXPECT_TRUE(Keys(e).empty()) << pattern;
  }
}

TEST_F(BurstBuildersTest, EachKeySchemeAppendsItsPaletteKeysAndEveryListItsClosingKey) {
  // Scheme 0 is the only one that uses t: it splits the unit into one - t and t. The other schemes
  // take a fixed step each.
  const float t = 0.125f;
  const float one = K(image::kUnitFloat), zero = K(image::kClearedFieldFloat);
  const float three = K(image::kSwayRate3), four = K(image::kSparkleLifetimeBase);
  const float five = K(image::kBurstVelocityShare), six = K(image::kKeyStepLong);
  using Keys_ = std::vector<std::pair<std::array<float, 4>, float>>;
  const uint32_t a = kRowA;
  // Unlike the shell's patterns, the schemes give their last colour a full step and then add this
  // key of zeros.
  const std::pair<std::array<float, 4>, float> closing{All(zero), zero};
  // Schemes 2 and 3 expect the same keys: scheme 2 does not turn to the next palette row as the
  // shell's pattern 2 does.
  const Keys_ schemes[8] = {
      {{Colour(a, 0), one - t}, {Colour(a, 0), t}, closing},
      {{Colour(a, 0), three}, {Colour(a, 0), three}, {All(one), three}, closing},
      {{Colour(a, 0), three}, {Colour(a, 0), three}, {Colour(a, 1), three}, closing},
      {{Colour(a, 0), three}, {Colour(a, 0), three}, {Colour(a, 1), three}, closing},
      {{Colour(a, 0), four}, {Colour(a, 0), four}, {Colour(a, 1), four}, {Colour(a, 2), four}, closing},
      {{Colour(a, 0), five},
       {Colour(a, 0), five},
       {Colour(a, 1), five},
       {Colour(a, 2), five},
       {Colour(a, 3), five},
       closing},
      {{Colour(a, 0), six},
       {Colour(a, 0), six},
       {Colour(a, 1), six},
       {Colour(a, 2), six},
       {Colour(a, 3), six},
       {Colour(a, 4), six},
       closing},
      {{Colour(a, 0), three}, {Colour(a, 0), three}, {Colour(a, 4), three}, closing},
  };
  // The steps told apart, so that a scheme with another's step shows.
  ASSERT_EQ((std::set<float>{one - t, t, three, four, five, six}).size(), 6u);
  const uint32_t e = NewEmitter();
  for (uint32_t scheme = 0; scheme < 8; ++scheme) {
    SCOPED_TRACE(scheme);
    SetEmitterKeys(ctx(), e + kKeyListOffset, scheme, a, t);
    EXPECT_EQ(Keys(e), Expected(schemes[scheme]));
  }
  for (uint32_t scheme : {8u, 0xFFFFFFFFu}) {
    // Scheme 6 leaves seven keys behind, so a single closing key afterwards proves that the list
    // was cleared first.
    SetEmitterKeys(ctx(), e + kKeyListOffset, 6, a, t);
    SetEmitterKeys(ctx(), e + kKeyListOffset, scheme, a, t);
    EXPECT_EQ(Keys(e), Expected({closing})) << scheme;
  }
}

}  // namespace
}  // namespace zt::guest::testing
