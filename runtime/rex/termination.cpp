#include "runtime/rex/termination.h"

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace rex {
namespace {

struct TerminationState {
  std::mutex mutex;
  std::function<void(const std::string&)> handler;
  std::atomic<bool> fired{false};
  std::atomic<bool> finished{false};
#ifndef _WIN32
  int pipe_read = -1;
  int pipe_write = -1;
  std::thread watcher;
#endif
};

// Never destroyed: a request may arrive while the process ends.
TerminationState& state() {
  static auto* s = new TerminationState();
  return *s;
}

void RunHandler(const std::string& request) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(state().mutex);
    handler = state().handler;
  }
  if (handler) handler(request);
}

#ifdef _WIN32
const char* EventName(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT: return "Ctrl+C";
    case CTRL_BREAK_EVENT: return "Ctrl+Break";
    case CTRL_CLOSE_EVENT: return "console close";
    case CTRL_LOGOFF_EVENT: return "log-off";
    case CTRL_SHUTDOWN_EVENT: return "shut-down";
    default: return nullptr;
  }
}

// Runs on a thread the system makes for the event. For close, log-off and
// shut-down the process ends when this returns, so it waits (within the
// system's grace time) for the close to finish.
BOOL WINAPI OnConsoleEvent(DWORD type) {
  const char* name = EventName(type);
  if (name == nullptr) return FALSE;
  if (state().fired.exchange(true)) return FALSE;
  RunHandler(name);
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
    for (int i = 0; i < 450 && !state().finished.load(); ++i) Sleep(10);
  }
  return TRUE;
}
#else
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

const char* SignalName(int signal_number) {
  switch (signal_number) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

// Only async-signal-safe calls: the default handling comes back for the
// next request, and the watcher thread is woken through the pipe.
void OnSignal(int signal_number) {
  const int saved = errno;
  for (int s : kSignals) std::signal(s, SIG_DFL);
  const int fd = state().pipe_write;
  if (fd >= 0 && !state().fired.exchange(true)) {
    unsigned char byte = static_cast<unsigned char>(signal_number);
    ssize_t ignored = write(fd, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

void Watch(int fd) {
  unsigned char byte = 0;
  for (;;) {
    ssize_t n = read(fd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || byte == 0) return;  // closed, or told to stop
    RunHandler(SignalName(byte));
  }
}
#endif

}  // namespace

bool InstallTerminationHandler(std::function<void(const std::string& request)> handler) {
  TerminationState& s = state();
  {
    std::lock_guard lock(s.mutex);
    s.handler = std::move(handler);
  }
  s.fired = false;
  s.finished = false;
#ifdef _WIN32
  return SetConsoleCtrlHandler(&OnConsoleEvent, TRUE) != 0;
#else
  if (s.pipe_write < 0) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    s.pipe_read = fds[0];
    s.pipe_write = fds[1];
    try {
      s.watcher = std::thread(&Watch, s.pipe_read);
    } catch (const std::system_error&) {
      close(fds[0]);
      close(fds[1]);
      s.pipe_read = s.pipe_write = -1;
      return false;
    }
  }
  for (int signal_number : kSignals) std::signal(signal_number, &OnSignal);
  return true;
#endif
}

void RemoveTerminationHandler() {
  TerminationState& s = state();
#ifdef _WIN32
  SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
#else
  for (int signal_number : kSignals) std::signal(signal_number, SIG_DFL);
  if (s.pipe_write >= 0) {
    unsigned char stop = 0;
    ssize_t ignored = write(s.pipe_write, &stop, 1);
    (void)ignored;
    // The handler may be the one removing it (a close run from the watcher).
    if (s.watcher.joinable()) {
      if (s.watcher.get_id() == std::this_thread::get_id()) {
        s.watcher.detach();
      } else {
        s.watcher.join();
      }
    }
    close(s.pipe_write);
    close(s.pipe_read);
    s.pipe_read = s.pipe_write = -1;
  }
#endif
  {
    std::lock_guard lock(s.mutex);
    s.handler = nullptr;
  }
  s.finished = true;
}

}  // namespace rex
