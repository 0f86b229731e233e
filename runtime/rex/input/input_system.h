#pragma once
// The runtime's controller input: the connected controllers (fed by the
// host's controller source, SDL2 game controllers in the program), a
// stable text key for each, the player order (which controller is which
// player), the keyboard acting as player 1's pad while `mnk_mode` is on
// (through the 25 `keybind_*` flags), the interface-input blockers, and the
// game's side: the pad state of each player and the motor speeds sent.
// One input system is current while the runtime has one; none before.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

namespace rex::input {

struct ControllerInfo {
  std::string name;  // as the device reports it
  std::string guid;  // the device's product identifier, empty when unknown
};

// A pad in the console's layout: button bits, triggers 0..255, sticks with
// positive Y up.
struct GamepadState {
  uint16_t buttons = 0;
  uint8_t left_trigger = 0, right_trigger = 0;
  int16_t left_x = 0, left_y = 0, right_x = 0, right_y = 0;
  bool operator==(const GamepadState&) const = default;
};
namespace buttons {
inline constexpr uint16_t kDpadUp = 0x0001, kDpadDown = 0x0002, kDpadLeft = 0x0004, kDpadRight = 0x0008;
inline constexpr uint16_t kStart = 0x0010, kBack = 0x0020, kLeftThumb = 0x0040, kRightThumb = 0x0080;
inline constexpr uint16_t kLeftShoulder = 0x0100, kRightShoulder = 0x0200;
inline constexpr uint16_t kA = 0x1000, kB = 0x2000, kX = 0x4000, kY = 0x8000;
}  // namespace buttons

inline constexpr uint32_t kMaxPlayers = 4;

class InputSystem {
 public:
  using Clock = std::chrono::steady_clock;
  // How long one rumble command lasts on the device, and how long before
  // its end it is sent again while the speeds hold.
  static constexpr std::chrono::milliseconds kRumbleDuration{1000};
  static constexpr std::chrono::milliseconds kRumbleRenewal{500};

  InputSystem();
  virtual ~InputSystem();
  InputSystem(const InputSystem&) = delete;
  InputSystem& operator=(const InputSystem&) = delete;

  // The controller source's side. `device` is the source's own number for
  // a connected controller; its state is the whole state.
  void ControllerAdded(int device, ControllerInfo info);
  void ControllerRemoved(int device);
  void ControllerState(int device, const GamepadState& state);

  // Key events (virtual-key codes) from the window, the input script, or a
  // test.
  virtual void KeyEvent(uint32_t code, bool down);
  void ReleaseAllKeys();
  // Whether the key events hold `code` down.
  bool IsKeyDown(uint32_t code) const;
  // The game window's keyboard focus, kept by the window from its focus
  // events; false while no window has reported it.
  void SetWindowFocused(bool focused);
  bool window_focused() const;

  // The connected controllers in connection order.
  virtual std::vector<ControllerInfo> ListControllers() const;
  // Device keys, most preferred first: the first connected controller among
  // them is player 1, the rest follow in connection order. An empty list
  // restores plain connection order.
  virtual void SetPlayerOrder(std::vector<std::string> device_keys);

  // While any blocker is in place the game sees its pads at rest (still
  // connected): the keys the player presses for the interface's own use
  // reach no game control.
  void AddUIInputBlocker();
  void RemoveUIInputBlocker();
  bool ui_input_blocked() const;

  // The game's side: player `user`'s pad (0..3), a consistent copy; nullopt
  // when no controller (and for player 1, no keyboard under `mnk_mode`)
  // serves that player.
  std::optional<GamepadState> GetState(uint32_t user) const;
  // The controller source's device number of the controller serving player
  // `user` (0..3); none when no controller serves that player.
  std::optional<int> PlayerDevice(uint32_t user) const;
  // Motor speeds for player `user`; they hold until the next send.
  void SetVibration(uint32_t user, uint16_t left, uint16_t right);

  // The source's side of the rumble: the commands to send at `now` (a
  // changed speed at once, a held non-zero speed again before its command
  // runs out; a stop once).
  struct RumbleCommand {
    int device;
    uint16_t left, right;
    std::chrono::milliseconds duration;
  };
  std::vector<RumbleCommand> TakeRumbleCommands(Clock::time_point now);

 private:
  struct Controller {
    int device;
    ControllerInfo info;
    GamepadState state;
  };
  struct Motors {
    uint16_t left = 0, right = 0;
    int device = -1;  // the device last sent to
    bool changed = false;
    Clock::time_point renew_at{};
  };
  // The device serving each player, -1 for none (mutex_ held).
  std::array<int, kMaxPlayers> PlayersLocked() const;
  const Controller* FindLocked(int device) const;
  GamepadState KeyboardPadLocked() const;

  mutable std::mutex mutex_;
  std::vector<Controller> controllers_;  // connection order
  std::vector<std::string> order_;
  std::set<uint32_t> keys_down_;
  bool window_focused_ = false;
  int blockers_ = 0;
  std::array<Motors, kMaxPlayers> motors_{};
};

// The key of `one` among `all`: its product identifier (its name when it
// has none) and "#n" for the n-th controller of that identifier in the
// list, so that two identical controllers get different keys.
std::string DeviceKey(const std::vector<ControllerInfo>& all, const ControllerInfo& one);

// The current input system, null when there is none. Setting another one
// (and the current one's destruction) waits for every hold below to end.
InputSystem* input_system();
void set_input_system(InputSystem* system);

// The current input system held for the hold's life, for threads that do
// not own it: it is neither replaced nor destroyed meanwhile. Null when
// there is none. Hold it briefly, and never set the input system while
// holding it.
class HeldInputSystem {
 public:
  HeldInputSystem();
  HeldInputSystem(const HeldInputSystem&) = delete;
  HeldInputSystem& operator=(const HeldInputSystem&) = delete;
  InputSystem* get() const { return system_; }

 private:
  std::shared_lock<std::shared_mutex> lock_;
  InputSystem* system_;
};

// The program's input system: an InputSystem fed by the host's game
// controllers (SDL2, with the mappings of `hid_mappings_file`) on a thread
// of its own, which also sends the rumble. Without SDL2 in the build, or
// when it cannot start, an input system without controllers (one warning).
std::unique_ptr<InputSystem> CreateHostInputSystem();

}  // namespace rex::input
