/*
 * Runs one job at a time on a guest thread and tracks it through a record in guest memory.
 * StartWorkerThread moves the record from idle to running, ThreadTrampoline runs the job on the
 * new thread and marks it finished, and ReleaseFinishedThread closes the handle and makes the
 * record idle again. The starting thread and the job thread share the record, so the order in
 * which handle, entry and state are written matters.
 */
#include "game/guest/core/thread_record.h"

#include "console/exports.h"
#include "console/sys/system.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "runtime/rex/kernel/status.h"
#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/system/kernel_state.h"

namespace zt::guest::core {
namespace {

namespace addr = zt::console::addr;

constexpr uint32_t kJobStackSize = 65536;

uint32_t StateAddress(uint32_t record) { return record + offsetof(ThreadRecord, state); }
uint32_t LockAddress(uint32_t record) { return record + offsetof(ThreadRecord, lock); }

// Writers take the lock but ThreadRecordState reads without it, so the store itself has to be
// atomic too.
void StoreStateLocked(rex::PPCContext& ctx, uint32_t record, uint32_t state) {
  console::RtlEnterCriticalSection(ctx, LockAddress(record));
  ctx.memory->AtomicStore32(StateAddress(record), state);
  console::RtlLeaveCriticalSection(ctx, LockAddress(record));
}

// A thread made suspended that will not run its job: it is asked to end
// (it leaves before its start routine runs) and its handle is closed.
void DiscardSuspendedThread(rex::PPCContext& ctx, uint32_t handle) {
  // The thread object is found through its handle, so the stop request has to come before the
  // handle is closed.
  if (rex::system::KernelState* kernel = rex::system::kernel_state()) {
    if (auto thread = kernel->objects().GetAs<rex::kernel::GuestThread>(handle)) thread->RequestStop(0);
  }
  rex::Call<uint32_t>(ctx, addr::kSysCloseHandle, handle);
}

// Back to idle after a start that did not happen.
bool AbandonStart(rex::PPCContext& ctx, uint32_t record, uint32_t handle) {
  if (handle != 0) DiscardSuspendedThread(ctx, handle);
  ThreadRecord* r = ctx.memory->View<ThreadRecord>(record);
  r->handle = 0;
  r->entry = 0;
  r->argument = 0;
  // Idle is stored last: the record can be started again only once the old handle, entry and
  // argument are gone.
  StoreStateLocked(ctx, record, kJobIdle);
  return false;
}

}  // namespace

void ThreadRecordInit(rex::PPCContext& ctx, uint32_t record) {
  ThreadRecord* r = ctx.memory->View<ThreadRecord>(record);
  r->handle = 0;
  r->stackSize = kJobStackSize;
  r->processor = 0;
  r->priority = 0;
  r->entry = 0;
  r->argument = 0;
  // The lock must be initialised before the next line, which enters it.
  console::RtlInitializeCriticalSection(ctx, LockAddress(record));
  StoreStateLocked(ctx, record, kJobIdle);
}

uint32_t ThreadRecordState(rex::PPCContext& ctx, uint32_t record) {
  return ctx.memory->AtomicLoad32(StateAddress(record));
}

bool StartWorkerThread(rex::PPCContext& ctx, uint32_t record, uint32_t entry, uint32_t argument) {
  ThreadRecord* r = ctx.memory->View<ThreadRecord>(record);
  // A finished job also fails this test until ReleaseFinishedThread has returned the record to
  // idle.
  if (ThreadRecordState(ctx, record) != kJobIdle || r->handle != 0) return false;
  r->entry = entry;
  r->argument = argument;
  // Set before the thread can run. Set after the resume, it could overwrite the finished state of
  // a short job, and the record would then look busy for good.
  ctx.memory->AtomicStore32(StateAddress(record), kJobRunning);
  uint32_t stack_size = r->stackSize;
  // Created suspended, so the handle, processor and priority are in place before the job starts;
  // the trampoline reads the handle from the record.
  uint32_t handle = rex::Call<uint32_t>(ctx, addr::kSysCreateThread, 0u, stack_size,
                                        image::Read(image::kThreadTrampolineEntry), record,
                                        console::kCreateSuspended, 0u);
  r = ctx.memory->View<ThreadRecord>(record);
  r->handle = handle;
  if (handle == 0) {
    DebugPrint(ctx, image::kDebugJobNotCreated);
    return AbandonStart(ctx, record, 0);
  }
  int32_t processor = r->processor;
  int32_t priority = r->priority;
  // This call reports failure with -1, the priority call below with 0.
  if (rex::Call<int32_t>(ctx, addr::kSysSetThreadProcessor, handle, processor) == -1) {
    return AbandonStart(ctx, record, handle);
  }
  if (rex::Call<uint32_t>(ctx, addr::kSysSetThreadPriority, handle, priority) == 0) {
    return AbandonStart(ctx, record, handle);
  }
  rex::Call<uint32_t>(ctx, addr::kSysResumeThread, handle);
  return true;
}

uint32_t ThreadTrampoline(rex::PPCContext& ctx, uint32_t record) {
  ThreadRecord* r = ctx.memory->View<ThreadRecord>(record);
  // Both values are copied out before the job is called, as a release clears them.
  uint32_t entry = r->entry;
  uint32_t argument = r->argument;
  uint32_t result = rex::Call<uint32_t>(ctx, entry, argument);
  // Read before the record shows the job finished: from then on the main
  // thread may release it and clear the handle.
  uint32_t handle = ctx.memory->View<ThreadRecord>(record)->handle;
  StoreStateLocked(ctx, record, kJobFinished);
  DebugPrint(ctx, image::kDebugJobFinished, handle);
  return result;
}

bool ReleaseFinishedThread(rex::PPCContext& ctx, uint32_t record) {
  if (ThreadRecordState(ctx, record) == kJobRunning) {
    DebugPrint(ctx, image::kDebugJobRunning);
    return false;
  }
  // An idle record also gets this far: with handle 0 it skips the closing and gives true.
  uint32_t handle = ctx.memory->View<ThreadRecord>(record)->handle;
  if (handle != 0) {
    rex::StackRecord<rex::be<uint32_t>> code(ctx);
    rex::Call<uint32_t>(ctx, addr::kSysGetExitCodeThread, handle, code.address());
    // Can happen after a normal finish: the trampoline marks the record before it returns, so the
    // thread may still be on its last steps. It is logged and the release goes on, since closing a
    // handle does not stop a thread.
    if (*code.get() == rex::kernel::kStillActive) DebugPrint(ctx, image::kDebugJobStillActive);
    rex::Call<uint32_t>(ctx, addr::kSysCloseHandle, handle);
    ctx.memory->View<ThreadRecord>(record)->handle = 0;
  }
  ThreadRecord* r = ctx.memory->View<ThreadRecord>(record);
  r->entry = 0;
  r->argument = 0;
  StoreStateLocked(ctx, record, kJobIdle);
  return true;
}

}  // namespace zt::guest::core
