#include "console/audio/engine.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>

#include "console/audio/audio.h"
#include "console/audio/resampler.h"
#include "console/audio/xma.h"
#include "console/exports.h"
#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::console::audio {
namespace {

constexpr uint32_t kHandleMagic = 0x4175566F;  // tells a handle record from a processing record
constexpr uint32_t kHandleRecordSize = 16;
constexpr size_t kQuarantine = 256;            // released handle records kept before reuse
constexpr size_t kCommandRing = 16384;
constexpr uint32_t kMaxRoutes = kMaxChannels * kMaxChannels;


uint32_t Align16(uint32_t v) { return (v + 15u) & ~15u; }

struct Route {
  uint8_t in = 0;
  uint8_t out = 0;
  float level = 1.0f;
};

struct PlayBuffer {
  BufferInfo info;
  const uint8_t* host = nullptr;
  uint32_t pos = 0;
  int32_t loops_left = 0;
};

}  // namespace

struct Effect {
  uint8_t id = 0;
  uint32_t instance = 0;
  std::atomic<bool> enabled{true};
  std::atomic<bool> faulted{false};
};

struct Voice {
  // Fixed at creation.
  uint32_t handle = 0;
  bool object = false;
  uint32_t kind = kKindPcm;
  uint32_t channels = 1;
  uint32_t rate = kMixRate;
  double highest_ratio = 4.0;
  std::shared_ptr<Voice> destination;  // null: the master
  std::vector<Route> routes;
  std::vector<std::unique_ptr<Effect>> chain;
  std::shared_ptr<XmaSource> xma;  // XMA voices: their decoded frames
  uint32_t block = 0;
  uint32_t allocator = 0;
  uint32_t processing_record = 0;
  uint32_t processing_data = 0;

  // Game side to render side.
  std::atomic<float> volume{1.0f};
  std::atomic<float> pitch{0.0f};

  // Game side, under the critical section.
  std::vector<BufferInfo> submitted;
  bool shadow_running = false;
  bool shadow_pending = false;
  uint64_t pushed = 0;

  // Render side.
  std::deque<PlayBuffer> buffers;
  bool started = false;
  bool paused = false;
  SourceStep step;
  bool step_set = false;
  uint32_t pitch_bits = 0;
  float gain = 1.0f;
  SourcePosition pos;
  // The four source frames around the position, by sequence index + 1;
  // frames from `avail` on are not (yet) real and read as zero.
  float window[4][kMaxChannels] = {};
  uint64_t avail = 1;
  uint64_t filled = 0;
  float accum[kMaxChannels][kStepFrames] = {};

  // Render side to game side.
  std::atomic<uint64_t> applied{0};
  std::atomic<uint64_t> played{0};
  std::atomic<uint32_t> state{0};
  std::atomic<bool> retired{false};
};

struct Engine::Command {
  enum Op : uint8_t { kAdd, kSubmit, kStart, kPause, kRelease } op = kAdd;
  std::shared_ptr<Voice> voice;
  BufferInfo buffer;
  const uint8_t* host = nullptr;
  uint64_t seq = 0;

  static Command Of(Op op, std::shared_ptr<Voice> voice) {
    Command c;
    c.op = op;
    c.voice = std::move(voice);
    return c;
  }
};

Engine::Engine()
    : commands_(std::make_unique<rex::audio::SpscRing<Command>>(kCommandRing)),
      seek_indexes_(std::make_unique<SeekIndexCache>()) {}

void Engine::set_xma_decoder_factory(XmaDecoderFactory factory) {
  std::lock_guard lock(cs_);
  xma_factory_ = std::move(factory);
}

Engine::~Engine() { Stop(); }

