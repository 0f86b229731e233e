#pragma once
// Completion of overlapped requests that finish later: the request is
// marked pending (status 997) when it is posted, its work runs on one
// completion thread in posting order, and the kernel state then completes
// the block (count and extended error, then the status, then the event).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace rex::system {
class KernelState;
}

namespace zt::console {

struct Completion {
  uint32_t result = 0;          // the status the block ends with
  uint32_t extended_error = 0;  // the extended error word
  uint32_t length = 0;          // the count word
};

// The answer of a request that finishes at once: without an overlapped
// block its result; with one, the block completed (extended error = the
// result, count = `length`) and 997.
uint32_t AnswerNow(uint32_t overlapped, uint32_t result, uint32_t length = 0);

class Completions {
 public:
  Completions();
  // Drops the requests that have not started (at the end of the process
  // the memory they would write may be gone; Drain first to finish them)
  // and ends the thread.
  ~Completions();
  Completions(const Completions&) = delete;
  Completions& operator=(const Completions&) = delete;

  // Marks `overlapped` pending and runs `work` later; its outcome completes
  // the block through `kernel`. The kernel finishes what is posted before
  // it (and its console memory) goes away.
  void Post(rex::system::KernelState& kernel, uint32_t overlapped, std::function<Completion()> work);

  // While held, posted work waits (tests see the pending state).
  void Hold();
  void Release();
  // Waits until every posted request has completed (a held queue is let
  // go first).
  void Drain();

 private:
  struct Job {
    rex::system::KernelState* kernel;
    uint32_t overlapped;
    std::function<Completion()> work;
  };
  void Run();

  std::mutex mutex_;
  std::condition_variable cv_;
  std::condition_variable idle_cv_;
  std::deque<Job> jobs_;
  bool held_ = false;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace zt::console
