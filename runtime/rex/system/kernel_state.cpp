/*
 * Keeps what the console's kernel knows while a game runs: its threads, signed-in users,
 * notification listeners, content manager and the actions to run at the close. mutex_ guards
 * these, and slow or outside work, such as joining threads, running shutdown actions and queueing
 * notifications, is done on copies after the lock is released. Threads and listeners are listed by
 * weak pointers, so the lists keep none of them alive. Shutdown stops the threads first and then
 * runs the actions; its result tells the runtime whether console memory may be freed.
 */
#include "runtime/rex/system/kernel_state.h"

#include <atomic>

#include <fmt/format.h>

#include "runtime/rex/close_order.h"
#include "runtime/rex/guest_error.h"
#include "runtime/rex/kernel/event.h"
#include "runtime/rex/kernel/notification.h"
#include "runtime/rex/kernel/overlapped.h"
#include "runtime/rex/kernel/status.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/system/xam/content_manager.h"

namespace rex::system {
namespace {
std::atomic<KernelState*> g_kernel_state{nullptr};

// As the close's lines name a thread.
std::string ThreadName(const kernel::GuestThread& t) {
  // Gives "guest thread 6 (main)", or "guest thread 6 (unnamed)" when the thread has no name.
  return fmt::format("guest thread {} ({})", t.id(), t.name().empty() ? "unnamed" : t.name());
}
}  // namespace

KernelState* kernel_state() { return g_kernel_state.load(std::memory_order_acquire); }
// The release store pairs with the acquire load above: a thread that sees the pointer also sees
// the state built behind it.
void set_kernel_state(KernelState* state) { g_kernel_state.store(state, std::memory_order_release); }

// Memory and function table are kept by reference and handed to each new guest thread, so both
// must outlive this object.
KernelState::KernelState(Memory& memory, const FunctionTable& functions, Runtime* runtime)
    : memory_(memory), functions_(functions), runtime_(runtime) {}

KernelState::~KernelState() {
  Shutdown();
  KernelState* self = this;
  // Clears the current state only if it is still this one. The exchange writes to its first
  // argument when it fails, so it gets a copy of the pointer.
  g_kernel_state.compare_exchange_strong(self, nullptr);
}

bool KernelState::Shutdown() {
  {
    std::lock_guard lock(mutex_);
    // A repeated call, such as the destructor's after Runtime::Shutdown, runs no action twice and
    // answers from the flag.
    if (shut_down_) return !threads_left_;
    shut_down_ = true;
  }
  const bool stopped = StopAllThreads();
  std::vector<std::pair<const void*, std::function<void()>>> actions;
  {
    std::lock_guard lock(mutex_);
    if (!stopped) threads_left_ = true;
    // Taken out under the lock and run without it, because an action may call LeaveThreadRunning,
    // which locks the mutex itself.
    actions.swap(shutdown_actions_);
  }
  for (auto& [owner, action] : actions) {
    try {
      action();
    } catch (const std::exception& e) {
      // One action's failure is reported and the others still run.
      ReportGuestError("kernel shutdown", e);
    }
  }
  // Read again after the actions, as one of them may have reported a thread left running.
  std::lock_guard lock(mutex_);
  return !threads_left_;
}

// For a shutdown action whose own thread would not end: it makes Shutdown return false, and the
// runtime then keeps console memory.
void KernelState::LeaveThreadRunning(std::string name) {
  std::lock_guard lock(mutex_);
  threads_left_ = true;
  left_names_.push_back(std::move(name));
}

// A watched thread shows up in LiveThreads but is not stopped by StopAllThreads, which goes
// through threads_ alone; whoever started it has to end it.
void KernelState::WatchThread(std::shared_ptr<kernel::GuestThread> thread) {
  std::lock_guard lock(mutex_);
  std::erase_if(watched_, [](const auto& t) { return t.expired(); });
  watched_.push_back(std::move(thread));
}

std::vector<std::string> KernelState::LiveThreads() const {
  std::vector<std::string> names;
  std::lock_guard lock(mutex_);
  for (const auto* list : {&threads_, &watched_}) {
    for (const auto& weak : *list) {
      auto t = weak.lock();
      if (t && !t->ended() && !t->abandoned()) {
        names.push_back(ThreadName(*t));
      }
    }
  }
  return names;
}

std::vector<std::string> KernelState::threads_left() const {
  std::lock_guard lock(mutex_);
  return left_names_;
}

uint32_t KernelState::title_id() const {
  std::lock_guard lock(mutex_);
  return title_id_;
}

void KernelState::set_title_id(uint32_t id) {
  std::lock_guard lock(mutex_);
  title_id_ = id;
}

// The pointer is used after the lock is gone, so it is good only until set_content_manager
// replaces the manager or this state is destroyed.
xam::ContentManager* KernelState::content_manager() const {
  std::lock_guard lock(mutex_);
  return content_manager_.get();
}

void KernelState::set_content_manager(std::unique_ptr<xam::ContentManager> manager) {
  std::lock_guard lock(mutex_);
  content_manager_ = std::move(manager);
}

// Returns the new thread's handle, or 0 when it could not be created.
uint32_t KernelState::CreateThread(kernel::ThreadParams params, std::string* error,
                                   std::shared_ptr<kernel::GuestThread>* thread_out) {
  auto thread = kernel::GuestThread::Create(memory_, functions_, std::move(params), error);
  if (thread == nullptr) return 0;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(threads_, [](const auto& t) { return t.expired(); });
    // Listed before it gets a handle, so a stop that runs at this moment already finds it.
    threads_.push_back(thread);
  }
  if (thread_out != nullptr) *thread_out = thread;
  return objects_.Add(thread);
}

