#pragma once
// The record through which a launcher task on the worker thread and the
// interface meet: byte counts, a cancel flag and a short phrase saying what
// the task does.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace zt::launcher {

struct TaskProgress {
  std::atomic<int64_t> done{0};   // bytes processed so far
  std::atomic<int64_t> total{0};  // bytes expected; 0 = unknown
  std::atomic<bool> cancel{false};
  std::mutex stepMutex;  // guards step
  std::string step;      // UTF-8; empty = nothing said
};

void SetProgressStep(TaskProgress& progress, std::string text);
std::string GetProgressStep(TaskProgress& progress);

// Helpers for tasks, which may be given no progress record: then nothing is
// reported and nothing can cancel them.
inline bool IsCancelled(const TaskProgress* progress) { return progress != nullptr && progress->cancel.load(); }
inline void AddProgress(TaskProgress* progress, uint64_t bytes) {
  if (progress) progress->done.fetch_add(static_cast<int64_t>(bytes));
}

}  // namespace zt::launcher
