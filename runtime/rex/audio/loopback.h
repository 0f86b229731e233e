#pragma once
// Capture of the sound the computer is playing (loopback), for the
// visualizer. On Windows: the process loopback that leaves this program's
// process tree out, or the default output's whole mix when allowed. On
// Linux: the default output's monitor through SDL2, which cannot leave the
// program out and so runs only when the program's own sound may be heard.
// Captured packets are handed over as interleaved stereo floats at the
// device's rate; a fake source stands in for tests.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rex::audio {

// What Start answers.
enum LoopbackStatus : int {
  kLoopbackOff = 0,          // not listening
  kLoopbackWithoutGame = 1,  // listening, this program's sound left out
  kLoopbackGameIncluded = 2  // listening to the whole mix, this program included
};

// The layout of captured samples: interleaved frames of `channels` samples.
struct CaptureFormat {
  uint32_t sample_rate = 48000;
  uint16_t channels = 2;
  uint16_t bits_per_sample = 16;
  bool is_float = false;
};

// True for the layouts AppendStereo reads: 32-bit floats and 16-, 24- and
// 32-bit signed integers, with at least one channel.
bool CanReadFormat(const CaptureFormat& format);

// Appends `frames` frames of `data` as stereo floats (left = the first
// sample, right = the second, or the first again for one channel; integers
// scaled to -1..1). A silent packet, or no data, appends zeros. False, with
// nothing appended, for a format CanReadFormat refuses.
bool AppendStereo(const void* data, uint32_t frames, const CaptureFormat& format, bool silent, std::vector<float>& out);

class LoopbackCapture {
 public:
  virtual ~LoopbackCapture() = default;
  // Starts listening. The program's own sound may be included only when
  // `include_game` is set. On kLoopbackOff, `error` says why.
  virtual int Start(bool include_game, std::string* error) = 0;
  // The format in use after a successful Start.
  virtual CaptureFormat format() const = 0;
  // Waits up to `timeout_ms` for sound, then appends what was captured as
  // stereo floats. False when the capture cannot go on.
  virtual bool Read(std::vector<float>& out, uint32_t timeout_ms) = 0;
  virtual void Stop() = 0;
};

// The system's loopback capture, or what the installed factory makes.
std::unique_ptr<LoopbackCapture> CreateLoopbackCapture();
// Replaces the system's capture (tests); an empty function restores it.
void SetLoopbackFactory(std::function<std::unique_ptr<LoopbackCapture>()> factory);

// Packets a test feeds to FakeLoopback captures.
class FakeLoopbackFeed {
 public:
  struct Packet {
    std::vector<uint8_t> bytes;
    uint32_t frames = 0;
    bool silent = false;
  };
  // What Start answers (kLoopbackGameIncluded only when the game may be
  // included; otherwise it counts as off) and the format of the packets.
  void SetStart(int status, CaptureFormat format);
  void Push(Packet packet);
  // Interleaved 32-bit float frames in the feed's format.
  void PushFloats(const std::vector<float>& samples);
  int starts() const;
  int stops() const;
  bool running() const;

 private:
  friend class FakeLoopback;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Packet> packets_;
  int status_ = kLoopbackWithoutGame;
  CaptureFormat format_{48000, 2, 32, true};
  int starts_ = 0;
  int stops_ = 0;
  bool running_ = false;
};

class FakeLoopback : public LoopbackCapture {
 public:
  explicit FakeLoopback(std::shared_ptr<FakeLoopbackFeed> feed) : feed_(std::move(feed)) {}
  ~FakeLoopback() override { Stop(); }
  int Start(bool include_game, std::string* error) override;
  CaptureFormat format() const override;
  bool Read(std::vector<float>& out, uint32_t timeout_ms) override;
  void Stop() override;

 private:
  std::shared_ptr<FakeLoopbackFeed> feed_;
  bool started_ = false;
};

namespace internal {
// The platform's own capture (the factory's default).
std::unique_ptr<LoopbackCapture> CreateSystemLoopback();
}  // namespace internal

}  // namespace rex::audio
