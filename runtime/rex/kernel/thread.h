#pragma once
// Guest threads: host threads with their own register context and guest
// stack. The entry is a console function address (run through the function
// table with the parameter in r3, its r3 the exit code) or a host function.
// A thread is waitable: signalled once it has ended.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "runtime/rex/kernel/object.h"
#include "runtime/rex/kernel/status.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class Memory;
class FunctionTable;
}  // namespace rex

namespace rex::kernel {

// Exit code of a thread ended by a reported guest error.
inline constexpr uint32_t kFaultExitCode = 0xC0000005;

// Thrown to end the current guest thread; caught at the thread's top.
struct ThreadExit {
  uint32_t exit_code;
};

// Ends the calling guest thread with `exit_code` (unwinding its C++ frames).
[[noreturn]] void ExitCurrentThread(uint32_t exit_code);

// A non-zero id of the calling thread, stable for its life; guest threads
// report their GuestThread::id(), other host threads an id of their own.
uint32_t CurrentThreadId();

struct ThreadParams {
  uint32_t stack_size = 0;   // 0: the default
  uint32_t entry = 0;        // console function address, or
  std::function<uint32_t(PPCContext&)> host_entry;  // a host entry
  uint32_t parameter = 0;    // r3 of the entry
  bool suspended = false;    // wait for Resume before running
  std::string name;
};

class GuestThread : public WaitableObject {
 public:
  // Makes the thread (running unless suspended); null with `error` set when
  // no stack can be had or the host refuses a thread.
  static std::shared_ptr<GuestThread> Create(Memory& memory, const FunctionTable& functions,
                                             ThreadParams params, std::string* error);
  ~GuestThread() override;

  // The guest thread that is running the caller, null on other threads.
  static GuestThread* Current();

  uint32_t id() const { return id_; }
  const std::string& name() const { return name_; }
  PPCContext& context() { return context_; }
  GuestStackRange stack() const { return stack_; }

  // kStillActive while the thread has not ended.
  uint32_t exit_code() const { return exit_code_.load(std::memory_order_acquire); }
  bool ended() const { return ended_.load(std::memory_order_acquire); }

  // Lowers the suspend count; the thread starts when it reaches 0. Gives
  // the count before the call.
  uint32_t Resume();

  // Hints, kept and reported (the host schedules freely). SetProcessor
  // gives the previous processor, -1 for a processor outside 0..5.
  int32_t SetProcessor(int32_t processor);
  int32_t processor() const { return processor_.load(); }
  void SetPriority(int32_t priority) { priority_ = priority; }
  int32_t priority() const { return priority_.load(); }

  // Asks the thread to end: it leaves at its next call by address, wait or
  // kernel call with exit code `exit_code`; a waiting thread wakes at once.
  void RequestStop(uint32_t exit_code = 0);
  bool stop_requested() const { return stop_.load(std::memory_order_acquire); }
  uint32_t stop_exit_code() const { return stop_code_.load(std::memory_order_acquire); }

  // Waits for the thread's end; false when `timeout` passed first.
  bool Join(std::chrono::milliseconds timeout);
  // Waits for the thread's end for as long as it makes progress (uses CPU
  // time): false once it has gone `stall` without, or `limit` has passed.
  // A loaded machine slows a working thread but does not stop it.
  bool JoinWhileWorking(std::chrono::milliseconds stall, std::chrono::milliseconds limit);
  // CPU time the host thread has used (ns); 0 once it has ended or when the
  // system does not say.
  uint64_t cpu_nanoseconds() const;
  // Joins the host thread once the thread has ended (what it does after
  // that is short), so that a process ending without its destructors
  // leaves no host thread unjoined. Does nothing before the end, on the
  // thread itself, or once joined.
  void JoinEnded();
  // The closer gave up on the thread and frees what it shares: when the
  // thread ends later it frees nothing (its guest stack stays). False when
  // it had ended already (and freed its stack).
  bool Abandon();
  bool abandoned() const;

  // Called by waits: the condition variable this thread sleeps on, so that
  // RequestStop can wake it (null when it leaves the wait).
  void SetWaitingOn(std::mutex* mutex, std::condition_variable* cv);

 protected:
  bool IsSignaledLocked() const override { return ended_.load(); }

 private:
  GuestThread(Memory& memory, const FunctionTable& functions, ThreadParams params);
  void Run();

  Memory& memory_;
  ThreadParams params_;
  std::string name_;
  uint32_t id_;
  GuestStackRange stack_{};
  PPCContext context_;
  std::atomic<uint32_t> exit_code_{kStillActive};
  std::atomic<bool> ended_{false};
  std::atomic<bool> stop_{false};
  std::atomic<uint32_t> stop_code_{0};
  std::atomic<int32_t> processor_{0};
  std::atomic<int32_t> priority_{0};
  // Suspend count and the start gate, under mutex_.
  uint32_t suspend_count_ = 0;
  std::condition_variable start_cv_;
  // The wait this thread is in, for RequestStop.
  std::mutex waiting_mutex_;
  std::mutex* waiting_on_mutex_ = nullptr;
  std::condition_variable* waiting_on_cv_ = nullptr;
  std::shared_ptr<GuestThread> self_;  // held while the host thread runs
  bool abandoned_ = false;             // under mutex_
  mutable std::mutex host_mutex_;      // the host thread's join against its other uses
  std::thread host_;
};

}  // namespace rex::kernel
