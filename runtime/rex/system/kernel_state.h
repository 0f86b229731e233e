#pragma once
// The console's kernel state: the handle table, the guest threads, the
// running title, the local sign-in slots and the notification listeners.
// One is current while a runtime exists (kernel_state()); host modules
// reach the game's users and requests through it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/rex/kernel/object.h"
#include "runtime/rex/kernel/thread.h"

namespace rex {
class Memory;
class FunctionTable;
class Runtime;
}  // namespace rex
namespace rex::kernel {
class NotificationListener;
}
namespace rex::system::xam {
class ContentManager;
}

namespace rex::system {

// How long a close waits for a guest thread that has been asked to stop:
// as long as it works, unless it goes `stall` without using CPU time;
// never longer than `limit`.
struct StopWait {
  std::chrono::milliseconds stall{5000};
  std::chrono::milliseconds limit{60000};
};

class KernelState {
 public:
  static constexpr int kUserSlots = 4;
  // Sign-in states as the game's queries read them.
  static constexpr uint32_t kNotSignedIn = 0;
  static constexpr uint32_t kSignedInLocally = 1;
  static constexpr uint32_t kSignedInOnline = 2;

  struct User {
    uint32_t state = kNotSignedIn;
    uint64_t xuid = 0;
    std::string gamertag;
  };

  KernelState(Memory& memory, const FunctionTable& functions, Runtime* runtime = nullptr);
  // Runs Shutdown when no one did; stops being current.
  ~KernelState();
  KernelState(const KernelState&) = delete;
  KernelState& operator=(const KernelState&) = delete;

  Memory& memory() const { return memory_; }
  const FunctionTable& functions() const { return functions_; }
  Runtime* runtime() const { return runtime_; }  // none in tests
  kernel::ObjectTable& objects() { return objects_; }

  uint32_t title_id() const;  // 0 when no title is loaded
  void set_title_id(uint32_t id);

  // The content store; null until the runtime (or a test) sets one.
  xam::ContentManager* content_manager() const;
  void set_content_manager(std::unique_ptr<xam::ContentManager> manager);

  // Makes a guest thread and its handle (0 and `error` on failure).
  uint32_t CreateThread(kernel::ThreadParams params, std::string* error,
                        std::shared_ptr<kernel::GuestThread>* thread = nullptr);
  // Asks every guest thread to stop and waits for them as above; false when
  // some did not end: those are abandoned (they free nothing when they end
  // later) and console memory must stay.
  bool StopAllThreads(StopWait wait = StopWait{});

  // The close's last step: stops the guest threads, then runs the shutdown
  // actions, once. False when a thread did not end, or an action left one
  // of its own running (LeaveThreadRunning): console memory must stay. The
  // destructor runs it when no one did.
  bool Shutdown();
  // Called by a shutdown action that had to abandon a thread of its own,
  // named as the close's last line names it ("audio render").
  void LeaveThreadRunning(std::string name);
  // A guest thread made outside CreateThread that its owner stops (the
  // audio engine's render thread): StopAllThreads leaves it alone, and
  // LiveThreads names it while it runs.
  void WatchThread(std::shared_ptr<kernel::GuestThread> thread);
  // The guest threads still running that the close has not given up on, by
  // name; the close's end checks that there are none.
  std::vector<std::string> LiveThreads() const;
  // The threads the close had to leave running, by name ("guest thread 7
  // (loading)"); empty when every one ended.
  std::vector<std::string> threads_left() const;

  // Work that must be finished while console memory is still there (such
  // as requests that complete later): the destructor runs each action once,
  // after the guest threads have stopped. An action set again for the same
  // `owner` replaces the earlier one.
  void SetShutdownAction(const void* owner, std::function<void()> action);

  // Completes the 28-byte overlapped block at `overlapped` at once: +24 =
  // extended error, +4 = length, then +0 = result, and signals the event
  // at +12 when set.
  void CompleteOverlappedImmediateEx(uint32_t overlapped, uint32_t result, uint32_t extended_error,
                                     uint32_t length);
  // Marks the block pending (status 997) before a request completes later.
  void SetOverlappedPending(uint32_t overlapped);

  // Sign-in: the slot (0..3) reads as signed in with `state` (by default
  // locally, state 1); false for a slot outside 0..3.
  bool SignInUser(int slot, uint64_t xuid, std::string_view gamertag, uint32_t state = kSignedInLocally);
  void SignOutUser(int slot);
  uint32_t signed_in_mask() const;  // bit n: slot n signed in
  User user(int slot) const;        // a signed-out User for a bad slot

  // Notifications: a listener for the areas in `area_mask` (its handle),
  // and delivery of one notification to every listener that takes it.
  uint32_t CreateNotificationListener(uint64_t area_mask);
  void BroadcastNotification(uint32_t id, uint32_t data);

 private:
  Memory& memory_;
  const FunctionTable& functions_;
  Runtime* runtime_;
  kernel::ObjectTable objects_;
  mutable std::mutex mutex_;
  uint32_t title_id_ = 0;
  User users_[kUserSlots];
  std::vector<std::weak_ptr<kernel::GuestThread>> threads_;
  std::vector<std::weak_ptr<kernel::GuestThread>> watched_;  // under mutex_
  std::vector<std::weak_ptr<kernel::NotificationListener>> listeners_;
  std::unique_ptr<xam::ContentManager> content_manager_;
  std::vector<std::pair<const void*, std::function<void()>>> shutdown_actions_;
  bool shut_down_ = false;     // under mutex_
  bool threads_left_ = false;  // under mutex_
  std::vector<std::string> left_names_;  // under mutex_
};

// The current kernel state, null when no runtime exists.
KernelState* kernel_state();
// Makes `state` current (null clears); the runtime does this.
void set_kernel_state(KernelState* state);

}  // namespace rex::system
