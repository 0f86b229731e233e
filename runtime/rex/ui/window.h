#pragma once
// The windowing side of the application template: the app context owned by
// the UI thread, the window, and the listener interfaces an app implements.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rex::graphics {
class GlSurface;
}

namespace rex::ui {

struct FrameStats {
  double average_frame_ms = 0.0;
  double frames_per_second = 0.0;
  uint64_t frame_count = 0;
};

// The UI thread's context: its task queue and the request to leave the loop.
class WindowedAppContext {
 public:
  explicit WindowedAppContext(std::vector<std::string> args = {}) : args_(std::move(args)) {}
  // Runs `task` on the UI thread during the next loop iteration.
  void Post(std::function<void()> task);
  // Asks the message loop to end; callable from any thread.
  void RequestQuit();
  bool quit_requested() const;
  // Runs the posted tasks; called by the loop on the UI thread.
  void RunPending();
  // Waits until a task is posted or quit is requested.
  void WaitForWork();
  // Also called when a task is posted or quit is requested: a window's
  // event wait wakes through it. Empty: none.
  void SetWaker(std::function<void()> waker);
  // The command line arguments that were not flags.
  const std::vector<std::string>& args() const { return args_; }

 private:
  std::vector<std::string> args_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::function<void()> waker_;
  bool quit_ = false;
};

// How the template asks for its window.
struct WindowOptions {
  std::string title;
  int width = 1280;
  int height = 720;
  bool hidden = false;  // a window only for its OpenGL context (headless)
};

class Window {
 public:
  virtual ~Window() = default;
  // The client area in pixels; 0 when unknown.
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Handles the window's events (waiting up to `timeout_ms` for the first,
  // waking early for posted tasks) and applies the window flags again when
  // they changed. UI thread.
  virtual void ProcessEvents(int64_t timeout_ms) = 0;
  // What an OpenGL back-end draws into; null when the window has none.
  virtual std::shared_ptr<graphics::GlSurface> gl_surface() { return nullptr; }
  // True once the surface's context waits for the display at each swap
  // (a driver may refuse it).
  virtual bool swap_paced() const { return false; }
};

class WindowListener {
 public:
  virtual ~WindowListener() = default;
  // The window's close button or Alt+F4: true lets the window close.
  virtual bool OnCloseRequest() = 0;
  // The window is closing: the app ends.
  virtual void OnClosing() = 0;
};

class WindowInputListener {
 public:
  virtual ~WindowInputListener() = default;
  virtual void OnKeyDown(int /*virtual_key*/) {}
  virtual void OnKeyUp(int /*virtual_key*/) {}
};

// Base of an application that owns a window on the UI thread.
class WindowedApp {
 public:
  WindowedApp(WindowedAppContext& context, std::string name) : context_(context), name_(std::move(name)) {}
  virtual ~WindowedApp() = default;
  WindowedApp(const WindowedApp&) = delete;
  WindowedApp& operator=(const WindowedApp&) = delete;

  WindowedAppContext& app_context() const { return context_; }
  const std::string& name() const { return name_; }

 private:
  WindowedAppContext& context_;
  std::string name_;
};

}  // namespace rex::ui
