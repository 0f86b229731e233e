#pragma once
// The game program started as a process: a temporary home as its user
// folder, no desktop to show boxes on, its output and joined log files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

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
  // The log so far; empty before the folder exists.
  std::string LogIfAny() const {
    std::error_code ec;
    return std::filesystem::exists(home() / "zantorra" / "logs", ec) ? Log() : std::string();
  }
  // Waits, while a started program runs, until its log holds `text`; false
  // when it does not within `within`.
  bool WaitForLog(const std::string& text, std::chrono::seconds within = std::chrono::seconds(120)) const {
    const auto give_up = std::chrono::steady_clock::now() + within;
    while (LogIfAny().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  TempDir tmp_;
  ScopedEnv home_, documents_, config_, display_, wayland_;
};

}  // namespace zt::testing