void Engine::Start(rex::Memory& memory, const rex::FunctionTable& functions, rex::audio::OutputOptions options) {
  Stop();
  std::lock_guard lock(cs_);
  memory_ = &memory;
  functions_ = &functions;
  manual_ = options.manual;
  commands_ = std::make_unique<rex::audio::SpscRing<Command>>(kCommandRing);
  master_frame_ = memory.physical().Allocate(rex::audio::kMasterFrameBytes);
  allocator_table_ = memory.heap().Allocate(32);
  for (uint32_t slot = 0; slot < 8; ++slot) {
    memory.Write<uint32_t>(allocator_table_ + 4 * slot, slot == 5 ? addr::kAudAllocatorAllocate : addr::kAudAllocatorNothing);
  }
  output_ = std::make_unique<rex::audio::Output>(std::move(options));
  stop_render_.store(false);
  if (manual_) {
    rex::GuestStackRange stack = memory.stacks().Allocate(0);
    manual_ctx_ = rex::PPCContext{};
    manual_ctx_.memory = &memory;
    manual_ctx_.functions = &functions;
    rex::UseStack(manual_ctx_, stack);
    render_ctx_ = &manual_ctx_;
    output_->set_refill([this] {
      while (!output_->full()) RenderStep(*render_ctx_);
    });
    output_->Start();
    return;
  }
  output_->Start();
  stop_decoder_ = false;
  decoder_thread_ = std::thread([this] { DecodeLoop(); });
  rex::kernel::ThreadParams params;
  params.name = "audio render";
  params.host_entry = [this](rex::PPCContext& ctx) -> uint32_t {
    render_ctx_ = &ctx;
    RenderLoop(ctx);
    return 0;
  };
  std::string error;
  render_thread_ = rex::kernel::GuestThread::Create(memory, functions, std::move(params), &error);
  if (!render_thread_) REX_CORE_ERROR("[audio] no render thread: {}", error);
}

void Engine::Stop() {
  if (render_thread_) {
    stop_render_.store(true);
    if (output_) output_->Wake();
    render_thread_->Join(std::chrono::milliseconds(5000));
    render_thread_.reset();
  }
  if (decoder_thread_.joinable()) {
    {
      std::lock_guard lock(xma_mutex_);
      stop_decoder_ = true;
    }
    xma_wake_.notify_all();
    decoder_thread_.join();
  }
  if (output_) output_->Stop();
  {
    std::lock_guard lock(xma_mutex_);
    xma_sources_.clear();
  }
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
}

void Engine::EnsureBound(rex::PPCContext& ctx) {
  if (memory_ == ctx.memory && memory_ != nullptr) return;
  rex::audio::OutputOptions options;
  options.manual = true;
  options.device = "null";
  Start(*ctx.memory, *ctx.functions, options);
}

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

void Engine::FailNext(const std::string& name, uint32_t result) {
  std::lock_guard lock(log_mutex_);
  failures_[name] = result;
}

std::shared_ptr<Voice> Engine::Find(uint32_t handle) {
  auto it = voices_.find(handle);
  return it == voices_.end() ? nullptr : it->second;
}

