/*
 * Opens the game's SDL window and connects two threads to it. The window's thread pumps events,
 * forwards keys, focus and close requests, and follows the window flags; the render thread makes
 * the OpenGL context, presents frames and releases the context through a surface that both sides
 * share. A mutex in the surface orders the two, and closing the surface before the SDL window is
 * destroyed turns later presents into no-ops. Once the display connection is lost, the code avoids
 * further SDL window and context calls and asks the game to quit. Builds without SDL2 get stubs
 * that report failure.
 */
#include "runtime/rex/ui/sdl_window.h"

#include "runtime/rex/graphics/gl_surface.h"

#ifdef ZT_HAVE_SDL2
#include <SDL2/SDL.h>
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>

#include "runtime/rex/graphics/gl_api.h"
#include "runtime/rex/graphics/gl_driver.h"
#include "runtime/rex/input/input_system.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/process.h"
#include "runtime/rex/runtime_flags.h"
#include "runtime/rex/ui/display_watch.h"
#include "runtime/rex/ui/presenter.h"
#endif

#define REX_WINDOW_LOG(level, ...) REX_LOG("rex", level, __VA_ARGS__)

namespace rex::ui {

#ifdef ZT_HAVE_SDL2
namespace {

// A set SDL_VIDEODRIVER counts as a display too, since it names the driver SDL is to use.
// Variables that are set but empty do not count.
bool HasDisplay() {
#ifdef _WIN32
  return true;
#else
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    std::optional<std::string> v = rex::process::GetEnv(name);
    if (v && !v->empty()) return true;
  }
  return false;
#endif
}

// The window's OpenGL side, shared with the back-end, which calls it from
// its render thread. The window marks it closed before the SDL window goes;
// a present after that does nothing.
class SdlGlSurface : public graphics::GlSurface {
 public:
  SdlGlSurface(SDL_Window* window, bool shown) : window_(window), shown_(shown) {}

  // Runs in a fixed order: create the context, make it current, load entry points where needed,
  // set the swap interval, build the presenter. Each step after the first needs the current
  // context, and a failure past creation goes through DeleteContextLocked, so that no half-made
  // context stays behind.
  bool MakeContextCurrent(std::string* error) override {
    std::lock_guard lock(mutex_);
    if (window_ == nullptr) {
      if (error) *error = "the window is closed";
      return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr) {
      if (error) *error = std::string("the graphics driver offers none (") + SDL_GetError() + ")";
      return false;
    }
    if (SDL_GL_MakeCurrent(window_, context_) != 0) {
      if (error) *error = std::string("the OpenGL context cannot be made current: ") + SDL_GetError();
      DeleteContextLocked();
      return false;
    }
#ifdef _WIN32
    std::string missing;
    // Windows looks up OpenGL functions for the current context, so this cannot move above
    // SDL_GL_MakeCurrent.
    if (!graphics::LoadGlEntryPoints(&SDL_GL_GetProcAddress, &missing)) {
      if (error) *error = "the graphics driver lacks OpenGL's " + missing;
      DeleteContextLocked();
      return false;
    }
#endif
    graphics::KeepGlDriverLoaded();
    const auto text = [](GLenum name) {
      const GLubyte* s = glGetString(name);
      return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("unknown");
    };
    REX_WINDOW_LOG(spdlog::level::info, "graphics: OpenGL {}, renderer {} ({})", text(GL_VERSION), text(GL_RENDERER),
                   text(GL_VENDOR));
    // Interval 1 makes the swap wait for the display's refresh, 0 lets it return at once. If the
    // driver refuses, `swap_paced_` stays false, so that callers do not rely on the swap for
    // timing.
    const bool by_swap = ChoosePacingFromFlags(shown_) == Pacing::kSwap;
    const bool accepted = SDL_GL_SetSwapInterval(by_swap ? 1 : 0) == 0;
    if (by_swap && !accepted) {
      REX_WINDOW_LOG(spdlog::level::warn, "graphics: the driver refuses vertical sync: {}", SDL_GetError());
    }
    swap_paced_ = by_swap && accepted;
    std::string why;
    if (!presenter_.Init(&why)) {
      if (error) *error = why;
      DeleteContextLocked();
      return false;
    }
    return true;
  }

