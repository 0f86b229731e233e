#pragma once
// The console platform stand-in's shared state: the virtual file system,
// the content source, the profile settings store, the overlapped request
// completions, the graphics recorder, the video mode, the exit list and the
// system seams (screen saver, damaged-disc message, the loaded module).
// One instance serves the process; everything in it is thread-safe.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/rex/loader/program_loader.h"

namespace rex {
class Runtime;
struct PPCContext;
}  // namespace rex

namespace zt::console {

class Vfs;
class ContentSource;
class ProfileStore;
class Completions;
class GfxRecorder;
namespace audio {
class Engine;
}

// What XGetVideoMode reports.
struct VideoModeInfo {
  uint32_t width = 1280;
  uint32_t height = 720;
  bool widescreen = true;
  bool high_definition = true;
  float refresh_rate = 60.0f;
};

class Platform {
 public:
  Platform();
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  Vfs& vfs() const { return *vfs_; }
  Completions& completions() const { return *completions_; }
  GfxRecorder& gfx() const { return *gfx_; }
  // The audio engine: bound to console memory by StartAudio, or in manual
  // mode with the null output by the first operation (tests).
  audio::Engine& audio() const { return *audio_; }

  // Installed content packages; an empty source until one is set.
  std::shared_ptr<ContentSource> content() const;
  void set_content_source(std::shared_ptr<ContentSource> source);
  // Profile settings; kept in memory until a store is set.
  std::shared_ptr<ProfileStore> profiles() const;
  void set_profile_store(std::shared_ptr<ProfileStore> store);

  // GfxPresent waits for the next refresh of this interval, like the
  // console's present on its vertical blank. 0 (the default, for tests)
  // presents at once.
  void set_present_interval(std::chrono::nanoseconds interval);
  // Waits until the next refresh; called by GfxPresent.
  void PaceFrame();

  // The display's mode. Without one set, the refresh rate is the runtime
  // flag video_mode_refresh_rate and the rest are the defaults above.
  VideoModeInfo video_mode() const;
  void set_video_mode(std::optional<VideoModeInfo> mode);

  // SysEnableScreenSaver's state; disabling it also resets the inactivity
  // timer, counted here.
  bool screen_saver_enabled() const;
  uint32_t inactivity_resets() const;
  void SetScreenSaver(bool enabled);

  // What SysShowDirtyDiscErrorUI does after showing its message. The
  // default ends the process; a handler that returns ends the calling
  // guest thread instead (tests).
  using DirtyDiscHandler = std::function<void(uint32_t user)>;
  void set_dirty_disc_handler(DirtyDiscHandler handler);
  DirtyDiscHandler dirty_disc_handler() const;
  // What the damaged-disc message tells the player in place of the usual
  // text (empty: the usual one): the game's core sets it when the file it
  // could not read is one whose name this build does not know.
  void set_dirty_disc_message(std::string message);
  std::string dirty_disc_message() const;

  // What SysLaunchNewImage does before it ends the calling guest thread
  // (tests observe the launch; the program needs none).
  using LaunchHandler = std::function<void(const std::string& path)>;
  void set_launch_handler(LaunchHandler handler);
  LaunchHandler launch_handler() const;

  // What happens when the console heap cannot serve operator new: the
  // default logs, tells the player and ends the process with exit code 1;
  // a handler that returns ends the calling guest thread instead (tests).
  using OutOfMemoryHandler = std::function<void(uint32_t size)>;
  void set_out_of_memory_handler(OutOfMemoryHandler handler);
  OutOfMemoryHandler out_of_memory_handler() const;

  // The loaded program (its base and named sections), for
  // SysGetModuleHandle and SysGetModuleSection; without one set, the
  // module the current runtime loaded.
  void set_module(std::optional<rex::loader::ProgramModule> module);
  std::optional<rex::loader::ProgramModule> module() const;

  // The C runtime's exit list (atexit): console function addresses.
  void AddExitFunction(uint32_t function);
  // Takes the most recently added one; 0 when the list is empty.
  uint32_t TakeExitFunction();
  size_t exit_function_count() const;

  // Back to a fresh state (tests): pending completions are finished first;
  // the audio engine stops and takes manual mode again.
  void Reset();

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<Vfs> vfs_;
  std::unique_ptr<Completions> completions_;
  std::unique_ptr<GfxRecorder> gfx_;
  std::unique_ptr<audio::Engine> audio_;
  std::shared_ptr<ContentSource> content_;
  std::shared_ptr<ProfileStore> profiles_;
  std::optional<VideoModeInfo> video_mode_;
  bool screen_saver_ = true;
  uint32_t inactivity_resets_ = 0;
  DirtyDiscHandler dirty_disc_;
  std::string dirty_disc_message_;
  LaunchHandler launch_;
  std::chrono::nanoseconds present_interval_{0};
  std::chrono::steady_clock::time_point next_present_{};
  OutOfMemoryHandler out_of_memory_;
  std::optional<rex::loader::ProgramModule> module_;
  std::vector<uint32_t> exit_list_;
};

// The process's platform state.
Platform& platform();

// Points the platform at a runtime's folders: "game:" at the game data
// folder, the content source at the installed packages under the user data
// folder, profile settings into files there.
void ConfigureFromRuntime(const rex::Runtime& runtime);

// Starts the audio engine over the runtime's console memory with its render
// thread and the device the runtime flags name; it stops in the runtime's
// shutdown, before console memory goes away.
void StartAudio(rex::Runtime& runtime);

// Tells the player why the game must stop (a message box), flushes the
// logs and ends the process with exit code 1.
[[noreturn]] void EndGameWithMessage(const std::string& text);

}  // namespace zt::console
