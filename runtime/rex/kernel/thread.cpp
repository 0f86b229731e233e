/*
 * Runs each guest thread on a host thread of its own. Create allocates the stack and starts the
 * host thread, which waits at a start gate until it is resumed or stopped, runs its entry, then
 * publishes its exit code and wakes joiners. A stop is cooperative: RequestStop sets a flag and
 * wakes the start gate and any registered wait, and the guest unwinds by a ThreadExit exception
 * that Run catches. The inherited mutex_ guards the suspend count, the end of the thread and its
 * abandonment.
 */
#include "runtime/rex/kernel/thread.h"

#include <algorithm>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <time.h>
#endif

#include <fmt/format.h>

#include "runtime/rex/close_order.h"
#include "runtime/rex/guest_error.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"

namespace rex::kernel {
namespace {

thread_local GuestThread* t_current = nullptr;
thread_local uint32_t t_host_id = 0;
std::atomic<uint32_t> g_next_id{1};

uint32_t NextThreadId() {
  uint32_t id;
  do {
    // Skips 0 when the counter wraps, since 0 marks a host thread without an id here and a free
    // critical section.
    id = g_next_id.fetch_add(1);
  } while (id == 0);
  return id;
}

}  // namespace

void ExitCurrentThread(uint32_t exit_code) { throw ThreadExit{exit_code}; }

uint32_t CurrentThreadId() {
  if (t_current != nullptr) return t_current->id();
  // A thread that is not a guest gets its id from the same counter on first use, so the two kinds
  // share one number space.
  if (t_host_id == 0) t_host_id = NextThreadId();
  return t_host_id;
}

GuestThread* GuestThread::Current() { return t_current; }

GuestThread::GuestThread(Memory& memory, const FunctionTable& functions, ThreadParams params)
    : WaitableObject(ObjectType::kThread),
      memory_(memory),
      params_(std::move(params)),
      name_(params_.name),
      id_(NextThreadId()) {
  context_.memory = &memory;
  context_.functions = &functions;
  context_.thread = this;
  context_.stop_requested = &stop_;
  suspend_count_ = params_.suspended ? 1 : 0;
}

std::shared_ptr<GuestThread> GuestThread::Create(Memory& memory, const FunctionTable& functions,
                                                 ThreadParams params, std::string* error) {
  std::shared_ptr<GuestThread> thread(new GuestThread(memory, functions, std::move(params)));
  thread->stack_ = memory.stacks().Allocate(thread->params_.stack_size);
  if (thread->stack_.low == 0) {
    if (error != nullptr) *error = "no room for a guest thread stack";
    return nullptr;
  }
  PPCContext& ctx = thread->context_;
  UseStack(ctx, thread->stack_);
  // The thread holds a reference to itself while it runs, so dropping every handle does not
  // destroy it. Set before the host thread starts, because Run moves it out at its end.
  thread->self_ = thread;
  try {
    thread->host_ = std::thread([t = thread.get()] { t->Run(); });
  } catch (const std::system_error& e) {
    // Run will never clear this reference, so it is dropped here; otherwise the object would keep
    // itself alive.
    thread->self_.reset();
    memory.stacks().Free(thread->stack_);
    thread->stack_ = {};
    if (error != nullptr) *error = fmt::format("the host refused a thread: {}", e.what());
    return nullptr;
  }
  return thread;
}

GuestThread::~GuestThread() {
  if (host_.joinable()) {
    // A thread cannot join itself, which happens when Run drops the last reference.
    if (host_.get_id() == std::this_thread::get_id()) {
      host_.detach();
    } else {
      host_.join();
    }
  }
}

void GuestThread::Run() {
  t_current = this;
  {
    std::unique_lock lock(mutex_);
    // The suspend count is tested only here, before the entry runs. A stop also opens the gate, so
    // a thread that was never resumed can still end.
    start_cv_.wait(lock, [this] { return suspend_count_ == 0 || stop_.load(); });
  }
  uint32_t code = 0;
  try {
    // Inside the try, so a stop requested before the start ends the thread by the same path as a
    // later one.
    CheckStop(context_);
    if (params_.host_entry) {
      code = params_.host_entry(context_);
    } else {
      code = Call<uint32_t>(context_, params_.entry, params_.parameter);
    }
  } catch (const ThreadExit& exit) {
    code = exit.exit_code;
  } catch (const std::exception& e) {
    ReportGuestError(fmt::format("guest thread {} ({})", id_, name_.empty() ? "unnamed" : name_), e);
    code = kFaultExitCode;
  }
  {
    // A closer that gave up on this thread may have freed console memory
    // since: the stack is then left as it is.
    std::lock_guard lock(mutex_);
    // Decided under the same lock as Abandon: either the stack is freed and ended_ set first, and
    // Abandon returns false, or Abandon wins and the stack is not touched.
    if (!abandoned_) memory_.stacks().Free(stack_);
    // Stored before ended_, so whoever sees the thread ended also finds its exit code.
    exit_code_.store(code, std::memory_order_release);
    ended_.store(true, std::memory_order_release);
  }
  cv_.notify_all();
  t_current = nullptr;
  // The last reference may be this one; the destructor then detaches.
  std::shared_ptr<GuestThread> self = std::move(self_);
}

uint32_t GuestThread::Resume() {
  uint32_t previous;
  {
    std::lock_guard lock(mutex_);
    previous = suspend_count_;
    if (suspend_count_ > 0) --suspend_count_;
  }
  // Only the step from 1 to 0 opens the gate; a count already at 0 stays there. The previous count
  // is returned.
  if (previous == 1) start_cv_.notify_all();
  return previous;
}

int32_t GuestThread::SetProcessor(int32_t processor) {
  // Accepts 0 to 5 and returns the previous value; anything else gives -1 and changes nothing.
  if (processor < 0 || processor > 5) return -1;
  return processor_.exchange(processor);
}

void GuestThread::RequestStop(uint32_t exit_code) {
  stop_code_.store(exit_code, std::memory_order_release);
  stop_.store(true, std::memory_order_release);
  {
    // Taken and released so that the thread has either not yet checked the gate, and will see
    // stop_, or is already waiting and gets the notify.
    std::lock_guard lock(mutex_);  // the start gate
  }
  start_cv_.notify_all();
  std::lock_guard lock(waiting_mutex_);
  if (waiting_on_mutex_ != nullptr) {
    // Holding the wait's own mutex closes the same gap there. waiting_mutex_ stays held meanwhile,
    // so the waiter cannot clear its registration while these pointers are in use.
    std::lock_guard wait_lock(*waiting_on_mutex_);
    waiting_on_cv_->notify_all();
  }
}

void GuestThread::SetWaitingOn(std::mutex* mutex, std::condition_variable* cv) {
  std::lock_guard lock(waiting_mutex_);
  waiting_on_mutex_ = mutex;
  waiting_on_cv_ = cv;
}

bool GuestThread::Join(std::chrono::milliseconds timeout) {
  // A thread waiting for its own end would only run out the time.
  if (GuestThread::Current() == this) return false;
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [this] { return ended_.load(); });
}

