/*
 * Answers the game's system calls with the runtime's own objects: a handle is looked up in the
 * kernel's object table, the host object does the work, and results go back as plain return values
 * or as words written to console addresses. Calls that need the kernel get it from Kernel(), which
 * throws when there is none, so they use the reference without a test. The overlapped queries
 * share one status word in the game's block: it reads 997 while a request is pending, and asking,
 * waiting and cancelling all go by it. The module calls take the platform's module first and the
 * runtime's second.
 */
#include "console/sys/system.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <thread>

#include "console/platform.h"
#include "console/sys/status.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/guest_error.h"
#include "runtime/rex/kernel/critical_section.h"
#include "runtime/rex/kernel/event.h"
#include "runtime/rex/kernel/overlapped.h"
#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/runtime.h"
#include "runtime/rex/system/kernel_state.h"

REX_FLAG(int32_t, console_language, 1, "Console",
         "The console's language code (1 English, 2 Japanese, 3 German, 4 French, 5 Spanish, 6 Italian)");

namespace zt::console {
namespace {

using rex::kernel::XOverlapped;

// Empty when the handle does not name a thread, which callers must test. The shared pointer keeps
// the thread object alive for the rest of the call, even if another thread closes the handle
// meanwhile.
std::shared_ptr<rex::kernel::GuestThread> ThreadOf(uint32_t handle) {
  return Kernel().objects().GetAs<rex::kernel::GuestThread>(handle);
}

void WriteWordIf(const rex::Memory& memory, uint32_t address, uint32_t value) {
  if (address != 0) memory.Write<uint32_t>(address, value);
}

uint32_t OverlappedStatus(const rex::Memory& memory, uint32_t overlapped) {
  memory.View<XOverlapped>(overlapped);
  // Loaded atomically because the request may be finished by another thread while this one polls.
  return memory.AtomicLoad32(overlapped + offsetof(XOverlapped, result));
}

// Waits, without holding up a stop request, until the request finishes.
uint32_t WaitForCompletion(rex::PPCContext& ctx, uint32_t overlapped) {
  uint32_t status;
  while ((status = OverlappedStatus(*ctx.memory, overlapped)) == kErrorIoPending) {
    // Checked on every round: a request that is never completed would otherwise hold this thread
    // here through a stop.
    rex::CheckStop(ctx);
    // Gives the processor away between polls; a completion is therefore noticed about a
    // millisecond late at worst in normal scheduling.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return status;
}

// The module set on the platform, else the one the runtime loaded.
std::optional<rex::loader::ProgramModule> CurrentModule() {
  if (auto module = platform().module()) return module;
  rex::system::KernelState* kernel = rex::system::kernel_state();
  // Each link can be missing before a program is loaded. The result is then nullopt, which both
  // module calls turn into 0.
  if (kernel == nullptr || kernel->runtime() == nullptr || kernel->runtime()->module() == nullptr) {
    return std::nullopt;
  }
  return *kernel->runtime()->module();
}

}  // namespace

rex::system::KernelState& Kernel() {
  rex::system::KernelState* kernel = rex::system::kernel_state();
  if (kernel == nullptr) throw rex::GuestError("a platform call was made with no kernel state");
  return *kernel;
}

uint32_t SysCreateThread(rex::PPCContext& ctx, uint32_t /*attributes*/, uint32_t stack_size, uint32_t entry,
                         uint32_t parameter, uint32_t flags, uint32_t id_out) {
  rex::system::KernelState& kernel = Kernel();
  // Tested before anything is created, so a bad entry address fails the call here instead of
  // giving a thread with nothing to run.
  if (kernel.functions().Find(entry) == nullptr) {
    REX_CORE_ERROR("[console] SysCreateThread: no function at 0x{:08X}", entry);
    return 0;
  }
  rex::kernel::ThreadParams params;
  params.stack_size = stack_size;
  params.entry = entry;
  params.parameter = parameter;
  // Only this bit of the flags is looked at: flags 5 gives 5 & 4 = 4, so the thread starts
  // suspended, while flags 1 gives 0 and it does not.
  params.suspended = (flags & kCreateSuspended) != 0;
  std::string error;
  std::shared_ptr<rex::kernel::GuestThread> thread;
  uint32_t handle = kernel.CreateThread(std::move(params), &error, &thread);
  if (handle == 0) {
    REX_CORE_ERROR("[console] SysCreateThread: {}", error);
    return 0;
  }
  // Reached only on success; both failure paths leave the word at id_out as it was.
  WriteWordIf(*ctx.memory, id_out, thread->id());
  return handle;
}

int32_t SysSetThreadProcessor(rex::PPCContext& /*ctx*/, uint32_t thread, int32_t processor) {
  // The pseudo handle stands for the caller, so it is handled before the table lookup. Current()
  // may be null, which gives the same -1 as a bad handle.
  if (thread == kCurrentThreadHandle) {
    rex::kernel::GuestThread* self = rex::kernel::GuestThread::Current();
    return self ? self->SetProcessor(processor) : -1;
  }
  auto t = ThreadOf(thread);
  return t ? t->SetProcessor(processor) : -1;
}

uint32_t SysSetThreadPriority(rex::PPCContext& /*ctx*/, uint32_t thread, int32_t priority) {
  auto t = ThreadOf(thread);
  if (!t) return 0;
  t->SetPriority(priority);
  return 1;
}

uint32_t SysResumeThread(rex::PPCContext& /*ctx*/, uint32_t thread) {
  auto t = ThreadOf(thread);
  // A count of 0 is a valid answer, so a bad handle needs a value of its own.
  return t ? t->Resume() : 0xFFFFFFFFu;
}

uint32_t SysGetExitCodeThread(rex::PPCContext& ctx, uint32_t thread, uint32_t code_out) {
  auto t = ThreadOf(thread);
  if (!t) return 0;
  // The code is optional: with code_out 0 the call still answers 1 for a valid thread.
  WriteWordIf(*ctx.memory, code_out, t->exit_code());
  return 1;
}

uint32_t SysCloseHandle(rex::PPCContext& /*ctx*/, uint32_t handle) { return Kernel().objects().Close(handle) ? 1 : 0; }

uint32_t SysGetCurrentThreadId(rex::PPCContext& /*ctx*/) { return rex::kernel::CurrentThreadId(); }

// Since the name is ignored, two calls with the same name make two separate events, and setting
// one does not wake waiters on the other.
uint32_t SysCreateEvent(rex::PPCContext& /*ctx*/, uint32_t /*attributes*/, uint32_t manual_reset,
                        uint32_t initial_state, uint32_t /*name*/) {
  return Kernel().objects().Add(std::make_shared<rex::kernel::Event>(manual_reset != 0, initial_state != 0));
}

uint32_t SysSetEvent(rex::PPCContext& /*ctx*/, uint32_t event) {
  auto e = Kernel().objects().GetAs<rex::kernel::Event>(event);
  if (!e) return 0;
  e->Set();
  return 1;
}

uint32_t SysWaitForSingleObject(rex::PPCContext& ctx, uint32_t handle, uint32_t timeout_ms) {
  auto object = Kernel().objects().GetAs<rex::kernel::WaitableObject>(handle);
  if (!object) return rex::kernel::kWaitFailed;
  // A stop is looked for before blocking, so a thread that loops on short waits meets it on its
  // next call.
  rex::CheckStop(ctx);
  return object->WaitMs(timeout_ms);
}

void RtlInitializeCriticalSection(rex::PPCContext& ctx, uint32_t section) {
  rex::kernel::RtlInitializeCriticalSection(*ctx.memory, section);
}

void RtlEnterCriticalSection(rex::PPCContext& ctx, uint32_t section) {
  rex::kernel::RtlEnterCriticalSection(*ctx.memory, section);
}

void RtlLeaveCriticalSection(rex::PPCContext& ctx, uint32_t section) {
  rex::kernel::RtlLeaveCriticalSection(*ctx.memory, section);
}

uint32_t SysQueryPerformanceFrequency(rex::PPCContext& ctx, uint32_t frequency_out) {
  ctx.memory->Write<uint64_t>(frequency_out, rex::QueryPerformanceFrequency());
  return 1;
}

uint32_t SysGetTickCount(rex::PPCContext& ctx, uint32_t counter_out) {
  ctx.memory->Write<uint64_t>(counter_out, rex::QueryPerformanceCounter());
  return 1;
}

uint32_t SysReadKernelDataField(rex::PPCContext&, uint32_t offset) {
  if (offset != kKernelTickCountField) return 0;
  // Whole milliseconds, rounded down: 2,500,900,000 ns gives 2500. The cast keeps the low 32 bits,
  // so the count starts again from 0 after about 49.7 days and intervals must be taken by unsigned
  // subtraction.
  return uint32_t(rex::MonotonicNanoseconds() / 1'000'000);
}

void XGetVideoMode(rex::PPCContext& ctx, uint32_t mode_out) {
  VideoModeInfo info = platform().video_mode();
  // The whole record is replaced before the fields are set, because the reserved words are not
  // assigned below and would otherwise keep whatever the game's buffer held.
  VideoMode* mode = ctx.memory->View<VideoMode>(mode_out);
  *mode = VideoMode{};
  mode->display_width = info.width;
  mode->display_height = info.height;
  mode->interlaced = 0;
  mode->widescreen = info.widescreen ? 1 : 0;
  mode->high_definition = info.high_definition ? 1 : 0;
  mode->refresh_rate = info.refresh_rate;
  mode->video_standard = 1;
}

uint32_t SysGetOverlappedExtendedError(rex::PPCContext& ctx, uint32_t overlapped) {
  // The game is told 996, not the 997 in the block. The extended word is read only after the
  // request is seen to have ended.
  if (OverlappedStatus(*ctx.memory, overlapped) == kErrorIoPending) return kErrorIoIncomplete;
  return ctx.memory->Read<uint32_t>(overlapped + offsetof(XOverlapped, extended_error));
}

uint32_t SysGetOverlappedResult(rex::PPCContext& ctx, uint32_t overlapped, uint32_t count_out, uint32_t wait) {
  uint32_t status = OverlappedStatus(*ctx.memory, overlapped);
  if (status == kErrorIoPending) {
    // A plain poll leaves count_out untouched, so the game must not use the count after a 996.
    if (wait == 0) return kErrorIoIncomplete;
    status = WaitForCompletion(ctx, overlapped);
  }
  // Read after the status has left 997, since the count belongs to a finished request. It is
  // written for a failed request too; the returned status tells the two apart.
  WriteWordIf(*ctx.memory, count_out, ctx.memory->Read<uint32_t>(overlapped + offsetof(XOverlapped, length)));
  return status;
}

uint32_t SysCancelOverlapped(rex::PPCContext& ctx, uint32_t overlapped) {
  // Nothing may complete the block after the caller has cleared it for
  // its next request.
  WaitForCompletion(ctx, overlapped);
  // Answers 0 whatever the request's own result was; that result stays in the block.
  return kErrorSuccess;
}

uint32_t LiveStartNetworking(rex::PPCContext& /*ctx*/) { return kErrorSuccess; }

void SysEnableScreenSaver(rex::PPCContext& /*ctx*/, uint32_t enable) { platform().SetScreenSaver(enable != 0); }

void SysShowDirtyDiscErrorUI(rex::PPCContext& /*ctx*/, uint32_t user) {
  const std::string message = platform().dirty_disc_message();
  if (message.empty()) {
    REX_CORE_CRITICAL(
        "[console] A game file could not be read: the game files may be damaged or incomplete. The game will now "
        "close (user {}).",
        user);
  } else {
    REX_CORE_CRITICAL("[console] {} The game will now close (user {}).", message, user);
  }
  // With a handler set, the handler does the reporting and may return; the thread exit after it is
  // what keeps this call from returning to the game.
  if (Platform::DirtyDiscHandler handler = platform().dirty_disc_handler()) {
    handler(user);
    rex::kernel::ExitCurrentThread(0);
  }
  // Without a handler the game is ended here with a text for the player. A platform message gets
  // the closing sentence added after a blank line; an empty one is replaced by the general text.
  EndGameWithMessage(message.empty() ? std::string("A game file could not be read: the game files may be damaged or "
                                                   "incomplete.\n\nThe game will now close.")
                                     : message + "\n\nThe game will now close.");
}

uint32_t SysGetModuleHandle(rex::PPCContext& ctx, uint32_t name) {
  std::optional<rex::loader::ProgramModule> module = CurrentModule();
  if (!module) return 0;
  if (name != 0) {
    std::string text = ctx.memory->ReadCString(name, 260);
    // The length is compared first because std::equal reads as many characters of the literal as
    // the text has. "DEFAULT.XEX" matches, having 11 characters and no regard to case;
    // "game:\default.xex" has 17 and gives 0.
    if (text.size() != 11 || !std::equal(text.begin(), text.end(), "default.xex", [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
      return 0;
    }
  }
  return module->base;
}

uint32_t SysGetModuleSection(rex::PPCContext& ctx, uint32_t module_handle, uint32_t name, uint32_t data_out,
                             uint32_t size_out) {
  std::optional<rex::loader::ProgramModule> module = CurrentModule();
  // The handle must be the base address that SysGetModuleHandle returns, as only the one loaded
  // program can be searched.
  if (!module || module_handle != module->base || name == 0) return 0;
  std::optional<rex::loader::SectionRange> section = module->FindSection(ctx.memory->ReadCString(name, 64));
  if (!section) return 0;
  // Either output may be left out with address 0; on a failed lookup neither is written.
  WriteWordIf(*ctx.memory, data_out, section->address);
  WriteWordIf(*ctx.memory, size_out, section->size);
  return 1;
}

uint32_t SysSetMusicPlayerOutput(rex::PPCContext& /*ctx*/, uint32_t callback, uint32_t /*context*/, uint32_t enable,
                                 uint32_t /*flags*/) {
  REX_CORE_DEBUG("[console] music player output {} for callback 0x{:08X}: no music player", enable ? "on" : "off",
                 callback);
  return kErrorSuccess;
}

// The flag's value goes to the game as it stands, without a range check here.
uint32_t SysGetConsoleLocale(rex::PPCContext& /*ctx*/) { return uint32_t(FLAG_console_language.get()); }

}  // namespace zt::console
