/*
 * Passes work and the quit request from other threads to the UI thread through a task queue, a
 * flag and a waker behind one mutex. Tasks and the waker run outside the lock, so they can call
 * back into the context.
 */
#include "runtime/rex/ui/window.h"

namespace rex::ui {

void WindowedAppContext::Post(std::function<void()> task) {
  std::function<void()> waker;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    waker = waker_;
  }
  wake_.notify_all();
  if (waker) waker();
}

void WindowedAppContext::RequestQuit() {
  std::function<void()> waker;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    waker = waker_;
  }
  wake_.notify_all();
  if (waker) waker();
}

void WindowedAppContext::SetWaker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

bool WindowedAppContext::quit_requested() const {
  std::lock_guard lock(mutex_);
  return quit_;
}

void WindowedAppContext::RunPending() {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(mutex_);
    // Swapping empties the queue first, so a task posted by a running task waits for the next
    // call.
    tasks.swap(tasks_);
  }
  for (auto& task : tasks) task();
}

void WindowedAppContext::WaitForWork() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
}

}  // namespace rex::ui
