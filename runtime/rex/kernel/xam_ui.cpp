/*
 * Routes each text-entry request to the one handler installed for the process, or reports it
 * cancelled when none is set.
 */
#include "runtime/rex/kernel/xam_ui.h"

#include <mutex>
#include <thread>

namespace rex::kernel::xam {
namespace {
std::mutex g_mutex;
TextEntryHandler g_handler;
}  // namespace

void ShowTextEntryDialog(std::string title, std::string description, std::string default_text, uint32_t max_length,
                         TextEntryCallback callback) {
  TextEntryHandler handler;
  {
    // The handler is copied and called after the lock is released, so it may itself call
    // SetTextEntryHandler without deadlocking.
    std::lock_guard lock(g_mutex);
    handler = g_handler;
  }
  TextEntryRequest request{std::move(title), std::move(description), std::move(default_text), max_length};
  if (handler) {
    handler(request, std::move(callback));
    return;
  }
  if (callback) std::thread([cb = std::move(callback)] { cb(false, {}); }).detach();
}

void SetTextEntryHandler(TextEntryHandler handler) {
  std::lock_guard lock(g_mutex);
  g_handler = std::move(handler);
}

}  // namespace rex::kernel::xam
