#pragma once
// The runtime's controller input as the host modules see it: the connected
// controllers, a stable text key for each, and the player order (which
// controller is player 1). One input system is current while the runtime
// has one; none before.
#include <string>
#include <vector>

namespace rex::input {

struct ControllerInfo {
  std::string name;  // as the device reports it
  std::string guid;  // the device's product identifier, empty when unknown
};

class InputSystem {
 public:
  virtual ~InputSystem() = default;
  // The connected controllers in the runtime's order.
  virtual std::vector<ControllerInfo> ListControllers() const = 0;
  // Device keys, most preferred first: the first connected controller among
  // them is player 1. An empty list restores the runtime's own order.
  virtual void SetPlayerOrder(std::vector<std::string> device_keys) = 0;
};

// The key of `one` among `all`: its product identifier (its name when it
// has none) and "#n" for the n-th controller of that identifier in the
// list, so that two identical controllers get different keys.
std::string DeviceKey(const std::vector<ControllerInfo>& all, const ControllerInfo& one);

// The current input system, null when there is none.
InputSystem* input_system();
void set_input_system(InputSystem* system);

}  // namespace rex::input
