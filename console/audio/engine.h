#pragma once
// The console audio engine: source voices (16-bit big-endian PCM and XMA)
// and engine objects (submixes) mixed into a six-channel master at 48 kHz
// in steps of 256 frames, with effect chains whose instances are the game's
// own code, called by console address.
//
// Threads. Game threads call the operations under the engine's critical
// section (a host mutex held for the call only). Structural changes (a new
// voice, a buffer, start, pause, stop, release) reach the render side
// through a single-producer ring of commands; volume, pitch and the effect
// enable bits through atomics. Each step the render side applies the
// commands, renders, and publishes every voice's played count and state
// with release stores. It takes no lock but the engine spin lock
// (AudEngineLock) around effect processing. Lock order: critical section,
// then spin lock; the render side never takes the critical section.
//
// Manual mode (tests): no threads; pulling a device frame renders inline to
// keep the output queue full.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/rex/audio/output.h"
#include "runtime/rex/audio/spsc_ring.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class Memory;
class FunctionTable;
namespace kernel {
class GuestThread;
}
}  // namespace rex

namespace zt::console::audio {

inline constexpr uint32_t kStepFrames = rex::audio::kFrameSamples;
inline constexpr uint32_t kMaxChannels = 6;
inline constexpr uint32_t kMaxChainLength = 16;

inline constexpr uint32_t kKindPcm = 1;
inline constexpr uint32_t kKindXma = 4;

inline constexpr uint32_t kStateRunning = 1;
inline constexpr uint32_t kStatePending = 2;

inline constexpr uint32_t kEngineLockAcquire = 0x10001;
inline constexpr uint32_t kEngineLockRelease = 0x10003;

inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kFail = 0x80004005;        // E_FAIL
inline constexpr uint32_t kInvalidArg = 0x80070057;  // E_INVALIDARG

// The effect instance's class table, slot by slot.
namespace effect_slot {
inline constexpr uint32_t kAddRef = 0, kRelease = 1, kGetInfo = 2, kGetParam = 3, kSetParam = 4,
                          kGetCreationWord = 5, kProcess = 6, kInit = 7;
}

// One buffer as the engine plays it (copied from the game's descriptor).
struct BufferInfo {
  uint32_t data = 0;
  uint32_t bytes = 0;
  uint32_t frames = 0;       // whole source frames in the data
  uint32_t play_begin = 0;   // first frame played
  uint32_t loop_begin = 0;   // [loop_begin, loop_end) repeats
  uint32_t loop_end = 0;
  int32_t loops = 0;         // passes after the first; -1 endless; 0 none
};

// What tests see of a voice or engine object (manual mode).
struct EffectView {
  uint8_t id = 0;
  bool enabled = false;
  bool faulted = false;
  uint32_t instance = 0;
};
struct VoiceView {
  uint32_t handle = 0;
  bool object = false;  // an engine object (submix)
  uint32_t kind = 0;
  uint32_t channels = 0;
  uint32_t rate = 0;
  float volume = 1.0f;
  float pitch = 0.0f;  // the pitch value last set
  uint32_t destination = 0;  // 0 = the master
  std::vector<EffectView> chain;
  std::vector<BufferInfo> buffers;  // every buffer submitted
  uint32_t state = 0;
  uint64_t played = 0;
};

// One call as the operations log it.
struct CallRecord {
  std::string name;
  std::vector<uint64_t> args;
};

struct Voice;
class XmaDecoder;
class XmaSource;
class SeekIndexCache;

// One stream of an XMA voice.
struct XmaStream {
  uint32_t rate = 0;
  uint32_t channels = 0;
};
// Makes the decoder of one XMA voice; null with `error` set when it cannot.
using XmaDecoderFactory =
    std::function<std::unique_ptr<XmaDecoder>(const std::vector<XmaStream>& streams, std::string* error)>;

// Which of the device's counts of empty frames the render thread logs: the
// first at once, later ones at most once a minute, so that a machine that
// cannot keep up does not fill the log.
class UnderrunLog {
 public:
  static constexpr std::chrono::minutes kInterval{1};
  // Whether `underruns`, the device's count so far, is logged at `now`.
  bool Due(uint64_t underruns, std::chrono::steady_clock::time_point now);

