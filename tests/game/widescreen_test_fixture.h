#pragma once
// The widescreen module under test: console memory with the image region
// committed, the module's flags and state put back after each test, and the
// log captured.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "game/src/widescreen.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/logging.h"
#include "tests/support/guest_env.h"

namespace ztr::testing {

class WidescreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::RegisterLogCategory("core");
    internal::ResetWidescreenState();
    env_.CommitImage(0x00320000);
    log_ = std::make_unique<rex::LogCapture>();
  }
  void TearDown() override {
    log_.reset();
    for (const char* name : {"aspect_ratio", "ui_anchor", "ui_anchor_debug", "point_sprite_scale_x"}) {
      rex::cvar::internal::ResetSource(name);
    }
    internal::ResetWidescreenState();
  }

  static void SetAspect(std::string_view text) { ASSERT_TRUE(rex::cvar::SetFlagByName("aspect_ratio", text)); }
  size_t Count(std::string_view text) const {
    size_t n = 0;
    for (const rex::LoggedLine& line : log_->lines()) n += line.message.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  bool Logged(std::string_view text) const { return log_->Contains(text); }

  zt::testing::GuestEnv env_;
  std::unique_ptr<rex::LogCapture> log_;
};

}  // namespace ztr::testing
