#pragma once
// Host functions that stand in the guest function table in place of console
// functions. Modules list theirs at static initialisation; the application
// puts them in place once the runtime holds the image's table, so that each
// override can still call the function it replaced.
#include <cstdint>
#include <vector>

#include "runtime/rex/image_info.h"

namespace rex {
class FunctionTable;
class HookPoint;
}  // namespace rex

namespace ztr {

struct GuestOverride {
  uint32_t address;
  rex::PPCFunc* function;
  const char* name;
};

// Lists an override; returns true so that it can initialise a static.
bool RegisterGuestOverride(uint32_t address, rex::PPCFunc* function, const char* name);
std::vector<GuestOverride> GuestOverrides();

// Puts every listed override in place of the function at its address.
void InstallGuestOverrides(rex::FunctionTable& table);

// A host function run at one of the game's hook points.
struct GuestHook {
  rex::HookPoint* point;
  rex::PPCFunc* function;
  const char* name;
};

// Lists a hook; returns true so that it can initialise a static.
bool RegisterGuestHook(rex::HookPoint& point, rex::PPCFunc* function, const char* name);
std::vector<GuestHook> GuestHooks();

// Installs every listed hook on its point (after the overrides), and takes
// them all off again.
void InstallGuestHooks();
void UninstallGuestHooks();

// Runs the function that the override at `address` replaced, with the
// context as it stands; a reported GuestError when it replaced none.
void CallReplaced(rex::PPCContext& ctx, uint32_t address);

}  // namespace ztr

#define ZTR_GUEST_OVERRIDE_CAT2(a, b) a##b
#define ZTR_GUEST_OVERRIDE_CAT(a, b) ZTR_GUEST_OVERRIDE_CAT2(a, b)
// ZTR_GUEST_OVERRIDE(0x82077100, FrameUpdateOverride) at namespace scope.
#define ZTR_GUEST_OVERRIDE(address, function)                                          \
  [[maybe_unused]] static const bool ZTR_GUEST_OVERRIDE_CAT(ztr_override_, __LINE__) = \
      ::ztr::RegisterGuestOverride((address), &(function), #function)
// ZTR_GUEST_HOOK(zt::guest::gameplay::kArrowScreenPosHook, ZtrArrowScreenPosHook) at namespace scope.
#define ZTR_GUEST_HOOK(point, function)                                            \
  [[maybe_unused]] static const bool ZTR_GUEST_OVERRIDE_CAT(ztr_hook_, __LINE__) = \
      ::ztr::RegisterGuestHook((point), &(function), #function)
