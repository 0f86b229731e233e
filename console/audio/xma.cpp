/*
 * Decodes a voice's queued buffers into a ring of frames in play order. Submit queues a buffer;
 * Produce takes it up through Begin, decodes packets into pending_ and moves the frames on with
 * PushFrames, until the target is met or the queue is empty. Play starts and loop backs both go
 * through SeekTo, which resets the decoder and the position state together.
 */
#include "console/audio/xma.h"

#include <algorithm>

#include "runtime/rex/logging.h"

namespace zt::console::audio {
namespace {

constexpr size_t kIncomingBuffers = 64;
constexpr size_t kDecodedFrames = 16384;

}  // namespace

// The map holds weak pointers, so an index lives as long as some source holds it. The sweep runs
// after the new index is stored and so keeps it.
std::shared_ptr<SeekIndex> SeekIndexCache::For(uint32_t data, uint32_t bytes) {
  std::lock_guard lock(mutex_);
  auto& slot = indexes_[{data, bytes}];
  if (auto index = slot.lock()) return index;
  auto index = std::make_shared<SeekIndex>();
  slot = index;
  std::erase_if(indexes_, [](const auto& entry) { return entry.second.expired(); });
  return index;
}

XmaSource::XmaSource(uint32_t decoded_channels, uint32_t channels, std::unique_ptr<XmaDecoder> decoder,
                     SeekIndexCache& cache)
    : stride_(decoded_channels),
      channels_(std::min(channels, std::min(decoded_channels, kMaxChannels))), decoder_(std::move(decoder)), cache_(cache), incoming_(kIncomingBuffers),
      frames_(kDecodedFrames) {}

bool XmaSource::Submit(const BufferInfo& buffer, const uint8_t* host) {
  // Counted first, so that the render side never takes the buffer's end
  // for the voice's.
  submitted_.fetch_add(1, std::memory_order_acq_rel);
  if (!incoming_.Push(Item{buffer, host})) {
    // Without this completed_ could never catch up, and drained() would stay false.
    submitted_.fetch_sub(1, std::memory_order_acq_rel);
    return false;
  }
  return true;
}

void XmaSource::Begin() {
  index_ = cache_.For(current_.info.data, current_.info.bytes);
  packets_ = current_.info.bytes / kXmaPacketBytes;
  if (current_.info.bytes % kXmaPacketBytes != 0) {
    REX_CORE_WARN("[audio] XMA data of {} bytes ends in a part packet, which is left out", current_.info.bytes);
  }
  loops_left_ = current_.info.loops;
  active_ = true;
  SeekTo(current_.info.play_begin);
}

void XmaSource::SeekTo(uint64_t target) {
  uint32_t start = 0;
  uint64_t sample = 0;
  {
    std::lock_guard lock(index_->mutex);
    const auto& first = index_->first_sample;
    // Finds the last indexed packet that starts at or before the target. With first samples 0,
    // 512, 1024 and target 1100 that is packet 2, so decoding starts at packet 1 with sample 512,
    // and Produce drops 512 to 1099. An empty index means a start at packet 0.
    auto after = std::upper_bound(first.begin(), first.end(), target);
    if (after != first.begin() && decoder_->restarts_at_packets()) {
      uint32_t packet = static_cast<uint32_t>(after - first.begin() - 1);
      // The packet before the target's warms the decoder up.
      start = packet > 0 ? packet - 1 : 0;
      sample = first[start];
    }
  }
  decoder_->Reset();
  discard_ = decoder_->startup_delay();
  next_packet_ = start;
  next_sample_ = sample;
  skip_to_ = target;
  pending_.clear();
  pending_at_ = 0;
  finished_ = false;
}

size_t XmaSource::PushFrames(const float* frames, size_t count) {
  size_t pushed = 0;
  while (pushed < count) {
    size_t room = 0;
    Frame* slot = frames_.ReserveRun(room);
    room = std::min(room, count - pushed);
    if (room == 0) break;
    for (size_t i = 0; i < room; ++i, frames += stride_) {
      slot[i].fill(0.0f);
      std::copy(frames, frames + channels_, slot[i].begin());
    }
    frames_.Commit(room);
    pushed += room;
  }
  decoded_.fetch_add(pushed, std::memory_order_relaxed);
  return pushed;
}

bool XmaSource::Produce(size_t target) {
  bool moved = false;
  target = std::min(target, frames_.capacity());
  while (frames_.size() < target) {
    if (!active_) {
      Item* next = incoming_.Front();
      if (next == nullptr) break;
      current_ = *next;
      incoming_.Release();
      Begin();
      moved = true;
      continue;
    }
    const BufferInfo& info = current_.info;
    // A negative count is not lowered below and loops without end; a count of 2 plays the range
    // three times. An empty range would seek back for ever, so it is no loop.
    const bool looping = loops_left_ != 0 && info.loop_begin < info.loop_end;
    if (pending_at_ < pending_.size()) {
      // The decoded frames go on in runs: the warm-up dropped, then the
      // frames before the play-from target dropped, then the rest pushed,
      // each run ending at the loop's end when that lies ahead.
      size_t left = (pending_.size() - pending_at_) / stride_;
      // Warm-up frames are not source samples, so next_sample_ stays where it is.
      if (discard_ > 0) {
        const size_t n = std::min<size_t>(discard_, left);
        discard_ -= static_cast<uint32_t>(n);
        pending_at_ += n * stride_;
        continue;
      }
      if (looping && next_sample_ == info.loop_end) {
        if (loops_left_ > 0) --loops_left_;
        SeekTo(info.loop_begin);
        moved = true;
        continue;
      }
      // The run must stop exactly at loop_end, or the equality test above would miss it: at sample
      // 900 with loop_end 1000, 512 frames become 100.
      if (looping && next_sample_ < info.loop_end) left = std::min<uint64_t>(left, info.loop_end - next_sample_);
      if (next_sample_ < skip_to_) {
        const size_t n = std::min<uint64_t>(left, skip_to_ - next_sample_);
        pending_at_ += n * stride_;
        next_sample_ += n;
        moved = true;
        continue;
      }
      const size_t n = PushFrames(&pending_[pending_at_], std::min(left, target - frames_.size()));
      if (n == 0) break;
      pending_at_ += n * stride_;
      next_sample_ += n;
      moved = true;
      continue;
    }
    pending_.clear();
    pending_at_ = 0;
    if (next_packet_ < packets_) {
      {
        std::lock_guard lock(index_->mutex);
        // Each packet is entered once and in order, whichever voice gets there first. pending_ is
        // used up here, so next_sample_ is current.
        if (index_->first_sample.size() == next_packet_) index_->first_sample.push_back(next_sample_);
      }
      const uint8_t* packet = current_.host + static_cast<size_t>(next_packet_) * kXmaPacketBytes;
      if (!decoder_->Decode(packet, kXmaPacketBytes, pending_)) pending_.clear();
      // Keeps whole frames only: 7 floats at 2 channels become 6. A left-over float would leave
      // pending_at_ short of the end with no frame to move, and Produce would never get past it.
      pending_.resize(pending_.size() - pending_.size() % stride_);
      ++next_packet_;
      moved = true;
      continue;
    }
    // The end of the data: first what the decoder still holds.
    if (!finished_) {
      finished_ = true;
      decoder_->Finish(pending_);
      pending_.resize(pending_.size() - pending_.size() % stride_);
      moved = true;
      continue;
    }
    {
      std::lock_guard lock(index_->mutex);
      if (!index_->complete && index_->first_sample.size() == packets_) {
        index_->complete = true;
        index_->total = next_sample_;
      }
    }
    // A loop that ends with the data's last sample is caught here, as the test above runs only
    // while frames are pending.
    if (looping && info.loop_end == next_sample_) {
      if (loops_left_ > 0) --loops_left_;
      SeekTo(info.loop_begin);
      moved = true;
      continue;
    }
    if (looping) {
      REX_CORE_WARN("[audio] XMA loop {}..{} lies outside the buffer's {} samples: no loop", info.loop_begin,
                    info.loop_end, next_sample_);
    }
    active_ = false;
    current_ = Item{};
    index_.reset();
    // Counted only once the last frame is in the ring, because the render side takes drained() and
    // an empty ring as the end.
    completed_.fetch_add(1, std::memory_order_acq_rel);
    moved = true;
  }
  return moved;
}

}  // namespace zt::console::audio
