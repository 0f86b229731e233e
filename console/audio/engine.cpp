// The audio engine's life (binding, threads, stopping), its call log, and
// its voices and engine objects: creation, buffers, the operations on them
// and the physical frees they hold back. Effects and the render side have
// files of their own (engine_effects.cpp, engine_render.cpp).
#include "console/audio/engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "console/audio/engine_internal.h"
#include "console/audio/resampler.h"
#include "console/audio/xma.h"
#include "console/exports.h"
#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"
#include "runtime/rex/present_limit.h"

namespace zt::console::audio {

using detail::Route;

namespace {

constexpr uint32_t kHandleMagic = 0x4175566F;  // tells a handle record from a processing record
constexpr uint32_t kHandleRecordSize = 16;
constexpr size_t kQuarantine = 256;            // released handle records kept before reuse
// Commands that may wait for the render side; Push decides what happens when the ring is full.
constexpr size_t kCommandRing = 16384;
// One route for each pair of input and output channel; it caps the count a guest's output map may
// ask for.
constexpr uint32_t kMaxRoutes = kMaxChannels * kMaxChannels;

}  // namespace

Engine::Engine()
    : commands_(std::make_unique<rex::audio::SpscRing<Command>>(kCommandRing)),
      seek_indexes_(std::make_unique<SeekIndexCache>()) {}

// Affects only voices created later. An empty factory brings back MakeXmaDecoder.
void Engine::set_xma_decoder_factory(XmaDecoderFactory factory) {
  std::lock_guard lock(cs_);
  xma_factory_ = std::move(factory);
}

Engine::~Engine() { Stop(); }

// Every start begins with a full stop, so no voice or handle of an earlier run survives. A manual
// engine gets no threads and renders inside the output's refill; otherwise a render thread, and
// usually a decoder thread, do the work.
void Engine::Start(rex::Memory& memory, const rex::FunctionTable& functions, rex::audio::OutputOptions options) {
  // An abandoned render thread may still use what a start would replace.
  if (!Stop()) return;
  std::lock_guard lock(cs_);
  memory_ = &memory;
  functions_ = &functions;
  // Copied now because options is moved into the output below.
  manual_ = options.manual;
  decode_on_render_ = false;
  commands_ = std::make_unique<rex::audio::SpscRing<Command>>(kCommandRing);
  master_frame_ = memory.physical().Allocate(rex::audio::kMasterFrameBytes);
  allocator_table_ = memory.heap().Allocate(32);
  // The allocator object's class table: 32 bytes are eight 4-byte slots, and slot 5, at offset 20,
  // is the one that allocates.
  for (uint32_t slot = 0; slot < 8; ++slot) {
    memory.Write<uint32_t>(allocator_table_ + 4 * slot, slot == 5 ? addr::kAudAllocatorAllocate : addr::kAudAllocatorNothing);
  }
  output_ = std::make_unique<rex::audio::Output>(std::move(options));
  // Stop leaves this flag set, so it must be cleared before a new render thread can look at it.
  stop_render_.store(false);
  if (manual_) {
    // Without a render thread the steps run on the thread that pulls a frame, so they get a guest
    // context and stack of their own instead of borrowing the caller's.
    rex::GuestStackRange stack = memory.stacks().Allocate(0);
    manual_ctx_ = rex::PPCContext{};
    manual_ctx_.memory = &memory;
    manual_ctx_.functions = &functions;
    rex::UseStack(manual_ctx_, stack);
    render_ctx_ = &manual_ctx_;
    // Set before the output starts, so that its first request for data already finds the callback.
    output_->set_refill([this] {
      while (!output_->full()) RenderStep(*render_ctx_);
    });
    output_->Start();
    return;
  }
  output_->Start();
  // Under the frame step clock the render thread decodes what each step
  // needs itself, so that no step waits on another thread's pace.
  decode_on_render_ = rex::PresentClockSet();
  // Cleared while no decoder thread exists, so it needs no lock here.
  stop_decoder_ = false;
  if (!decode_on_render_) decoder_thread_ = std::thread([this] { DecodeLoop(); });
  rex::kernel::ThreadParams params;
  params.name = "audio render";
  // The render loop runs on a guest thread because its steps call the game's effects, which need a
  // guest context. It publishes that context before the first step.
  params.host_entry = [this](rex::PPCContext& ctx) -> uint32_t {
    render_ctx_ = &ctx;
    RenderLoop(ctx);
    return 0;
  };
  std::string error;
  render_thread_ = rex::kernel::GuestThread::Create(memory, functions, std::move(params), &error);
  // The failure is only logged. Push tests render_thread_ for this case, since nothing would ever
  // empty a full ring.
  if (!render_thread_) REX_CORE_ERROR("[audio] no render thread: {}", error);
}

// Ends the threads first and only then clears what they use. False means that the render thread
// was abandoned: it may still touch the members, so nothing is cleared, and every later Stop or
// Start gives up at once. Stopping an engine that never started does no harm, as each step checks
// what exists.
bool Engine::Stop() {
  if (render_abandoned_) return false;
  if (render_thread_) {
    stop_render_.store(true);
    // Guest waits of a render step end at once; stopping the output ends
    // the device and any wait for room, now or later (a wake alone may
    // come just before the thread waits).
    render_thread_->RequestStop();
    if (output_) output_->Stop();
    // Abandon is tried only after the join has failed. If it answers false, the stop goes on as
    // for a thread that ended.
    if (!render_thread_->JoinWhileWorking(std::chrono::seconds(5), std::chrono::seconds(60)) &&
        render_thread_->Abandon()) {
      REX_CORE_ERROR("[audio] the render thread did not end; the engine is left in place");
      render_abandoned_ = true;
      return false;
    }
    render_thread_.reset();
  }
  if (decoder_thread_.joinable()) {
    {
      // The flag changes under the mutex so that the decoder cannot test it, miss the change and
      // then wait through the notification, which would hang the join.
      std::lock_guard lock(xma_mutex_);
      stop_decoder_ = true;
    }
    xma_wake_.notify_all();
    decoder_thread_.join();
  }
  // Also covers manual mode and a render thread that was never created, where the branch above did
  // not run.
  if (output_) output_->Stop();
  {
    std::lock_guard lock(xma_mutex_);
    xma_sources_.clear();
  }
  // xma_mutex_ has been let go by now. Voice creation and submission take cs_ first and xma_mutex_
  // inside it, so the opposite nesting here could deadlock.
  std::lock_guard lock(cs_);
  decode_inline_ = true;
  output_.reset();
  voices_.clear();
  retiring_.clear();
  pending_frees_.clear();
  quarantine_.clear();
  sources_.clear();
  objects_.clear();
  types_ = {};
  // Commands not yet applied are dropped with the old ring; they must not reach the next run.
  commands_ = std::make_unique<rex::audio::SpscRing<Command>>(kCommandRing);
  memory_ = nullptr;
  functions_ = nullptr;
  render_ctx_ = nullptr;
  master_frame_ = 0;
  steps_.store(0);
  spin_owner_.store(0);
  spin_depth_ = 0;
  std::lock_guard log(log_mutex_);
  calls_.clear();
  failures_.clear();
  return true;
}

// Does nothing when the engine already serves this memory. Otherwise it starts a manual engine on
// the null device, which also ends a run bound to another memory, with all its voices.
// ctx.functions must be set.
void Engine::EnsureBound(rex::PPCContext& ctx) {
  if (memory_ == ctx.memory && memory_ != nullptr) return;
  rex::audio::OutputOptions options;
  options.manual = true;
  options.device = "null";
  Start(*ctx.memory, *ctx.functions, options);
}

// Only a manual engine records calls, so the log does not grow when a real device plays. A planted
// failure is used up by the first call of that name, and that call is still logged.
uint32_t Engine::Enter(const char* name, std::initializer_list<uint64_t> args) {
  if (!manual_) return 0;
  std::lock_guard lock(log_mutex_);
  calls_.push_back({name, std::vector<uint64_t>(args)});
  auto it = failures_.find(name);
  if (it == failures_.end()) return 0;
  uint32_t result = it->second;
  failures_.erase(it);
  return result;
}

std::vector<CallRecord> Engine::calls() {
  std::lock_guard lock(log_mutex_);
  return calls_;
}

void Engine::ClearCalls() {
  std::lock_guard lock(log_mutex_);
  calls_.clear();
}

// Holds one result per name: planting a second before the call replaces the first. The name must
// match the entry point's __func__, and a result of 0 is used up without failing anything.
void Engine::FailNext(const std::string& name, uint32_t result) {
  std::lock_guard lock(log_mutex_);
  failures_[name] = result;
}

// The caller holds cs_. A released handle gives null, as Release takes it out of the map.
std::shared_ptr<Voice> Engine::Find(uint32_t handle) {
  auto it = voices_.find(handle);
  return it == voices_.end() ? nullptr : it->second;
}

// Numbers the command and queues it for the render side. GetState compares this number with the
// voice's applied count to see whether commands are still waiting. Callers hold cs_, which keeps
// the ring to one producer at a time and the numbers in order.
bool Engine::Push(Command&& command) {
  command.seq = ++command.voice->pushed;
  // Retrying with std::move relies on the ring leaving the command untouched when it is full.
  while (!commands_->Push(std::move(command))) {
    // In manual mode the steps run inside a pull, so waiting here would not make room. The number
    // is taken back, because applied could otherwise never catch up with pushed.
    if (manual_ || !render_thread_) {
      REX_CORE_ERROR("[audio] the command queue is full");
      --command.voice->pushed;
      return false;
    }
    std::this_thread::yield();
  }
  return true;
}

// ---------------------------------------------------------------- creation

std::shared_ptr<Voice> Engine::MakeVoice(rex::PPCContext& ctx, bool object, uint32_t kind, uint32_t channels,
                                         uint32_t rate, uint32_t chain_header, uint32_t outputs) {
  // Counted before the voice exists and uncounted after its deletion, so a count of zero means
  // that every destructor has finished. The deleter uses the engine, which must therefore outlive
  // its voices. It also corrects the count when the handle allocation below fails.
  live_voices_.fetch_add(1, std::memory_order_acq_rel);
  std::shared_ptr<Voice> voice(new Voice, [this](Voice* v) {
    delete v;
    live_voices_.fetch_sub(1, std::memory_order_acq_rel);
  });
  voice->object = object;
  voice->kind = kind;
  voice->channels = channels;
  voice->rate = rate;
  voice->handle = memory_->heap().Allocate(kHandleRecordSize);
  if (voice->handle == 0) return nullptr;
  // The handle is the address of this 16-byte record: magic, object flag with kind, channels,
  // rate. GetDetails answers from it without touching the Voice, so it needs no lock.
  memory_->Write<uint32_t>(voice->handle, kHandleMagic);
  memory_->Write<uint32_t>(voice->handle + 4, (object ? 0x100u : 0u) | kind);
  memory_->Write<uint32_t>(voice->handle + 8, channels);
  memory_->Write<uint32_t>(voice->handle + 12, rate);
  ReadOutputs(*voice, outputs);
  BuildChain(ctx, *voice, chain_header);
  return voice;
}

// Fills the voice's destination and routes from the guest's output list, of which only the first
// entry {destination, map} is read. A null list, a zero count or a zero destination means the
// master.
void Engine::ReadOutputs(Voice& voice, uint32_t outputs) {
  const rex::Memory& m = *memory_;
  uint32_t dest_channels = kMaxChannels;
  try {
    if (outputs != 0 && m.Read<uint8_t>(outputs) != 0) {
      uint32_t entry = m.Read<uint32_t>(outputs + 4);
      uint32_t dest = m.Read<uint32_t>(entry);
      uint32_t map = m.Read<uint32_t>(entry + 4);
      if (dest != 0) {
        auto target = Find(dest);
        if (target && target->object) {
          voice.destination = target;
          voice.destination_handle = target->handle;
          dest_channels = target->channels;
        } else {
          REX_CORE_WARN("[audio] output to {:08X}, which is no engine object: the master instead", dest);
        }
      }
      if (map != 0) {
        uint32_t count = std::min<uint32_t>(m.Read<uint8_t>(map), kMaxRoutes);
        uint32_t routes = m.Read<uint32_t>(map + 4);
        // Each route takes 8 bytes: input at 0, output at 1, level at 4, so route 2 starts at
        // offset 16.
        for (uint32_t i = 0; i < count; ++i) {
          Route r;
          r.in = m.Read<uint8_t>(routes + 8 * i);
          r.out = m.Read<uint8_t>(routes + 8 * i + 1);
          r.level = m.Read<float>(routes + 8 * i + 4);
          // Routes to channels the destination lacks are dropped, and so are infinite or NaN
          // levels, which would spoil every sample they are mixed into.
          if (r.out < dest_channels && std::isfinite(r.level)) voice.routes.push_back(r);
        }
      }
    }
  } catch (const rex::GuestError& e) {
    REX_CORE_WARN("[audio] unreadable output description at {:08X}: to the master ({})", outputs, e.what());
    // The read may have failed halfway, so the partial result is discarded and the defaults below
    // are built for the master's channels.
    voice.destination.reset();
    voice.routes.clear();
    dest_channels = kMaxChannels;
  }
  if (voice.routes.empty()) {
    // Default routes, also used when every route of a map was dropped. Mono goes to the first two
    // outputs at full level; otherwise each channel goes to its own number, so a six-channel voice
    // into a stereo object keeps only its first two.
    if (voice.channels == 1) {
      voice.routes.push_back({0, 0, 1.0f});
      if (dest_channels > 1) voice.routes.push_back({0, 1, 1.0f});
    } else {
      for (uint32_t c = 0; c < std::min(voice.channels, dest_channels); ++c) {
        voice.routes.push_back({uint8_t(c), uint8_t(c), 1.0f});
      }
    }
  }
}

// Reads and checks the whole record before it creates anything, so a refused record leaves no
// voice, handle or decoder behind.
uint32_t Engine::CreateVoice(rex::PPCContext& ctx, uint32_t record, uint32_t out) {
  std::lock_guard lock(cs_);
  const rex::Memory& m = *memory_;
  uint32_t kind, channels = 0, rate = 0, chain, outputs;
  float highest;
  std::vector<XmaStream> streams;
  try {
    kind = m.Read<uint8_t>(record);
    // The byte at 4 is the channel count for PCM but the number of streams for XMA.
    uint32_t count = m.Read<uint8_t>(record + 4);
    highest = m.Read<float>(record + 60);
    chain = m.Read<uint32_t>(record + 68);
    outputs = m.Read<uint32_t>(record + 72);
    if (kind == kKindPcm) {
      channels = count;
      rate = m.Read<uint32_t>(record + 8);
    } else if (kind == kKindXma) {
      if (count > kMaxChannels) {
        REX_CORE_WARN("[audio] an XMA voice of {} streams: the first {} play", count, kMaxChannels);
        count = kMaxChannels;
      }
      // All streams play at the first one's rate. Entries are 8 bytes from offset 8, so stream 1
      // has its rate at 16 and its channels at 20.
      rate = count ? m.Read<uint32_t>(record + 8) : 0;
      for (uint32_t i = 0; i < count; ++i) {
        XmaStream stream{m.Read<uint32_t>(record + 8 + 8 * i), m.Read<uint8_t>(record + 12 + 8 * i)};
        if (stream.channels == 0 || stream.channels > 2) {
          REX_CORE_ERROR("[audio] XMA stream {} of {} channels refused", i, stream.channels);
          return kInvalidArg;
        }
        if (stream.rate != rate) REX_CORE_WARN("[audio] XMA stream {} at {} Hz plays at {} Hz", i, stream.rate, rate);
        channels += stream.channels;
        streams.push_back(stream);
      }
    }
    // Tests the result address early: once the voice is registered, a failed write would leave it
    // alive with its handle unknown to the caller.
    m.Translate(out, 4);
  } catch (const rex::GuestError& e) {
    REX_CORE_ERROR("[audio] voice record at {:08X} unreadable: {}", record, e.what());
    return kInvalidArg;
  }
  // An unknown kind or an XMA record with no streams arrives here with 0 channels.
  if ((kind != kKindPcm && kind != kKindXma) || channels == 0 || rate == 0 || rate > 384000) {
    REX_CORE_ERROR("[audio] voice refused: kind {}, {} channels, {} Hz", kind, channels, rate);
    return kInvalidArg;
  }
  // The decoder delivers the channels of all streams, even those the voice cannot take: four
  // stereo streams decode to 8, and the voice keeps at most kMaxChannels.
  const uint32_t decoded_channels = channels;
  channels = std::min(channels, kMaxChannels);
  std::shared_ptr<XmaSource> xma;
  if (kind == kKindXma) {
    std::string error;
    std::unique_ptr<XmaDecoder> decoder =
        xma_factory_ ? xma_factory_(streams, &error) : MakeXmaDecoder(streams, &error);
    if (!decoder) {
      REX_CORE_ERROR("[audio] no XMA decoder: {}", error);
      return kFail;
    }
    live_xma_.fetch_add(1, std::memory_order_acq_rel);
    xma.reset(new XmaSource(decoded_channels, channels, std::move(decoder), *seek_indexes_), [this](XmaSource* s) {
      delete s;
      live_xma_.fetch_sub(1, std::memory_order_acq_rel);
    });
  }
  // Comes after the decoder, so that a decoder failure has no handle record or effect chain to
  // undo.
  auto voice = MakeVoice(ctx, false, kind, channels, rate, chain, outputs);
  if (!voice) return kFail;
  voice->xma = xma;
  if (xma) {
    std::lock_guard xma_lock(xma_mutex_);
    xma_sources_.push_back(xma);
  }
  // A missing limit becomes 4.0, two octaves up. NaN needs its own test because it compares false
  // with 0.
  voice->highest_ratio = (std::isnan(highest) || highest <= 0.0f) ? 4.0 : static_cast<double>(highest);
  voice->highest_ratio = std::max(voice->highest_ratio, kLowestRatio);
  voices_[voice->handle] = voice;
  Push(Command::Of(Command::kAdd, voice));
  m.Write<uint32_t>(out, voice->handle);
  return kOk;
}

// Objects share the voices' map, handles and commands. The rate in the description serves only for
// the warning: an object runs at kMixRate.
uint32_t Engine::CreateEngineObject(rex::PPCContext& ctx, uint32_t description, uint32_t out) {
  std::lock_guard lock(cs_);
  const rex::Memory& m = *memory_;
  uint32_t channels, rate, chain, outputs;
  try {
    channels = m.Read<uint8_t>(description + 1);
    rate = m.Read<uint32_t>(description + 4);
    chain = m.Read<uint32_t>(description + 12);
    outputs = m.Read<uint32_t>(description + 16);
    m.Translate(out, 4);
  } catch (const rex::GuestError& e) {
    REX_CORE_ERROR("[audio] engine object description at {:08X} unreadable: {}", description, e.what());
    return kInvalidArg;
  }
  if (channels == 0 || channels > kMaxChannels) {
    REX_CORE_ERROR("[audio] engine object of {} channels refused", channels);
    return kInvalidArg;
  }
  if (rate != kMixRate) REX_CORE_WARN("[audio] engine object at {} Hz mixes at {} Hz", rate, kMixRate);
  auto voice = MakeVoice(ctx, true, 0, channels, kMixRate, chain, outputs);
  if (!voice) return kFail;
  voices_[voice->handle] = voice;
  Push(Command::Of(Command::kAdd, voice));
  m.Write<uint32_t>(out, voice->handle);
  return kOk;
}

// ---------------------------------------------------------------- operations

uint32_t Engine::SubmitBuffer(rex::PPCContext&, uint32_t handle, const BufferInfo& given, const char* op,
                              bool byte_loops) {
  std::lock_guard lock(cs_);
  auto voice = Find(handle);
  // An engine object has no buffers of its own, so it is refused like an unknown handle.
  if (!voice || voice->object) return kFail;
  BufferInfo b = given;
  const uint8_t* host = nullptr;
  try {
    // Translating here reports a bad range to the caller and gives the render side a host pointer.
    // That pointer stays in use after this call, which is why DeferPhysicalFree holds back frees
    // of submitted data. An empty buffer has no pointer and its address is not checked.
    host = b.bytes ? memory_->Translate(b.data, b.bytes) : nullptr;
  } catch (const rex::GuestError&) {
    REX_CORE_ERROR("[audio] {}: data {:08X}+{} lies outside console memory", op, b.data, b.bytes);
    return kInvalidArg;
  }
  if (voice->kind == kKindPcm) {
    // Samples are 16-bit, so a stereo frame is 4 bytes: 4,096 bytes are 1,024 frames. Bytes of an
    // incomplete last frame are ignored.
    const uint32_t frame_bytes = 2 * voice->channels;
    b.frames = b.bytes / frame_bytes;
    if (byte_loops) {
      b.loop_begin /= frame_bytes;
      b.loop_end /= frame_bytes;
    }
  } else if (byte_loops) {
    REX_CORE_ERROR("[audio] {}: an XMA voice takes no PCM buffer", op);
    return kInvalidArg;
  } else {
    // The length of XMA data is known once it is decoded; its loop is
    // checked against it then.
    b.frames = 0;
  }
  // A start past the end becomes the end. XMA is left out because its frame count is still 0 and
  // would turn every start into 0.
  if (voice->kind == kKindPcm && b.play_begin > b.frames) b.play_begin = b.frames;
  // The loop end is exclusive: 0..1024 fits 1,024 frames, 0..1025 does not. A loop that does not
  // fit costs only the looping; the buffer still plays.
  const bool loop_fits = b.loop_begin < b.loop_end && (voice->xma || b.loop_end <= b.frames);
  if (b.loops != 0 && !loop_fits) {
    REX_CORE_WARN("[audio] {}: loop {}..{} of a {}-frame buffer plays without looping", op, b.loop_begin,
                  b.loop_end, b.frames);
    b.loops = 0;
  }
  if (voice->xma) {
    // Comes before any change to the voice, so a refused buffer leaves no trace in its list or
    // state.
    if (!voice->xma->Submit(b, host)) {
      REX_CORE_ERROR("[audio] {}: too many XMA buffers queued", op);
      return kFail;
    }
    {
      std::lock_guard lock(xma_mutex_);
      ++xma_submits_;
    }
    xma_wake_.notify_all();
  }
  // DeferPhysicalFree searches this list, so the buffer must be in it before the render side can
  // receive the command.
  voice->submitted.push_back(b);
  voice->shadow_pending = true;
  Command c = Command::Of(Command::kSubmit, voice);
  c.buffer = b;
  c.host = host;
  return Push(std::move(c)) ? kOk : kFail;
}

uint32_t Engine::Start(rex::PPCContext&, uint32_t handle) {
  std::lock_guard lock(cs_);
  auto voice = Find(handle);
  if (!voice) return kFail;
  // The shadow flags record what the caller asked for; GetState answers from them until the render
  // side has caught up.
  voice->shadow_running = true;
  return Push(Command::Of(Command::kStart, voice)) ? kOk : kFail;
}

uint32_t Engine::Pause(rex::PPCContext&, uint32_t handle, const char*) {
  std::lock_guard lock(cs_);
  auto voice = Find(handle);
  if (!voice) return kFail;
  voice->shadow_running = false;
  return Push(Command::Of(Command::kPause, voice)) ? kOk : kFail;
}

// Clearing the magic stops GetDetails from taking the record for a live handle. The address then
// waits in the quarantine, so that a stale handle does not soon name a new voice; the 257th
// release frees the oldest.
void Engine::FreeHandle(uint32_t handle) {
  memory_->Write<uint32_t>(handle, 0);
  quarantine_.push_back(handle);
  while (quarantine_.size() > kQuarantine) {
    memory_->heap().Free(quarantine_.front());
    quarantine_.pop_front();
  }
}

uint32_t Engine::Release(rex::PPCContext&, uint32_t handle) {
  std::lock_guard lock(cs_);
  auto voice = Find(handle);
  if (!voice) return kFail;
  voices_.erase(handle);
  if (!Push(Command::Of(Command::kRelease, voice))) {
    // The render side never got the release, so the handle stays valid and the caller can try
    // again.
    voices_[handle] = voice;
    return kFail;
  }
  ForgetRetired();
  // Kept as a weak reference: the voice is out of the map, but the render side may read its
  // buffers until it retires, and DeferPhysicalFree must still find it.
  retiring_.push_back(voice);
  FreeHandle(handle);
  return kOk;
}

namespace {

// Whether a released voice can no longer read anything: the render side
// has retired it (and may have destroyed it since).
bool Retired(const std::weak_ptr<Voice>& watched) {
  const std::shared_ptr<Voice> v = watched.lock();
  return !v || v->retired.load(std::memory_order_acquire);
}

}  // namespace

void Engine::ForgetRetired() { std::erase_if(retiring_, Retired); }

uint32_t Engine::GetState(rex::PPCContext&, uint32_t handle, uint32_t record) {
  std::lock_guard lock(cs_);
  auto voice = Find(handle);
  if (!voice) return kFail;
  uint32_t state = voice->state.load(std::memory_order_acquire);
  // A difference means commands still wait in the ring: pushed 5 and applied 3 leave two.
  if (voice->applied.load(std::memory_order_acquire) != voice->pushed) {
    // Commands not yet applied: the state as they will leave it.
    bool pending = voice->shadow_pending || (state & kStatePending);
    // Submit and Start followed at once by this call give both bits. Start without a buffer gives
    // 0, as a voice counts as running only while it has something to play.
    state = (pending ? kStatePending : 0) | (pending && voice->shadow_running ? kStateRunning : 0);
  } else {
    // The render side's state now covers every submission. Left set, the flag would report a
    // finished buffer as pending after the next command.
    voice->shadow_pending = false;
  }
  try {
    memory_->Write<uint8_t>(record, static_cast<uint8_t>(state));
  } catch (const rex::GuestError&) {
    return kInvalidArg;
  }
  return kOk;
}

uint32_t Engine::Query(rex::PPCContext&, uint32_t handle, uint32_t record) {
  std::lock_guard lock(cs_);
  auto voice = Find(handle);
  if (!voice) return kFail;
  try {
    // Only 32 bits fit the record, so at 48,000 samples a second the count wraps after nearly 25
    // hours.
    memory_->Write<uint32_t>(record, static_cast<uint32_t>(voice->played.load(std::memory_order_acquire)));
  } catch (const rex::GuestError&) {
    return kInvalidArg;
  }
  return kOk;
}

uint32_t Engine::SetVolume(rex::PPCContext&, uint32_t handle, float volume) {
  std::lock_guard lock(cs_);
  auto voice = Find(handle);
  if (!voice) return kFail;
  if (!std::isfinite(volume)) return kInvalidArg;
  // Bypasses the command ring, so the new volume is not ordered with queued commands and may apply
  // before a Start pushed earlier.
  voice->volume.store(volume, std::memory_order_relaxed);
  return kOk;
}

uint32_t Engine::SetPitch(rex::PPCContext&, uint32_t handle, float value) {
  std::lock_guard lock(cs_);
  auto voice = Find(handle);
  if (!voice) return kFail;
  voice->pitch.store(value, std::memory_order_relaxed);
  return kOk;
}

uint32_t Engine::GetDetails(rex::PPCContext&, uint32_t what, uint32_t out) {
  // Also called from effects on the render thread: reads records only.
  const rex::Memory& m = *memory_;
  try {
    // All words are gathered before the first write, so the result may overlap the source.
    uint32_t words[3];
    if (m.Read<uint32_t>(what) == kHandleMagic) {
      // The shift puts the count in byte 1 of the big-endian word: 2 channels give 0x00020000.
      words[0] = m.Read<uint32_t>(what + 8) << 16;
      words[1] = m.Read<uint32_t>(what + 12);
      words[2] = 0;
    } else {
      for (uint32_t i = 0; i < 3; ++i) words[i] = m.Read<uint32_t>(what + 4 * i);
    }
    for (uint32_t i = 0; i < 3; ++i) m.Write<uint32_t>(out + 4 * i, words[i]);
  } catch (const rex::GuestError&) {
    return kInvalidArg;
  }
  return kOk;
}

uint32_t Engine::ListUpdate(rex::PPCContext&, uint32_t) { return kOk; }

// True means that the engine has taken over the free and the caller must not free the block. False
// means that no voice reads it, or that the engine serves another memory, and the caller frees it.
bool Engine::DeferPhysicalFree(rex::PPCContext& ctx, uint32_t address) {
  std::lock_guard lock(cs_);
  if (memory_ == nullptr || memory_ != ctx.memory) return false;
  ForgetRetired();
  const uint32_t size = memory_->physical().SizeOf(address);
  auto reads = [&](const Voice& v) {
    for (const BufferInfo& b : v.submitted) {
      // A buffer counts when its start lies in the block. Subtracting avoids overflow at the top
      // of the address space: in a block of 0x1000 bytes, offset 0xFFF is inside and 0x1000 is
      // not.
      if (b.data >= address && b.data - address < size) return true;
    }
    return false;
  };
  // Weak references, so that a waiting free does not keep a voice alive.
  std::vector<std::weak_ptr<Voice>> readers;
  for (auto& [h, v] : voices_) {
    if (reads(*v)) readers.push_back(v);
  }
  for (const auto& watched : retiring_) {
    if (const std::shared_ptr<Voice> v = watched.lock(); v && reads(*v)) readers.push_back(v);
  }
  if (readers.empty()) return false;
  pending_frees_.push_back({address, std::move(readers)});
  return true;
}

void Engine::CompletePendingFrees() {
  std::lock_guard lock(cs_);
  if (memory_ == nullptr) return;
  std::erase_if(pending_frees_, [&](PendingFree& f) {
    // A block waits until its readers are released and retired, not merely until the buffer has
    // played. A voice already destroyed counts as retired.
    std::erase_if(f.readers, Retired);
    if (!f.readers.empty()) return false;
    memory_->physical().Free(f.address);
    return true;
  });
}

// ---------------------------------------------------------------- tests

void Engine::PullDeviceFrame(rex::audio::StereoFrame* out) {
  // One pull at a time: in manual mode a pull runs render steps, which all share manual_ctx_.
  std::lock_guard lock(pull_mutex_);
  if (!output_) return;
  output_->PullFrame(out);
  // After the pull, since its steps may have retired the last reader of a block.
  CompletePendingFrees();
}

std::vector<VoiceView> Engine::Inspect() {
  // cs_ keeps the voices and their buffer lists still while they are copied. The atomics are read
  // one by one, so with a render thread running they may come from different moments.
  std::lock_guard lock(cs_);
  std::vector<VoiceView> views;
  for (auto& [handle, v] : voices_) {
    VoiceView view;
    view.handle = handle;
    view.object = v->object;
    view.kind = v->kind;
    view.channels = v->channels;
    view.rate = v->rate;
    view.volume = v->volume.load();
    view.pitch = v->pitch.load();
    view.destination = v->destination_handle;
    for (auto& e : v->chain) view.chain.push_back({e->id, e->enabled.load(), e->faulted.load(), e->instance});
    view.buffers = v->submitted;
    view.state = v->state.load();
    view.played = v->played.load();
    views.push_back(std::move(view));
  }
  return views;
}

}  // namespace zt::console::audio
