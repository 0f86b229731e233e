#pragma once
// A console with the spark pool built and the game object pointing at it,
// for the spark engine's tests; and small builders of emitters and sparks.
#include <cstdint>

#include "game/guest/fireworks/spark_records.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {

class SparkTest : public CoreTest {
 protected:
  SparkTest();

  fireworks::ParticleSystem* pool() const { return memory().View<fireworks::ParticleSystem>(pool_); }
  uint32_t pool_address() const { return pool_; }
  fireworks::Emitter* emitter(uint32_t address) const { return memory().View<fireworks::Emitter>(address); }
  fireworks::SparkBlock* block(uint32_t address) const { return memory().View<fireworks::SparkBlock>(address); }
  fireworks::ActiveEmitter* record(uint32_t address) const {
    return memory().View<fireworks::ActiveEmitter>(address);
  }
  uint32_t ring() const;

  // A fresh emitter (no shape); with `shape` a ball of zero spread and the
  // given speed along the up axis scale.
  uint32_t NewEmitter();
  uint32_t NewBallEmitter(float amount, float speed = 1.0f);
  // A running emission of `emitter` (a counted reference) in `mode`.
  uint32_t Start(uint32_t emitter, int32_t mode, float duration = 0.0f);
  // A block of `emitter` holding `count` sparks with life `life`.
  uint32_t BlockOf(uint32_t emitter, int32_t count, float life = 1.0f);
  void SetSeed(uint32_t seed);
  uint32_t Seed() const;

 private:
  uint32_t pool_ = 0;
};

// One step of the shared random state.
constexpr uint32_t NextSeed(uint32_t x) { return (x + 99923u) * 72649u; }

}  // namespace zt::guest::testing
