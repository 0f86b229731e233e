#pragma once
// The one answer to a file, sound or resource that cannot be read or made:
// the system's damaged-disc message, and no return. On the main thread the
// screen keeps presenting black frames while a second thread shows the
// message; on any other thread the message is shown from there.
#include <cstdint>
#include <string_view>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::core {

// `text` names the failure at the call site (a console address); it is
// neither shown nor kept.
[[noreturn]] void RaiseFatalError(rex::PPCContext& ctx, uint32_t text);
[[noreturn]] void FatalDiscError(rex::PPCContext& ctx);
// Names a game file that stops the game and what is wrong with it
// (`failure`: "cannot be opened", "is cut short: ...", "is refused: ..."),
// in one error line before the damaged-disc message, which names neither.
// For a file of a name this build chose for want of the release data (a
// player's own copy has no such file) the line and the message say so.
void LogDamagedFile(std::string_view path, std::string_view failure);
// LogDamagedFile, then the damaged-disc error.
[[noreturn]] void DamagedFileError(rex::PPCContext& ctx, std::string_view path, std::string_view failure);
// Thread entry that shows the damaged-disc message.
uint32_t DirtyDiscThread(rex::PPCContext& ctx, uint32_t parameter);

}  // namespace zt::guest::core
