/*
 * Reads the pads into per-frame blocks and answers questions about single controls from them.
 * UpdateController sends the motor amounts, keeps the current block as the previous one, reads the
 * pad and then counts the auto-repeat of one held control. The queries find a control kind in a
 * shared table and test the current block, or both blocks for a fresh press. Presses and repeats
 * are therefore measured in updates, and a second update within a frame would lose a press.
 */
#include "game/guest/gameplay/controllers.h"

#include "console/exports.h"
#include "console/sys/input_state.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/gameplay/play_records.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/convert.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::gameplay {
namespace {

// Selects the array of ControllerBlock to read. Both stick classes share the stick array and
// differ in their threshold.
enum class Class { kButton, kLeftStick, kRightStick, kTrigger };

struct Control {
  Class kind;
  uint32_t index;  // into the block's buttons, stick or triggers
};

// Kinds 0..23.
constexpr Control kControls[kControlKinds] = {
    {Class::kButton, 2},     {Class::kButton, 3},     {Class::kButton, 0},     {Class::kButton, 1},
    {Class::kButton, 8},     {Class::kButton, 9},     {Class::kButton, 10},    {Class::kButton, 11},
    {Class::kLeftStick, 0},  {Class::kLeftStick, 1},  {Class::kLeftStick, 2},  {Class::kLeftStick, 3},
    {Class::kRightStick, 4}, {Class::kRightStick, 5}, {Class::kRightStick, 6}, {Class::kRightStick, 7},
    {Class::kButton, 6},     {Class::kButton, 7},     {Class::kTrigger, 0},    {Class::kTrigger, 1},
    {Class::kButton, 4},     {Class::kButton, 5},     {Class::kButton, 12},    {Class::kButton, 13},
};

// Pad button bits in the order of the block's button bytes.
constexpr uint16_t kButtonBits[14] = {0x0004, 0x0008, 0x0001, 0x0002, 0x0040, 0x0080, 0x0100,
                                      0x0200, 0x1000, 0x2000, 0x4000, 0x8000, 0x0010, 0x0020};

// One unsigned comparison refuses negative kinds as well, among them the -1 that heldKind holds
// when nothing is down.
bool Known(int32_t kind) { return uint32_t(kind) < uint32_t(kControlKinds); }

// Whatever is not a trigger is read from the stick array, so callers must deal with buttons first.
float Amount(const ControllerBlock& b, const Control& c) {
  return c.kind == Class::kTrigger ? float(b.triggers[c.index]) : float(b.stick[c.index]);
}

// The analogue amount scaled for the tests, and its threshold.
struct Test {
  float scale, threshold;
};
Test TestOf(const rex::Memory& m, Class kind) {
  switch (kind) {
    case Class::kLeftStick:
      return {image::Read(m, image::kStickTestScale), image::Read(m, image::kLeftStickThreshold)};
    case Class::kRightStick:
      return {image::Read(m, image::kStickTestScale), image::Read(m, image::kRightStickThreshold)};
    default:
      return {image::Read(m, image::kTriggerTestScale), image::Read(m, image::kTriggerThreshold)};
  }
}

bool Down(const rex::Memory& m, const ControllerBlock& b, const Control& c) {
  if (c.kind == Class::kButton) return b.buttons[c.index] != 0;
  const Test t = TestOf(m, c.kind);
  // Strictly above: an amount exactly at the threshold is not down.
  return Amount(b, c) * t.scale > t.threshold;
}

uint16_t MotorSpeed(float amount, float strength, float scale) {
  // The cast to 16 bits keeps the low half, so amount * strength * scale has to stay within
  // 0..65535 or the speed wraps.
  return uint16_t(uint32_t(rex::SaturateToInt32(double((amount * strength) * scale))));
}

void SendMotors(rex::PPCContext& ctx, uint32_t record) {
  const rex::Memory& m = *ctx.memory;
  const ControllerRecord* r = m.View<ControllerRecord>(record);
  const float left = r->current.leftMotor, right = r->current.rightMotor;
  // Compares the amounts alone, so a changed strength reaches the pad only with the next change of
  // an amount.
  if (left == float(r->previous.leftMotor) && right == float(r->previous.rightMotor)) return;
  const float scale = image::Read(m, image::kMotorSpeedScale);
  rex::StackScope vibration(ctx, 16);
  m.Write<uint16_t>(vibration.address(), MotorSpeed(left, r->strength, scale));
  m.Write<uint16_t>(vibration.address() + 2, MotorSpeed(right, r->strength, scale));
  rex::Call<uint32_t>(ctx, console::addr::kSysInputSetState, uint32_t(int32_t(r->port)), vibration.address());
}

// Two amounts of one axis: the negative side's and the positive side's.
void Axis(float* negative, float* positive, int16_t v, float negative_scale, float positive_scale, float rest) {
  *negative = v < 0 ? float(v) * negative_scale : rest;
  *positive = v > 0 ? float(v) * positive_scale : rest;
}

// Decodes the 16-byte pad state: button bits at +4, triggers at +6 and +7, stick axes from +8. The
// motor amounts are left alone, since they are the game's output and not pad input.
void Fill(const rex::Memory& m, ControllerBlock& b, uint32_t state) {
  const float rest = Rest(m);
  const float left = image::Read(m, image::kStickLeftScale), right = image::Read(m, image::kStickRightScale);
  const float up = image::Read(m, image::kStickUpScale), down = image::Read(m, image::kStickDownScale);
  float v[8];
  // Y: pushed up is the positive side, pushed down the negative one.
  for (uint32_t stick = 0; stick < 2; ++stick) {
    Axis(&v[4 * stick + 0], &v[4 * stick + 1], m.Read<int16_t>(state + 8 + 4 * stick), left, right, rest);
    // The pair is swapped against X because the block keeps up before down. For the right stick
    // this reads state + 14 and fills v[6] with up and v[7] with down.
    Axis(&v[4 * stick + 3], &v[4 * stick + 2], m.Read<int16_t>(state + 10 + 4 * stick), down, up, rest);
  }
  for (int i = 0; i < 8; ++i) b.stick[i] = v[i];
  const float trigger = image::Read(m, image::kTriggerScale);
  b.triggers[0] = float(m.Read<uint8_t>(state + 6)) * trigger;
  b.triggers[1] = float(m.Read<uint8_t>(state + 7)) * trigger;
  const uint16_t bits = m.Read<uint16_t>(state + 4);
  // Bits 0x1001 set buttons[2] and buttons[8]; the position in kButtonBits, not the bit number,
  // decides the byte.
  for (int i = 0; i < 14; ++i) b.buttons[i] = (bits & kButtonBits[i]) != 0 ? 1 : 0;
}

// Also zeroes the motors, so after a pad is lost the next SendMotors sees a change from any
// running amount and sends a stop.
void ClearBlock(ControllerBlock& b) {
  for (auto& v : b.stick) v = 0.0f;
  for (auto& v : b.triggers) v = 0.0f;
  b.leftMotor = 0.0f;
  b.rightMotor = 0.0f;
  for (auto& v : b.buttons) v = 0;
  b.pad62[0] = b.pad62[1] = 0;
}

}  // namespace

