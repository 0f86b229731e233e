#pragma once
// The application template: the process entry creates the app through the
// program's creator, and Run() drives the set-up sequence
//   SetupEnvironment -> SetupPresentation -> ConstructRuntime -> LaunchModule
//   -> message loop -> OnClosing
// calling the app's hooks at fixed points. A failing step ends the start
// with exit code 1 and no later hook runs.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/rex/clock.h"
#include "runtime/rex/graphics/commands.h"
#include "runtime/rex/graphics/gl_backend.h"
#include "runtime/rex/image_info.h"
#include "runtime/rex/input/input_system.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/paths.h"
#include "runtime/rex/runtime.h"
#include "runtime/rex/ui/presenter.h"
#include "runtime/rex/ui/window.h"

namespace rex {

// The back-end the graphics plug-in picked: OpenGL, drawing into the
// window, or none, which leaves the console's recorder in place.
enum class BackendKind { kRecorder, kOpenGl };
// By `gfx_backend`: "auto" is OpenGL with a window and the recorder
// headless; "gl" and "recorder" pick one.
BackendKind ChooseBackend(std::string_view gfx_backend, bool headless);
// The back-end's options from the flags: per axis draw_resolution_scale_x/_y
// when not 1, else resolution_scale, 1 to 4, and 1 when
// draw_resolution_divisor (1 to 4) is above 1; anisotropic_override (-1, 0 or
// 2..5; other values are the game's own).
graphics::GlBackendOptions GlBackendOptionsFromFlags();

struct PresentationConfig {
  std::string graphics_plugin;  // empty unless set; the template then uses "xenos"
};

class ReXApp : public ui::WindowedApp, public ui::WindowListener, public ui::WindowInputListener {
 public:
  ReXApp(ui::WindowedAppContext& context, std::string_view name, PPCImageInfo image, std::string_view usage = "");
  virtual ~ReXApp();

  // Hooks, in the order of the template's table.
  virtual void OnConfigurePresentation(PresentationConfig& /*config*/) {}
  virtual void OnPostSetup() {}
  virtual void ResolveGameDataRoot(PathConfig& /*paths*/) {}
  virtual void PrepareLogFolder(LogConfig& /*config*/) {}
  virtual void OnLoggingReady() {}
  virtual void OnGuestThreadExit(uint32_t /*thread_id*/) {}
  virtual bool OnWindowCloseRequested() { return true; }
  // The close's step after the audio engine's: the program's own threads
  // (its host modules') end here, before graphics and the window.
  virtual void OnStopHostModules() {}

  // Runs the whole sequence; the process's exit code.
  int Run();

  // Where the back-end goes once it is made (the console's graphics library
  // in the game program); null again at closing, once the game has stopped
  // and before the window closes. The recorder's choice hands over null.
  virtual void AttachBackend(std::shared_ptr<graphics::Backend> /*backend*/) {}

  // The close button's path: OnCloseRequest, and when it agrees the loop
  // ends and OnClosing follows. UI thread.
  void RequestClose();

  // ui::WindowListener: the close request goes to OnWindowCloseRequested;
  // OnClosing runs the close's one order (close_order.h), whatever asked
  // for it, and leaves the loop; Run then gives the close's exit code.
  bool OnCloseRequest() override { return OnWindowCloseRequested(); }
  void OnClosing() override;
  // A request from outside to end the process (a signal, the console's
  // close): the loop ends and the normal close follows. Any thread.
  virtual void OnTerminationRequest(const std::string& request);

  // The debug overlay asks this for its numbers, from its own thread.
  void SetFrameStatsProvider(std::function<ui::FrameStats()> provider);
  ui::FrameStats QueryFrameStats() const;

  ui::Window* window() const { return window_.get(); }
  Runtime* runtime() const { return runtime_.get(); }
  const PathConfig& paths() const { return paths_; }
  const PPCImageInfo& image() const { return image_; }
  const std::string& usage() const { return usage_; }
  const std::string& graphics_plugin() const { return presentation_.graphics_plugin; }
  BackendKind backend_kind() const { return backend_kind_; }
  const std::shared_ptr<graphics::Backend>& backend() const { return backend_; }
  // How presents are paced, known once the presentation is set up: the
  // timer's pacing is the console platform's to do.
  ui::Pacing pacing() const { return pacing_; }
  // The plug-in's choice, before the window opens.
  void SelectBackend(BackendKind kind) { backend_kind_ = kind; }
  uint64_t frames_run() const { return frames_run_.load(); }

  // Set-up steps; each reports its own failure and answers false.
  bool SetupEnvironment();
  bool SetupPresentation();
  bool ConstructRuntime();
  bool LaunchModule();
  void RunMessageLoop();

  // A graphics plug-in is known by name; the factory answers false when it
  // cannot start. "xenos" is always known.
  using GraphicsPluginFactory = std::function<bool(ReXApp&, std::string* error)>;
  static void RegisterGraphicsPlugin(std::string name, GraphicsPluginFactory factory);

  // Creates the program's window (by default the SDL2 window where the
  // build has SDL2; none: the app runs headless).
  using WindowFactory =
      std::function<std::unique_ptr<ui::Window>(ReXApp&, const ui::WindowOptions&, std::string* error)>;
  static void SetWindowFactory(WindowFactory factory);

 protected:
  // Replaces how the runtime is made (tests hand in a runtime of their own).
  virtual std::unique_ptr<Runtime> CreateRuntime(const PathConfig& paths);

 private:
  void Fail(std::string_view step, std::string_view reason);
  // A window or its OpenGL context that cannot be made: the player is told.
  void FailPresentation(std::string_view reason);
  // The back-end, then the window, once the game no longer presents.
  void ReleasePresentation();
  // The back-end alone: its render thread ends.
  void StopGraphics();
  // With `frame_step_ms` above 0: the guest-visible clock becomes one that
  // moves that step at each present and stands still between presents.
  void StartFrameStepClock();

  PPCImageInfo image_;
  std::string usage_;
  PathConfig paths_;
  LogConfig log_config_;
  PresentationConfig presentation_;
  BackendKind backend_kind_ = BackendKind::kRecorder;
  ui::Pacing pacing_ = ui::Pacing::kNone;
  // Declared first, so that it goes last: the runtime's threads read it.
  std::unique_ptr<ScopedClock> frame_clock_;
  std::unique_ptr<ui::Window> window_;
  // Declared after the window, so that it goes first: it draws into it.
  std::shared_ptr<graphics::Backend> backend_;
  std::unique_ptr<Runtime> runtime_;
  // The controller input, current from before OnPostSetup until closing.
  std::unique_ptr<input::InputSystem> input_;
  mutable std::mutex stats_mutex_;
  std::function<ui::FrameStats()> stats_provider_;
  std::atomic<bool> guest_exited_{false};
  std::atomic<bool> closing_{false};
  std::atomic<uint64_t> frames_run_{0};
};

using AppCreator = std::function<std::unique_ptr<ReXApp>(ui::WindowedAppContext&)>;

// Defined by the program: the creator of its application.
AppCreator GetAppCreator();

// Exit code of a start whose command line gave a flag a value it refused.
inline constexpr int kExitBadCommandLine = 2;

// The process entry: takes flags from the command line (UTF-8 arguments
// without the program name) and the environment, starts early logging,
// makes the app context and the app, and runs it. Returns the exit code:
// "--help" lists the flags and gives 0; a refused command-line value gives
// kExitBadCommandLine. While the app runs, a termination request from
// outside runs its normal close.
int RunApp(const std::vector<std::string>& args, const AppCreator& creator);

}  // namespace rex
