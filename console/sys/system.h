#pragma once
// The platform's system interface as the game calls it: threads, events,
// waits and critical sections over the runtime's kernel; the performance
// counter; the video mode; overlapped request queries; and the system
// requests (network start-up, screen saver, the damaged-disc message, the
// loaded module's sections, the music player's output). Arguments and
// results are the console's: handles and addresses are 32-bit console
// values, and BOOL results are 1 or 0.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/cvar.h"
#include "runtime/rex/memory/be.h"

REX_DECLARE_FLAG(int32_t, console_language);

namespace rex {
struct PPCContext;
}
namespace rex::system {
class KernelState;
}

namespace zt::console {

// The current kernel state; a reported GuestError when there is none.
rex::system::KernelState& Kernel();

// Creation flag of SysCreateThread: start suspended.
inline constexpr uint32_t kCreateSuspended = 4;

// A guest thread running `entry`(`parameter`); 0 when it cannot be made
// (no function at `entry`, no stack, no host thread). Writes the thread's
// id to `id_out` when it is not 0.
uint32_t SysCreateThread(rex::PPCContext& ctx, uint32_t attributes, uint32_t stack_size, uint32_t entry,
                         uint32_t parameter, uint32_t flags, uint32_t id_out);
// The pseudo handle that names the calling thread.
inline constexpr uint32_t kCurrentThreadHandle = 0xFFFFFFFEu;
// The previous processor, -1 for a bad handle or processor.
int32_t SysSetThreadProcessor(rex::PPCContext& ctx, uint32_t thread, int32_t processor);
uint32_t SysSetThreadPriority(rex::PPCContext& ctx, uint32_t thread, int32_t priority);
// The suspend count before the call, 0xFFFFFFFF for a bad handle.
uint32_t SysResumeThread(rex::PPCContext& ctx, uint32_t thread);
// Writes the exit code (259 while the thread runs).
uint32_t SysGetExitCodeThread(rex::PPCContext& ctx, uint32_t thread, uint32_t code_out);
uint32_t SysCloseHandle(rex::PPCContext& ctx, uint32_t handle);
uint32_t SysGetCurrentThreadId(rex::PPCContext& ctx);
// An event (auto-reset unless `manual_reset`); the name is not used.
uint32_t SysCreateEvent(rex::PPCContext& ctx, uint32_t attributes, uint32_t manual_reset, uint32_t initial_state,
                        uint32_t name);
uint32_t SysSetEvent(rex::PPCContext& ctx, uint32_t event);
// 0 when signalled (an auto-reset event's signal is taken), 258 after the
// time-out, 0xFFFFFFFF for a handle that cannot be waited on. A time-out
// of 0xFFFFFFFF waits for ever.
uint32_t SysWaitForSingleObject(rex::PPCContext& ctx, uint32_t handle, uint32_t timeout_ms);

// Critical sections on 28-byte console records, recursive per thread.
void RtlInitializeCriticalSection(rex::PPCContext& ctx, uint32_t section);
void RtlEnterCriticalSection(rex::PPCContext& ctx, uint32_t section);
void RtlLeaveCriticalSection(rex::PPCContext& ctx, uint32_t section);

// Both write a 64-bit value and answer 1: the counter's frequency, and the
// performance counter itself (not milliseconds, despite the name).
uint32_t SysQueryPerformanceFrequency(rex::PPCContext& ctx, uint32_t frequency_out);
uint32_t SysGetTickCount(rex::PPCContext& ctx, uint32_t counter_out);

// The kernel's time-stamp record, one word at a time: +16 is the tick count
// in milliseconds (the runtime clock, wrapping at 32 bits); the record's
// other words read as 0.
inline constexpr uint32_t kKernelTickCountField = 16;
uint32_t SysReadKernelDataField(rex::PPCContext& ctx, uint32_t offset);

// The record XGetVideoMode fills.
struct VideoMode {
  rex::be<uint32_t> display_width;    // +0
  rex::be<uint32_t> display_height;   // +4
  rex::be<uint32_t> interlaced;       // +8
  rex::be<uint32_t> widescreen;       // +12
  rex::be<uint32_t> high_definition;  // +16
  rex::be<float> refresh_rate;        // +20
  rex::be<uint32_t> video_standard;   // +24
  rex::be<uint32_t> reserved[5];
};
static_assert(sizeof(VideoMode) == 48);
static_assert(offsetof(VideoMode, widescreen) == 12);
static_assert(offsetof(VideoMode, high_definition) == 16);
static_assert(offsetof(VideoMode, refresh_rate) == 20);

void XGetVideoMode(rex::PPCContext& ctx, uint32_t mode_out);

// Overlapped block queries: 996 while the request is pending, else the
// extended error word.
uint32_t SysGetOverlappedExtendedError(rex::PPCContext& ctx, uint32_t overlapped);
// While pending: 996, or with `wait` the call waits for the completion.
// Once finished: writes the count word and answers the status.
uint32_t SysGetOverlappedResult(rex::PPCContext& ctx, uint32_t overlapped, uint32_t count_out, uint32_t wait);
// Requests complete promptly here: a cancel waits for the pending request
// and answers 0.
uint32_t SysCancelOverlapped(rex::PPCContext& ctx, uint32_t overlapped);

uint32_t LiveStartNetworking(rex::PPCContext& ctx);
// 0 switches the screen saver off and resets the inactivity timer.
void SysEnableScreenSaver(rex::PPCContext& ctx, uint32_t enable);
// Shows the damaged-disc message and leaves the game; never returns.
[[noreturn]] void SysShowDirtyDiscErrorUI(rex::PPCContext& ctx, uint32_t user);

// The loaded program: its handle (its base address) for no name or
// "default.xex"; 0 otherwise or before a program is known.
uint32_t SysGetModuleHandle(rex::PPCContext& ctx, uint32_t name);
// The address and size of the named section of the module; 0 when there
// is no such section.
uint32_t SysGetModuleSection(rex::PPCContext& ctx, uint32_t module, uint32_t name, uint32_t data_out,
                             uint32_t size_out);

// The music player's output request (callback, context, enable, flags):
// the platform has no music player, so nothing is registered; answers 0.
uint32_t SysSetMusicPlayerOutput(rex::PPCContext& ctx, uint32_t callback, uint32_t context, uint32_t enable,
                                 uint32_t flags);

// The console's language code (1 English, 2 Japanese, 3 German, 4 French,
// 5 Spanish, 6 Italian, ...): the runtime flag console_language.
uint32_t SysGetConsoleLocale(rex::PPCContext& ctx);

}  // namespace zt::console
