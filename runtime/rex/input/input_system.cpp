/*
 * Combines controller states and held keys into the pads of up to four players, and turns the
 * players' motor speeds into timed commands for their devices. Which device serves which player is
 * not stored but worked out from `controllers_` and `order_` at each query, so a connection, a
 * removal or a new order counts from the next call. One mutex guards an object's state, and the
 * methods ending in Locked rely on the caller holding it. A separate shared mutex guards which
 * system is current.
 */
#include "runtime/rex/input/input_system.h"

#include <algorithm>
#include <atomic>

#include "runtime/rex/input/key_binds.h"
#include "runtime/rex/runtime_flags.h"

namespace rex::input {
namespace {
std::atomic<InputSystem*> g_current{nullptr};
// Held shared by HeldInputSystem, alone to change the current system.
std::shared_mutex& CurrentMutex() {
  static std::shared_mutex* mutex = new std::shared_mutex;  // never destroyed: threads may hold it at exit
  return *mutex;
}

const std::string& Identity(const ControllerInfo& c) { return c.guid.empty() ? c.name : c.guid; }

// Chosen for each axis on its own: a keyboard deflection replaces the controller's value, and 0
// leaves it, so the two are never added and cannot overflow.
int16_t Axis(int16_t keyboard, int16_t controller) { return keyboard != 0 ? keyboard : controller; }
}  // namespace

std::string DeviceKey(const std::vector<ControllerInfo>& all, const ControllerInfo& one) {
  int n = 1;
  for (const ControllerInfo& c : all) {
    // Compares addresses, so `one` must be an element of `all` and not a copy. For identifiers g,
    // h, g the keys are g#1, h#1 and g#2; if the first g is removed, the remaining one becomes
    // g#1.
    if (&c == &one) break;
    if (Identity(c) == Identity(one)) ++n;
  }
  return Identity(one) + "#" + std::to_string(n);
}

InputSystem* input_system() { return g_current.load(std::memory_order_acquire); }
void set_input_system(InputSystem* system) {
  std::unique_lock lock(CurrentMutex());
  g_current.store(system, std::memory_order_release);
}

// `lock_` is declared before `system_`, so the shared lock is already held when the pointer is
// read.
HeldInputSystem::HeldInputSystem() : lock_(CurrentMutex()), system_(g_current.load(std::memory_order_acquire)) {}

InputSystem::InputSystem() = default;
InputSystem::~InputSystem() {
  std::unique_lock lock(CurrentMutex());
  InputSystem* self = this;
  // Clears the pointer only if it still names this object, so a system set in the meantime stays
  // current. A failed exchange writes to its first argument, hence the local copy of `this`.
  g_current.compare_exchange_strong(self, nullptr);
}

void InputSystem::ControllerAdded(int device, ControllerInfo info) {
  std::lock_guard lock(mutex_);
  // A repeated add keeps the existing entry and its state, so each device number appears at most
  // once.
  if (FindLocked(device) != nullptr) return;
  controllers_.push_back({device, std::move(info), {}});
}

void InputSystem::ControllerRemoved(int device) {
  std::lock_guard lock(mutex_);
  std::erase_if(controllers_, [&](const Controller& c) { return c.device == device; });
}

void InputSystem::ControllerState(int device, const GamepadState& state) {
  std::lock_guard lock(mutex_);
  for (Controller& c : controllers_) {
    if (c.device == device) c.state = state;
  }
}

void InputSystem::KeyEvent(uint32_t code, bool down) {
  std::lock_guard lock(mutex_);
  if (down) {
    keys_down_.insert(code);
  } else {
    keys_down_.erase(code);
  }
}

void InputSystem::ReleaseAllKeys() {
  std::lock_guard lock(mutex_);
  keys_down_.clear();
}

bool InputSystem::IsKeyDown(uint32_t code) const {
  std::lock_guard lock(mutex_);
  return keys_down_.count(code) != 0;
}

void InputSystem::SetWindowFocused(bool focused) {
  std::lock_guard lock(mutex_);
  window_focused_ = focused;
}

bool InputSystem::window_focused() const {
  std::lock_guard lock(mutex_);
  return window_focused_;
}

std::vector<ControllerInfo> InputSystem::ListControllers() const {
  std::lock_guard lock(mutex_);
  std::vector<ControllerInfo> all;
  for (const Controller& c : controllers_) all.push_back(c.info);
  return all;
}

void InputSystem::SetPlayerOrder(std::vector<std::string> device_keys) {
  std::lock_guard lock(mutex_);
  order_ = std::move(device_keys);
}

void InputSystem::AddUIInputBlocker() {
  std::lock_guard lock(mutex_);
  ++blockers_;
}

void InputSystem::RemoveUIInputBlocker() {
  std::lock_guard lock(mutex_);
  // A surplus removal must not take the count below zero, or the next blocker added would have no
  // effect.
  if (blockers_ > 0) --blockers_;
}

bool InputSystem::ui_input_blocked() const {
  std::lock_guard lock(mutex_);
  return blockers_ > 0;
}

const InputSystem::Controller* InputSystem::FindLocked(int device) const {
  for (const Controller& c : controllers_) {
    if (c.device == device) return &c;
  }
  return nullptr;
}

std::array<int, kMaxPlayers> InputSystem::PlayersLocked() const {
  std::array<int, kMaxPlayers> players;
  players.fill(-1);
  std::vector<ControllerInfo> all;
  for (const Controller& c : controllers_) all.push_back(c.info);
  // Player 1: the first connected controller among the keys, by preference.
  size_t first = controllers_.size();
  // `first` equal to the controller count means no match yet. With devices 3, 5, 7 keyed A#1, B#1,
  // C#1 and the order {C#1, B#1}, the result is 7, 3, 5, -1: only the first match moves to the
  // front. Controllers beyond the fourth get no player.
  for (const std::string& key : order_) {
    for (size_t i = 0; i < all.size() && first == controllers_.size(); ++i) {
      if (DeviceKey(all, all[i]) == key) first = i;
    }
    if (first != controllers_.size()) break;
  }
  size_t player = 0;
  if (first != controllers_.size()) players[player++] = controllers_[first].device;
  for (size_t i = 0; i < controllers_.size() && player < kMaxPlayers; ++i) {
    if (i != first) players[player++] = controllers_[i].device;
  }
  return players;
}

GamepadState InputSystem::KeyboardPadLocked() const { return KeyboardPad(keys_down_); }

std::optional<GamepadState> InputSystem::GetState(uint32_t user) const {
  if (user >= kMaxPlayers) return std::nullopt;
  std::lock_guard lock(mutex_);
  const int device = PlayersLocked()[user];
  const Controller* c = device >= 0 ? FindLocked(device) : nullptr;
  const bool keyboard = user == 0 && FLAG_mnk_mode.get();
  if (c == nullptr && !keyboard) return std::nullopt;
  // Comes after the presence check, so a blocked player still gets a pad at rest, while an absent
  // one stays nullopt.
  if (blockers_ > 0) return GamepadState{};
  GamepadState pad = c != nullptr ? c->state : GamepadState{};
  if (keyboard) {
    const GamepadState k = KeyboardPadLocked();
    pad.buttons |= k.buttons;
    pad.left_trigger = std::max(pad.left_trigger, k.left_trigger);
    pad.right_trigger = std::max(pad.right_trigger, k.right_trigger);
    pad.left_x = Axis(k.left_x, pad.left_x);
    pad.left_y = Axis(k.left_y, pad.left_y);
    pad.right_x = Axis(k.right_x, pad.right_x);
    pad.right_y = Axis(k.right_y, pad.right_y);
  }
  return pad;
}

std::optional<int> InputSystem::PlayerDevice(uint32_t user) const {
  if (user >= kMaxPlayers) return std::nullopt;
  std::lock_guard lock(mutex_);
  const int device = PlayersLocked()[user];
  if (device < 0) return std::nullopt;
  return device;
}

void InputSystem::SetVibration(uint32_t user, uint16_t left, uint16_t right) {
  if (user >= kMaxPlayers) return;
  std::lock_guard lock(mutex_);
  Motors& m = motors_[user];
  // The flag stays set until a command is sent, even if the speeds change again before that; only
  // the latest speeds go out.
  if (m.left != left || m.right != right) m.changed = true;
  m.left = left;
  m.right = right;
}

std::vector<InputSystem::RumbleCommand> InputSystem::TakeRumbleCommands(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  std::vector<RumbleCommand> commands;
  const std::array<int, kMaxPlayers> players = PlayersLocked();
  for (uint32_t p = 0; p < kMaxPlayers; ++p) {
    Motors& m = motors_[p];
    const int device = players[p];
    if (device != m.device) {
      // The player's controller changed: the old one stops, the new one
      // takes the speeds.
      if (m.device >= 0 && FindLocked(m.device) != nullptr && (m.left | m.right) != 0) {
        commands.push_back({m.device, 0, 0, std::chrono::milliseconds(0)});
      }
      m.device = device;
      m.changed = true;
    }
    // `changed` is left set here, so speeds held by a player without a controller are sent once
    // one arrives.
    if (device < 0) continue;
    const bool moving = (m.left | m.right) != 0;
    // A command lasts 1000 ms and is due again after 500 ms, so the next call may come up to 500
    // ms late without a gap in the rumble. Zero speeds are not renewed.
    if (m.changed || (moving && now >= m.renew_at)) {
      commands.push_back({device, m.left, m.right, moving ? kRumbleDuration : std::chrono::milliseconds(0)});
      m.changed = false;
      m.renew_at = now + kRumbleRenewal;
    }
  }
  return commands;
}

}  // namespace rex::input