bool Engine::Push(Command&& command) {
  command.seq = ++command.voice->pushed;
  while (!commands_->Push(std::move(command))) {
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
  auto voice = std::make_shared<Voice>();
  voice->object = object;
  voice->kind = kind;
  voice->channels = channels;
  voice->rate = rate;
  voice->handle = memory_->heap().Allocate(kHandleRecordSize);
  if (voice->handle == 0) return nullptr;
  memory_->Write<uint32_t>(voice->handle, kHandleMagic);
  memory_->Write<uint32_t>(voice->handle + 4, (object ? 0x100u : 0u) | kind);
  memory_->Write<uint32_t>(voice->handle + 8, channels);
  memory_->Write<uint32_t>(voice->handle + 12, rate);
  ReadOutputs(*voice, outputs);
  BuildChain(ctx, *voice, chain_header);
  return voice;
}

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
          dest_channels = target->channels;
        } else {
          REX_CORE_WARN("[audio] output to {:08X}, which is no engine object: the master instead", dest);
        }
      }
      if (map != 0) {
        uint32_t count = std::min<uint32_t>(m.Read<uint8_t>(map), kMaxRoutes);
        uint32_t routes = m.Read<uint32_t>(map + 4);
        for (uint32_t i = 0; i < count; ++i) {
          Route r;
          r.in = m.Read<uint8_t>(routes + 8 * i);
          r.out = m.Read<uint8_t>(routes + 8 * i + 1);
          r.level = m.Read<float>(routes + 8 * i + 4);
          if (r.out < dest_channels && std::isfinite(r.level)) voice.routes.push_back(r);
        }
      }
    }
  } catch (const rex::GuestError& e) {
    REX_CORE_WARN("[audio] unreadable output description at {:08X}: to the master ({})", outputs, e.what());
    voice.destination.reset();
    voice.routes.clear();
    dest_channels = kMaxChannels;
  }
  if (voice.routes.empty()) {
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

void Engine::BuildChain(rex::PPCContext& ctx, Voice& voice, uint32_t chain_header) {
  rex::Memory& m = *memory_;
  struct Entry {
    uint8_t id;
    uint32_t word;
  };
  std::vector<Entry> entries;
  try {
    if (chain_header != 0) {
      uint32_t count = m.Read<uint8_t>(chain_header);
      if (count > kMaxChainLength) {
        REX_CORE_WARN("[audio] an effect chain of {} entries: the first {} are used", count, kMaxChainLength);
        count = kMaxChainLength;
      }
      uint32_t table = count ? m.Read<uint32_t>(chain_header + 4) : 0;
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = m.Read<uint32_t>(table + 4 * i);
        entries.push_back({m.Read<uint8_t>(entry), m.Read<uint32_t>(entry + 4)});
      }
    }
  } catch (const rex::GuestError& e) {
    REX_CORE_WARN("[audio] unreadable effect chain at {:08X}: none ({})", chain_header, e.what());
    entries.clear();
  }

  // Each registered type says how much memory one instance needs.
  std::vector<uint32_t> sizes(entries.size(), 0);
  uint32_t arena = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const EffectType& type = types_[entries[i].id];
    if (entries[i].id == 0 || type.create == 0) continue;
    try {
      rex::StackScope word(ctx, 16);
      m.Write<uint32_t>(word.address(), 0);
      if (type.query != 0) rex::Call(ctx, type.query, 0u, word.address());
      sizes[i] = std::min<uint32_t>(m.Read<uint32_t>(word.address()), 64u << 20);
      arena += Align16(sizes[i]);
    } catch (const rex::GuestError& e) {
      REX_CORE_ERROR("[audio] effect type {}: query failed ({})", entries[i].id, e.what());
      entries[i].id = 0;
    }
  }

  // One block per voice: the allocator record, the info and out words, the
  // processing record, copies of the chain entries, the processed audio and
  // the instances' memory.
  const uint32_t entries_at = 48;
  const uint32_t data_at = Align16(entries_at + 8 * static_cast<uint32_t>(entries.size()));
  const uint32_t arena_at = data_at + kMaxChannels * kStepFrames * 4;
  voice.block = m.heap().Allocate(arena_at + arena);
  if (voice.block == 0) {
    REX_CORE_ERROR("[audio] no memory for a voice's effects ({} bytes)", arena_at + arena);
    entries.clear();
    return;
  }
  m.Fill(voice.block, 0, arena_at + arena);
  voice.allocator = voice.block;
  m.Write<uint32_t>(voice.allocator, allocator_table_);
  m.Write<uint32_t>(voice.allocator + 4, voice.block + arena_at);
  m.Write<uint32_t>(voice.allocator + 8, voice.block + arena_at + arena);
  voice.processing_record = voice.block + 32;
  voice.processing_data = voice.block + data_at;
  m.Write<uint32_t>(voice.processing_record, std::min(voice.channels, kMaxChannels) << 16);
  m.Write<uint32_t>(voice.processing_record + 4, kMixRate);
  m.Write<uint32_t>(voice.processing_record + 8, voice.processing_data);

  for (size_t i = 0; i < entries.size(); ++i) {
    auto effect = std::make_unique<Effect>();
    effect->id = entries[i].id;
    uint32_t copy = voice.block + entries_at + 8 * static_cast<uint32_t>(i);
    m.Write<uint8_t>(copy, entries[i].id);
    m.Write<uint32_t>(copy + 4, entries[i].word);
    const EffectType& type = types_[entries[i].id];
    if (entries[i].id != 0 && type.create != 0) {
      try {
        m.Write<uint32_t>(voice.block + 20, 0);
        rex::Call(ctx, type.create, copy, voice.allocator, voice.block + 20);
        effect->instance = m.Read<uint32_t>(voice.block + 20);
        if (effect->instance != 0) rex::CallVirtual(ctx, effect->instance, effect_slot::kGetInfo, voice.block + 16);
      } catch (const rex::GuestError& e) {
        REX_CORE_ERROR("[audio] effect type {}: creating an instance failed ({})", entries[i].id, e.what());
        effect->faulted = true;
      }
    }
    voice.chain.push_back(std::move(effect));
  }
}

