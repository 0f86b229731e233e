/*
 * A mutex-guarded queue, filled at the back and searched from the front.
 */
#include "runtime/rex/kernel/notification.h"

namespace rex::kernel {

void NotificationListener::Enqueue(uint32_t id, uint32_t data) {
  std::lock_guard lock(mutex_);
  queue_.push_back({id, data});
}

bool NotificationListener::Dequeue(uint32_t match_id, uint32_t* id, uint32_t* data) {
  std::lock_guard lock(mutex_);
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    // Items passed over keep their place: with ids 10 and 14 queued, a match_id of 14 takes the
    // second and leaves 10.
    if (match_id != 0 && it->id != match_id) continue;
    if (id != nullptr) *id = it->id;
    if (data != nullptr) *data = it->data;
    queue_.erase(it);
    return true;
  }
  return false;
}

size_t NotificationListener::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace rex::kernel