  // Holds the mutex for the whole frame, so Close cannot take the window away between drawing and
  // swapping. The flags are read anew for every frame.
  void Present(uint32_t texture, int width, int height, uint64_t frame) override {
    std::lock_guard lock(mutex_);
    if (window_ == nullptr || context_ == nullptr || DisplayConnectionLost()) return;
    int drawable_w = 0, drawable_h = 0;
    // The size in pixels, which on a high-DPI display can exceed the window's own size: at a scale
    // of 2, a 1280 x 720 window has 2560 x 1440 to draw into.
    SDL_GL_GetDrawableSize(window_, &drawable_w, &drawable_h);
    // The capture keeps the picture with its output effects, before scaling.
    const uint32_t shown = presenter_.Draw(texture, width, height, drawable_w, drawable_h, PresentSettingsFromFlags());
    SDL_GL_SwapWindow(window_);
    const int32_t capture = FLAG_capture_frame.get();
    // `frame` counts from 0 and the flag from 1, so capture_frame = 1 writes the frame passed as
    // 0; 0 or less captures nothing. The texture from Draw stays valid until the next Draw, so
    // reading it after the swap is fine.
    if (capture > 0 && frame + 1 == uint64_t(capture)) Capture(shown, width, height, frame + 1);
  }

  void ReleaseContext() override {
    std::lock_guard lock(mutex_);
    DeleteContextLocked();
    // The last call on the render thread, which is not one of SDL's own:
    // free SDL's per-thread data for it.
    SDL_TLSCleanup();
  }

  // Reads an atomic instead of taking the mutex, so a caller is not held up by a Present waiting
  // in its swap.
  bool swap_paced() const { return swap_paced_.load(); }

  // The window is going: later calls do nothing.
  void Close() {
    // Waits here for a Present under way to finish with the window.
    std::lock_guard lock(mutex_);
    if (context_ != nullptr) {
      // The back-end did not release it: it cannot be deleted from here.
      REX_WINDOW_LOG(spdlog::level::warn, "graphics: the window closes while its OpenGL context is still held");
      context_ = nullptr;
    }
    window_ = nullptr;
  }

 private:
  // The caller must hold `mutex_`, which is not recursive. The presenter's objects go first, while
  // the context is still current; then the context is unbound and deleted. Calling it again
  // without a context does nothing.
  void DeleteContextLocked() {
    if (context_ == nullptr) return;
    if (DisplayConnectionLost()) {
      context_ = nullptr;  // the display took it with it
      return;
    }
    presenter_.Release();
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
    context_ = nullptr;
  }

  // A failed capture is only logged; the game goes on.
  static void Capture(uint32_t texture, int width, int height, uint64_t frame) {
    const std::string path = FLAG_capture_path.get();
    if (path.empty()) {
      REX_WINDOW_LOG(spdlog::level::warn, "capture: frame {} is not written: capture_path is empty", frame);
      return;
    }
    std::string error;
    if (CaptureTexture(texture, width, height, std::filesystem::u8path(path), &error)) {
      REX_WINDOW_LOG(spdlog::level::info, "capture: frame {} written to {} ({} x {})", frame, path, width, height);
    } else {
      REX_WINDOW_LOG(spdlog::level::err, "capture: frame {} is not written to {}: {}", frame, path, error);
    }
  }

