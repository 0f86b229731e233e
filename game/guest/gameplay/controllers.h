#pragma once
// The four controller records in the game object: each frame the motor
// amounts that changed go to the pad, the pad is read into button bytes
// and analogue amounts, and the held control's auto-repeat is counted; the
// queries over the 24 control kinds. InitControllerRecords and
// UpdateControllers are declared with the gameplay's services.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::gameplay {

using rex::be;

// One frame's state of a controller (64 bytes).
struct ControllerBlock {
  be<float> stick[8];    // left stick left, right, up, down; then the right stick's
  be<float> triggers[2];
  be<float> leftMotor;   // written by game code
  be<float> rightMotor;
  uint8_t buttons[14];   // d-pad left, right, up, down; stick clicks; shoulders; A B X Y; START BACK
  uint8_t pad62[2];
};
static_assert(sizeof(ControllerBlock) == 64);

struct ControllerRecord {
  be<float> strength;         // +0
  be<int32_t> port;           // +4
  uint8_t connected;          // +8
  uint8_t pad9[3];
  ControllerBlock previous;   // +12
  ControllerBlock current;    // +76
  be<int32_t> heldKind;       // +140
  be<int32_t> repeatDelay;    // +144
  be<int32_t> repeatCountdown;  // +148
};
static_assert(sizeof(ControllerRecord) == 152);
static_assert(offsetof(ControllerRecord, current) == 76);
static_assert(offsetof(ControllerRecord, current) + offsetof(ControllerBlock, leftMotor) == 116);
static_assert(offsetof(ControllerRecord, current) + offsetof(ControllerBlock, buttons) == 124);
static_assert(offsetof(ControllerRecord, heldKind) == 140);

inline constexpr int32_t kControlKinds = 24;

void UpdateController(rex::PPCContext& ctx, uint32_t record);
float GetPadControlValue(rex::PPCContext& ctx, uint32_t record, int32_t kind);
uint32_t IsControlDown(rex::PPCContext& ctx, uint32_t record, int32_t kind);
uint32_t WasControlPressed(rex::PPCContext& ctx, uint32_t record, int32_t kind);
uint32_t WasControlPressedOrRepeated(rex::PPCContext& ctx, uint32_t record, int32_t kind);

}  // namespace zt::guest::gameplay
