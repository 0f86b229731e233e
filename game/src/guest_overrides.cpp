/*
 * Collects the game modules' overrides and hooks in one registry guarded by a mutex, and later
 * applies them to a function table or to their hook points. The registry is a function-local
 * static, so it exists even when a static initialiser in another module registers first.
 * Installing walks a copy of the list, which leaves the mutex free while the table and the hook
 * points are called.
 */
#include "game/src/guest_overrides.h"

#include <fmt/format.h>

#include <mutex>

#include "runtime/rex/guest_error.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/hook.h"

namespace ztr {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<GuestOverride> overrides;
  std::vector<GuestHook> hooks;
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

bool RegisterGuestHook(rex::HookPoint& point, rex::PPCFunc* function, const char* name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.hooks.push_back({&point, function, name});
  return true;
}

std::vector<GuestHook> GuestHooks() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.hooks;
}

void InstallGuestHooks() {
  for (const GuestHook& h : GuestHooks()) h.point->Install(h.function);
}

void UninstallGuestHooks() {
  for (const GuestHook& h : GuestHooks()) h.point->Install(nullptr);
}

void CallReplaced(rex::PPCContext& ctx, uint32_t address) {
  // A context without a function table ends in the same GuestError as an address with nothing
  // replaced.
  rex::PPCFunc* original = ctx.functions != nullptr ? ctx.functions->Replaced(address) : nullptr;
  if (original == nullptr) {
    throw rex::GuestError(fmt::format("the override at 0x{:08X} has no function to call after it", address));
  }
  // The replaced function gets a null base when the context has no memory.
  original(ctx, ctx.memory != nullptr ? ctx.memory->base() : nullptr);
}

}  // namespace ztr