  // Guards `window_`, `context_` and `presenter_`. The window is borrowed: SdlWindow destroys it,
  // and null here means closed.
  std::mutex mutex_;
  SDL_Window* window_;
  const bool shown_;
  SDL_GLContext context_ = nullptr;
  std::atomic<bool> swap_paced_{false};
  Presenter presenter_;
};

class SdlWindow : public Window {
 public:
  SdlWindow(WindowedAppContext& context, WindowListener& listener, WindowInputListener& input, SDL_Window* window,
            const WindowOptions& options)
      : context_(context),
        listener_(listener),
        input_(input),
        window_(window),
        options_(options),
        surface_(std::make_shared<SdlGlSurface>(window, !options.hidden)) {
    WatchDisplayConnection(window_);
    // On X the window waits on the display's socket and a pipe of its own:
    // SDL's wake from another thread writes to a second connection, and a
    // display lost under that write ends the process from inside Xlib.
    display_fd_ = WatchedConnectionFd();
    // The pipe is made only when there is a connection to poll beside it. If there is none, or the
    // pipe cannot be made, wakes go through an SDL event.
    if (display_fd_ >= 0) wake_pipe_ = WakePipe::Make();
    if (wake_pipe_) {
      // The waker holds its own reference to the pipe and none to the window, so a copy still
      // running elsewhere stays valid after the window is gone.
      context_.SetWaker([pipe = wake_pipe_] { pipe->Wake(); });
    } else {
      wake_event_ = SDL_RegisterEvents(1);
      // SDL returns this value when it has no event numbers left. No waker is set then, and a wait
      // ends with an event or its timeout.
      if (wake_event_ != Uint32(-1)) {
        const Uint32 type = wake_event_;
        context_.SetWaker([type] {
          SDL_Event e{};
          e.type = type;
          SDL_PushEvent(&e);
        });
      }
    }
    // Hidden windows skip ApplyWindowFlags, so their size is read here.
    UpdateSize();
    if (!options_.hidden) ApplyWindowFlags(true);
    REX_WINDOW_LOG(spdlog::level::info, "window: {}, {} x {}{}", ModeName(), width(), height(),
                   options_.hidden ? " (hidden: headless)" : "");
  }

