/*
 * Answers whether a key is down and whether this program is in the foreground. Calls go through
 * key_state(), which gives the object in g_override if there is one, else a platform-backed one
 * built on first use.
 */
#include "runtime/rex/input/key_state.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "runtime/rex/input/input_system.h"
#endif

namespace rex::input {
namespace {

class SystemKeyState : public KeyState {
 public:
#ifdef _WIN32
  // The top bit means down at this moment; the other bits are masked off.
  bool IsKeyDown(uint32_t code) const override { return code < 256 && (GetAsyncKeyState(int(code)) & 0x8000) != 0; }
  bool IsForeground() const override {
    HWND window = GetForegroundWindow();
    if (window == nullptr) return false;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId();
  }
#else
  bool IsKeyDown(uint32_t code) const override {
    const InputSystem* system = input_system();
    return code < 256 && system != nullptr && system->IsKeyDown(code);
  }
  bool IsForeground() const override {
    const InputSystem* system = input_system();
    return system != nullptr && system->window_focused();
  }
#endif
};

std::atomic<KeyState*> g_override{nullptr};

}  // namespace

KeyState& key_state() {
  static SystemKeyState system;
  // Pairs with the release store in SetKeyState, so a reader on another thread sees the
  // replacement fully built. The pointer is not owned.
  KeyState* state = g_override.load(std::memory_order_acquire);
  return state != nullptr ? *state : system;
}

void SetKeyState(KeyState* state) { g_override.store(state, std::memory_order_release); }

}  // namespace rex::input
