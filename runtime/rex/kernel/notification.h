#pragma once
// A notification listener: the queue of system notifications that the
// game polls. A listener takes the notifications of the areas in its mask
// (area = id >> 25; the system area 0 is mask bit 0).
#include <cstdint>
#include <deque>
#include <mutex>

#include "runtime/rex/kernel/object.h"

namespace rex::kernel {

inline constexpr uint32_t kNotifySignInChanged = 10;
inline constexpr uint32_t kNotifyProfileChanged = 14;

class NotificationListener : public KernelObject {
 public:
  explicit NotificationListener(uint64_t area_mask)
      : KernelObject(ObjectType::kNotificationListener), mask_(area_mask) {}
  bool Accepts(uint32_t id) const { return (mask_ >> ((id >> 25) & 63)) & 1; }
  void Enqueue(uint32_t id, uint32_t data);
  // Takes the oldest notification (with `id` when `match_id` is not 0);
  // false when there is none.
  bool Dequeue(uint32_t match_id, uint32_t* id, uint32_t* data);
  size_t pending() const;

 private:
  struct Item {
    uint32_t id;
    uint32_t data;
  };
  uint64_t mask_;
  mutable std::mutex mutex_;
  std::deque<Item> queue_;
};

}  // namespace rex::kernel
