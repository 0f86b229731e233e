#include "runtime/rex/ui/display_watch.h"

#include <atomic>
#include <chrono>

#include "runtime/rex/close_order.h"
#include "runtime/rex/logging.h"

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
std::atomic<int> g_watched_fd{-1};

// Xlib's handler for the loss: it may run on the window's thread or the
// render thread. For the window's own connection Xlib then calls the exit
// handler below, which returns instead of ending the process, and the window
// closes the game. SDL keeps a second connection (for waking its event wait
// from other threads; the window does not wait through it) whose exit
// handler is Xlib's exit(), read before this handler runs: met there, the
// loss must not return, and the game ends here without destructors, before
// exit() would run them under running threads. A close that still does not
// finish (a thread stuck in a call of the display's libraries) is ended by
// the close's deadline, 1.5 s after the loss.
constexpr auto kCloseAfterLoss = std::chrono::milliseconds(1500);

int OnConnectionLost(Display* display) {
  if (display != g_watched.load()) {
    g_lost.store(true);
    EndProcessNow("the display's second connection was lost");
    return 0;  // a test's replaced process end
  }
  if (g_lost.exchange(true)) return 0;
  REX_LOG("rex", spdlog::level::warn, "window: the connection to the display was lost");
  ArmCloseDeadline(kCloseAfterLoss, "the close did not end after the display was lost");
  return 0;
}

// Xlib takes the display's lock for good before it calls the exit handler,
// which was to end the process: every other thread's next call on the
// connection would wait for it for ever (the render thread's present, the
// window's close). Given back here, those calls find the connection closed
// and return.
void (*g_unlock_display)(Display*) = nullptr;
void KeepRunning(Display* display, void*) {
  if (g_unlock_display != nullptr) g_unlock_display(display);
}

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
  g_unlock_display = reinterpret_cast<void (*)(Display*)>(dlsym(x11, "XUnlockDisplay"));
  auto connection_number = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XConnectionNumber"));
  if (connection_number != nullptr) g_watched_fd.store(connection_number(info.info.x11.display));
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

int WatchedConnectionFd() { return g_watched_fd.load(); }
#else
void WatchDisplayConnection(SDL_Window*) {}
int WatchedConnectionFd() { return -1; }
#endif

}  // namespace rex::ui
