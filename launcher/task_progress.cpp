/*
 * Each call takes stepMutex, so a reader gets a whole copy of the phrase, never one half replaced.
 */
#include "launcher/task_progress.h"

namespace zt::launcher {

void SetProgressStep(TaskProgress& progress, std::string text) {
  std::lock_guard lock(progress.stepMutex);
  progress.step = std::move(text);
}

std::string GetProgressStep(TaskProgress& progress) {
  std::lock_guard lock(progress.stepMutex);
  return progress.step;
}

}  // namespace zt::launcher
