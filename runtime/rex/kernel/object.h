#pragma once
// Kernel objects and the handle table. Objects are shared: a handle keeps
// its object alive, and so does a thread that is waiting on it. Waitable
// objects share one wait routine (real waits, infinite or timed) that also
// wakes when the waiting guest thread is asked to stop.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace rex::kernel {

enum class ObjectType { kEvent, kThread, kNotificationListener, kFile, kEnumerator, kOther };

class KernelObject : public std::enable_shared_from_this<KernelObject> {
 public:
  explicit KernelObject(ObjectType type) : type_(type) {}
  virtual ~KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
  ObjectType type() const { return type_; }

 private:
  ObjectType type_;
};

class WaitableObject : public KernelObject {
 public:
  using KernelObject::KernelObject;

  // Waits until the object is signalled (taking the signal of an
  // auto-reset object); no time-out waits for ever. Gives kWaitObject0 or
  // kWaitTimeout. A guest thread asked to stop leaves the wait by
  // ExitCurrentThread.
  uint32_t Wait(std::optional<std::chrono::milliseconds> timeout);
  // The console form: `timeout_ms` kInfinite waits for ever.
  uint32_t WaitMs(uint32_t timeout_ms);

 protected:
  // Both are called with mutex_ held.
  virtual bool IsSignaledLocked() const = 0;
  virtual void OnWaitSatisfiedLocked() {}

  mutable std::mutex mutex_;
  std::condition_variable cv_;
};

// Handles to kernel objects. Handles are non-zero multiples of 4 and never
// kInvalidHandle; a closed handle is not handed out again soon.
class ObjectTable {
 public:
  uint32_t Add(std::shared_ptr<KernelObject> object);
  std::shared_ptr<KernelObject> Get(uint32_t handle) const;
  template <typename T>
  std::shared_ptr<T> GetAs(uint32_t handle) const {
    return std::dynamic_pointer_cast<T>(Get(handle));
  }
  // False for a handle that is not open.
  bool Close(uint32_t handle);
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<uint32_t, std::shared_ptr<KernelObject>> objects_;
  uint32_t next_ = 0;
};

}  // namespace rex::kernel
