#include "runtime/rex/audio/output.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "runtime/rex/audio/output_gain.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/present_limit.h"

namespace rex::audio {
namespace {

constexpr float kFoldLevel = 0.7071f;
// Capture frames waiting for the writer: about 1.4 s of sound.
constexpr size_t kCaptureRingFrames = 256;
// The header's counts are brought up to date at least this often.
constexpr uint64_t kHeaderEveryFrames = kSampleRate / kFrameSamples;

void PutU32(std::FILE* f, uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  std::fwrite(b, 1, 4, f);
}
void PutU16(std::FILE* f, uint16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  std::fwrite(b, 1, 2, f);
}

}  // namespace

uint32_t QueueFramesFor(int32_t maxqframes) {
  if (maxqframes <= 0) return 8;
  return static_cast<uint32_t>(std::clamp(maxqframes, 4, 64));
}

void FoldDown(const float* planar, float gain, StereoFrame& out) {
  const float* l = planar;
  const float* r = planar + kFrameSamples;
  const float* c = planar + 2 * kFrameSamples;
  const float* ls = planar + 4 * kFrameSamples;
  const float* rs = planar + 5 * kFrameSamples;
  for (uint32_t i = 0; i < kFrameSamples; ++i) {
    float left = (l[i] + kFoldLevel * c[i] + kFoldLevel * ls[i]) * gain;
    float right = (r[i] + kFoldLevel * c[i] + kFoldLevel * rs[i]) * gain;
    out[2 * i] = std::clamp(left, -1.0f, 1.0f);
    out[2 * i + 1] = std::clamp(right, -1.0f, 1.0f);
  }
}

// ---------------------------------------------------------------- WAV file

WavWriter::~WavWriter() { Close(); }

bool WavWriter::Open(const std::filesystem::path& path, std::string* error) {
  Close();
  file_ = std::fopen(path.string().c_str(), "wb");
  if (file_ == nullptr) {
    if (error) *error = "cannot create " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  frames_ = 0;
  UpdateHeader();
  return true;
}

void WavWriter::UpdateHeader() {
  if (file_ == nullptr) return;
  const uint32_t data_bytes = static_cast<uint32_t>(std::min<uint64_t>(frames_ * kFrameSamples * 8, 0xFFFFFFFFull - 50));
  long end = std::ftell(file_);
  std::fseek(file_, 0, SEEK_SET);
  std::fwrite("RIFF", 1, 4, file_);
  PutU32(file_, 4 + 26 + 8 + data_bytes);
  std::fwrite("WAVEfmt ", 1, 8, file_);
  PutU32(file_, 18);
  PutU16(file_, 3);  // IEEE float
  PutU16(file_, 2);
  PutU32(file_, kSampleRate);
  PutU32(file_, kSampleRate * 8);
  PutU16(file_, 8);
  PutU16(file_, 32);
  PutU16(file_, 0);
  std::fwrite("data", 1, 4, file_);
  PutU32(file_, data_bytes);
  if (end > 46) std::fseek(file_, end, SEEK_SET);
  std::fflush(file_);
}

void WavWriter::Write(const StereoFrame& frame) {
  if (file_ == nullptr) return;
  uint8_t bytes[sizeof(StereoFrame)];
  for (size_t i = 0; i < frame.size(); ++i) {
    uint32_t v;
    std::memcpy(&v, &frame[i], 4);
    bytes[4 * i] = uint8_t(v);
    bytes[4 * i + 1] = uint8_t(v >> 8);
    bytes[4 * i + 2] = uint8_t(v >> 16);
    bytes[4 * i + 3] = uint8_t(v >> 24);
  }
  std::fwrite(bytes, 1, sizeof(bytes), file_);
  ++frames_;
}

void WavWriter::Close() {
  if (file_ == nullptr) return;
  UpdateHeader();
  std::fclose(file_);
  file_ = nullptr;
}

// ---------------------------------------------------------------- output

Output::Output(OutputOptions options)
    : options_(std::move(options)), queue_(options_.queue_frames), capture_ring_(kCaptureRingFrames) {}

Output::~Output() { Stop(); }

const char* Output::device_name() const { return device_ ? device_->name() : "manual"; }

void Output::Start() {
  if (started_) return;
  started_ = true;
  stop_.store(false);
  if (!options_.capture.empty()) {
    std::string error;
    if (capture_.Open(options_.capture, &error)) {
      capturing_ = true;
      REX_CORE_INFO("[audio] capturing the output to {}", options_.capture.string());
    } else {
      REX_CORE_ERROR("[audio] no capture: {}", error);
    }
  }
  if (options_.manual) return;
  if (capturing_) capture_thread_ = std::thread([this] { CaptureLoop(); });
  if (options_.device != "null") {
    std::string error;
    device_ = OpenSdlDevice(*this, options_.device, &error);
    if (!device_) {
      REX_CORE_WARN("[audio] {}; playing to the null output instead", error);
    }
  }
  if (!device_) device_ = PresentClockSet() ? OpenSteppedNullDevice(*this, options_.clock) : OpenNullDevice(*this, options_.clock);
  REX_CORE_INFO("[audio] output: {}, {} queued frames of {} samples at {} Hz", device_->name(),
                options_.queue_frames, kFrameSamples, kSampleRate);
}

void Output::Stop() {
  if (!started_) return;
  started_ = false;
  if (device_) device_->Stop();
  stop_.store(true);
  Wake();
  if (capture_thread_.joinable()) capture_thread_.join();
  DrainCapture();
  std::lock_guard lock(capture_mutex_);
  if (capturing_) {
    REX_CORE_INFO("[audio] capture closed: {} frames of {} samples ({} underruns)", capture_.frames(),
                  kFrameSamples, underruns());
    capture_.Close();
    capturing_ = false;
  }
  device_.reset();
}

bool Output::SubmitFrame(const Memory& memory, uint32_t frame_address) {
  const uint8_t* bytes = memory.Translate(frame_address, kMasterFrameBytes);
  float planar[kMasterChannels * kFrameSamples];
  for (uint32_t i = 0; i < kMasterChannels * kFrameSamples; ++i) planar[i] = load_be<float>(bytes + 4 * i);
  return SubmitPlanar(planar);
}

bool Output::SubmitPlanar(const float* planar) {
  StereoFrame* slot = queue_.Reserve();
  if (slot == nullptr) return false;
  FoldDown(planar, GetOutputGain(), *slot);
  queue_.Commit();
  return true;
}

void Output::WaitForRoom() {
  const uint32_t seen = taken_.load();
  if (!queue_.full() || stop_.load()) return;
  std::unique_lock lock(room_mutex_);
  // Set before the wait looks at the count again: a frame taken from here
  // on either changes the count first or finds the flag and notifies.
  room_wanted_.store(true);
  room_cv_.wait(lock, [&] { return taken_.load() != seen; });
}

void Output::Wake() {
  taken_.fetch_add(1);
  // Only the wait in WaitForRoom needs the notification: a device that
  // takes several frames in a row makes one system call, not one each. The
  // lock orders the notification after the waiter's look at the count.
  if (room_wanted_.exchange(false)) {
    { std::lock_guard lock(room_mutex_); }
    room_cv_.notify_all();
  }
}

void Output::TakeFrame(StereoFrame& out) {
  if (!queue_.Pop(out)) {
    out.fill(0.0f);
    underruns_.fetch_add(1, std::memory_order_relaxed);
  }
  played_.fetch_add(1, std::memory_order_relaxed);
  if (capturing_) {
    StereoFrame* slot = capture_ring_.Reserve();
    if (slot != nullptr) {
      *slot = out;
      capture_ring_.Commit();
    } else {
      capture_dropped_.fetch_add(1, std::memory_order_relaxed);
    }
  }
  Wake();
}

void Output::PullFrame(StereoFrame* out) {
  if (refill_) refill_();
  StereoFrame frame;
  TakeFrame(frame);
  if (out) *out = frame;
  DrainCapture();
  if (refill_) refill_();
}

uint64_t Output::captured_frames() const {
  std::lock_guard lock(capture_mutex_);
  return capture_.frames();
}

void Output::DrainCapture() {
  std::lock_guard lock(capture_mutex_);
  if (!capturing_) return;
  while (StereoFrame* frame = capture_ring_.Front()) {
    capture_.Write(*frame);
    capture_ring_.Release();
    if (capture_.frames() % kHeaderEveryFrames == 0) capture_.UpdateHeader();
  }
}

void Output::CaptureLoop() {
  uint64_t dropped_logged = 0;
  while (!stop_.load()) {
    DrainCapture();
    uint64_t dropped = capture_dropped_.load(std::memory_order_relaxed);
    if (dropped != dropped_logged) {
      REX_CORE_WARN("[audio] capture fell behind: {} frames not written", dropped);
      dropped_logged = dropped;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// ---------------------------------------------------------------- null device

namespace {

class NullDevice : public Device {
 public:
  NullDevice(Output& output, const Clock* clock) : output_(output), clock_(clock) {
    thread_ = std::thread([this] { Run(); });
  }
  ~NullDevice() override { Stop(); }
  const char* name() const override { return "null"; }
  void Stop() override {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  uint64_t Now() const { return clock_ ? clock_->NowNanoseconds() : MonotonicNanoseconds(); }
  void Run() {
    const uint64_t start = Now();
    uint64_t frames = 0;
    StereoFrame frame;
    while (!stop_.load(std::memory_order_relaxed)) {
      // Frame n is due at n * 256 / 48000 s after the start.
      uint64_t due = start + frames * kFrameSamples * 1'000'000'000ull / kSampleRate;
      const uint64_t now = Now();
      if (now >= due) {
        output_.TakeFrame(frame);
        ++frames;
        continue;
      }
      // Asleep until the frame is due, rather than waking each millisecond;
      // a clock that is moved by hand is looked at again within a frame.
      constexpr uint64_t kFrameNs = kFrameSamples * 1'000'000'000ull / kSampleRate;
      std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(due - now, kFrameNs)));
    }
  }

  Output& output_;
  const Clock* clock_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The null device under the frame step clock. It has no thread: at each
// present it plays the frames that the clock's new time calls for, each one
// a frame the engine rendered (it waits for it rather than play silence),
// and then waits until the engine has filled the queue again. So what the
// engine has rendered between two presents, and with it the song's
// position, follows from the frame number alone, however slowly the host
// runs the engine's thread.
class SteppedNullDevice : public Device {
 public:
  SteppedNullDevice(Output& output, const Clock* clock) : state_(std::make_shared<State>(output, clock)) {
    SetPresentClockFollower([state = state_] { state->FollowPresent(); });
  }
  ~SteppedNullDevice() override { Stop(); }
  const char* name() const override { return "null"; }
  void Stop() override {
    state_->stop.store(true);
    std::lock_guard lock(state_->running);  // a present's catching up ends first
    SetPresentClockFollower(nullptr);
  }

 private:
  // A wait for the engine that sees no frame come for this long (host time)
  // is given up, and from then on the device plays by the clock alone,
  // silence where the queue is empty: an engine whose thread is gone must
  // not hold up the game's frames.
  static constexpr auto kGiveUp = std::chrono::seconds(10);

  struct State {
    State(Output& o, const Clock* c) : output(o), clock(c), next(FrameAt(Now())) {}
    uint64_t Now() const { return clock ? clock->NowNanoseconds() : MonotonicNanoseconds(); }
    // The index of the device frame playing at `ns`, counted from the
    // clock's zero, so that a frame's start does not depend on when the
    // device opened.
    static uint64_t FrameAt(uint64_t ns) {
      // 48000 / 256 frames a second: 3 in every 16 s of nanoseconds.
      constexpr uint64_t kSpan = 16'000'000'000ull;
      static_assert(kSampleRate * kSpan / 1'000'000'000ull / kFrameSamples == 3000);
      return ns / kSpan * 3000 + ns % kSpan * 3 / (kSpan / 1000);
    }
    // Waits until `ready` holds; false when the device stops, the
    // presenting guest thread is told to stop, or the engine gave no frame
    // for kGiveUp.
    template <typename Ready>
    bool WaitFor(Ready ready) {
      kernel::GuestThread* self = kernel::GuestThread::Current();
      size_t seen = output.queued();
      auto last_move = std::chrono::steady_clock::now();
      while (!ready()) {
        if (stop.load() || (self && self->stop_requested()) || gave_up) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        const auto now = std::chrono::steady_clock::now();
        if (output.queued() != seen) {
          seen = output.queued();
          last_move = now;
        } else if (now - last_move > kGiveUp) {
          REX_CORE_WARN("[audio] the null device had no frame from the engine for {} s: it plays by the clock "
                        "alone from now on",
                        std::chrono::duration_cast<std::chrono::seconds>(kGiveUp).count());
          gave_up = true;
        }
      }
      return true;
    }
    void FollowPresent() {
      std::lock_guard lock(running);
      const uint64_t due = FrameAt(Now());
      StereoFrame frame;
      for (; next < due; ++next) {
        if (stop.load()) return;
        WaitFor([&] { return output.queued() > 0; });
        output.TakeFrame(frame);
      }
      WaitFor([&] { return output.full(); });
    }

    Output& output;
    const Clock* clock;
    std::mutex running;
    std::atomic<bool> stop{false};
    uint64_t next;
    bool gave_up = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace

std::unique_ptr<Device> OpenNullDevice(Output& output, const Clock* clock) {
  return std::make_unique<NullDevice>(output, clock);
}

std::unique_ptr<Device> OpenSteppedNullDevice(Output& output, const Clock* clock) {
  return std::make_unique<SteppedNullDevice>(output, clock);
}

}  // namespace rex::audio
