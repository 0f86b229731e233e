// The render side: applying the game side's commands, rendering each voice
// through its window, sending voices and engine objects down to the master,
// publishing counts and states, and the render and decoder threads.
#include <algorithm>
#include <bit>
#include <chrono>

#include "console/audio/audio.h"
#include "console/audio/engine.h"
#include "console/audio/engine_internal.h"
#include "console/audio/resampler.h"
#include "console/audio/xma.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"

namespace zt::console::audio {

using detail::PlayBuffer;
using detail::Route;

void Engine::ApplyCommands(rex::PPCContext& ctx) {
  Command c;
  while (commands_->Pop(c)) {
    Voice& v = *c.voice;
    switch (c.op) {
      case Command::kAdd:
        (v.object ? objects_ : sources_).push_back(c.voice);
        break;
      case Command::kSubmit:
        if (!v.xma) v.buffers.push_back({c.buffer, c.host, c.buffer.play_begin, c.buffer.loops});
        break;
      case Command::kStart:
        v.started = true;
        v.paused = false;
        break;
      case Command::kPause:
        v.paused = true;
        break;
      case Command::kRelease:
        std::erase(v.object ? objects_ : sources_, c.voice);
        Retire(ctx, v);
        if (v.xma) {
          // The decoder lets go of it at its next pass; the voice itself
          // goes with this command.
          std::lock_guard lock(xma_mutex_);
          std::erase(xma_sources_, v.xma);
        }
        break;
    }
    v.applied.store(c.seq, std::memory_order_release);
    if (c.op != Command::kRelease) Publish(v);
    c = Command{};
  }
}

void Engine::Retire(rex::PPCContext& ctx, Voice& voice) {
  for (auto& effect : voice.chain) {
    if (effect->instance == 0) continue;
    try {
      rex::CallVirtual(ctx, effect->instance, effect_slot::kRelease);
    } catch (const rex::GuestError& e) {
      REX_CORE_ERROR("[audio] effect {}: release failed ({})", effect->id, e.what());
    }
    effect->instance = 0;
  }
  if (voice.block != 0) memory_->heap().Free(voice.block);
  voice.block = 0;
  voice.buffers.clear();
  if (voice.xma) voice.xma->retired.store(true, std::memory_order_release);
  voice.destination.reset();
  voice.retired.store(true, std::memory_order_release);
}

namespace {

// The decoder thread's wait when no source could take more frames.
constexpr auto kDecoderIdleWait = std::chrono::milliseconds(10);

bool FetchFrame(Voice& v, float* frame) {
  if (v.xma) {
    Frame decoded;
    if (!v.xma->frames().Pop(decoded)) return false;
    std::copy(decoded.begin(), decoded.end(), frame);
    return true;
  }
  while (!v.buffers.empty()) {
    PlayBuffer& b = v.buffers.front();
    if (b.pos == b.info.loop_end && b.loops_left != 0) {
      b.pos = b.info.loop_begin;
      if (b.loops_left > 0) --b.loops_left;
    }
    if (b.pos < b.info.frames) {
      const uint8_t* p = b.host + static_cast<size_t>(b.pos) * v.channels * 2;
      for (uint32_t c = 0; c < v.channels; ++c) {
        frame[c] = static_cast<float>(static_cast<int16_t>((p[2 * c] << 8) | p[2 * c + 1])) / 32768.0f;
      }
      ++b.pos;
      return true;
    }
    v.buffers.pop_front();
  }
  return false;
}

// Brings the window up to key `last`, taking source frames in order.
void FillTo(Voice& v, uint64_t last) {
  for (uint64_t k = v.filled + 1; k <= last; ++k) {
    float* slot = v.window[k & 3];
    if (k == v.avail && FetchFrame(v, slot)) {
      ++v.avail;
    } else {
      std::fill(slot, slot + kMaxChannels, 0.0f);
    }
  }
  v.filled = std::max(v.filled, last);
}

// Fills the window's places that were waiting for data.
void Refill(Voice& v) {
  while (v.avail <= v.filled && FetchFrame(v, v.window[v.avail & 3])) ++v.avail;
}

bool Finished(const Voice& v) {
  if (v.pos.index + 1 < v.avail) return false;
  return v.xma ? v.xma->drained() && v.xma->frames().empty() : v.buffers.empty();
}

// Source frames a step takes from the voice's data (the window included).
size_t FramesForStep(const Voice& v) {
  SourcePosition p = v.pos;
  for (uint32_t j = 0; j < kStepFrames; ++j) p.Advance(v.step);
  uint64_t last = p.index + 3;
  return last >= v.avail ? static_cast<size_t>(last - v.avail + 1) : 0;
}

// Interpolates one step of output from the window, for `C` channels (0:
// the voice's count at run time). The position is kept in locals for the
// loop, and t is the fraction times the unit's reciprocal: for the two
// units a step uses (48000 and 2^32) that rounds to the same float as the
// quotient.
template <uint32_t C>
void RenderFrames(Voice& v, float (*out)[kStepFrames]) {
  const uint32_t channels = C != 0 ? C : v.channels;
  const SourceStep step = v.step;
  SourcePosition pos = v.pos;
  const double inverse_unit = 1.0 / static_cast<double>(pos.unit);
  for (uint32_t j = 0; j < kStepFrames; ++j) {
    if (pos.index + 1 >= v.avail) {
      Refill(v);
      if (pos.index + 1 >= v.avail) break;  // no data at the position
    }
    const uint64_t k = pos.index;
    const float t = static_cast<float>(static_cast<double>(static_cast<int64_t>(pos.fraction)) * inverse_unit);
    const float* xm1 = v.window[k & 3];
    const float* x0 = v.window[(k + 1) & 3];
    const float* x1 = v.window[(k + 2) & 3];
    const float* x2 = v.window[(k + 3) & 3];
    for (uint32_t c = 0; c < channels; ++c) out[c][j] = Interpolate(xm1[c], x0[c], x1[c], x2[c], t);
    pos.Advance(step);
    if (pos.index != k) FillTo(v, pos.index + 3);
    if (pos.index + 1 > v.avail) {
      // Past the last real frame: stop there.
      pos.index = v.avail - 1;
      pos.fraction = 0;
    }
  }
  v.pos = pos;
}

}  // namespace

void Engine::RenderVoice(rex::PPCContext&, Voice& v, float (*out)[kStepFrames]) {
  for (uint32_t c = 0; c < v.channels; ++c) std::fill(out[c], out[c] + kStepFrames, 0.0f);
  if (!v.started || v.paused) return;
  float pitch = v.pitch.load(std::memory_order_relaxed);
  if (!v.step_set || std::bit_cast<uint32_t>(pitch) != v.pitch_bits) {
    v.step = SourceStep::For(v.rate, PitchRatio(pitch, v.highest_ratio));
    v.pos.Rescale(v.step.unit);
    v.pitch_bits = std::bit_cast<uint32_t>(pitch);
    v.step_set = true;
  }
  if (v.xma) {
    // Decoded data that is late leaves the step silent, the count where it was.
    size_t need = FramesForStep(v);
    if ((manual_ && decode_inline_) || decode_on_render_) v.xma->Produce(need + kStepFrames);
    bool drained = v.xma->drained();
    if (v.xma->frames().size() < need && !drained) return;
  }
  FillTo(v, v.pos.index + 3);
  Refill(v);
  switch (v.channels) {
    case 1: RenderFrames<1>(v, out); break;
    case 2: RenderFrames<2>(v, out); break;
    default: RenderFrames<0>(v, out); break;
  }
}

void Engine::Send(Voice& v, float (*src)[kStepFrames], uint32_t channels) {
  float (*dst)[kStepFrames] = master_;
  if (v.destination && v.destination->retired.load(std::memory_order_acquire)) {
    // Its engine object was released: the voice is silent from now on, and
    // the object is not kept for it.
    v.destination.reset();
    v.destination_released = true;
  }
  if (v.destination_released) return;
  if (v.destination) dst = v.destination->accum;
  const float target = v.volume.load(std::memory_order_relaxed);
  const float from = v.gain;
  v.gain = target;
  for (const Route& r : v.routes) {
    const float* in = src[r.in % channels];
    float* out = dst[r.out];
    if (from == target) {
      const float g = target * r.level;
      for (uint32_t j = 0; j < kStepFrames; ++j) out[j] += in[j] * g;
    } else {
      // A changed gain ramps over the step.
      for (uint32_t j = 0; j < kStepFrames; ++j) {
        float g = from + (target - from) * static_cast<float>(j + 1) / kStepFrames;
        out[j] += in[j] * g * r.level;
      }
    }
  }
}

void Engine::Publish(Voice& v) {
  if (v.object) return;
  bool finished = Finished(v);
  uint32_t state = finished ? 0 : kStatePending;
  if (!finished && v.started && !v.paused) state |= kStateRunning;
  v.played.store(v.pos.index, std::memory_order_release);
  v.state.store(state, std::memory_order_release);
}

void Engine::RenderStep(rex::PPCContext& ctx) {
  ApplyCommands(ctx);
  for (auto& row : master_) std::fill(row, row + kStepFrames, 0.0f);
  float buffer[kMaxChannels][kStepFrames];
  for (auto& voice : sources_) {
    Voice& v = *voice;
    if (v.started && !v.paused) {
      RenderVoice(ctx, v, buffer);
      RunChain(ctx, v, buffer, v.channels);
      Send(v, buffer, v.channels);
    }
    Publish(v);
  }
  for (auto& object : objects_) {
    Voice& o = *object;
    RunChain(ctx, o, o.accum, o.channels);
    Send(o, o.accum, o.channels);
    for (auto& row : o.accum) std::fill(row, row + kStepFrames, 0.0f);
  }
  uint8_t* frame = memory_->Translate(master_frame_, rex::audio::kMasterFrameBytes);
  for (uint32_t c = 0; c < kMaxChannels; ++c) {
    for (uint32_t j = 0; j < kStepFrames; ++j) rex::store_be<float>(frame + 4 * (c * kStepFrames + j), master_[c][j]);
  }
  AudRenderFrameCallback(ctx, 0, master_frame_);
  steps_.fetch_add(1, std::memory_order_release);
}

bool UnderrunLog::Due(uint64_t underruns, std::chrono::steady_clock::time_point now) {
  if (underruns <= logged_ || (last_ && now - *last_ < kInterval)) return false;
  logged_ = underruns;
  last_ = now;
  return true;
}

void Engine::RenderLoop(rex::PPCContext& ctx) {
  UnderrunLog dry;
  while (!stop_render_.load(std::memory_order_acquire)) {
    while (!output_->full() && !stop_render_.load(std::memory_order_relaxed)) RenderStep(ctx);
    const uint64_t underruns = output_->underruns();
    if (dry.Due(underruns, std::chrono::steady_clock::now())) {
      REX_CORE_WARN("[audio] the device ran dry: {} empty frames so far", underruns);
    }
    output_->WaitForRoom();
  }
}

void Engine::DecodeLoop() {
  std::vector<std::shared_ptr<XmaSource>> sources;
  while (true) {
    uint64_t submits;
    {
      std::lock_guard lock(xma_mutex_);
      if (stop_decoder_) return;
      std::erase_if(xma_sources_, [](const auto& s) { return s->retired.load(std::memory_order_acquire); });
      sources = xma_sources_;
      submits = xma_submits_;
    }
    bool moved = false;
    for (auto& source : sources) moved |= source->Produce(source->frames().capacity());
    if (!moved) {
      // A submitted buffer wakes the wait at once, also one submitted
      // during the pass above. Room that the render thread makes is found
      // at the time-out: a source's ring holds a third of a second, of
      // which a wait uses up at most two render steps.
      std::unique_lock lock(xma_mutex_);
      xma_wake_.wait_for(lock, kDecoderIdleWait, [&] { return stop_decoder_ || xma_submits_ != submits; });
    }
  }
}

void Engine::DecodeXma() {
  std::vector<std::shared_ptr<XmaSource>> sources;
  {
    std::lock_guard lock(xma_mutex_);
    std::erase_if(xma_sources_, [](const auto& s) { return s->retired.load(std::memory_order_acquire); });
    sources = xma_sources_;
  }
  for (auto& source : sources) source->Produce(source->frames().capacity());
}

}  // namespace zt::console::audio
