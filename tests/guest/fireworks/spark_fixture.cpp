/*
 * Builds one particle system on the guest heap and stores its address in the game object, so code
 * that finds the pool through the game and tests that pass it directly work on the same state. The
 * builders return guest addresses, and tests turn these into pointers with the header's accessors.
 * Records and blocks take their emitter through EmitterRefSet, which keeps the reference counts
 * true when the pool later drops them.
 */
#include "tests/guest/fireworks/spark_fixture.h"

#include "console/crt/runtime_library.h"
#include "game/guest/core/game.h"
#include "game/guest/fireworks/emitter.h"
#include "game/guest/fireworks/spark_pool.h"
#include "game/guest/fireworks/spark_shapes.h"
#include "game/guest/image_data.h"

namespace zt::guest::testing {

using namespace fireworks;

SparkTest::SparkTest() {
  pool_ = ParticleSystemInit(ctx(), console::OperatorNew(ctx(), sizeof(ParticleSystem)));
  memory().View<core::Game>(game())->particleSystem = pool_;
}

uint32_t SparkTest::ring() const { return game() + uint32_t(offsetof(core::Game, commandRing)); }

// A new emitter has no counted reference, so it is freed as soon as its first and only holder lets
// go.
uint32_t SparkTest::NewEmitter() { return EmitterInit(ctx(), console::OperatorNew(ctx(), kEmitterSize)); }

uint32_t SparkTest::NewBallEmitter(float amount, float speed) {
  uint32_t e = NewEmitter();
  uint32_t scale = Block(16);
  for (uint32_t i = 0; i < 4; ++i) memory().Write<float>(scale + 4 * i, 1.0f);
  emitter(e)->shape = SparkShapeBallInit(ctx(), console::OperatorNew(ctx(), sizeof(SparkShapeBall)), scale, speed, 0.0f);
  emitter(e)->amount = amount;
  emitter(e)->lifeMin = 1.0f;
  emitter(e)->lifeMax = 1.0f;
  return e;
}

uint32_t SparkTest::Start(uint32_t e, int32_t mode, float duration) {
  uint32_t r = TakeActiveEmitter(ctx(), pool_);
  record(r)->emitMode = mode;
  record(r)->runDuration = duration;
  EmitterRefSet(ctx(), r + offsetof(ActiveEmitter, emitter), e);
  return r;
}

// The count must not exceed the 128 sparks a block holds. The emitter's currentBlock is left
// untouched.
uint32_t SparkTest::BlockOf(uint32_t e, int32_t count, float life) {
  uint32_t b = TakeSparkBlock(ctx(), pool_);
  EmitterRefSet(ctx(), b + offsetof(SparkBlock, owner), e);
  for (int32_t i = 0; i < count; ++i) {
    Spark& s = block(b)->sparks[i];
    s = Spark{};
    s.life = life;
    s.lifeRate = 1.0f;
    s.colour = 0xFF808080u;
  }
  block(b)->count = count;
  pool()->liveSparks = pool()->liveSparks + count;
  return b;
}

void SparkTest::SetSeed(uint32_t seed) { memory().Write<uint32_t>(image::Read(image::kGameRandomSeed), seed); }
uint32_t SparkTest::Seed() const { return memory().Read<uint32_t>(image::Read(image::kGameRandomSeed)); }

}  // namespace zt::guest::testing