  ~SdlWindow() override {
    // The order matters: first no more wakes, then no more focus, then the surface is closed, and
    // only then does the SDL window go. The back-end may keep its reference to the surface beyond
    // this point.
    context_.SetWaker(nullptr);
    // No window, no focus.
    if (input::InputSystem* system = input::input_system()) system->SetWindowFocused(false);
    surface_->Close();
    // With the display gone there is nothing to free on its side, and
    // Xlib's calls may wait for ever.
    if (DisplayConnectionLost()) return;
    SDL_DestroyWindow(window_);
    // Lost under that, the display would be met again on SDL's second
    // connection, whose loss ends the process.
    if (DisplayConnectionLost()) return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  int width() const override { return width_.load(); }
  int height() const override { return height_.load(); }
  std::shared_ptr<graphics::GlSurface> gl_surface() override { return surface_; }
  bool swap_paced() const override { return surface_->swap_paced(); }

  void ProcessEvents(int64_t timeout_ms) override {
    if (CloseIfDisplayLost()) return;
    // Flag changes are picked up here, on the window's own thread, at each call.
    if (!options_.hidden) ApplyWindowFlags(false);
    // Only the window's own kinds of event are taken: the controller
    // thread takes the joystick and controller events from the same queue.
    const int wait = int(std::clamp<int64_t>(timeout_ms, 0, 1000));
#ifndef _WIN32
    if (wake_pipe_) {
      // Events already read from the socket would not make poll return, so the queue is emptied
      // before waiting.
      SDL_PumpEvents();
      if (HandleWindowEvents() > 0) return;
      // Nothing queued: wait for the display's input or a wake.
      pollfd fds[2] = {{display_fd_, POLLIN, 0}, {wake_pipe_->read_fd(), POLLIN, 0}};
      // The result is not needed: after input, a wake, a timeout or a signal the same steps
      // follow.
      poll(fds, 2, wait);
      // A byte left in the pipe would make the next poll return at once, and the loop would spin.
      wake_pipe_->Drain();
      if (CloseIfDisplayLost()) return;
      SDL_PumpEvents();
      HandleWindowEvents();
      return;
    }
#endif
    // With a null event SDL leaves what it found in the queue, to be taken by HandleWindowEvents.
    if (SDL_WaitEventTimeout(nullptr, wait) == 0) {
      CloseIfDisplayLost();
      return;
    }
    if (CloseIfDisplayLost()) return;
    SDL_PumpEvents();
    // Only events of the controller thread are waiting: let it take them.
    if (HandleWindowEvents() == 0) SDL_Delay(1);
  }

 private:
  // The window's wake on X: a byte in a pipe. Shared with the waker's
  // copies, so that a wake under way when the window goes writes to the
  // pipe still. Windows has no display connection to watch: its window
  // wakes by an event of its own.
#ifdef _WIN32
  class WakePipe {
   public:
    // Always null, so the constructor takes the SDL event instead.
    static std::shared_ptr<WakePipe> Make() { return nullptr; }
    void Wake() {}
  };
#else
  class WakePipe {
   public:
    static std::shared_ptr<WakePipe> Make() {
      int fds[2];
      // Non-blocking, so Wake cannot hang on a full pipe and Drain stops once it is empty;
      // close-on-exec keeps the pipe out of programs the process starts.
      if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return nullptr;
      // The constructor is private, which rules out std::make_shared.
      return std::shared_ptr<WakePipe>(new WakePipe(fds[0], fds[1]));
    }
    ~WakePipe() {
      close(read_);
      close(write_);
    }
    void Wake() {
      const char byte = 1;
      ssize_t ignored = write(write_, &byte, 1);  // a full pipe wakes already
      (void)ignored;
    }
    // Takes everything at once, so several wakes before a drain count as one.
    void Drain() {
      char bytes[64];
      while (read(read_, bytes, sizeof(bytes)) > 0) {
      }
    }
    int read_fd() const { return read_; }

   private:
    WakePipe(int read_fd, int write_fd) : read_(read_fd), write_(write_fd) {}
    int read_, write_;
  };
#endif

  // The window's own kinds of event; the number handled.
  int HandleWindowEvents() {
    SDL_Event events[32];
    int handled = 0;
    for (const auto& [first, last] : kWindowEventRanges) {
      int n = 0;
      // Repeats until the range is empty: 40 waiting events come as 32 and then 8. An error from
      // SDL is negative and ends the loop too.
      while ((n = SDL_PeepEvents(events, 32, SDL_GETEVENT, first, last)) > 0) {
        for (int i = 0; i < n; ++i) Handle(events[i]);
        handled += n;
      }
    }
    return handled;
  }

  // The gap between the two ranges holds the joystick and controller events. Registered events lie
  // in the second range, so the wake event is taken here, counted as handled and dropped by
  // Handle's default case.
  static constexpr std::pair<Uint32, Uint32> kWindowEventRanges[] = {
      {SDL_FIRSTEVENT, SDL_JOYAXISMOTION - 1},
      {SDL_CONTROLLERSENSORUPDATE + 1, SDL_LASTEVENT},
  };

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        RequestClose();
        return;
      case SDL_WINDOWEVENT:
        if (e.window.windowID != SDL_GetWindowID(window_)) return;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          RequestClose();
        } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
          UpdateSize();
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          // Keys released elsewhere would otherwise stay down.
          if (input::InputSystem* system = input::input_system()) {
            system->ReleaseAllKeys();
            system->SetWindowFocused(false);
          }
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          if (input::InputSystem* system = input::input_system()) system->SetWindowFocused(true);
        }
        return;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // Keys without a code are dropped. The others go to the input system, if there is one, and
        // to the listener; repeats of a held key arrive as further key-downs.
        const uint32_t code = SdlKeyToVirtualKey(e.key.keysym.sym);
        if (code == 0) return;
        const bool down = e.type == SDL_KEYDOWN;
        if (input::InputSystem* system = input::input_system()) system->KeyEvent(code, down);
        down ? input_.OnKeyDown(int(code)) : input_.OnKeyUp(int(code));
        return;
      }
      default:
        return;
    }
  }

  // The connection to the display was lost (on this thread or the render
  // thread): the game closes as from the close button.
  bool CloseIfDisplayLost() {
    // Every call reports the loss, so ProcessEvents stops before it touches SDL again, but the log
    // line and the close request happen once.
    if (!DisplayConnectionLost()) return false;
    if (!display_lost_) {
      display_lost_ = true;
      REX_WINDOW_LOG(spdlog::level::info, "window: closing, as the display is gone");
      RequestClose();
    }
    return true;
  }

  void RequestClose() {
    if (closing_) return;
    // The listener may refuse, and the window then stays open and a later request asks again. Once
    // it agrees, `closing_` keeps the quit from being requested twice.
    if (listener_.OnCloseRequest()) {
      closing_ = true;
      context_.RequestQuit();
    }
  }

  void UpdateSize() {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    width_ = w;
    height_ = h;
  }

  const char* ModeName() const {
    if (options_.hidden) return "hidden";
    if (fullscreen_) return "fullscreen";
    return borderless_ ? "borderless" : "windowed";
  }

  void ApplyWindowFlags(bool first) {
    const bool fullscreen = FLAG_fullscreen.get();
    const bool borderless = FLAG_window_borderless.get();
    // The members start as false, so without `first` a start with both flags off would return here
    // and apply nothing.
    if (!first && fullscreen == fullscreen_ && borderless == borderless_) return;
    // Worked out before the members change. Only a window that was really shown borderless, and so
    // was stretched over the display, gets its configured size and centre back below; one that
    // leaves fullscreen keeps what SDL restores.
    const bool was_borderless = borderless_ && !fullscreen_;
    fullscreen_ = fullscreen;
    borderless_ = borderless;
    if (fullscreen) {
      // This kind of fullscreen covers the desktop at its present resolution and does not switch
      // the display's mode.
      if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        REX_WINDOW_LOG(spdlog::level::warn, "window: fullscreen refused: {}", SDL_GetError());
      }
    } else {
      // Fullscreen has to end first, as SDL does not change the border of a fullscreen window.
      SDL_SetWindowFullscreen(window_, 0);
      if (borderless) {
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_Rect display{0, 0, 0, 0};
        const int index = SDL_GetWindowDisplayIndex(window_);
        // If the window's display is not known, the first one is used; if its bounds cannot be
        // read, the window keeps its place and size.
        if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &display) == 0 && display.w > 0 && display.h > 0) {
          SDL_SetWindowPosition(window_, display.x, display.y);
          SDL_SetWindowSize(window_, display.w, display.h);
        }
      } else {
        SDL_SetWindowBordered(window_, SDL_TRUE);
        if (was_borderless) {
          SDL_SetWindowSize(window_, options_.width, options_.height);
          SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
      }
    }
    UpdateSize();
    if (!first) REX_WINDOW_LOG(spdlog::level::info, "window: now {}, {} x {}", ModeName(), width(), height());
  }

  WindowedAppContext& context_;
  WindowListener& listener_;
  WindowInputListener& input_;
  // Owned: the destructor destroys it unless the display is lost.
  SDL_Window* window_;
  const WindowOptions options_;
  std::shared_ptr<SdlGlSurface> surface_;
  Uint32 wake_event_ = Uint32(-1);
  int display_fd_ = -1;
  std::shared_ptr<WakePipe> wake_pipe_;
  // Written on the window's thread and atomic, so other threads can ask for the size without a
  // lock.
  std::atomic<int> width_{0}, height_{0};
  // The flags as last applied, compared with the current ones at each ProcessEvents.
  bool fullscreen_ = false, borderless_ = false;
  bool closing_ = false;
  bool display_lost_ = false;
};

}  // namespace

