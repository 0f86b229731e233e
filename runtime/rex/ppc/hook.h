#pragma once
// A hook point: a named place in a game function where a host module may
// run a function of its own. The game code fills the context with exactly
// the registers and stack words the hook reads, runs the point and reads
// back what the hook may change. Nothing runs while no hook is installed.
#include <atomic>

#include "runtime/rex/image_info.h"
#include "runtime/rex/ppc/context.h"

namespace rex {

class HookPoint {
 public:
  explicit constexpr HookPoint(const char* name) : name_(name) {}
  HookPoint(const HookPoint&) = delete;
  HookPoint& operator=(const HookPoint&) = delete;

  const char* name() const { return name_; }
  // Installs `hook` (null removes it); gives the one it replaces.
  PPCFunc* Install(PPCFunc* hook) { return hook_.exchange(hook, std::memory_order_acq_rel); }
  bool installed() const { return hook_.load(std::memory_order_acquire) != nullptr; }
  // Runs the installed hook; false when there is none.
  bool Run(PPCContext& ctx) const;

 private:
  const char* name_;
  std::atomic<PPCFunc*> hook_{nullptr};
};

}  // namespace rex