 private:
  uint64_t logged_ = 0;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Binds the engine to console memory and starts the output. Manual mode
  // runs no thread; otherwise the render thread (a guest thread) and the
  // device start here. Binding again to other memory starts afresh.
  void Start(rex::Memory& memory, const rex::FunctionTable& functions, rex::audio::OutputOptions options);
  // Stops the threads and the device; forgets every voice without touching
  // console memory (which may already be gone). The render thread is woken
  // and joined before anything it uses goes; false when it did not end
  // (it stopped working without reaching a stop): it is then abandoned
  // and the engine keeps everything, console memory must stay too.
  bool Stop();
  bool started() const { return memory_ != nullptr; }
  // The render thread, null in manual mode or once stopped.
  std::shared_ptr<rex::kernel::GuestThread> render_thread() const { return render_thread_; }
  // Binds in manual mode with the null output when nothing is bound yet
  // (the first operation of a test), or when `memory` is another one.
  void EnsureBound(rex::PPCContext& ctx);

  rex::audio::Output* output() const { return output_.get(); }
  uint32_t master_frame() const { return master_frame_; }

  // ---- operations (the console functions call these)
  uint32_t CreateVoice(rex::PPCContext& ctx, uint32_t record, uint32_t out);
  uint32_t CreateEngineObject(rex::PPCContext& ctx, uint32_t description, uint32_t out);
  // `byte_loops`: the loop region is given in bytes of the data.
  uint32_t SubmitBuffer(rex::PPCContext& ctx, uint32_t voice, const BufferInfo& buffer, const char* op,
                        bool byte_loops = false);
  uint32_t Start(rex::PPCContext& ctx, uint32_t voice);
  uint32_t Pause(rex::PPCContext& ctx, uint32_t voice, const char* op);
  uint32_t Release(rex::PPCContext& ctx, uint32_t voice);
  uint32_t GetState(rex::PPCContext& ctx, uint32_t voice, uint32_t record);
  uint32_t Query(rex::PPCContext& ctx, uint32_t voice, uint32_t record);
  uint32_t SetVolume(rex::PPCContext& ctx, uint32_t voice, float volume);
  uint32_t SetPitch(rex::PPCContext& ctx, uint32_t voice, float value);
  uint32_t SetEffectEnabled(rex::PPCContext& ctx, uint32_t voice, uint32_t position, uint32_t enabled);
  uint32_t SetEffectParameters(rex::PPCContext& ctx, uint32_t voice, uint32_t position, uint32_t id,
                               uint32_t count, uint32_t values);
  uint32_t GetDetails(rex::PPCContext& ctx, uint32_t what, uint32_t out);
  uint32_t RegisterEffects(rex::PPCContext& ctx, uint32_t record);
  uint32_t UnregisterEffects(rex::PPCContext& ctx, uint32_t record);
  uint32_t ListUpdate(rex::PPCContext& ctx, uint32_t record);
  void EngineLock(rex::PPCContext& ctx, uint32_t mode);
  // The allocator object's allocate operation.
  uint32_t Allocate(rex::PPCContext& ctx, uint32_t allocator, uint32_t size);
  // True when the physical block at `address` is read by a voice: its
  // free is then completed when the last such voice has retired.
  bool DeferPhysicalFree(rex::PPCContext& ctx, uint32_t address);

  // Logs an operation call (the log is kept for tests) and answers the
  // failure a test asked for, 0 when none.
  uint32_t Enter(const char* name, std::initializer_list<uint64_t> args);

  // ---- the render step
  // Renders one step into the master frame and hands it to the output.
  void RenderStep(rex::PPCContext& ctx);
  uint64_t steps() const { return steps_.load(std::memory_order_acquire); }

  // ---- tests
  // Manual mode: the device plays one frame.
  void PullDeviceFrame(rex::audio::StereoFrame* out = nullptr);
  std::vector<VoiceView> Inspect();
  std::vector<CallRecord> calls();
  void ClearCalls();
  // The next call of operation `name` answers `result` and does nothing.
  void FailNext(const std::string& name, uint32_t result);
  // The decoder XMA voices are made with (tests put a scripted one here);
  // null restores the game's.
  void set_xma_decoder_factory(XmaDecoderFactory factory);
  // Manual mode: whether a step decodes what its XMA voices need first
  // (the default); without, only DecodeXma does, and data is late.
  void set_decode_inline(bool inline_decoding) { decode_inline_ = inline_decoding; }
  // Manual mode: decodes every XMA voice as far ahead as its ring holds.
  void DecodeXma();
  // Voices (engine objects included) and XMA sources that exist, released
  // or not: a released one is gone once the render side has retired it.
  int64_t live_voices() const { return live_voices_.load(std::memory_order_acquire); }
  int64_t live_xma_sources() const { return live_xma_.load(std::memory_order_acquire); }
  // How often a taker of the engine spin lock found it held.
  uint64_t lock_waits() const { return lock_waits_.load(std::memory_order_acquire); }
  // The context the render side calls the game's code with.
  rex::PPCContext* render_context() { return render_ctx_; }


