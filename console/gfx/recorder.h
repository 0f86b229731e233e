#pragma once
// The graphics stand-in's record of calls: until the renderer exists, every
// graphics and texture call the game makes is kept here with its arguments,
// in call order, so that tests can check the sequence.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zt::console {

struct GfxCall {
  std::string name;             // the platform function, e.g. "GfxResolve"
  std::vector<uint64_t> ints;   // integer and address arguments, in order
  std::vector<double> floats;   // float arguments and floats read through pointers, in order
  std::string text;             // a file name argument, when there is one
};

// A running game makes thousands of calls a second: the record is kept only
// when asked (tests, the gfx_call_log flag) and then holds the latest
// kMaxCalls; the presented frames are always counted.
class GfxRecorder {
 public:
  static constexpr size_t kMaxCalls = 1 << 16;

  void Record(GfxCall call);
  void CountPresent();
  bool enabled() const;
  void set_enabled(bool enabled);
  // Frames presented so far (GfxPresent calls), never cleared.
  uint64_t presented_frames() const;
  std::vector<GfxCall> calls() const;
  // The calls so far, leaving the record empty.
  std::vector<GfxCall> Take();
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<GfxCall> calls_;
  uint64_t presented_ = 0;
  // Read without the lock: every graphics call asks.
  std::atomic<bool> enabled_{false};
};

}  // namespace zt::console