bool KernelState::StopAllThreads(StopWait wait) {
  // Taken once for the whole call, so all threads and all passes share one limit.
  const auto start = std::chrono::steady_clock::now();
  // A thread may start another while it is being stopped: take the live
  // threads again until a pass finds none that has not ended.
  for (;;) {
    std::vector<std::shared_ptr<kernel::GuestThread>> threads;
    {
      std::lock_guard lock(mutex_);
      for (auto& weak : threads_) {
        auto t = weak.lock();
        // The calling thread is left out, since it cannot wait for its own end. Abandoned threads
        // are left out because they were given up before.
        if (t && !t->ended() && !t->abandoned() && kernel::GuestThread::Current() != t.get()) {
          threads.push_back(std::move(t));
        }
      }
    }
    if (threads.empty()) {
      // Every one has ended: their host threads are joined, so that a close
      // that then ends the process without destructors (after a lost
      // display) leaves none unjoined.
      std::vector<std::shared_ptr<kernel::GuestThread>> ended;
      {
        std::lock_guard lock(mutex_);
        for (auto& weak : threads_) {
          if (auto t = weak.lock()) ended.push_back(std::move(t));
        }
      }
      for (auto& t : ended) t->JoinEnded();
      return true;
    }
    // All are asked before the first wait, so they wind down side by side and not one after the
    // other.
    for (auto& t : threads) t->RequestStop();
    bool all = true;
    for (auto& t : threads) {
      const std::string name = ThreadName(*t);
      NoteCloseWait(name);
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      // With a limit of 5000 ms and 4200 spent, 800 are left, and a stall of 1000 is cut to 800.
      // Past the limit it stays at 0 and does not go negative.
      const auto left = std::max(wait.limit - spent, std::chrono::milliseconds(0));
      if (t->JoinWhileWorking(std::min(wait.stall, left), left)) continue;
      // Given up: it must not free its stack after console memory is gone.
      if (t->Abandon()) {
        REX_CORE_WARN("[rex] {} did not end when asked to stop", name);
        std::lock_guard lock(mutex_);
        left_names_.push_back(name);
        all = false;
      }
    }
    NoteCloseWait({});
    // Ends after the pass in which a thread was abandoned; otherwise another pass looks for
    // threads started meanwhile.
    if (!all) return false;
  }
}

// Keeps one action per owner. Setting it again replaces the action in its old place, so the
// actions run in the order in which their owners first registered.
void KernelState::SetShutdownAction(const void* owner, std::function<void()> action) {
  std::lock_guard lock(mutex_);
  for (auto& entry : shutdown_actions_) {
    if (entry.first == owner) {
      entry.second = std::move(action);
      return;
    }
  }
  shutdown_actions_.emplace_back(owner, std::move(action));
}