 private:
  struct Command;
  struct EffectType {
    uint32_t query = 0;
    uint32_t create = 0;
  };

  std::shared_ptr<Voice> Find(uint32_t handle);
  std::shared_ptr<Voice> MakeVoice(rex::PPCContext& ctx, bool object, uint32_t kind, uint32_t channels,
                                   uint32_t rate, uint32_t chain_header, uint32_t outputs);
  void BuildChain(rex::PPCContext& ctx, Voice& voice, uint32_t chain_header);
  void ReadOutputs(Voice& voice, uint32_t outputs);
  bool Push(Command&& command);
  void ApplyCommands(rex::PPCContext& ctx);
  void Retire(rex::PPCContext& ctx, Voice& voice);
  void RenderVoice(rex::PPCContext& ctx, Voice& voice, float (*out)[kStepFrames]);
  void RunChain(rex::PPCContext& ctx, Voice& voice, float (*io)[kStepFrames], uint32_t channels);
  void Send(Voice& voice, float (*src)[kStepFrames], uint32_t channels);
  void Publish(Voice& voice);
  void RenderLoop(rex::PPCContext& ctx);
  void DecodeLoop();
  void FreeHandle(uint32_t handle);
  void CompletePendingFrees();
  void ForgetRetired();

  rex::Memory* memory_ = nullptr;
  const rex::FunctionTable* functions_ = nullptr;
  bool manual_ = true;
  std::unique_ptr<rex::audio::Output> output_;

  // The critical section of the Locked operations.
  std::recursive_mutex cs_;
  std::map<uint32_t, std::shared_ptr<Voice>> voices_;  // by handle, live ones
  // Released voices, watched (not kept) until the render side retires them:
  // a released voice lives only as long as the render side or the decoder
  // can still touch it.
  std::vector<std::weak_ptr<Voice>> retiring_;
  std::deque<uint32_t> quarantine_;                    // handle records not yet reused
  std::array<EffectType, 256> types_{};
  // Physical blocks freed while voices still read them.
  struct PendingFree {
    uint32_t address;
    std::vector<std::weak_ptr<Voice>> readers;
  };
  std::vector<PendingFree> pending_frees_;
  uint32_t allocator_table_ = 0;

  // The engine spin lock (recursive for its owner thread).
  std::atomic<uint32_t> spin_owner_{0};
  uint32_t spin_depth_ = 0;
  std::atomic<uint64_t> lock_waits_{0};

  // Game side to render side.
  std::unique_ptr<rex::audio::SpscRing<Command>> commands_;

  // Render side.
  std::vector<std::shared_ptr<Voice>> sources_;
  std::vector<std::shared_ptr<Voice>> objects_;
  uint32_t master_frame_ = 0;
  float master_[kMaxChannels][kStepFrames] = {};
  std::atomic<uint64_t> steps_{0};
  rex::PPCContext manual_ctx_;
  rex::PPCContext* render_ctx_ = nullptr;
  std::shared_ptr<rex::kernel::GuestThread> render_thread_;
  std::atomic<bool> stop_render_{false};
  bool render_abandoned_ = false;  // Stop gave up on the render thread
  std::mutex pull_mutex_;

  // XMA decoding: the decoder worker runs Produce on every source.
  XmaDecoderFactory xma_factory_;
  std::unique_ptr<SeekIndexCache> seek_indexes_;
  std::mutex xma_mutex_;
  std::condition_variable xma_wake_;
  std::vector<std::shared_ptr<XmaSource>> xma_sources_;
  uint64_t xma_submits_ = 0;  // buffers handed to the sources so far
  std::thread decoder_thread_;
  bool stop_decoder_ = false;
  bool decode_inline_ = true;
  // The render thread decodes XMA itself (no decoder thread runs).
  bool decode_on_render_ = false;

  std::atomic<int64_t> live_voices_{0};
  std::atomic<int64_t> live_xma_{0};

  // Tests.
  std::mutex log_mutex_;
  std::vector<CallRecord> calls_;
  std::map<std::string, uint32_t> failures_;
};

}  // namespace zt::console::audio
