/*
 * Puts a message to the user and turns the outcome into one of three answers. ShowMessageBox asks
 * the installed handler if there is one, otherwise the platform's ShowNative. The handler is the
 * only shared state and is guarded by a mutex.
 */
#include "runtime/rex/ui/message_box.h"

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <vector>

#include "runtime/rex/process.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace rex::ui {
namespace {

std::mutex g_mutex;
MessageBoxHandler g_handler;

#ifdef _WIN32
std::wstring Wide(const std::string& text) {
  // The first call only counts the wide characters and the second fills the string. The length is
  // passed explicitly, so no terminator is counted; empty text gives 0 and skips the second call.
  int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), n);
  return out;
}

MessageBoxAnswer ShowNative(const MessageBoxRequest& r) {
  UINT type = r.buttons == MessageBoxButtons::kYesNo ? MB_YESNO : MB_OK;
  type |= r.icon == MessageBoxIcon::kError ? MB_ICONERROR : MB_ICONINFORMATION;
  int answer = MessageBoxW(nullptr, Wide(r.text).c_str(), Wide(r.caption).c_str(), type);
  if (r.buttons == MessageBoxButtons::kOk) return MessageBoxAnswer::kOk;
  // Any result but IDYES, a failed call's 0 included, counts as No.
  return answer == IDYES ? MessageBoxAnswer::kYes : MessageBoxAnswer::kNo;
}
#else
// The first of `names` found in a folder of PATH.
std::filesystem::path FindProgram(std::initializer_list<const char*> names) {
  // The order of the names decides, not that of the folders: an earlier name wins even if its
  // folder comes later in PATH.
  for (const char* name : names) {
    std::filesystem::path found = rex::process::FindProgramOnPath(name);
    if (!found.empty()) return found;
  }
  return {};
}

bool HasDisplay() {
  auto set = [](const char* name) {
    std::optional<std::string> v = rex::process::GetEnv(name);
    // A variable that is set but empty counts as no display.
    return v && !v->empty();
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

MessageBoxAnswer ShowNative(const MessageBoxRequest& r) {
  const bool yes_no = r.buttons == MessageBoxButtons::kYesNo;
  std::filesystem::path dialog = HasDisplay() ? FindProgram({"zenity", "kdialog"}) : std::filesystem::path();
  if (!dialog.empty()) {
    std::vector<std::string> args;
    if (dialog.filename() == "zenity") {
      // Without --no-markup zenity would read characters such as < and & in the text as markup.
      args = {yes_no ? "--question" : (r.icon == MessageBoxIcon::kError ? "--error" : "--info"), "--no-markup",
              "--title=" + r.caption, "--text=" + r.text};
    } else {
      args = {"--title", r.caption, yes_no ? "--yesno" : (r.icon == MessageBoxIcon::kError ? "--error" : "--msgbox"),
              r.text};
    }
    int exit_code = -1;
    // The exit code starts at -1, so if no code is written the text below is printed instead.
    if (rex::process::StartProcess(dialog, args, {}, &exit_code) == 0 && exit_code >= 0) {
      if (!yes_no) return MessageBoxAnswer::kOk;
      return exit_code == 0 ? MessageBoxAnswer::kYes : MessageBoxAnswer::kNo;
    }
  }
  std::fprintf(stderr, "%s\n\n%s\n", r.caption.c_str(), r.text.c_str());
  std::fflush(stderr);
  return yes_no ? MessageBoxAnswer::kNo : MessageBoxAnswer::kOk;
}
#endif

}  // namespace

MessageBoxAnswer ShowMessageBox(const MessageBoxRequest& request) {
  MessageBoxHandler handler;
  {
    std::lock_guard lock(g_mutex);
    // Copied under the lock and called outside it, so a handler may itself show a box or replace
    // the handler without a deadlock.
    handler = g_handler;
  }
  return handler ? handler(request) : ShowNative(request);
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(g_mutex);
  g_handler = std::move(handler);
}

}  // namespace rex::ui
