/*
 * Builds the message of a console memory fault and writes caught errors to the log.
 */
#include "runtime/rex/guest_error.h"

#include <fmt/format.h>

#include "runtime/rex/logging.h"

namespace rex {

GuestAccessError::GuestAccessError(uint32_t address, uint32_t size, const char* what)
    : GuestError(fmt::format("console memory access at 0x{:08X} ({} bytes): {}", address, size, what)),
      address_(address),
      size_(size) {}

void ReportGuestError(const std::string& where, const std::exception& error) {
  // Registers the category if it has no logger yet, so an early error finds one.
  if (GetLoggerRaw("core") == nullptr) RegisterLogCategory("core");
  REX_CORE_ERROR("[rex] {}: {}", where, error.what());
}

}  // namespace rex
