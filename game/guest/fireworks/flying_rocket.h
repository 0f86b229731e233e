#pragma once
// A rocket in flight (a record of the rocket pool) and the phase of a
// repeating cycle that the flight callbacks pulse with. The game program's
// hooks read the record at these offsets, so its layout is fixed.
#include <cstddef>
#include <cstdint>

#include "game/guest/scene/math.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::fireworks {

// The one layout of a rocket in flight (128 bytes). The launch fills it,
// the rocket pool moves, fades and retires it, the flight callbacks pulse
// its point size, the note arrow moves it along its flight and play judges
// presses against it.
struct FlyingRocket {
  uint8_t phase;                  // +0: 0 at launch; matched against a window's player value, 1 matches all
  uint8_t buttonBits;             // +1: low byte of the note's button mask (scheduled rocket +68), 15 = any
  uint8_t pointSizeStart;         // +2: point size at the start of life (the flight callbacks pulse it)
  uint8_t pointSizeEnd;           // +3: point size at the end of life
  rex::be<float> pointSize;       // +4: current point size
  uint8_t noteValue;              // +8: which button the note asks for (0, 2, 4, 6)
  uint8_t noteValueCopy;          // +9
  uint8_t playerIndex;            // +10: 0 or 1, any other value counts as 0
  uint8_t launchState;            // +11: 2 at launch, 0 once a press was caught
  rex::be<float> colourStart[4];  // +12
  rex::be<float> colourEnd[4];    // +28
  rex::be<float> colourNow[4];    // +44
  rex::be<float> age;             // +60: seconds since launch
  rex::be<float> lifeLeft;        // +64: retired when not above zero
  scene::Vector3 position;        // +68
  // +80: units per second under the pool's motion; in play the note arrow
  // stores the displacement of its last motion step here.
  scene::Vector3 velocity;
  scene::Vector3 acceleration;    // +92
  rex::be<float> drag;            // +104: per second
  rex::be<float> unused108;       // +108
  rex::be<uint32_t> flightCallback;  // +112: called through the table as (rocket, frame time)
  rex::be<uint32_t> retireCallback;  // +116: called as (rocket) when the life has run out
  rex::be<uint32_t> arrow;           // +120: the rocket's note arrow, 0 = none
  rex::be<uint32_t> scheduled;       // +124: the scheduled rocket that launched it, 0 = none
};
static_assert(sizeof(FlyingRocket) == 128);
static_assert(offsetof(FlyingRocket, buttonBits) == 1);
static_assert(offsetof(FlyingRocket, pointSizeStart) == 2);
static_assert(offsetof(FlyingRocket, pointSize) == 4);
static_assert(offsetof(FlyingRocket, noteValue) == 8);
static_assert(offsetof(FlyingRocket, playerIndex) == 10);
static_assert(offsetof(FlyingRocket, launchState) == 11);
static_assert(offsetof(FlyingRocket, colourStart) == 12);
static_assert(offsetof(FlyingRocket, colourEnd) == 28);
static_assert(offsetof(FlyingRocket, colourNow) == 44);
static_assert(offsetof(FlyingRocket, age) == 60);
static_assert(offsetof(FlyingRocket, lifeLeft) == 64);
static_assert(offsetof(FlyingRocket, position) == 68);
static_assert(offsetof(FlyingRocket, velocity) == 80);
static_assert(offsetof(FlyingRocket, acceleration) == 92);
static_assert(offsetof(FlyingRocket, drag) == 104);
static_assert(offsetof(FlyingRocket, flightCallback) == 112);
static_assert(offsetof(FlyingRocket, retireCallback) == 116);
static_assert(offsetof(FlyingRocket, arrow) == 120);
static_assert(offsetof(FlyingRocket, scheduled) == 124);

inline constexpr uint32_t kFlyingRocketSize = 128;
inline constexpr uint8_t kLaunchStateFlying = 2;
inline constexpr uint32_t kBurstColourCount = 16;
// The scheduled rocket's launch number.
inline constexpr uint32_t kScheduledLaunchNumber = 84;

// Launches one rocket: its note arrow, a pool record filled from the note
// (colour, point size, life, start position, flight callback), the launch
// number and the launch sound. No arrow or a full pool launch nothing.
void LaunchRocket(rex::PPCContext& ctx, uint32_t start, uint32_t target, uint32_t note, uint32_t extra,
                  uint32_t scheduled, uint32_t mode, float duration, float life);

// Links an arrow to its rocket: the arrow's first word, its position and
// its clock; 0 when the rocket is 0.
uint32_t AttachTargetRecord(rex::PPCContext& ctx, uint32_t arrow, uint32_t rocket);

void RegisterFlyingRocket(rex::FunctionTable& table);

// The phase, in cycles, of a cycle running at `rate` since t0: the
// fractional part of (scale x rate) x (t - t0). For t < t0 it gives 0.
float CyclePhase(rex::PPCContext& ctx, float t, float t0, float rate);

}  // namespace zt::guest::fireworks
