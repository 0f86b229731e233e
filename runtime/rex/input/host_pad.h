#pragma once
// The host's controllers read straight from the device, for code that needs
// a button's moment to within a millisecond: controllers 0 to 3, each with
// its whole pad state and a packet number that changes whenever the state
// does. XInput on Windows (loaded at run time); on Linux the SDL2 game
// controllers that serve players 1 to 4 in the input system's player order.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "runtime/rex/input/input_system.h"

namespace rex::input {

struct PadReading {
  uint32_t packet = 0;
  GamepadState state;
};

class HostPad {
 public:
  virtual ~HostPad() = default;
  // Controller `index` (0..3) as it stands now; none when absent or for any
  // other index. Safe to call from one reader thread at a time.
  virtual std::optional<PadReading> Read(uint32_t index) = 0;
  // Brings the devices' states up to date; called once before the reads
  // of one pass over the controllers.
  virtual void Update() {}
};

// A pad over the input system's players: controller `index` is the device
// that serves player index + 1 in the current input system's player order,
// read whole by `read_device` (none when it cannot be read); `update` runs
// before each pass. The packet number counts the changes of each
// controller's state. The Linux form reads SDL2's game controllers so.
struct DeviceReader {
  std::function<void()> update;
  std::function<std::optional<GamepadState>(int device)> read_device;
};
std::unique_ptr<HostPad> CreatePlayerPad(DeviceReader reader);

// The host's pad reader; null with the reason in `why_not` when no
// controller library can be used.
std::unique_ptr<HostPad> CreateHostPad(std::string* why_not);

// A pad that reads another one it does not own: a test's pad handed to an
// owner that takes what it is given (the polling thread).
class ForwardingHostPad : public HostPad {
 public:
  explicit ForwardingHostPad(HostPad* pad) : pad_(pad) {}
  std::optional<PadReading> Read(uint32_t index) override { return pad_->Read(index); }
  void Update() override { pad_->Update(); }

 private:
  HostPad* pad_;
};

// A pad for tests: controllers are present once given a state. Thread-safe.
class FakeHostPad : public HostPad {
 public:
  std::optional<PadReading> Read(uint32_t index) override;
  // Connects (or updates) controller `index`; a changed state gets a new
  // packet number.
  void Set(uint32_t index, uint16_t buttons);
  void Set(uint32_t index, const GamepadState& state);
  void Remove(uint32_t index);
  // Reads asked of controller `index` so far.
  int reads(uint32_t index) const;

 private:
  mutable std::mutex mutex_;
  std::map<uint32_t, PadReading> pads_;
  std::map<uint32_t, int> reads_;
};

}  // namespace rex::input
