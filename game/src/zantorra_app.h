#pragma once
// The game program's application on the runtime's template: the creator,
// the template's hooks in their order, the search for the game files (with
// the offer to open the launcher when there are none), the close watchdog,
// and the per-frame timing override that hands the game the measured frame
// length.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "game/src/game_data_folder.h"
#include "runtime/rex/app.h"

namespace rex {
class FunctionTable;
}

namespace ztr {

class ZantorraApp : public rex::ReXApp {
 public:
  explicit ZantorraApp(rex::ui::WindowedAppContext& context);
  ~ZantorraApp() override;

  void OnConfigurePresentation(rex::PresentationConfig& config) override;
  void OnPostSetup() override;
  void ResolveGameDataRoot(rex::PathConfig& paths) override;
  void PrepareLogFolder(rex::LogConfig& config) override;
  void OnLoggingReady() override;
  void OnGuestThreadExit(uint32_t thread_id) override;
  bool OnWindowCloseRequested() override;
  // The template's close, after the key capture has ended.
  void OnClosing() override;
  // The close's step for the host modules: the controller polling and the
  // visualizer's capture threads end; a close that ran through them removes
  // the start marker, so that only a start that did not finish is reported
  // next time.
  void OnStopHostModules() override;
  // The back-end the template made draws the game's frames.
  void AttachBackend(std::shared_ptr<rex::graphics::Backend> backend) override;

  // The window's width divided by its height; 0 without a window or a
  // valid size.
  double WindowAspect() const;

 protected:
  // The runtime completes the image's function table once it holds it.
  std::unique_ptr<rex::Runtime> CreateRuntime(const rex::PathConfig& paths) override;
};

std::unique_ptr<rex::ReXApp> CreateZantorraApp(rex::ui::WindowedAppContext& context);

// The image record handed to the runtime.
rex::PPCImageInfo ZantorraImageInfo();

// Adds what the image's table does not carry to the runtime's function
// table: the game's functions reached by address, the console platform's
// functions, then the host modules' overrides in place of the functions
// they replace.
void CompleteFunctionTable(rex::FunctionTable& table);

// Arms the close's deadline: the process ends 1.5 s after the first close
// request unless the close has finished (rex::ArmCloseDeadline); later calls
// do nothing.
void StartCloseWatchdog();

// The length of the frame just ended in seconds (1/60 on the first call),
// from the runtime's monotonic clock.
double UpdateFrameTiming();
rex::ui::FrameStats GetFrameStats();

// In the guest function table in place of the game's song-timing step:
// writes the clamped frame length and the play step into the game's
// globals, runs the per-frame presentation updates, then the game's step.
void FrameUpdateOverride(rex::PPCContext& ctx, uint8_t* base);

namespace internal {
// For tests: the frame timing and the watchdog as at process start, and
// the watchdog's delay.
void ResetAppState();
void SetCloseWatchdogDelay(int milliseconds);
}  // namespace internal

}  // namespace ztr
