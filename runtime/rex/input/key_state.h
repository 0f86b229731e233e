#pragma once
// The keyboard as a key capture sees it: whether a virtual-key code (0 to
// 255) is down now, and whether the game's window is in the foreground.
// On Windows the system's asynchronous key state and the foreground window;
// elsewhere the current input system's keys and its window focus. Tests put
// a fake in place.
#include <array>
#include <atomic>
#include <cstdint>

namespace rex::input {

class KeyState {
 public:
  virtual ~KeyState() = default;
  virtual bool IsKeyDown(uint32_t code) const = 0;
  // True when the focused window belongs to this process.
  virtual bool IsForeground() const = 0;
};

// The key state in use: the one set for a test, else the system's.
KeyState& key_state();
// Puts `state` in place of the system's; null restores the system's.
void SetKeyState(KeyState* state);

// A key state set by hand (tests).
class FakeKeyState : public KeyState {
 public:
  bool IsKeyDown(uint32_t code) const override { return code < 256 && down_[code].load(); }
  bool IsForeground() const override { return foreground_.load(); }
  void SetDown(uint32_t code, bool down) {
    if (code < 256) down_[code].store(down);
  }
  void SetForeground(bool foreground) { foreground_.store(foreground); }

 private:
  std::array<std::atomic<bool>, 256> down_{};
  std::atomic<bool> foreground_{true};
};

}  // namespace rex::input
