#pragma once
// What the play and presentation modules' tests share, beside the guest
// console fixture each test stands on: the console's memory shown to the
// host modules as the game's, the module flags named by the test put back
// to their defaults around it, and the log captured.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/rex/cvar.h"
#include "runtime/rex/logging.h"
#include "tests/guest/core_fixture.h"

namespace ztr::testing {

class HostModuleState {
 public:
  HostModuleState(zt::testing::GuestEnv& env, std::vector<std::string> flags);
  ~HostModuleState();

  static void SetFlag(std::string_view name, std::string_view value) {
    ASSERT_TRUE(rex::cvar::SetFlagByName(name, value)) << name << " = " << value;
  }
  static std::string Flag(std::string_view name) { return rex::cvar::GetFlagByName(name); }
  bool Logged(std::string_view text) const { return log_->Contains(text); }
  size_t CountLogged(std::string_view text) const;
  std::vector<std::string> LoggedWith(std::string_view text) const;
  void ClearLog() { log_->Clear(); }
  // The text of one of the game's 256-byte text records.
  std::string TextRecord(uint32_t record) const;

 private:
  void ResetFlags();
  zt::testing::GuestEnv& env_;
  std::vector<std::string> flags_;
  std::unique_ptr<rex::LogCapture> log_;
};

// A host module's test over the game core's console.
class HostModuleTest : public zt::guest::testing::CoreTest, public HostModuleState {
 protected:
  explicit HostModuleTest(std::vector<std::string> flags) : HostModuleState(env(), std::move(flags)) {}
};

}  // namespace ztr::testing
