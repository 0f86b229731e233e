#pragma once
// Abandoning a module operation: a register past its file's limit throws
// ModuleAbandon with the error code; ModuleRunGuarded, where the module's
// caller would set its jump buffer, runs an operation through the table,
// catches that alone, stores the code in the context and answers 1.
// Nothing but the abandon is caught, so a bad address still ends the
// guest thread with its report.
#include <cstdint>
#include <string>

#include "runtime/rex/guest_error.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::objects {

// The codes of an abandoned operation.
inline constexpr uint32_t kModuleAbandonFile2 = 28;
inline constexpr uint32_t kModuleAbandonFile1 = 29;
inline constexpr uint32_t kModuleAbandonFile3 = 30;

class ModuleAbandon : public rex::GuestError {
 public:
  explicit ModuleAbandon(uint32_t code)
      : rex::GuestError("object module operation abandoned with code " + std::to_string(code)), code_(code) {}
  uint32_t code() const { return code_; }

 private:
  uint32_t code_;
};

// Runs the function at `function` with up to four arguments: 0 when it
// returns, 1 when it was abandoned (the code then in the context's error
// code word).
uint32_t ModuleRunGuarded(rex::PPCContext& ctx, uint32_t context, uint32_t function, uint32_t a = 0, uint32_t b = 0,
                          uint32_t c = 0, uint32_t d = 0);

}  // namespace zt::guest::objects
