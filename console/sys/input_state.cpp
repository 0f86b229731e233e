/*
 * Keeps the latest pad state, packet number and motor speeds of each port in one table behind one
 * mutex, and answers the game's input calls from it. SysInputGetState first copies the runtime's
 * pad into the table, if there is an input system, then writes a snapshot to console memory.
 * InputState objects hold no port data of their own, so they all share this table.
 */
#include "console/sys/input_state.h"

#include <array>
#include <mutex>

#include "runtime/rex/input/input_system.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace zt::console {
namespace {

struct Port {
  std::optional<PadState> pad;
  uint32_t packet = 0;
  MotorSpeeds motors;
};

std::mutex g_mutex;
std::array<Port, kPadPorts> g_ports;

}  // namespace

void InputState::SetPad(uint32_t port, std::optional<PadState> pad) {
  if (port >= kPadPorts) return;
  std::lock_guard lock(g_mutex);
  // The packet number moves only on a real change, connecting and disconnecting included, so equal
  // numbers tell the game that nothing happened.
  if (g_ports[port].pad == pad) return;
  g_ports[port].pad = pad;
  ++g_ports[port].packet;
}

InputState::Snapshot InputState::Read(uint32_t port) const {
  if (port >= kPadPorts) return {};
  std::lock_guard lock(g_mutex);
  // Pad and packet are taken under one lock so that they belong together; separate Pad and Packet
  // calls could straddle a change.
  return {g_ports[port].pad, g_ports[port].packet};
}

std::optional<PadState> InputState::Pad(uint32_t port) const {
  if (port >= kPadPorts) return std::nullopt;
  std::lock_guard lock(g_mutex);
  return g_ports[port].pad;
}

uint32_t InputState::Packet(uint32_t port) const {
  if (port >= kPadPorts) return 0;
  std::lock_guard lock(g_mutex);
  return g_ports[port].packet;
}

void InputState::SetMotors(uint32_t port, MotorSpeeds speeds) {
  if (port >= kPadPorts) return;
  std::lock_guard lock(g_mutex);
  g_ports[port].motors = speeds;
}

MotorSpeeds InputState::Motors(uint32_t port) const {
  if (port >= kPadPorts) return {};
  std::lock_guard lock(g_mutex);
  return g_ports[port].motors;
}

void InputState::Reset() {
  std::lock_guard lock(g_mutex);
  // Packet numbers restart at 0 as well.
  g_ports = {};
}

InputState& input_state() {
  static InputState state;
  return state;
}

namespace {

std::optional<PadState> FromRuntime(const std::optional<rex::input::GamepadState>& g) {
  if (!g) return std::nullopt;
  return PadState{g->buttons, g->left_trigger, g->right_trigger, g->left_x, g->left_y, g->right_x, g->right_y};
}

}  // namespace

uint32_t SysInputGetState(rex::PPCContext& ctx, uint32_t port, uint32_t state) {
  if (port >= kPadPorts) return kPadNotConnected;
  // Without an input system the state last given to SetPad is used.
  if (const rex::input::InputSystem* in = rex::input::input_system()) {
    input_state().SetPad(port, FromRuntime(in->GetState(port)));
  }
  const InputState::Snapshot snap = input_state().Read(port);
  const std::optional<PadState>& pad = snap.pad;
  if (!pad) return kPadNotConnected;
  const rex::Memory& m = *ctx.memory;
  // The record takes 16 bytes: packet at +0, buttons at +4, triggers at +6 and +7, four signed
  // stick axes from +8. It is left untouched when no pad is connected.
  m.Write<uint32_t>(state, snap.packet);
  m.Write<uint16_t>(state + 4, pad->buttons);
  m.Write<uint8_t>(state + 6, pad->leftTrigger);
  m.Write<uint8_t>(state + 7, pad->rightTrigger);
  m.Write<int16_t>(state + 8, pad->leftX);
  m.Write<int16_t>(state + 10, pad->leftY);
  m.Write<int16_t>(state + 12, pad->rightX);
  m.Write<int16_t>(state + 14, pad->rightY);
  return 0;
}

uint32_t SysInputSetState(rex::PPCContext& ctx, uint32_t port, uint32_t vibration) {
  const rex::Memory& m = *ctx.memory;
  // Two 16-bit words: left motor at +0, right at +2.
  const MotorSpeeds speeds{m.Read<uint16_t>(vibration), m.Read<uint16_t>(vibration + 2)};
  // The speeds are recorded even when no pad is connected; only the result tells the difference.
  input_state().SetMotors(port, speeds);
  if (rex::input::InputSystem* in = rex::input::input_system()) {
    in->SetVibration(port, speeds.left, speeds.right);
    return in->GetState(port) ? 0 : kPadNotConnected;
  }
  return input_state().Pad(port) ? 0 : kPadNotConnected;
}

}  // namespace zt::console