uint32_t Engine::CreateVoice(rex::PPCContext& ctx, uint32_t record, uint32_t out) {
  std::lock_guard lock(cs_);
  const rex::Memory& m = *memory_;
  uint32_t kind, channels = 0, rate = 0, chain, outputs;
  float highest;
  std::vector<XmaStream> streams;
  try {
    kind = m.Read<uint8_t>(record);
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
    m.Translate(out, 4);
  } catch (const rex::GuestError& e) {
    REX_CORE_ERROR("[audio] voice record at {:08X} unreadable: {}", record, e.what());
    return kInvalidArg;
  }
  if ((kind != kKindPcm && kind != kKindXma) || channels == 0 || rate == 0 || rate > 384000) {
    REX_CORE_ERROR("[audio] voice refused: kind {}, {} channels, {} Hz", kind, channels, rate);
    return kInvalidArg;
  }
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
    xma = std::make_shared<XmaSource>(decoded_channels, channels, std::move(decoder), *seek_indexes_);
  }
  auto voice = MakeVoice(ctx, false, kind, channels, rate, chain, outputs);
  if (!voice) return kFail;
  voice->xma = xma;
  if (xma) {
    std::lock_guard xma_lock(xma_mutex_);
    xma_sources_.push_back(xma);
  }
  voice->highest_ratio = (std::isnan(highest) || highest <= 0.0f) ? 4.0 : static_cast<double>(highest);
  voice->highest_ratio = std::max(voice->highest_ratio, kLowestRatio);
  voices_[voice->handle] = voice;
  Push(Command::Of(Command::kAdd, voice));
  m.Write<uint32_t>(out, voice->handle);
  return kOk;
}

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
  if (!voice || voice->object) return kFail;
  BufferInfo b = given;
  const uint8_t* host = nullptr;
  try {
    host = b.bytes ? memory_->Translate(b.data, b.bytes) : nullptr;
  } catch (const rex::GuestError&) {
    REX_CORE_ERROR("[audio] {}: data {:08X}+{} lies outside console memory", op, b.data, b.bytes);
    return kInvalidArg;
  }
  if (voice->kind == kKindPcm) {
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
  if (voice->kind == kKindPcm && b.play_begin > b.frames) b.play_begin = b.frames;
  const bool loop_fits = b.loop_begin < b.loop_end && (voice->xma || b.loop_end <= b.frames);
  if (b.loops != 0 && !loop_fits) {
    REX_CORE_WARN("[audio] {}: loop {}..{} of a {}-frame buffer plays without looping", op, b.loop_begin,
                  b.loop_end, b.frames);
    b.loops = 0;
  }
  if (voice->xma) {
    if (!voice->xma->Submit(b, host)) {
      REX_CORE_ERROR("[audio] {}: too many XMA buffers queued", op);
      return kFail;
    }
    xma_wake_.notify_all();
  }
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
    voices_[handle] = voice;
    return kFail;
  }
  retiring_.push_back(voice);
  FreeHandle(handle);
  return kOk;
}

