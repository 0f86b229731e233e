#pragma once
// The job thread record: one background job at a time (loading, content
// rescan, progress load and save). A job starts only while the record is
// idle; when its entry returns the record shows it finished until someone
// releases it.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/kernel/critical_section.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::core {

enum ThreadRecordState : uint32_t {
  kJobIdle = 0,
  kJobRunning = 1,
  kJobFinished = 2,
};

struct ThreadRecord {
  rex::be<uint32_t> handle;      // +0: the job thread's handle, 0 when none
  rex::be<uint32_t> stackSize;   // +4
  rex::be<int32_t> processor;    // +8: hardware thread the job moves to
  rex::be<int32_t> priority;     // +12
  rex::kernel::XRtlCriticalSection lock;  // +16: guards the writes of state
  rex::be<uint32_t> state;       // +44: ThreadRecordState, read and written atomically
  rex::be<uint32_t> entry;       // +48: console address of the job's entry
  rex::be<uint32_t> argument;    // +52
};
static_assert(sizeof(ThreadRecord) == 56);
static_assert(offsetof(ThreadRecord, lock) == 16);
static_assert(offsetof(ThreadRecord, state) == 44);
static_assert(offsetof(ThreadRecord, entry) == 48);
static_assert(offsetof(ThreadRecord, argument) == 52);

// Sets the record to idle with its lock initialised (the game object's
// construction does this once).
void ThreadRecordInit(rex::PPCContext& ctx, uint32_t record);

// The record's state word, read atomically.
uint32_t ThreadRecordState(rex::PPCContext& ctx, uint32_t record);

// Starts `entry`(`argument`) on a new job thread. False when the record is
// not idle or still holds a handle (nothing changes then), and when the
// thread cannot be made, moved to its processor or given its priority (the
// record is idle again and no thread is left behind).
bool StartWorkerThread(rex::PPCContext& ctx, uint32_t record, uint32_t entry, uint32_t argument);

// The start routine of every job thread: runs the entry, then marks the
// record finished. Its result is the entry's, the thread's exit code.
uint32_t ThreadTrampoline(rex::PPCContext& ctx, uint32_t record);

// False while the job runs; otherwise closes the thread's handle, returns
// the record to idle and gives true.
bool ReleaseFinishedThread(rex::PPCContext& ctx, uint32_t record);

}  // namespace zt::guest::core