void GuestThread::JoinEnded() {
  std::lock_guard lock(host_mutex_);
  // Joins the host thread only once the guest has ended, so the wait is short; a second call finds
  // it no longer joinable.
  if (!ended() || !host_.joinable() || host_.get_id() == std::this_thread::get_id()) return;
  host_.join();
}

uint64_t GuestThread::cpu_nanoseconds() const {
  std::lock_guard lock(host_mutex_);
  if (ended() || !host_.joinable()) return 0;
  // The handle stays valid: the host thread is neither joined nor detached
  // while a caller holds this object.
  auto handle = const_cast<std::thread&>(host_).native_handle();
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
#if defined(__MINGW32__)
  // Under winpthreads the native handle is a pthread_t, not the thread's
  // Windows handle.
  const HANDLE thread = pthread_gethandle(handle);
#else
  const HANDLE thread = reinterpret_cast<HANDLE>(handle);
#endif
  if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return 0;
  const auto ticks = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return (ticks(kernel) + ticks(user)) * 100;  // 100 ns units
#else
  clockid_t clock;
  timespec now{};
  if (pthread_getcpuclockid(handle, &clock) != 0 || clock_gettime(clock, &now) != 0) return 0;
  return uint64_t(now.tv_sec) * 1'000'000'000ull + uint64_t(now.tv_nsec);
#endif
}

// Waits as long as the thread keeps using processor time, up to `limit`, and gives up once it has
// looked idle for `stall`. True means it ended.
bool GuestThread::JoinWhileWorking(std::chrono::milliseconds stall, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kSlice = std::chrono::milliseconds(50);
  const Clock::time_point start = Clock::now();
  Clock::time_point since = start;  // the last moment it was seen working
  uint64_t cpu = cpu_nanoseconds();
  for (;;) {
    const auto left = limit - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    // Waits in slices of at most 50 ms: with a limit of 120 ms and no delays, 50, 50 and then 20.
    if (Join(std::clamp(left, std::chrono::milliseconds(0), kSlice))) return true;
    const Clock::time_point now = Clock::now();
    // Working: it used at least a twentieth of the time since it was last
    // seen working. A thread blocked in a wait uses none; one that is only
    // short of a core on a loaded machine still gets its share.
    const uint64_t used = cpu_nanoseconds();
    const auto idle_ns = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now - since).count());
    // Over 50 ms the thread must have used at least 2.5 ms. On a miss neither mark moves, so the
    // next test covers the longer span. The first comparison also keeps the subtraction from
    // wrapping, as the time reads 0 once the thread has ended.
    if (used > cpu && (used - cpu) * 20 >= idle_ns) {
      cpu = used;
      since = now;
      NoteCloseProgress();  // a close waiting on it is not stuck
    }
    // The last look catches a thread that ended after the slice ran out.
    if (now - since >= stall || now - start >= limit) return Join(std::chrono::milliseconds(0));
  }
}

bool GuestThread::Abandon() {
  std::lock_guard lock(mutex_);
  // An ended thread has already settled its stack, so there is nothing to abandon.
  if (ended_.load()) return false;
  abandoned_ = true;
  return true;
}

bool GuestThread::abandoned() const {
  std::lock_guard lock(mutex_);
  return abandoned_;
}

}  // namespace rex::kernel
