#include "runtime/rex/graphics/gl_backend.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "runtime/rex/graphics/gl_driver.h"
#include "runtime/rex/graphics/gl_renderer.h"
#include "runtime/rex/logging.h"

namespace rex::graphics {
namespace {

// The render thread owns the context. Submit hands it a list and waits
// until the thread has issued every command of it (so that every byte of
// console memory the list names has been read); the thread then presents
// and swaps while the game works on its next frame. The next Submit waits
// for that present: at most one frame is in flight.
class GlBackend final : public Backend {
 public:
  GlBackend(std::shared_ptr<GlSurface> surface, const GlBackendOptions& options)
      : surface_(std::move(surface)), renderer_(options) {}
  ~GlBackend() override { Stop(); }

  bool Start(std::string* error) {
    thread_ = std::thread([this] { Run(); });
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return started_; });
    if (!running_) {
      lock.unlock();
      thread_.join();
      if (error) *error = start_error_;
      return false;
    }
    return true;
  }

  void Submit(const CommandList& list, const Memory& memory, bool end_of_frame) override {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return list_ == nullptr || !running_; });
    if (!running_) return;
    list_ = &list;
    memory_ = &memory;
    end_of_frame_ = end_of_frame;
    cv_.notify_all();
    cv_.wait(lock, [&] { return list_ == nullptr || !running_; });
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    // From the render thread itself (a surface that closes while it
    // presents) the loop ends after that present; the owner joins.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

 private:
  void Run() {
    std::string error;
    bool ok = surface_->MakeContextCurrent(&error);
    if (ok) {
      KeepGlDriverLoaded();
      ok = renderer_.Init(&error);
    }
    if (!ok) surface_->ReleaseContext();
    {
      std::lock_guard lock(mutex_);
      started_ = true;
      running_ = ok;
      start_error_ = error;
    }
    cv_.notify_all();
    if (!ok) return;
    for (;;) {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return list_ != nullptr || stopping_; });
      if (stopping_) break;
      const CommandList* list = list_;
      const Memory* memory = memory_;
      const bool end_of_frame = end_of_frame_;
      lock.unlock();
      renderer_.Execute(*list, *memory);
      lock.lock();
      list_ = nullptr;  // the game may change that memory now
      lock.unlock();
      cv_.notify_all();
      renderer_.Flush();  // the software drivers rasterise here: not on the game's time
      if (end_of_frame) {
        if (auto present = renderer_.TakePresent()) {
          surface_->Present(present->texture, present->width, present->height, present->frame);
          renderer_.AfterPresent();
        }
      }
    }
    renderer_.Shutdown();
    surface_->ReleaseContext();
    {
      std::lock_guard lock(mutex_);
      running_ = false;
      list_ = nullptr;
    }
    cv_.notify_all();
  }

  std::shared_ptr<GlSurface> surface_;
  GlRenderer renderer_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  const CommandList* list_ = nullptr;
  const Memory* memory_ = nullptr;
  bool end_of_frame_ = false;
  bool started_ = false, running_ = false, stopping_ = false;
  std::string start_error_;
};

}  // namespace

std::shared_ptr<Backend> CreateGlBackend(std::shared_ptr<GlSurface> surface, const GlBackendOptions& options,
                                         std::string* error) {
  if (!surface) {
    if (error) *error = "no surface to draw into";
    return nullptr;
  }
  if (GetLoggerRaw("core") == nullptr) RegisterLogCategory("core");
  auto backend = std::make_shared<GlBackend>(std::move(surface), options);
  if (!backend->Start(error)) return nullptr;
  return backend;
}

void StopGlBackend(Backend& backend) {
  if (auto* gl = dynamic_cast<GlBackend*>(&backend)) gl->Stop();
}

}  // namespace rex::graphics
