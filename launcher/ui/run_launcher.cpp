/*
 * Runs the launcher from process set-up to exit code, choosing between the play option and the
 * window.
 */
#include "launcher/ui/platform.h"
#include "launcher/ui/startup.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/process.h"

namespace zt::launcher {

int RunLauncher(void* instance) {
  PrepareProcess();
  int code = 0;
  {
    // The inner block destroys App before ReleaseProcess runs.
    App app;
    InitApp(app, rex::filesystem::GetExecutableFolder());
    if (std::optional<int> played = RunPlayOption(app, rex::process::OwnArguments())) {
      code = *played;
    } else {
      code = RunLauncherWindow(app, instance);
    }
  }
  ReleaseProcess();
  return code;
}

}  // namespace zt::launcher
