#pragma once
// The host's main display.
#include <optional>

namespace rex::display {

// The main display's refresh rate in Hz from its current mode, as the
// system reports it (0 when it cannot be asked).
double MainDisplayRefreshRate();

// Tests fix the answer; nullopt asks the system again.
void SetRefreshRateOverride(std::optional<double> hz);

}  // namespace rex::display