uint32_t Engine::GetState(rex::PPCContext&, uint32_t handle, uint32_t record) {
  std::lock_guard lock(cs_);
  auto voice = Find(handle);
  if (!voice) return kFail;
  uint32_t state = voice->state.load(std::memory_order_acquire);
  if (voice->applied.load(std::memory_order_acquire) != voice->pushed) {
    // Commands not yet applied: the state as they will leave it.
    bool pending = voice->shadow_pending || (state & kStatePending);
    state = (pending ? kStatePending : 0) | (pending && voice->shadow_running ? kStateRunning : 0);
  } else {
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

uint32_t Engine::SetEffectEnabled(rex::PPCContext&, uint32_t handle, uint32_t position, uint32_t enabled) {
  std::lock_guard lock(cs_);
  auto voice = Find(handle);
  if (!voice) return kFail;
  if (position >= voice->chain.size()) return kInvalidArg;
  voice->chain[position]->enabled.store(enabled != 0, std::memory_order_release);
  return kOk;
}

uint32_t Engine::SetEffectParameters(rex::PPCContext& ctx, uint32_t handle, uint32_t position, uint32_t id,
                                     uint32_t count, uint32_t values) {
  std::lock_guard lock(cs_);
  auto voice = Find(handle);
  if (!voice) return kFail;
  if (position >= voice->chain.size()) return kInvalidArg;
  Effect& effect = *voice->chain[position];
  if (effect.instance == 0 || effect.faulted.load()) return kOk;
  // The instance takes the engine spin lock itself.
  for (uint32_t i = 0; i < std::min<uint32_t>(count, kMaxChainLength); ++i) {
    try {
      rex::CallVirtual(ctx, effect.instance, effect_slot::kSetParam, id + i, 0u, values + 8 * i);
    } catch (const rex::GuestError& e) {
      REX_CORE_ERROR("[audio] effect {} parameter {}: {}", effect.id, id + i, e.what());
      return kFail;
    }
  }
  return kOk;
}

uint32_t Engine::GetDetails(rex::PPCContext&, uint32_t what, uint32_t out) {
  // Also called from effects on the render thread: reads records only.
  const rex::Memory& m = *memory_;
  try {
    uint32_t words[3];
    if (m.Read<uint32_t>(what) == kHandleMagic) {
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

uint32_t Engine::RegisterEffects(rex::PPCContext&, uint32_t record) {
  std::lock_guard lock(cs_);
  const rex::Memory& m = *memory_;
  try {
    uint32_t count = m.Read<uint8_t>(record);
    uint32_t entries = m.Read<uint32_t>(record + 4);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t entry = entries + 12 * i;
      uint32_t id = 1;
      while (id < types_.size() && types_[id].create != 0) ++id;
      if (id == types_.size()) {
        REX_CORE_ERROR("[audio] no effect type id left");
        return kFail;
      }
      types_[id] = {m.Read<uint32_t>(entry + 4), m.Read<uint32_t>(entry + 8)};
      if (types_[id].create == 0) types_[id].create = 0xFFFFFFFF;  // registered, but creates nothing
      m.Write<uint8_t>(entry, static_cast<uint8_t>(id));
    }
  } catch (const rex::GuestError& e) {
    REX_CORE_ERROR("[audio] effect registration at {:08X} unreadable: {}", record, e.what());
    return kInvalidArg;
  }
  return kOk;
}

uint32_t Engine::UnregisterEffects(rex::PPCContext&, uint32_t record) {
  std::lock_guard lock(cs_);
  const rex::Memory& m = *memory_;
  try {
    uint32_t count = m.Read<uint8_t>(record);
    uint32_t entries = m.Read<uint32_t>(record + 4);
    for (uint32_t i = 0; i < count; ++i) types_[m.Read<uint8_t>(entries + 12 * i)] = {};
  } catch (const rex::GuestError&) {
    return kInvalidArg;
  }
  return kOk;
}

uint32_t Engine::ListUpdate(rex::PPCContext&, uint32_t) { return kOk; }

void Engine::EngineLock(rex::PPCContext&, uint32_t mode) {
  const uint32_t self = rex::kernel::CurrentThreadId();
  if (mode == kEngineLockAcquire) {
    if (spin_owner_.load(std::memory_order_relaxed) == self) {
      ++spin_depth_;
      return;
    }
    uint32_t expected = 0;
    bool counted = false;
    while (!spin_owner_.compare_exchange_weak(expected, self, std::memory_order_acquire)) {
      if (!counted && expected != 0) {
        lock_waits_.fetch_add(1, std::memory_order_release);
        counted = true;
      }
      expected = 0;
      std::this_thread::yield();
    }
    spin_depth_ = 1;
  } else if (mode == kEngineLockRelease) {
    if (spin_owner_.load(std::memory_order_relaxed) != self) return;
    if (--spin_depth_ == 0) spin_owner_.store(0, std::memory_order_release);
  }
}

uint32_t Engine::Allocate(rex::PPCContext&, uint32_t allocator, uint32_t size) {
  const rex::Memory& m = *memory_;
  try {
    uint32_t next = m.Read<uint32_t>(allocator + 4);
    uint32_t end = m.Read<uint32_t>(allocator + 8);
    uint32_t need = Align16(size);
    if (need < size || need > end - next) return 0;
    m.Write<uint32_t>(allocator + 4, next + need);
    return next;
  } catch (const rex::GuestError&) {
    return 0;
  }
}

bool Engine::DeferPhysicalFree(rex::PPCContext& ctx, uint32_t address) {
  std::lock_guard lock(cs_);
  if (memory_ == nullptr || memory_ != ctx.memory) return false;
  std::erase_if(retiring_, [](const auto& v) { return v->retired.load(std::memory_order_acquire); });
  const uint32_t size = memory_->physical().SizeOf(address);
  auto reads = [&](const Voice& v) {
    for (const BufferInfo& b : v.submitted) {
      if (b.data >= address && b.data - address < size) return true;
    }
    return false;
  };
  std::vector<std::shared_ptr<Voice>> readers;
  for (auto& [h, v] : voices_) {
    if (reads(*v)) readers.push_back(v);
  }
  for (auto& v : retiring_) {
    if (reads(*v)) readers.push_back(v);
  }
  if (readers.empty()) return false;
  pending_frees_.push_back({address, std::move(readers)});
  return true;
}

void Engine::CompletePendingFrees() {
  std::lock_guard lock(cs_);
  if (memory_ == nullptr) return;
  std::erase_if(pending_frees_, [&](PendingFree& f) {
    std::erase_if(f.readers, [](const auto& v) { return v->retired.load(std::memory_order_acquire); });
    if (!f.readers.empty()) return false;
    memory_->physical().Free(f.address);
    return true;
  });
}

// ---------------------------------------------------------------- render side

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
    if (manual_ && decode_inline_) v.xma->Produce(need + kStepFrames);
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

void Engine::RunChain(rex::PPCContext& ctx, Voice& v, float (*io)[kStepFrames], uint32_t channels) {
  bool any = false;
  for (auto& e : v.chain) any |= e->instance != 0 && e->enabled.load(std::memory_order_acquire) && !e->faulted;
  if (!any || v.processing_data == 0) return;
  rex::Memory& m = *memory_;
  uint8_t* data = m.Translate(v.processing_data, channels * kStepFrames * 4);
  for (uint32_t c = 0; c < channels; ++c) {
    for (uint32_t j = 0; j < kStepFrames; ++j) rex::store_be<float>(data + 4 * (c * kStepFrames + j), io[c][j]);
  }
  EngineLock(ctx, kEngineLockAcquire);
  for (auto& e : v.chain) {
    if (e->instance == 0 || !e->enabled.load(std::memory_order_acquire) || e->faulted.load()) continue;
    try {
      rex::CallVirtual(ctx, e->instance, effect_slot::kProcess, v.processing_record);
    } catch (const rex::GuestError& error) {
      e->faulted.store(true);
      REX_CORE_ERROR("[audio] effect {} at {:08X} faulted and is switched off on its voice: {}", e->id,
                     e->instance, error.what());
    }
  }
  EngineLock(ctx, kEngineLockRelease);
  for (uint32_t c = 0; c < channels; ++c) {
    for (uint32_t j = 0; j < kStepFrames; ++j) io[c][j] = rex::load_be<float>(data + 4 * (c * kStepFrames + j));
  }
}

void Engine::Send(Voice& v, float (*src)[kStepFrames], uint32_t channels) {
  float (*dst)[kStepFrames] = master_;
  if (v.destination) {
    if (v.destination->retired.load(std::memory_order_acquire)) return;
    dst = v.destination->accum;
  }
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

void Engine::RenderLoop(rex::PPCContext& ctx) {
  uint64_t logged_underruns = 0;
  auto last_log = std::chrono::steady_clock::now() - std::chrono::seconds(2);
  while (!stop_render_.load(std::memory_order_acquire)) {
    while (!output_->full() && !stop_render_.load(std::memory_order_relaxed)) RenderStep(ctx);
    uint64_t underruns = output_->underruns();
    if (underruns != logged_underruns && std::chrono::steady_clock::now() - last_log > std::chrono::seconds(1)) {
      REX_CORE_WARN("[audio] the device ran dry: {} empty frames so far", underruns);
      logged_underruns = underruns;
      last_log = std::chrono::steady_clock::now();
    }
    output_->WaitForRoom();
  }
}

void Engine::DecodeLoop() {
  std::vector<std::shared_ptr<XmaSource>> sources;
  while (true) {
    {
      std::lock_guard lock(xma_mutex_);
      if (stop_decoder_) return;
      std::erase_if(xma_sources_, [](const auto& s) { return s->retired.load(std::memory_order_acquire); });
      sources = xma_sources_;
    }
    bool moved = false;
    for (auto& source : sources) moved |= source->Produce(source->frames().capacity());
    if (!moved) {
      std::unique_lock lock(xma_mutex_);
      xma_wake_.wait_for(lock, std::chrono::milliseconds(2));
    }
  }
}

void Engine::DecodeXma() {
  std::vector<std::shared_ptr<XmaSource>> sources;
  {
    std::lock_guard lock(xma_mutex_);
    sources = xma_sources_;
  }
  for (auto& source : sources) source->Produce(source->frames().capacity());
}

// ---------------------------------------------------------------- tests

void Engine::PullDeviceFrame(rex::audio::StereoFrame* out) {
  std::lock_guard lock(pull_mutex_);
  if (!output_) return;
  output_->PullFrame(out);
  CompletePendingFrees();
}

std::vector<VoiceView> Engine::Inspect() {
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
    view.destination = v->destination ? v->destination->handle : 0;
    for (auto& e : v->chain) view.chain.push_back({e->id, e->enabled.load(), e->faulted.load(), e->instance});
    view.buffers = v->submitted;
    view.state = v->state.load();
    view.played = v->played.load();
    views.push_back(std::move(view));
  }
  return views;
}

}  // namespace zt::console::audio
