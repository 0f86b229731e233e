/*
 * Answers the game's requests for system panels without drawing any. The sign-in, marketplace,
 * achievements and gamer-card calls only log and return 0, the device selector finishes its
 * request within the call, and the launch call passes the path to the platform and then ends the
 * calling thread.
 */
#include "console/sys/system_ui.h"

#include <string>

#include "console/platform.h"
#include "console/sys/completions.h"
#include "console/sys/content.h"
#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace zt::console {
namespace {

uint32_t NotAvailable(const char* panel, uint32_t user) {
  REX_CORE_INFO("[console] the {} panel is not available in this edition (user {})", panel, user);
  return 0;
}

// A console text of at most `limit` bytes (the launch path).
std::string GuestText(const rex::Memory& memory, uint32_t address, uint32_t limit) {
  std::string text;
  if (address == 0) return text;
  // The limit ends the loop for a text with no terminator; such a text is cut at `limit` bytes.
  // Address 0 has already given an empty text.
  for (uint32_t i = 0; i < limit; ++i) {
    char c = char(memory.Read<uint8_t>(address + i));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

}  // namespace

uint32_t SysShowSigninUI(rex::PPCContext& /*ctx*/, uint32_t panes, uint32_t /*flags*/) {
  REX_CORE_INFO("[console] the sign-in panel is not available in this edition ({} panes)", panes);
  return 0;
}

uint32_t SysShowMarketplaceUI(rex::PPCContext& /*ctx*/, uint32_t user, uint32_t /*kind*/, uint32_t /*offer_high*/,
                              uint32_t /*offer_low*/) {
  return NotAvailable("marketplace", user);
}

uint32_t SysShowAchievementsUI(rex::PPCContext& /*ctx*/, uint32_t user) { return NotAvailable("achievements", user); }

uint32_t SysShowGamerCardUI(rex::PPCContext& /*ctx*/, uint32_t user, uint64_t /*xuid*/) {
  return NotAvailable("gamer card", user);
}

uint32_t SysShowDeviceSelectorUI(rex::PPCContext& ctx, uint32_t /*user*/, uint32_t /*content_type*/,
                                 uint32_t /*flags*/, uint64_t /*bytes_requested*/, uint32_t device_out,
                                 uint32_t overlapped) {
  // Written before the block is completed, because a game thread waiting on the block may read the
  // device id as soon as it sees the result.
  if (device_out != 0) ctx.memory->Write<uint32_t>(device_out, kContentDevice);
  return AnswerNow(overlapped, 0);
}

void SysLaunchNewImage(rex::PPCContext& ctx, uint32_t path, uint32_t /*flags*/) {
  std::string text = GuestText(*ctx.memory, path, 260);
  REX_CORE_INFO("[console] launch of {} requested: the game ends", text);
  // The handler is optional and runs on the calling guest thread, so it has to return before the
  // exit below can end that thread.
  if (Platform::LaunchHandler handler = platform().launch_handler()) handler(text);
  rex::kernel::ExitCurrentThread(0);
}

}  // namespace zt::console
