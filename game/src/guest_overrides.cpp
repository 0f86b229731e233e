#include "game/src/guest_overrides.h"

#include <mutex>

#include <fmt/format.h>

#include "runtime/rex/guest_error.h"
#include "runtime/rex/ppc/context.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/memory/memory.h"

namespace ztr {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<GuestOverride> overrides;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

bool RegisterGuestOverride(uint32_t address, rex::PPCFunc* function, const char* name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.overrides.push_back({address, function, name});
  return true;
}

std::vector<GuestOverride> GuestOverrides() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.overrides;
}

void InstallGuestOverrides(rex::FunctionTable& table) {
  for (const GuestOverride& o : GuestOverrides()) table.Override(o.address, o.function);
}

void CallReplaced(rex::PPCContext& ctx, uint32_t address) {
  rex::PPCFunc* original = ctx.functions != nullptr ? ctx.functions->Replaced(address) : nullptr;
  if (original == nullptr) {
    throw rex::GuestError(fmt::format("the override at 0x{:08X} has no function to call after it", address));
  }
  original(ctx, ctx.memory != nullptr ? ctx.memory->base() : nullptr);
}

}  // namespace ztr
