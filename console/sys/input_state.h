#pragma once
// The controllers as the game reads them: the state of each of the four
// ports, fed by the runtime's controller input (or a test), and the motor
// speeds the game last sent. The pad read and the rumble set are the
// platform's calls over it: while the runtime has an input system, each
// pad read first takes that player's state from it, and each rumble set
// hands the speeds on to it.
#include <cstdint>
#include <optional>

namespace rex {
struct PPCContext;
}

namespace zt::console {

inline constexpr uint32_t kPadPorts = 4;
// The pad read's answer for a port with no pad.
inline constexpr uint32_t kPadNotConnected = 1167;

// One pad's state (button bits of the console's pad layout, triggers
// 0..255, sticks with positive Y up).
struct PadState {
  uint16_t buttons = 0;
  uint8_t leftTrigger = 0;
  uint8_t rightTrigger = 0;
  int16_t leftX = 0, leftY = 0, rightX = 0, rightY = 0;
  bool operator==(const PadState&) const = default;
};

struct MotorSpeeds {
  uint16_t left = 0;
  uint16_t right = 0;
};

// Shared between the thread that feeds the pads and the game's threads.
class InputState {
 public:
  // A pad on the port (nullopt: none answers). Ports outside 0..3 are
  // ignored.
  void SetPad(uint32_t port, std::optional<PadState> pad);
  std::optional<PadState> Pad(uint32_t port) const;
  // The pad with its packet number, taken together.
  struct Snapshot {
    std::optional<PadState> pad;
    uint32_t packet = 0;
  };
  Snapshot Read(uint32_t port) const;
  // The read's packet number: it grows with each change of the port's state
  // (setting the same state again changes nothing).
  uint32_t Packet(uint32_t port) const;
  void SetMotors(uint32_t port, MotorSpeeds speeds);
  MotorSpeeds Motors(uint32_t port) const;
  // No pads, no motor speeds.
  void Reset();
};

InputState& input_state();

// Pad read: (port, console address of a 16-byte pad state) -> 0 with the
// state written (big-endian), kPadNotConnected when no pad answers.
uint32_t SysInputGetState(rex::PPCContext& ctx, uint32_t port, uint32_t state);
// Rumble: (port, console address of two 16-bit motor speeds) -> 0, or
// kPadNotConnected (the speeds are kept either way).
uint32_t SysInputSetState(rex::PPCContext& ctx, uint32_t port, uint32_t vibration);

}  // namespace zt::console
