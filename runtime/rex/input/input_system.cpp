#include "runtime/rex/input/input_system.h"

#include <atomic>

namespace rex::input {
namespace {
std::atomic<InputSystem*> g_current{nullptr};

const std::string& Identity(const ControllerInfo& c) { return c.guid.empty() ? c.name : c.guid; }
}  // namespace

std::string DeviceKey(const std::vector<ControllerInfo>& all, const ControllerInfo& one) {
  int n = 1;
  for (const ControllerInfo& c : all) {
    if (&c == &one) break;
    if (Identity(c) == Identity(one)) ++n;
  }
  return Identity(one) + "#" + std::to_string(n);
}

InputSystem* input_system() { return g_current.load(std::memory_order_acquire); }
void set_input_system(InputSystem* system) { g_current.store(system, std::memory_order_release); }

}  // namespace rex::input
