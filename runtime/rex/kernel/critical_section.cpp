#include "runtime/rex/kernel/critical_section.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "runtime/rex/guest_error.h"
#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/memory/memory.h"

namespace rex::kernel {
namespace {

constexpr uint32_t kFree = 0xFFFFFFFF;  // lock count -1
constexpr uint32_t kLockCount = offsetof(XRtlCriticalSection, lock_count);
constexpr uint32_t kRecursion = offsetof(XRtlCriticalSection, recursion_count);
constexpr uint32_t kOwner = offsetof(XRtlCriticalSection, owning_thread);

// Contended enters sleep in one of a fixed set of buckets chosen by the
// record's address; a leave wakes the bucket's sleepers, which re-check.
// A sleeper counts itself before it checks the lock under the bucket's
// mutex, and a leave frees the lock before it reads the count (both with a
// full fence between), so an uncontended leave never takes the mutex and
// no wake-up is lost.
struct Bucket {
  std::mutex mutex;
  std::condition_variable cv;
  std::atomic<int> sleepers = 0;
};
Bucket g_buckets[64];

Bucket& BucketOf(uint32_t address) { return g_buckets[(address >> 2) % 64]; }

bool TryTake(const Memory& memory, uint32_t address, uint32_t tid) {
  uint32_t expected = kFree;
  if (!memory.AtomicCompareExchange32(address + kLockCount, expected, 0)) return false;
  memory.AtomicStore32(address + kOwner, tid);
  memory.Write<int32_t>(address + kRecursion, 1);
  return true;
}

bool EnterRecursive(const Memory& memory, uint32_t address, uint32_t tid) {
  if (memory.AtomicLoad32(address + kOwner) != tid) return false;
  memory.Write<int32_t>(address + kRecursion, memory.Read<int32_t>(address + kRecursion) + 1);
  memory.AtomicAdd32(address + kLockCount, 1);
  return true;
}

}  // namespace

void RtlInitializeCriticalSection(const Memory& memory, uint32_t address) {
  auto* cs = memory.View<XRtlCriticalSection>(address);
  std::memset(cs, 0, sizeof(*cs));
  cs->type = 1;  // a synchronisation object
  cs->lock_count = -1;
}

bool RtlTryEnterCriticalSection(const Memory& memory, uint32_t address) {
  memory.View<XRtlCriticalSection>(address);  // checks the whole record
  uint32_t tid = CurrentThreadId();
  return EnterRecursive(memory, address, tid) || TryTake(memory, address, tid);
}

void RtlEnterCriticalSection(const Memory& memory, uint32_t address) {
  memory.View<XRtlCriticalSection>(address);
  uint32_t tid = CurrentThreadId();
  if (EnterRecursive(memory, address, tid)) return;
  GuestThread* self = GuestThread::Current();
  Bucket& bucket = BucketOf(address);
  while (!TryTake(memory, address, tid)) {
    if (self != nullptr) self->SetWaitingOn(&bucket.mutex, &bucket.cv);
    bool stopping = false;
    {
      std::unique_lock lock(bucket.mutex);
      bucket.sleepers.fetch_add(1);
      std::atomic_thread_fence(std::memory_order_seq_cst);
      bucket.cv.wait(lock, [&] {
        stopping = self != nullptr && self->stop_requested();
        return stopping || memory.AtomicLoad32(address + kLockCount) == kFree;
      });
      bucket.sleepers.fetch_sub(1);
    }
    if (self != nullptr) self->SetWaitingOn(nullptr, nullptr);
    if (stopping) ExitCurrentThread(self->stop_exit_code());
  }
}

void RtlLeaveCriticalSection(const Memory& memory, uint32_t address) {
  memory.View<XRtlCriticalSection>(address);
  uint32_t tid = CurrentThreadId();
  uint32_t owner = memory.AtomicLoad32(address + kOwner);
  if (owner != tid) {
    ReportGuestError("critical section",
                     GuestError(fmt::format("thread {} leaves 0x{:08X}, which thread {} owns", tid, address, owner)));
    return;
  }
  int32_t recursion = memory.Read<int32_t>(address + kRecursion) - 1;
  if (recursion > 0) {
    memory.Write<int32_t>(address + kRecursion, recursion);
    memory.AtomicAdd32(address + kLockCount, uint32_t(-1));
    return;
  }
  memory.Write<int32_t>(address + kRecursion, 0);
  memory.AtomicStore32(address + kOwner, 0);
  Bucket& bucket = BucketOf(address);
  memory.AtomicStore32(address + kLockCount, kFree);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (bucket.sleepers.load() > 0) {
    // A sleeper that counted itself is either still before its check,
    // which now sees the lock free, or waiting: the mutex orders the wake.
    { std::lock_guard lock(bucket.mutex); }
    bucket.cv.notify_all();
  }
}

}  // namespace rex::kernel