void InitControllerRecords(rex::PPCContext& ctx, uint32_t first) {
  const rex::Memory& m = *ctx.memory;
  for (uint32_t i = 0; i < console::kPadPorts; ++i) {
    ControllerRecord* r = m.View<ControllerRecord>(first + i * sizeof(ControllerRecord));
    r->strength = image::Read(m, image::kMotorStrengthStart);
    r->port = -1;
    r->connected = 0;
    ClearBlock(r->current);
    r->current.leftMotor = Rest(m);
    r->current.rightMotor = Rest(m);
    r->heldKind = -1;
    r->repeatDelay = -1;
    r->repeatCountdown = -1;
  }
  for (uint32_t i = 0; i < console::kPadPorts; ++i) {
    // Ties each record to the pad port of the same number, which the state calls then use.
    m.View<ControllerRecord>(first + i * sizeof(ControllerRecord))->port = int32_t(i);
  }
}

void UpdateControllers(rex::PPCContext& ctx, uint32_t first) {
  for (uint32_t i = 0; i < console::kPadPorts; ++i) UpdateController(ctx, first + i * sizeof(ControllerRecord));
}

void UpdateController(rex::PPCContext& ctx, uint32_t record) {
  const rex::Memory& m = *ctx.memory;
  // Must come before the copy below: afterwards both blocks would hold the same motor amounts and
  // no change would be seen.
  SendMotors(ctx, record);
  ControllerRecord* r = m.View<ControllerRecord>(record);
  r->previous = r->current;
  rex::StackScope state(ctx, 16);
  const uint32_t result = rex::Call<uint32_t>(ctx, console::addr::kSysInputGetState,
                                              uint32_t(int32_t(m.View<ControllerRecord>(record)->port)),
                                              state.address());
  r = m.View<ControllerRecord>(record);
  // A failed read counts as a pad with everything released. A button still held when the pad
  // returns is then reported as a new press.
  if (result != 0) {
    ClearBlock(r->current);
    r->connected = 0;
    return;
  }
  r->connected = 1;
  Fill(m, r->current, state.address());
  // The loop returns at the first kind that is down, so the lowest number owns the repeat.
  // Pressing a lower kind while a higher one is held restarts the delay for the new one.
  for (int32_t kind = 0; kind < kControlKinds; ++kind) {
    if (IsControlDown(ctx, record, kind) == 0) continue;
    r = m.View<ControllerRecord>(record);
    if (kind != r->heldKind) {
      r->heldKind = kind;
      r->repeatDelay = int32_t(image::Read(m, image::kRepeatFirstDelay));
      r->repeatCountdown = 0;
    } else if (r->repeatDelay > 0) {
      r->repeatDelay = r->repeatDelay - 1;
    } else if (r->repeatCountdown > 0) {
      r->repeatCountdown = r->repeatCountdown - 1;
    } else {
      // With a first delay of 3 and an interval of 2, the press is update 1, the delay reaches 0
      // on update 4 and the first repeat is reported. Update 5 loads 2 here, and update 7 is back
      // at 0 for the next repeat, so repeats come every interval + 1 updates.
      r->repeatCountdown = int32_t(image::Read(m, image::kRepeatInterval));
    }
    return;
  }
  r = m.View<ControllerRecord>(record);
  // No control is down, so the counters leave zero and no repeat can be reported.
  r->heldKind = -1;
  r->repeatDelay = -1;
  r->repeatCountdown = -1;
}

