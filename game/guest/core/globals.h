#pragma once
// The game core's console globals (the main thread's id, the shared random
// state, the twelve events that chain the frame, the command-ring pointer),
// the game's debug print, the global objects with their constructors and
// exit functions, and the process entry that runs them and GameMain.
#include <cstdint>
#include <span>
#include <utility>

#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/context.h"
#include "runtime/rex/ppc/stack.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::core {

// The twelve auto-reset events that chain the frame tick, the particle
// worker, the four spark workers and the render chain, in the order
// GameInit creates them.
enum GameEventId : uint32_t {
  kParticleStartEvent,
  kParticlesReadyEvent,
  kParticlesTakenEvent,
  kParticleDoneEvent,
  kSparkJobStartEvent0,
  kSparkJobStartEvent1,
  kSparkJobStartEvent2,
  kSparkJobStartEvent3,
  kSparkJobDoneEvent0,
  kSparkJobDoneEvent1,
  kSparkJobDoneEvent2,
  kSparkJobDoneEvent3,
  kGameEventCount,
};
// Where each event's handle lies in GameEvents.
inline constexpr uint32_t kGameEventOffsets[kGameEventCount] = {0x2C, 0x18, 0x04, 0x00, 0x28, 0x24,
                                                                 0x20, 0x1C, 0x14, 0x10, 0x0C, 0x08};
constexpr uint32_t GameEventAddress(GameEventId id) { return image::Read(image::kGameEvents) + kGameEventOffsets[id]; }
inline uint32_t GameEventHandle(const rex::Memory& memory, GameEventId id) {
  return memory.Read<uint32_t>(GameEventAddress(id));
}

// One draw of the shared random state: seed = (seed + 99923) x 72649
// (mod 2^32), one atomic read-modify-write; gives the new seed.
inline uint32_t DrawRandom(const rex::Memory& memory) {
  return memory.AtomicUpdate32(image::Read(image::kGameRandomSeed),
                               [](uint32_t x) { return (x + 99923u) * 72649u; });
}

uint32_t MainThreadId(const rex::Memory& memory);


// A text on the guest stack for the length of one call (texts that the
// game passes by address and whose image address is not known).
class GuestText {
 public:
  GuestText(rex::PPCContext& ctx, std::string_view text);
  uint32_t address() const { return scope_.address(); }

 private:
  rex::StackScope scope_;
};

// The game's debug print with a format text of the registry and its values.
template <typename... Args>
void DebugPrint(rex::PPCContext& ctx, const image::String& format, Args... args) {
  GuestText text(ctx, image::Read(*ctx.memory, format));
  rex::Call(ctx, image::Read(image::kGameDebugPrint), text.address(), args...);
}
// The game's own debug print and empty exit function: does nothing.
void GameEmptyFunction(rex::PPCContext& ctx);

// Test mode: the main loop and the damaged-disc screen of the main thread
// stop after `frames` frames (0, the default: for ever). GameMain then
// returns; the damaged-disc screen ends its thread.
void SetFrameLimit(uint64_t frames);
uint64_t FrameLimit();

// The global objects in construction order (rows 1 to 73). Each row's
// constructor builds its object and registers its exit function with the
// console runtime's exit list; the exit list runs them in reverse order.
struct GlobalObject {
  const char* name;
  void (*construct)(rex::PPCContext& ctx);
};
std::span<const GlobalObject> GlobalObjects();
void RunGlobalConstructors(rex::PPCContext& ctx);

// The game's main console thread: the core's memory prepared, the global
// constructors, then GameMain. GameMain returns only in test mode; the exit
// list then runs.
void GameProcessMain(rex::PPCContext& ctx);

// Commits the registry's chosen region and puts the start values of the
// chosen globals there (the display size, the loading lock). The process
// entry runs it first; tests run it themselves.
void PrepareCoreMemory(rex::Memory& memory);

// Every core function reached by address, into `table`.
void RegisterCoreFunctions(rex::FunctionTable& table);
// The core's functions and the entry points of every other subsystem.
void RegisterGuestFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::core
