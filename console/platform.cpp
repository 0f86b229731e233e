#include "console/platform.h"

#include <cstdlib>
#include <thread>

#include "console/audio/engine.h"
#include "console/gfx/gfx_model.h"
#include "console/gfx/recorder.h"
#include "console/sys/completions.h"
#include "console/sys/content.h"
#include "console/sys/content_store.h"
#include "console/sys/profile.h"
#include "console/sys/vfs.h"
#include "runtime/rex/audio/audio_flags.h"
#include "runtime/rex/close_order.h"
#include "runtime/rex/runtime.h"
#include "runtime/rex/system/kernel_state.h"
#include "runtime/rex/runtime_flags.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/ui/message_box.h"

namespace zt::console {
namespace {

// Stands in where no source is set, so that content() never returns null.
class NoContent : public ContentSource {
 public:
  std::vector<ContentPackage> List(uint32_t, uint32_t) const override { return {}; }
};

}  // namespace

Platform::Platform()
    : vfs_(std::make_unique<Vfs>()),
      completions_(std::make_unique<Completions>()),
      gfx_(std::make_unique<GfxRecorder>()),
      audio_(std::make_unique<audio::Engine>()),
      content_(std::make_shared<NoContent>()),
      profiles_(std::make_shared<MemoryProfileStore>()) {}

// Defined here because the header only forward-declares the subsystems, and unique_ptr needs their
// full types to delete them.
Platform::~Platform() = default;

std::shared_ptr<ContentSource> Platform::content() const {
  std::lock_guard lock(mutex_);
  return content_;
}

// A null source puts the empty one back.
void Platform::set_content_source(std::shared_ptr<ContentSource> source) {
  std::lock_guard lock(mutex_);
  content_ = source ? std::move(source) : std::make_shared<NoContent>();
}

std::shared_ptr<ProfileStore> Platform::profiles() const {
  std::lock_guard lock(mutex_);
  return profiles_;
}

// A null store starts a new, empty memory store; settings held by the previous one are not carried
// over.
void Platform::set_profile_store(std::shared_ptr<ProfileStore> store) {
  std::lock_guard lock(mutex_);
  profiles_ = store ? std::move(store) : std::make_shared<MemoryProfileStore>();
}

// Until a mode is set the flag is read on each call, so a change to it shows at once.
VideoModeInfo Platform::video_mode() const {
  std::lock_guard lock(mutex_);
  if (video_mode_) return *video_mode_;
  VideoModeInfo mode;
  mode.refresh_rate = static_cast<float>(rex::FLAG_video_mode_refresh_rate.get());
  return mode;
}

void Platform::set_video_mode(std::optional<VideoModeInfo> mode) {
  std::lock_guard lock(mutex_);
  video_mode_ = mode;
}

bool Platform::screen_saver_enabled() const {
  std::lock_guard lock(mutex_);
  return screen_saver_;
}

uint32_t Platform::inactivity_resets() const {
  std::lock_guard lock(mutex_);
  return inactivity_resets_;
}

void Platform::SetScreenSaver(bool enabled) {
  std::lock_guard lock(mutex_);
  screen_saver_ = enabled;
  // Each disabling call counts, even when the saver is already off: two in a row add 2.
  if (!enabled) ++inactivity_resets_;
}

void Platform::set_dirty_disc_handler(DirtyDiscHandler handler) {
  std::lock_guard lock(mutex_);
  dirty_disc_ = std::move(handler);
}

// The copy lets the caller run the handler with mutex_ free. The mutex is not recursive, so a
// handler run under it could not call back into the platform.
Platform::DirtyDiscHandler Platform::dirty_disc_handler() const {
  std::lock_guard lock(mutex_);
  return dirty_disc_;
}

void Platform::set_dirty_disc_message(std::string message) {
  std::lock_guard lock(mutex_);
  dirty_disc_message_ = std::move(message);
}

std::string Platform::dirty_disc_message() const {
  std::lock_guard lock(mutex_);
  return dirty_disc_message_;
}

void Platform::set_launch_handler(LaunchHandler handler) {
  std::lock_guard lock(mutex_);
  launch_ = std::move(handler);
}

Platform::LaunchHandler Platform::launch_handler() const {
  std::lock_guard lock(mutex_);
  return launch_;
}

void Platform::set_present_interval(std::chrono::nanoseconds interval) {
  std::lock_guard lock(mutex_);
  present_interval_ = interval;
  // Forgets the old rhythm, so the next PaceFrame measures the new interval from its own time.
  next_present_ = {};
}

// On entry next_present_ is the previous wake time. With a 16 ms interval and a previous wake at
// 100, a call at 105 sleeps until 116, which keeps the beat; a call at 130 is more than one
// interval late, so it starts again from 130 and sleeps until 146.
void Platform::PaceFrame() {
  std::chrono::steady_clock::time_point wake;
  {
    std::lock_guard lock(mutex_);
    if (present_interval_.count() <= 0) return;
    auto now = std::chrono::steady_clock::now();
    // A frame that ran long starts the rhythm again rather than rushing.
    if (next_present_ == std::chrono::steady_clock::time_point{} || now - next_present_ > present_interval_) {
      next_present_ = now;
    }
    next_present_ += present_interval_;
    wake = next_present_;
  }
  // Sleeps outside the lock, or every other user of the platform would wait out the frame too.
  std::this_thread::sleep_until(wake);
}

void Platform::set_out_of_memory_handler(OutOfMemoryHandler handler) {
  std::lock_guard lock(mutex_);
  out_of_memory_ = std::move(handler);
}

Platform::OutOfMemoryHandler Platform::out_of_memory_handler() const {
  std::lock_guard lock(mutex_);
  return out_of_memory_;
}

void Platform::set_module(std::optional<rex::loader::ProgramModule> module) {
  std::lock_guard lock(mutex_);
  module_ = std::move(module);
}

std::optional<rex::loader::ProgramModule> Platform::module() const {
  std::lock_guard lock(mutex_);
  return module_;
}

void Platform::AddExitFunction(uint32_t function) {
  std::lock_guard lock(mutex_);
  exit_list_.push_back(function);
}

// Last in, first out, as atexit requires. The entry is removed before it is returned, so a
// function that registers another while it runs sees that one taken next.
uint32_t Platform::TakeExitFunction() {
  std::lock_guard lock(mutex_);
  if (exit_list_.empty()) return 0;
  uint32_t function = exit_list_.back();
  exit_list_.pop_back();
  return function;
}

size_t Platform::exit_function_count() const {
  std::lock_guard lock(mutex_);
  return exit_list_.size();
}

void Platform::Reset() {
  // Drain also lifts a hold, so held requests run instead of blocking here. It comes before the
  // file system is cleared and before mutex_ is taken, since posted work may still need both.
  completions_->Drain();
  audio_->Stop();
  vfs_->Clear();
  gfx_->Clear();
  gfx_->set_enabled(true);  // tests start here and read the call log
  gfx_model().Reset();
  std::lock_guard lock(mutex_);
  content_ = std::make_shared<NoContent>();
  profiles_ = std::make_shared<MemoryProfileStore>();
  video_mode_.reset();
  screen_saver_ = true;
  inactivity_resets_ = 0;
  dirty_disc_ = nullptr;
  dirty_disc_message_.clear();
  launch_ = nullptr;
  present_interval_ = std::chrono::nanoseconds{0};
  next_present_ = {};
  out_of_memory_ = nullptr;
  module_.reset();
  exit_list_.clear();
}

void EndGameWithMessage(const std::string& text) {
  // The logs go out before the box waits for the player, so they are kept even if the process is
  // killed meanwhile.
  rex::FlushLogs();
  rex::ui::ShowMessageBox({"Zantorra", text, rex::ui::MessageBoxIcon::kError, rex::ui::MessageBoxButtons::kOk});
  // The game's threads still run: the process ends the close's way for a
  // thread that cannot be stopped, with no destructor under them.
  rex::SetCloseExitCode(1);
  rex::NoteCloseWait("the game's threads");
  rex::EndProcessNow("the game ended on an error");
  // Keeps the [[noreturn]] promise should the call above come back, again without running
  // destructors.
  std::_Exit(1);
}

// Built on the first call; the language makes that initialisation happen once even when threads
// race to it.
Platform& platform() {
  static Platform instance;
  return instance;
}

void ConfigureFromRuntime(const rex::Runtime& runtime) {
  Platform& p = platform();
  const rex::PathConfig& paths = runtime.paths();
  // Unmounting first means a runtime without a game data folder does not keep an earlier runtime's
  // mount.
  p.vfs().Unmount("game");
  if (!paths.game_data_root.empty()) p.vfs().Mount("game", paths.game_data_root);
  // Without a user data folder the current content source and profile store stay in place.
  if (!paths.user_data_root.empty()) {
    // The runtime's content store, which it keeps under the user data folder.
    p.set_content_source(std::make_shared<ContentStoreSource>());
    p.set_profile_store(std::make_shared<FolderProfileStore>(paths.user_data_root / "profile_settings"));
  }
}

void StartAudio(rex::Runtime& runtime) {
  rex::audio::OutputOptions options;
  options.queue_frames = rex::audio::QueueFramesFor(rex::FLAG_audio_maxqframes.get());
  options.device = rex::FLAG_audio_device.get();
  options.capture = rex::FLAG_audio_capture_path.get();
  audio::Engine& engine = platform().audio();
  // The engine must be started before its render thread is asked for; the test below allows for
  // there being none.
  engine.Start(runtime.memory(), runtime.functions(), std::move(options));
  rex::system::KernelState& kernel = runtime.kernel_state();
  // Stopped by its own shutdown action, after the game's threads; the close
  // checks that it has ended.
  if (auto render = engine.render_thread()) kernel.WatchThread(render);
  // The lambda runs long after this function returns. It may hold the engine by reference because
  // the engine belongs to the process-wide platform. If Stop() reports failure, the kernel is told
  // that the thread was left running; the empty note then clears the named wait.
  kernel.SetShutdownAction(&engine, [&engine, &kernel] {
    rex::NoteCloseWait("audio render");
    if (!engine.Stop()) kernel.LeaveThreadRunning("audio render");
    rex::NoteCloseWait({});
  });
}

}  // namespace zt::console