float GetPadControlValue(rex::PPCContext& ctx, uint32_t record, int32_t kind) {
  const rex::Memory& m = *ctx.memory;
  if (!Known(kind)) return Rest(m);
  const Control& c = kControls[kind];
  const ControllerBlock& b = m.View<ControllerRecord>(record)->current;
  if (c.kind == Class::kButton) return b.buttons[c.index] != 0 ? One(m) : Rest(m);
  // Gives the amount as Fill stored it, without the test scale that the threshold checks apply.
  return Amount(b, c);
}

uint32_t IsControlDown(rex::PPCContext& ctx, uint32_t record, int32_t kind) {
  if (!Known(kind)) return 0;
  return Down(*ctx.memory, ctx.memory->View<ControllerRecord>(record)->current, kControls[kind]) ? 1 : 0;
}

uint32_t WasControlPressed(rex::PPCContext& ctx, uint32_t record, int32_t kind) {
  const rex::Memory& m = *ctx.memory;
  if (!Known(kind)) return 0;
  const Control& c = kControls[kind];
  const ControllerRecord* r = m.View<ControllerRecord>(record);
  // Down now and up in the block before: a button held over two updates is reported on the first
  // alone.
  if (c.kind == Class::kButton) return r->current.buttons[c.index] != 0 && r->previous.buttons[c.index] == 0;
  const Test t = TestOf(m, c.kind);
  // Both frames use the same scale and threshold. With a threshold of 0.5, going from 0.4 to 0.6
  // is a press, and staying at 0.6 is not.
  const float now = Amount(r->current, c) * t.scale, before = Amount(r->previous, c) * t.scale;
  // The trigger's edge counts a value at the threshold as down.
  if (c.kind == Class::kTrigger) return now >= t.threshold && before < t.threshold;
  return now > t.threshold && before <= t.threshold;
}

uint32_t WasControlPressedOrRepeated(rex::PPCContext& ctx, uint32_t record, int32_t kind) {
  if (WasControlPressed(ctx, record, kind) != 0) return 1;
  const ControllerRecord* r = ctx.memory->View<ControllerRecord>(record);
  // Both counters stand at zero for one update per repeat. On the press itself a positive first
  // delay keeps this false, so the press is not counted as a repeat as well.
  return r->heldKind == kind && r->repeatDelay == 0 && r->repeatCountdown == 0 ? 1 : 0;
}

}  // namespace zt::guest::gameplay
