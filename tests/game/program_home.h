#pragma once
// The game program started as a process: a temporary home as its user
// folder, no desktop to show boxes on, its output and joined log files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace zt::testing {

class ProgramHomeTest : public ::testing::Test {
 protected:
  ProgramHomeTest()
      : home_("HOME", (tmp_.path() / "home").string().c_str()),
        documents_("XDG_DOCUMENTS_DIR", nullptr),
        config_("XDG_CONFIG_HOME", (tmp_.path() / "home" / ".config").string().c_str()),
        display_("DISPLAY", nullptr),
        wayland_("WAYLAND_DISPLAY", nullptr) {
    std::filesystem::create_directories(tmp_.path() / "home");
  }
  std::filesystem::path home() const { return tmp_.path() / "home"; }
  std::filesystem::path output() const { return tmp_.path() / "output.txt"; }
  // The program's log files, joined.
  std::string Log() const {
    std::string log;
    for (const auto& e : std::filesystem::directory_iterator(home() / "zantorra" / "logs")) {
      if (e.path().filename().string().starts_with("zantorra_")) log += ReadFile(e.path());
    }
    return log;
  }

  TempDir tmp_;
  ScopedEnv home_, documents_, config_, display_, wayland_;
};

}  // namespace zt::testing
