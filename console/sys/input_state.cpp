#include "console/sys/input_state.h"

#include <array>
#include <mutex>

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
  g_ports[port].pad = pad;
  ++g_ports[port].packet;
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
  g_ports = {};
}

InputState& input_state() {
  static InputState state;
  return state;
}

uint32_t SysInputGetState(rex::PPCContext& ctx, uint32_t port, uint32_t state) {
  const std::optional<PadState> pad = input_state().Pad(port);
  if (!pad) return kPadNotConnected;
  const rex::Memory& m = *ctx.memory;
  m.Write<uint32_t>(state, input_state().Packet(port));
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
  const MotorSpeeds speeds{m.Read<uint16_t>(vibration), m.Read<uint16_t>(vibration + 2)};
  input_state().SetMotors(port, speeds);
  return input_state().Pad(port) ? 0 : kPadNotConnected;
}

}  // namespace zt::console
