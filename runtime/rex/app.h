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

#include "runtime/rex/image_info.h"
#include "runtime/rex/input/input_system.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/paths.h"
#include "runtime/rex/runtime.h"
#include "runtime/rex/ui/window.h"

namespace rex {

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

  // Runs the whole sequence; the process's exit code.
  int Run();

  // ui::WindowListener: the close request goes to OnWindowCloseRequested;
  // OnClosing ends the game, flushes the logs and leaves the loop (exit 0).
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

  // Creates the program's window; none is registered until the window
  // layer exists, and then the app runs headless.
  using WindowFactory = std::function<std::unique_ptr<ui::Window>(ReXApp&, std::string* error)>;
  static void SetWindowFactory(WindowFactory factory);

 protected:
  // Replaces how the runtime is made (tests hand in a runtime of their own).
  virtual std::unique_ptr<Runtime> CreateRuntime(const PathConfig& paths);

 private:
  void Fail(std::string_view step, std::string_view reason);

  PPCImageInfo image_;
  std::string usage_;
  PathConfig paths_;
  LogConfig log_config_;
  PresentationConfig presentation_;
  std::unique_ptr<ui::Window> window_;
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
