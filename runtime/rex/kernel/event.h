#pragma once
// A console event: auto-reset (a wait takes the signal, one waiter wakes per
// Set) or manual-reset (stays signalled until Reset, all waiters wake).
#include "runtime/rex/kernel/object.h"

namespace rex::kernel {

class Event : public WaitableObject {
 public:
  Event(bool manual_reset, bool initially_signaled);
  void Set();
  void Reset();
  bool manual_reset() const { return manual_reset_; }
  bool signaled() const;

 protected:
  bool IsSignaledLocked() const override { return signaled_; }
  void OnWaitSatisfiedLocked() override;

 private:
  bool manual_reset_;
  bool signaled_;
};

}  // namespace rex::kernel
