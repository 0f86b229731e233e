#pragma once
// XMA voices: a decoder interface (libavcodec's in the game, a scripted one
// in tests) and the source of one voice, which decodes its buffers ahead
// into a single-producer ring of frames in the order they play (play
// begin, loop passes, buffer after buffer). A seek index (packet -> its
// first sample) is built while a buffer is decoded and shared by every
// voice of that buffer, so a play-from or a loop back restarts at the
// packet before its target instead of at the start.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "console/audio/engine.h"
#include "runtime/rex/audio/spsc_ring.h"

namespace zt::console::audio {

inline constexpr uint32_t kXmaPacketBytes = 2048;

class XmaDecoder {
 public:
  virtual ~XmaDecoder() = default;
  // Forgets what was decoded: the next packet starts afresh.
  virtual void Reset() = 0;
  // Decodes one packet and appends what comes out, `channels` interleaved
  // floats per frame. False for a packet that does not decode (nothing is
  // appended).
  virtual bool Decode(const uint8_t* packet, uint32_t size, std::vector<float>& out) = 0;
  // At the end of the data: appends what the decoder still holds.
  virtual void Finish(std::vector<float>& out) = 0;
  // Frames the decoder gives out after a reset before the first one that
  // is a source sample.
  virtual uint32_t startup_delay() const = 0;
  // True when a restart at packet p gives out packet p's samples first
  // (after the start-up delay), so that a seek can use the seek index;
  // otherwise a seek decodes again from the buffer's start.
  virtual bool restarts_at_packets() const = 0;
  virtual const char* name() const = 0;
};

// The decoder the game's XMA voices use (libavcodec), chosen in one place.
std::unique_ptr<XmaDecoder> MakeXmaDecoder(const std::vector<XmaStream>& streams, std::string* error);

// Packet -> the source sample its decoding starts at, for one buffer.
struct SeekIndex {
  std::mutex mutex;
  std::vector<uint64_t> first_sample;  // of packets 0..n-1 as far as decoded
  bool complete = false;               // every packet decoded once
  uint64_t total = 0;                  // frames in the buffer, once complete
};

// Seek indexes by buffer (data address, bytes), shared by the voices.
class SeekIndexCache {
 public:
  std::shared_ptr<SeekIndex> For(uint32_t data, uint32_t bytes);

 private:
  std::mutex mutex_;
  std::map<std::pair<uint32_t, uint32_t>, std::weak_ptr<SeekIndex>> indexes_;
};

using Frame = std::array<float, kMaxChannels>;

class XmaSource {
 public:
  // The decoder gives `decoded_channels` per frame; the first `channels`
  // (at most six) are kept.
  XmaSource(uint32_t decoded_channels, uint32_t channels, std::unique_ptr<XmaDecoder> decoder,
            SeekIndexCache& cache);

  // Game side (one producer, under the engine's critical section).
  bool Submit(const BufferInfo& buffer, const uint8_t* host);

  // Decoder side: decodes until the ring holds `target` frames or nothing
  // is left; true when it moved anything.
  bool Produce(size_t target);

  // Render side: the decoded frames, and whether every submitted buffer
  // has been decoded to its end (so an empty ring means the end).
  rex::audio::SpscRing<Frame>& frames() { return frames_; }
  bool drained() const {
    return completed_.load(std::memory_order_acquire) == submitted_.load(std::memory_order_acquire);
  }
  uint64_t frames_decoded() const { return decoded_.load(std::memory_order_relaxed); }

  std::atomic<bool> retired{false};

 private:
  struct Item {
    BufferInfo info;
    const uint8_t* host = nullptr;
  };
  void Begin();
  void SeekTo(uint64_t target);
  // Pushes up to `count` frames from `frames` (`stride_` floats each);
  // answers how many went in before the ring filled.
  size_t PushFrames(const float* frames, size_t count);

  uint32_t stride_;
  uint32_t channels_;
  std::unique_ptr<XmaDecoder> decoder_;
  SeekIndexCache& cache_;
  rex::audio::SpscRing<Item> incoming_;
  rex::audio::SpscRing<Frame> frames_;
  std::atomic<uint64_t> submitted_{0};
  std::atomic<uint64_t> completed_{0};
  std::atomic<uint64_t> decoded_{0};

  // Decoder side.
  bool active_ = false;
  Item current_;
  std::shared_ptr<SeekIndex> index_;
  int32_t loops_left_ = 0;
  uint32_t packets_ = 0;
  uint32_t next_packet_ = 0;
  uint64_t next_sample_ = 0;  // source sample of pending_[pending_at_]
  uint64_t skip_to_ = 0;      // samples before this are dropped
  uint32_t discard_ = 0;      // decoder warm-up frames still to drop
  std::vector<float> pending_;
  size_t pending_at_ = 0;
  bool finished_ = false;  // the decoder has given out what it held
};

}  // namespace zt::console::audio
