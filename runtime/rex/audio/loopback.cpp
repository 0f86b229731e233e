/*
 * Converts captured packets to interleaved stereo floats, picks the capture implementation that
 * callers get, and implements the fake one. The fake is a feed and a capture that share the feed's
 * mutex: packets pushed into the feed's queue wake Read, which drains them through AppendStereo.
 * The feed's format is looked up when a packet is read, not when it is pushed, so it has to stay
 * the same while packets are queued.
 */
#include "runtime/rex/audio/loopback.h"

#include <chrono>
#include <cstring>

namespace rex::audio {
namespace {

std::mutex g_factory_mutex;
std::function<std::unique_ptr<LoopbackCapture>()> g_factory;

// One sample as a float, from its bytes (little-endian, as devices deliver).
float SampleAt(const uint8_t* p, const CaptureFormat& f) {
  if (f.is_float) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
  }
  switch (f.bits_per_sample) {
    case 16:
      return float(int16_t(uint16_t(p[0] | p[1] << 8))) / 32768.0f;
    case 24: {
      // The three bytes go into the top of the word so that the shift back extends the sign: FF FF
      // FF becomes 0xFFFFFF00, which is -256, and then -1.
      int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
      return float(v) / 8388608.0f;
    }
    default: {
      int32_t v = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
      return float(double(v) / 2147483648.0);
    }
  }
}

}  // namespace

bool CanReadFormat(const CaptureFormat& f) {
  if (f.channels == 0) return false;
  if (f.is_float) return f.bits_per_sample == 32;
  return f.bits_per_sample == 16 || f.bits_per_sample == 24 || f.bits_per_sample == 32;
}

bool AppendStereo(const void* data, uint32_t frames, const CaptureFormat& format, bool silent,
                  std::vector<float>& out) {
  // Checked before the resize, so a refused format leaves `out` as it was.
  if (!CanReadFormat(format)) return false;
  const size_t start = out.size();
  out.resize(start + size_t(frames) * 2, 0.0f);
  if (frames == 0 || data == nullptr || silent) return true;
  const size_t sample_bytes = format.bits_per_sample / 8;
  // The step covers all channels although two at most are read: a 16-bit frame of 6 channels
  // advances 12 bytes.
  const size_t frame_bytes = sample_bytes * format.channels;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (uint32_t i = 0; i < frames; ++i) {
    const uint8_t* frame = bytes + frame_bytes * i;
    const float left = SampleAt(frame, format);
    out[start + 2 * size_t(i)] = left;
    out[start + 2 * size_t(i) + 1] = format.channels > 1 ? SampleAt(frame + sample_bytes, format) : left;
  }
  return true;
}

std::unique_ptr<LoopbackCapture> CreateLoopbackCapture() {
  std::function<std::unique_ptr<LoopbackCapture>()> factory;
  {
    std::lock_guard lock(g_factory_mutex);
    // Copied under the lock but called outside it, so a factory may call SetLoopbackFactory itself
    // without a deadlock.
    factory = g_factory;
  }
  return factory ? factory() : internal::CreateSystemLoopback();
}

void SetLoopbackFactory(std::function<std::unique_ptr<LoopbackCapture>()> factory) {
  std::lock_guard lock(g_factory_mutex);
  g_factory = std::move(factory);
}

// --- the fake source ------------------------------------------------------------

void FakeLoopbackFeed::SetStart(int status, CaptureFormat format) {
  std::lock_guard lock(mutex_);
  status_ = status;
  format_ = format;
}

void FakeLoopbackFeed::Push(Packet packet) {
  {
    std::lock_guard lock(mutex_);
    packets_.push_back(std::move(packet));
  }
  wake_.notify_all();
}

void FakeLoopbackFeed::PushFloats(const std::vector<float>& samples) {
  Packet p;
  {
    // The lock ends before Push, which takes the same non-recursive mutex. Six samples in two
    // channels make 3 frames.
    std::lock_guard lock(mutex_);
    p.frames = uint32_t(samples.size() / (format_.channels ? format_.channels : 1));
  }
  p.bytes.resize(samples.size() * 4);
  std::memcpy(p.bytes.data(), samples.data(), p.bytes.size());
  Push(std::move(p));
}

int FakeLoopbackFeed::starts() const {
  std::lock_guard lock(mutex_);
  return starts_;
}
int FakeLoopbackFeed::stops() const {
  std::lock_guard lock(mutex_);
  return stops_;
}
bool FakeLoopbackFeed::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

int FakeLoopback::Start(bool include_game, std::string* error) {
  std::lock_guard lock(feed_->mutex_);
  // Counted before the outcome is known, so refused starts count too.
  ++feed_->starts_;
  int status = feed_->status_;
  if (status == kLoopbackGameIncluded && !include_game) status = kLoopbackOff;
  if (status == kLoopbackOff) {
    if (error != nullptr) *error = "the fake source is off";
    return kLoopbackOff;
  }
  started_ = true;
  feed_->running_ = true;
  return status;
}

CaptureFormat FakeLoopback::format() const {
  std::lock_guard lock(feed_->mutex_);
  return feed_->format_;
}

bool FakeLoopback::Read(std::vector<float>& out, uint32_t timeout_ms) {
  std::unique_lock lock(feed_->mutex_);
  // A timeout is not an error: the queue is still empty, the loop is skipped and the answer is
  // true.
  feed_->wake_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return !feed_->packets_.empty(); });
  while (!feed_->packets_.empty()) {
    FakeLoopbackFeed::Packet p = std::move(feed_->packets_.front());
    feed_->packets_.pop_front();
    const CaptureFormat f = feed_->format_;
    const size_t need = size_t(p.frames) * f.channels * (f.bits_per_sample / 8);
    if (p.bytes.size() < need && !p.silent) continue;  // a short packet is dropped
    if (!AppendStereo(p.bytes.data(), p.frames, f, p.silent, out)) return false;
  }
  return true;
}

void FakeLoopback::Stop() {
  // Only the first Stop after a successful Start is counted, so the destructor adds nothing after
  // an explicit Stop.
  if (!started_) return;
  started_ = false;
  std::lock_guard lock(feed_->mutex_);
  ++feed_->stops_;
  feed_->running_ = false;
}

}  // namespace rex::audio
