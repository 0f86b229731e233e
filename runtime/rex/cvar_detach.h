#pragma once
// A test seam of the runtime flags: a flag taken out of the registry for a
// while, for tests of code that must meet no flag of that name.
#include <optional>
#include <string_view>

#include "runtime/rex/cvar.h"

namespace rex::cvar::internal {

// Takes the flag out for the life of this object and puts it back, as it
// was, when it goes.
class DetachedFlag {
 public:
  explicit DetachedFlag(std::string_view name);
  ~DetachedFlag();
  DetachedFlag(const DetachedFlag&) = delete;
  DetachedFlag& operator=(const DetachedFlag&) = delete;

 private:
  std::optional<FlagEntry> entry_;
  int source_ = kSourceDefault;
};

}  // namespace rex::cvar::internal