// The caller owns the window returned. Failures give null with the reason in `error`, if one was
// passed, and undo the video start; after success the window's destructor does that.
std::unique_ptr<Window> CreateSdlWindow(WindowedAppContext& context, WindowListener& listener,
                                        WindowInputListener& input, const WindowOptions& options,
                                        std::string* error) {
  if (!HasDisplay()) {
    if (error) *error = "there is no display to open the game window on (--headless=true runs without one)";
    return nullptr;
  }
  // The template handles the process's signals itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = std::string("the video system does not start: ") + SDL_GetError();
    return nullptr;
  }
  // SDL uses these when it creates the window, so they must come before it. The presenter's
  // shaders are written for version 330 core and need such a context.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        options.width, options.height, flags);
  if (window == nullptr) {
    if (error) *error = std::string("SDL cannot create the window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  return std::make_unique<SdlWindow>(context, listener, input, window, options);
}

// Maps SDL key codes to Windows virtual-key codes, by runs where both sides count in step and by a
// table for the rest: SDLK_c gives 0x43 and SDLK_F5 gives 0x74. 0 means the key has no code.
uint32_t SdlKeyToVirtualKey(int32_t key) {
  if (key >= SDLK_a && key <= SDLK_z) return uint32_t('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return uint32_t('0' + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return uint32_t(0x70 + (key - SDLK_F1));
  // F13 starts a separate run in SDL, though the virtual keys go straight on from F12's 0x7B.
  if (key >= SDLK_F13 && key <= SDLK_F24) return uint32_t(0x7C + (key - SDLK_F13));
  // Keypad 0 follows 9 in SDL but precedes 1 among the virtual keys, so it is in the table.
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return uint32_t(0x61 + (key - SDLK_KP_1));
  struct Pair {
    int32_t sdl;
    uint32_t vk;
  };
  // Left and right Shift, Ctrl and Alt share one code each, as do both Enter keys; the two GUI
  // keys stay apart.
  static constexpr Pair kKeys[] = {
      {SDLK_BACKSPACE, 0x08},   {SDLK_TAB, 0x09},          {SDLK_CLEAR, 0x0C},       {SDLK_RETURN, 0x0D},
      {SDLK_KP_ENTER, 0x0D},    {SDLK_LSHIFT, 0x10},       {SDLK_RSHIFT, 0x10},      {SDLK_LCTRL, 0x11},
      {SDLK_RCTRL, 0x11},       {SDLK_LALT, 0x12},         {SDLK_RALT, 0x12},        {SDLK_PAUSE, 0x13},
      {SDLK_CAPSLOCK, 0x14},    {SDLK_ESCAPE, 0x1B},       {SDLK_SPACE, 0x20},       {SDLK_PAGEUP, 0x21},
      {SDLK_PAGEDOWN, 0x22},    {SDLK_END, 0x23},          {SDLK_HOME, 0x24},        {SDLK_LEFT, 0x25},
      {SDLK_UP, 0x26},          {SDLK_RIGHT, 0x27},        {SDLK_DOWN, 0x28},        {SDLK_PRINTSCREEN, 0x2C},
      {SDLK_INSERT, 0x2D},      {SDLK_DELETE, 0x2E},       {SDLK_LGUI, 0x5B},        {SDLK_RGUI, 0x5C},
      {SDLK_APPLICATION, 0x5D}, {SDLK_KP_0, 0x60},         {SDLK_KP_MULTIPLY, 0x6A}, {SDLK_KP_PLUS, 0x6B},
      {SDLK_KP_MINUS, 0x6D},    {SDLK_KP_PERIOD, 0x6E},    {SDLK_KP_DIVIDE, 0x6F},   {SDLK_NUMLOCKCLEAR, 0x90},
      {SDLK_SCROLLLOCK, 0x91},  {SDLK_SEMICOLON, 0xBA},    {SDLK_EQUALS, 0xBB},      {SDLK_COMMA, 0xBC},
      {SDLK_MINUS, 0xBD},       {SDLK_PERIOD, 0xBE},       {SDLK_SLASH, 0xBF},       {SDLK_BACKQUOTE, 0xC0},
      {SDLK_LEFTBRACKET, 0xDB}, {SDLK_BACKSLASH, 0xDC},    {SDLK_RIGHTBRACKET, 0xDD}, {SDLK_QUOTE, 0xDE},
  };
  for (const Pair& p : kKeys) {
    if (p.sdl == key) return p.vk;
  }
  return 0;
}

#else

// Keeps callers linking without SDL2; they get the same null and reason as for any other failure.
std::unique_ptr<Window> CreateSdlWindow(WindowedAppContext&, WindowListener&, WindowInputListener&,
                                        const WindowOptions&, std::string* error) {
  if (error) *error = "this build has no window layer (SDL2 was not found)";
  return nullptr;
}

uint32_t SdlKeyToVirtualKey(int32_t) { return 0; }

#endif

}  // namespace rex::ui
