#pragma once
// The object module's one diagnostic path: a message formatted and routed
// by channel to the sinks that the module's owner installs (print, a report
// file through open, write and close, a fallback, and an alert hook for
// channels 0 and 3). Every check of the module that fails is reported here
// on channel 0 through the assertion format; the reporter always returns.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/crt/format.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::objects {

using rex::be;

// The sinks: console function addresses, 0 where none is installed.
struct ModuleReportSinks {
  be<uint32_t> open;      // +0 open(user, file name, 2) -> handle, 0 on failure
  be<uint32_t> close;     // +4 close(user, handle)
  be<uint32_t> write;     // +8 write(user, handle, text, length, address of a word holding length)
  be<uint32_t> user;      // +12 the first argument of every sink
  be<uint32_t> print;     // +16 print(user, format, values...); unset: nothing is formatted
  be<uint32_t> fallback;  // +20 fallback(user)
  be<uint32_t> alert;     // +24 alert(user, 1 on channel 3 else 0, 0, text)
};
static_assert(sizeof(ModuleReportSinks) == 28);
static_assert(offsetof(ModuleReportSinks, user) == 12);
static_assert(offsetof(ModuleReportSinks, print) == 16);
static_assert(offsetof(ModuleReportSinks, alert) == 24);

inline constexpr int32_t kModuleChannelCount = 15;
// The channel modes: silent, print, report file; any other calls the
// fallback.
enum ModuleChannelMode : int32_t { kModuleChannelSilent = 0, kModuleChannelPrint = 1, kModuleChannelFile = 2 };
// The bounds of a message before and after its wrap format.
inline constexpr uint32_t kModuleMessageLimit = 1022;
inline constexpr uint32_t kModuleWrappedLimit = 1023;

// Formats `format` (a console text) with `args` and routes it by channel.
void ModuleLogReport(rex::PPCContext& ctx, int32_t channel, uint32_t format, console::FormatArgs& args);

// Reports the failed check `condition` on channel 0 through the assertion
// format, with the source file and line of the check.
// The file and line are the caller's, filled in by the compiler.
void ModuleReportCheck(rex::PPCContext& ctx, std::string_view condition, const char* file = __builtin_FILE(),
                       uint32_t line = __builtin_LINE());
// Reports `condition` when `ok` is false; gives `ok`.
inline bool ModuleCheck(rex::PPCContext& ctx, bool ok, std::string_view condition, const char* file = __builtin_FILE(),
                        uint32_t line = __builtin_LINE()) {
  if (!ok) ModuleReportCheck(ctx, condition, file, line);
  return ok;
}

// As ModuleCheck, with the line that the module gives that check.
inline bool ModuleCheckAt(rex::PPCContext& ctx, bool ok, std::string_view condition, uint32_t line,
                          const char* file = __builtin_FILE()) {
  if (!ok) ModuleReportCheck(ctx, condition, file, line);
  return ok;
}

}  // namespace zt::guest::objects
