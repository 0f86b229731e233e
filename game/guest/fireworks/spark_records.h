#pragma once
// The spark engine's records in console memory: the particle system with its
// pools, the spark blocks and sparks, the running emissions, the emitter
// with its colour keys, and the spark shapes. Other subsystems and the game
// program's host code read several of these fields by offset, so every
// layout here is fixed.
#include <cstddef>
#include <cstdint>

#include "game/guest/scene/scene_services.h"
#include "runtime/rex/memory/be.h"

namespace zt::guest::fireworks {

using rex::be;
using scene::Matrix4;

inline constexpr uint32_t kBlockCount = 2048;
inline constexpr uint32_t kSparksPerBlock = 128;
inline constexpr uint32_t kActiveEmitterCount = 512;
inline constexpr int32_t kSparkCap = 70000;
inline constexpr uint32_t kVertexBufferCount = 3;
inline constexpr uint32_t kVertexBytes = 28;
inline constexpr uint32_t kSparkVertexBytes = 4 * kVertexBytes;
inline constexpr uint32_t kVertexBufferBytes = uint32_t(kSparkCap) * kSparkVertexBytes;  // 7,840,000
inline constexpr uint32_t kMaxKeys = 8;

struct Vec4 {
  be<float> v[4];
};
static_assert(sizeof(Vec4) == 16);

// One spark (64 bytes). Each 16-byte group is one four-lane vector: position
// with life, velocity with life rate, acceleration with angle.
struct Spark {
  be<float> position[3];      // +0
  be<float> life;             // +12: starts at one, the spark dies below 0
  be<float> velocity[3];      // +16
  be<float> lifeRate;         // +28: 1 / lifetime in seconds
  be<float> acceleration[3];  // +32
  be<float> angle;            // +44: the quad's rotation in radians
  be<uint32_t> colour;        // +48: bytes alpha, red, green, blue
  uint8_t unused52[12];       // +52: not state, not copied when sparks move
};
static_assert(sizeof(Spark) == 64);
static_assert(offsetof(Spark, life) == 12);
static_assert(offsetof(Spark, lifeRate) == 28);
static_assert(offsetof(Spark, angle) == 44);
static_assert(offsetof(Spark, colour) == 48);
// The words a removal copies over a dead spark.
inline constexpr uint32_t kSparkStateBytes = 52;

struct SparkBlock {
  Spark sparks[kSparksPerBlock];  // +0: the live ones packed from index 0
  be<int32_t> count;              // +8192
  be<int32_t> tableIndex;         // +8196: position in blockTable while in use
  be<uint32_t> owner;             // +8200: counted emitter reference, 0 = none
  be<uint32_t> unused8204;        // +8204
};
static_assert(sizeof(SparkBlock) == 8208);
static_assert(offsetof(SparkBlock, count) == 8192);
static_assert(offsetof(SparkBlock, tableIndex) == 8196);
static_assert(offsetof(SparkBlock, owner) == 8200);

// One running emission of an emitter (64 bytes).
struct ActiveEmitter {
  Vec4 emitPosition;           // +0
  Vec4 emitVelocity;           // +16
  be<uint32_t> sparkColour;    // +32
  be<uint32_t> emitter;        // +36: counted emitter reference
  be<int32_t> poolIndex;       // +40: position in activeEmitterTable
  be<int32_t> emitMode;        // +44: 0 burst, 1 continuous, 2 delayed burst, 3 trail
  uint8_t finished;            // +48
  uint8_t pad49[3];
  be<float> runTime;           // +52
  be<float> runDuration;       // +56
  be<uint32_t> unused60;       // +60
};
static_assert(sizeof(ActiveEmitter) == 64);
static_assert(offsetof(ActiveEmitter, sparkColour) == 32);
static_assert(offsetof(ActiveEmitter, emitter) == 36);
static_assert(offsetof(ActiveEmitter, poolIndex) == 40);
static_assert(offsetof(ActiveEmitter, emitMode) == 44);
static_assert(offsetof(ActiveEmitter, finished) == 48);
static_assert(offsetof(ActiveEmitter, runTime) == 52);
static_assert(offsetof(ActiveEmitter, runDuration) == 56);

enum EmitMode : int32_t { kEmitBurst = 0, kEmitContinuous = 1, kEmitDelayed = 2, kEmitTrail = 3 };

struct ParticleSystem {
  be<uint32_t> blockArray;                              // +0
  be<uint32_t> blockTable[kBlockCount];                 // +4
  be<int32_t> usedBlocks;                               // +8196
  be<uint32_t> activeEmitterArray;                      // +8200
  be<uint32_t> activeEmitterTable[kActiveEmitterCount];  // +8204
  be<uint32_t> unused10252;                             // +10252
  be<int32_t> activeEmitters;                           // +10256
  be<int32_t> liveSparks;                               // +10260
  be<int32_t> unused10264;                              // +10264: cleared at start and by a reset
  Matrix4 frameView;                                    // +10268
  be<float> clock;                                      // +10332
  be<float> previousClock;                              // +10336
  be<float> timeScale;                                  // +10340
  be<uint32_t> vertexBuffers[kVertexBufferCount];       // +10344: buffer resource headers
  be<uint32_t> vertexData[kVertexBufferCount];          // +10356
  be<int32_t> bufferVertexCounts[kVertexBufferCount];   // +10368
  be<int32_t> currentBuffer;                            // +10380
};
static_assert(sizeof(ParticleSystem) == 10384);
static_assert(offsetof(ParticleSystem, usedBlocks) == 8196);
static_assert(offsetof(ParticleSystem, activeEmitterArray) == 8200);
static_assert(offsetof(ParticleSystem, activeEmitterTable) == 8204);
static_assert(offsetof(ParticleSystem, activeEmitters) == 10256);
static_assert(offsetof(ParticleSystem, liveSparks) == 10260);
static_assert(offsetof(ParticleSystem, frameView) == 10268);
static_assert(offsetof(ParticleSystem, clock) == 10332);
static_assert(offsetof(ParticleSystem, previousClock) == 10336);
static_assert(offsetof(ParticleSystem, timeScale) == 10340);
static_assert(offsetof(ParticleSystem, vertexBuffers) == 10344);
static_assert(offsetof(ParticleSystem, vertexData) == 10356);
static_assert(offsetof(ParticleSystem, bufferVertexCounts) == 10368);
static_assert(offsetof(ParticleSystem, currentBuffer) == 10380);
inline constexpr uint32_t kFrameRecordOffset = offsetof(ParticleSystem, frameView);
inline constexpr uint32_t kFrameRecordBytes = 68;

// One colour key (48 bytes): the value at the start of its segment, the
// segment's end age and one over its duration, each in all four lanes.
struct EmitterKey {
  Vec4 value;        // +0
  Vec4 endTime;      // +16
  Vec4 invDuration;  // +32
};
static_assert(sizeof(EmitterKey) == 48);

// The key list, a record of its own inside the emitter (at +16).
struct KeyList {
  EmitterKey keys[kMaxKeys];  // +0
  be<int32_t> keyCount;       // +384
};
static_assert(sizeof(KeyList) == 388);

enum EmitterFlag : uint32_t { kEmitterHasChild = 1, kEmitterHasNext = 2 };

struct Emitter {
  be<float> sizeBirth;        // +0
  be<float> sizeDeath;        // +4
  be<float> paramBirth;       // +8
  be<float> paramDeath;       // +12
  KeyList keys;               // +16
  uint8_t unused404[12];      // +404
  be<int32_t> texRow;         // +416
  be<uint32_t> shape;         // +420: owned spark shape, 0 = none
  be<float> amount;           // +424: a burst's count or sparks per second
  be<uint32_t> flags;         // +428
  be<uint32_t> child;         // +432: counted reference
  be<uint32_t> next;          // +436: counted reference
  be<float> lifeMin;          // +440
  be<float> lifeMax;          // +444
  be<float> velocityShare;    // +448
  be<float> drag;             // +452
  be<float> gravity;          // +456
  be<float> spinRate;         // +460
  be<uint32_t> currentBlock;  // +464
  be<int32_t> refCount;       // +468
  uint8_t unused472[8];       // +472
};
static_assert(sizeof(Emitter) == 480);
static_assert(offsetof(Emitter, keys) == 16);
static_assert(offsetof(Emitter, texRow) == 416);
static_assert(offsetof(Emitter, shape) == 420);
static_assert(offsetof(Emitter, amount) == 424);
static_assert(offsetof(Emitter, flags) == 428);
static_assert(offsetof(Emitter, child) == 432);
static_assert(offsetof(Emitter, next) == 436);
static_assert(offsetof(Emitter, lifeMin) == 440);
static_assert(offsetof(Emitter, velocityShare) == 448);
static_assert(offsetof(Emitter, gravity) == 456);
static_assert(offsetof(Emitter, spinRate) == 460);
static_assert(offsetof(Emitter, currentBlock) == 464);
static_assert(offsetof(Emitter, refCount) == 468);
inline constexpr uint32_t kEmitterSize = sizeof(Emitter);
inline constexpr uint32_t kKeyListOffset = offsetof(Emitter, keys);
inline constexpr uint32_t kChildSlot = offsetof(Emitter, child);
inline constexpr uint32_t kNextSlot = offsetof(Emitter, next);

// Spark shapes: the class table's address at +0; slot 0 destroys, slot 1
// gives a new spark's offset, velocity and acceleration.
enum SparkShapeSlot : uint32_t { kShapeDestroySlot = 0, kShapeGenerateSlot = 1 };

struct SparkShapeBall {
  be<uint32_t> classTable;  // +0
  uint8_t pad4[12];
  Vec4 scale;               // +16
  Vec4 up;                  // +32
  be<float> speed;          // +48
  be<float> speedSpread;    // +52
  uint8_t pad56[8];
};
static_assert(sizeof(SparkShapeBall) == 64);
static_assert(offsetof(SparkShapeBall, speed) == 48);

struct SparkShapeShell {
  be<uint32_t> classTable;  // +0
  uint8_t pad4[12];
  Vec4 up;                  // +16
  be<float> radius;         // +32
  be<float> speed;          // +36
  uint8_t pad40[8];
};
static_assert(sizeof(SparkShapeShell) == 48);
static_assert(offsetof(SparkShapeShell, radius) == 32);

// The rotated shape: each spark leaves along `up` turned by a random
// rotation, and is pulled back along a second one.
struct SparkShapeRing {
  be<uint32_t> classTable;  // +0
  uint8_t pad4[12];
  Vec4 up;                  // +16
  be<float> ringB;          // +32: speed
  be<float> ringC;          // +36: speed variation
  be<float> ringA;          // +40: pull
  uint8_t pad44[4];
};
static_assert(sizeof(SparkShapeRing) == 48);
static_assert(offsetof(SparkShapeRing, ringA) == 40);

// Sparks along the points of a model shape, one point per spark.
struct SparkShapePoints {
  be<uint32_t> classTable;  // +0
  uint8_t pad4[12];
  Matrix4 orientation;      // +16
  be<uint32_t> model;       // +80: a model shape; its word +0 is the point count
  be<float> scale;          // +84
  be<int32_t> nextPoint;    // +88
  uint8_t pad92[4];
};
static_assert(sizeof(SparkShapePoints) == 96);
static_assert(offsetof(SparkShapePoints, model) == 80);
static_assert(offsetof(SparkShapePoints, nextPoint) == 88);

// Sparks on the rays of a ring, one ray after the other.
struct SparkShapeCircle {
  be<uint32_t> classTable;  // +0
  uint8_t pad4[12];
  Matrix4 matrix;           // +16
  be<uint32_t> rayCount;    // +80
  be<uint32_t> nextRay;     // +84
  be<float> speed;          // +88
  be<float> jitter;         // +92
  be<float> speedVariation;  // +96
  uint8_t pad100[12];
};
static_assert(sizeof(SparkShapeCircle) == 112);
static_assert(offsetof(SparkShapeCircle, rayCount) == 80);
static_assert(offsetof(SparkShapeCircle, speedVariation) == 96);

// A model shape as the points shape reads it: +0 the point count, +32 the
// array of 12-byte points.
inline constexpr uint32_t kModelPointCount = 0;
inline constexpr uint32_t kModelPoints = 32;

}  // namespace zt::guest::fireworks
