#include "runtime/rex/ui/display_watch.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "runtime/rex/logging.h"
#include "runtime/rex/process.h"

#if defined(ZT_HAVE_SDL2) && defined(__linux__)
// Last: the X11 headers it brings define short macros (None, Bool, ...).
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>
#endif

namespace rex::ui {
namespace {
std::atomic<bool> g_lost{false};
}  // namespace

bool DisplayConnectionLost() { return g_lost.load(); }

#if defined(ZT_HAVE_SDL2) && defined(__linux__)
namespace {

std::atomic<Display*> g_watched{nullptr};

// Xlib's handler for the loss: it may run on the window's thread, the
// render thread or a thread that wakes the window. For the window's own
// connection Xlib then calls the exit handler below, which returns instead
// of ending the process, and the window closes the game. SDL keeps a second
// connection (for waking its event wait from other threads) whose exit
// handler is Xlib's exit(): met there, the loss ends the game here as the
// close watchdog does, with the log flushed and the exit code of a close,
// before exit() would run the process's destructors under running threads.
// Xlib's waits on a lost connection may not end for a thread that was
// inside one when another met the loss: as the close watchdog does, the
// game ends 1.5 s later if its close has not ended it.
constexpr auto kCloseAfterLoss = std::chrono::milliseconds(1500);

void EndGame(const char* why) {
  REX_LOG("rex", spdlog::level::warn, "window: {}: the game ends", why);
  FlushLogs();
  process::EndOwnProcess(0);
}

int OnConnectionLost(Display* display) {
  if (g_lost.exchange(true)) return 0;
  if (display != g_watched.load()) EndGame("the connection to the display was lost");
  REX_LOG("rex", spdlog::level::warn, "window: the connection to the display was lost");
  std::thread([] {
    std::this_thread::sleep_for(kCloseAfterLoss);
    EndGame("the close did not end after the display was lost");
  }).detach();
  return 0;
}

void KeepRunning(Display*, void*) {}

// Xlib's default for a refused request is exit() too. A server that is
// going away refuses requests on what it has already destroyed (the render
// thread's swap of a window gone): said in the log, and the game goes on to
// meet the loss itself.
std::atomic<int> g_refusals{0};
int OnRequestRefused(Display*, XErrorEvent* error) {
  if (g_refusals.fetch_add(1) < 3) {
    REX_LOG("rex", spdlog::level::warn, "window: the display refused a request (error {}, request {}.{})",
            int(error->error_code), int(error->request_code), int(error->minor_code));
  }
  return 0;
}

}  // namespace

void WatchDisplayConnection(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr) {
    return;
  }
  // SDL has loaded the library itself; the program does not link it.
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (x11 == nullptr) return;
  using LostHandler = int (*)(Display*);
  using ExitHandler = void (*)(Display*, void*);
  using RefusalHandler = int (*)(Display*, XErrorEvent*);
  auto set_handler = reinterpret_cast<LostHandler (*)(LostHandler)>(dlsym(x11, "XSetIOErrorHandler"));
  auto set_refusal_handler =
      reinterpret_cast<RefusalHandler (*)(RefusalHandler)>(dlsym(x11, "XSetErrorHandler"));
  auto set_exit_handler = reinterpret_cast<void (*)(Display*, ExitHandler, void*)>(dlsym(x11, "XSetIOErrorExitHandler"));
  if (set_handler != nullptr && set_exit_handler != nullptr && set_refusal_handler != nullptr) {
    g_watched.store(info.info.x11.display);
    set_refusal_handler(&OnRequestRefused);
    set_exit_handler(info.info.x11.display, &KeepRunning, nullptr);
    set_handler(&OnConnectionLost);
  } else {
    REX_LOG("rex", spdlog::level::warn,
            "window: the X library is older than 1.7; a lost display ends the game without its close");
  }
  dlclose(x11);
}
#else
void WatchDisplayConnection(SDL_Window*) {}
#endif

}  // namespace rex::ui
