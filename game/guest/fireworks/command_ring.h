#pragma once
// The ring of commands from the game thread to the particle worker: one
// producer (the game thread, CommandRingPush) and one consumer (the worker,
// RunNextParticleCommand). Each side publishes its own index with release
// order after its part of the work is done and reads the other's with
// acquire order.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::fireworks {

inline constexpr uint32_t kCommandRingWords = 0x4000;
inline constexpr uint32_t kRingReadIndex = 0x10000;
inline constexpr uint32_t kRingWriteIndex = 0x10004;
inline constexpr uint32_t kRingWrapMarker = 0xFFFFFFFFu;

// The three commands: start an emission of an emitter (pushed by the burst
// builders), reset the particle system (at each mode start) and hand over
// the frame's view and clock (pushed by the frame tick every frame).
enum ParticleCommandTag : uint32_t { kCommandAddEmitterRecord = 1, kCommandResetParticles = 2, kCommandFrameView = 3 };

// The payload of kCommandAddEmitterRecord (48 bytes).
struct StartEmitterCommand {
  rex::be<float> emitPosition[4];  // +0
  rex::be<float> emitVelocity[4];  // +16
  rex::be<uint32_t> sparkColour;   // +32
  rex::be<float> runDuration;      // +36
  rex::be<int32_t> emitMode;       // +40
  rex::be<uint32_t> emitter;       // +44
};
static_assert(sizeof(StartEmitterCommand) == 48);
static_assert(offsetof(StartEmitterCommand, emitter) == 44);

// The payload of kCommandResetParticles.
struct ResetParticlesCommand {
  rex::be<float> clock;      // +0
  rex::be<float> timeScale;  // +4
};
static_assert(sizeof(ResetParticlesCommand) == 8);

// The payload of kCommandFrameView: the frame's view (a Matrix4) and clock.
struct SetFrameCommand {
  rex::be<float> frameView[16];  // +0
  rex::be<float> clock;          // +64
};
static_assert(sizeof(SetFrameCommand) == 68);
static_assert(offsetof(SetFrameCommand, clock) == 64);

// Runs one record on the pool that Game +112 names: 1, or 0 when the ring
// is empty. The read index moves past the record only after it has run.
int32_t RunNextParticleCommand(rex::PPCContext& ctx, uint32_t ring);
// Pushes a StartEmitter command; when the ring has no room, an emitter that
// nobody else holds is destroyed rather than lost. Gives the push's result.
uint32_t PushStartEmitter(rex::PPCContext& ctx, uint32_t ring, uint32_t command);

}  // namespace zt::guest::fireworks
