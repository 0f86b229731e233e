#pragma once
// A guest console with the shell's overrides installed over the game's
// functions, the local services and stores reset, and a temporary user
// folder: the online services end to end over the local leaderboards.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "console/exports.h"
#include "console/platform.h"
#include "console/sys/online.h"
#include "game/guest/core/game.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "game/src/autoplay.h"
#include "game/src/guest_overrides.h"
#include "game/src/leaderboard_overrides.h"
#include "game/src/leaderboards.h"
#include "game/src/profiles.h"
#include "game/src/settings.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/logging.h"
#include "tests/support/guest_env.h"
#include "tests/support/test_support.h"

namespace ztr::testing {

class OnlineConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::RegisterLogCategory("core");
    rex::filesystem::SetUserFolderOverride(user_.path());
    lb::internal::ResetStore();
    lb::internal::ResetOverrides();
    internal::ResetProfilesState();
    internal::SetAutoplayUsedInSong(false);
    zt::console::ResetOnlineServices();
    env_.CommitImage(0x320000);
    zt::guest::image::LayDefaults(env_.memory());
    zt::guest::core::PrepareCoreMemory(env_.memory());
    zt::console::platform().Reset();
    zt::console::RegisterConsoleFunctions(env_.functions());
    zt::guest::core::RegisterGuestFunctions(env_.functions());
    InstallGuestOverrides(env_.functions());
  }
  void TearDown() override {
    SetCommandRoute(CommandModule::kProfiles, {});  // LoadProfiles installs it
    zt::console::platform().Reset();
    lb::internal::ResetStore();
    lb::internal::ResetOverrides();
    internal::ResetProfilesState();
    rex::filesystem::SetUserFolderOverride(std::nullopt);
  }
  rex::Memory& memory() { return env_.memory(); }
  rex::PPCContext& ctx() { return env_.ctx(); }
  uint32_t Block(uint32_t size) {
    const uint32_t a = memory().heap().Allocate(size);
    memory().Fill(a, 0, size);
    return a;
  }
  // The Game's four captured sign-in records.
  uint32_t Captured() {
    return zt::guest::image::Read(zt::guest::image::kGame) + uint32_t(offsetof(zt::guest::core::Game, onlineUsers));
  }

  zt::testing::TempDir user_;
  zt::testing::GuestEnv env_;
};

}  // namespace ztr::testing