void KernelState::CompleteOverlappedImmediateEx(uint32_t overlapped, uint32_t result, uint32_t extended_error,
                                                uint32_t length) {
  using kernel::XOverlapped;
  memory_.View<XOverlapped>(overlapped);  // the whole block must be valid
  // The event is read before the status is published: once a poller sees
  // the status it may reuse the block, or leave the stack frame holding it.
  uint32_t event_handle = memory_.Read<uint32_t>(overlapped + offsetof(XOverlapped, event));
  memory_.Write<uint32_t>(overlapped + offsetof(XOverlapped, extended_error), extended_error);
  memory_.Write<uint32_t>(overlapped + offsetof(XOverlapped, length), length);
  // The status word last: a poller that sees it also sees the rest.
  memory_.AtomicStore32(overlapped + offsetof(XOverlapped, result), result);
  // A handle of 0 means that no event is to be set; the caller learns of the end from the status
  // word.
  if (event_handle == 0) return;
  if (auto event = objects_.GetAs<kernel::Event>(event_handle)) {
    // Set after the status is written, so a thread woken by the event finds the block complete.
    event->Set();
  } else {
    ReportGuestError("overlapped completion",
                     GuestError(fmt::format("block 0x{:08X} names 0x{:08X}, which is not an event", overlapped,
                                            event_handle)));
  }
}

// Must come before the work is handed to whatever completes it; called later, it would overwrite
// the final status.
void KernelState::SetOverlappedPending(uint32_t overlapped) {
  memory_.View<kernel::XOverlapped>(overlapped);
  memory_.AtomicStore32(overlapped + offsetof(kernel::XOverlapped, result), kernel::kErrorIoPending);
}

bool KernelState::SignInUser(int slot, uint64_t xuid, std::string_view gamertag, uint32_t state) {
  if (slot < 0 || slot >= kUserSlots) return false;
  std::lock_guard lock(mutex_);
  // Replaces whoever held the slot before.
  users_[slot] = User{state, xuid, std::string(gamertag)};
  return true;
}

void KernelState::SignOutUser(int slot) {
  if (slot < 0 || slot >= kUserSlots) return;
  std::lock_guard lock(mutex_);
  // State, id and name go back to their defaults together, the same values that user() returns for
  // a slot out of range.
  users_[slot] = User{};
}

uint32_t KernelState::signed_in_mask() const {
  std::lock_guard lock(mutex_);
  uint32_t mask = 0;
  for (int i = 0; i < kUserSlots; ++i) {
    // Bit i stands for slot i: users in slots 0 and 2 give 1 + 4 = 5.
    if (users_[i].state != kNotSignedIn) mask |= 1u << i;
  }
  return mask;
}

KernelState::User KernelState::user(int slot) const {
  if (slot < 0 || slot >= kUserSlots) return {};
  std::lock_guard lock(mutex_);
  return users_[slot];
}

uint32_t KernelState::CreateNotificationListener(uint64_t area_mask) {
  auto listener = std::make_shared<kernel::NotificationListener>(area_mask);
  {
    std::lock_guard lock(mutex_);
    // Listeners that no longer exist are dropped here, so the list does not grow with each one
    // created.
    std::erase_if(listeners_, [](const auto& l) { return l.expired(); });
    listeners_.push_back(listener);
  }
  return objects_.Add(listener);
}

void KernelState::BroadcastNotification(uint32_t id, uint32_t data) {
  std::vector<std::shared_ptr<kernel::NotificationListener>> targets;
  {
    std::lock_guard lock(mutex_);
    for (auto& weak : listeners_) {
      // The shared pointer keeps the listener alive until it has been served, even if its handle
      // is closed meanwhile.
      if (auto l = weak.lock()) targets.push_back(std::move(l));
    }
  }
  for (auto& l : targets) {
    // Each listener decides by its area mask whether the notification reaches its queue.
    if (l->Accepts(id)) l->Enqueue(id, data);
  }
}

}  // namespace rex::system
