/*
 * Points global hooks of the runtime and the game at members of one fixture for the length of a
 * test, and points them away again in TearDown, while those members still exist. A text request
 * from the code under test is recorded in dialogs_ and its callback held until Answer runs it;
 * kernel notifications queue in a listener until Notifications drains them. A test can fill input_
 * or the profiles file first, then act through Command and compare the file, the orders and the
 * queues.
 */
#pragma once
// Shared set-up of the profile tests: a temporary user folder, a console
// with its kernel state, a fake controller list and a text-entry dialog
// answered by the test.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/src/profiles.h"
#include "game/src/settings.h"
#include "game/src/widescreen.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/input/input_system.h"
#include "runtime/rex/kernel/notification.h"
#include "runtime/rex/kernel/xam_ui.h"
#include "runtime/rex/logging.h"
#include "settings/profiles_file.h"
#include "tests/support/guest_env.h"
#include "tests/support/test_support.h"

namespace ztr::testing {

class FakeInput : public rex::input::InputSystem {
 public:
  // The test fills this; ListControllers hands out a copy, so later changes show at the next call.
  std::vector<rex::input::ControllerInfo> controllers;
  std::vector<std::vector<std::string>> orders;  // every SetPlayerOrder
  std::vector<rex::input::ControllerInfo> ListControllers() const override { return controllers; }
  void SetPlayerOrder(std::vector<std::string> keys) override { orders.push_back(std::move(keys)); }
};

class ProfilesTest : public ::testing::Test {
 protected:
  static constexpr uint64_t kDefault = zt::settings::DefaultPlayerXuid;

  void SetUp() override {
    rex::RegisterLogCategory("core");
    rex::filesystem::SetUserFolderOverride(user_.path());
    rex::input::set_input_system(&input_);
    internal::ResetProfilesState();
    internal::ResetWidescreenState();
    // The handler captures this, so TearDown must remove it before the fixture is destroyed. A
    // second request replaces an unanswered callback, though dialogs_ keeps both requests.
    rex::kernel::xam::SetTextEntryHandler([this](const rex::kernel::xam::TextEntryRequest& r,
                                                 rex::kernel::xam::TextEntryCallback cb) {
      dialogs_.push_back(r);
      callback_ = std::move(cb);
    });
    listener_ = env_.kernel().CreateNotificationListener(~0ull);
  }
  void TearDown() override {
    SetCommandRoute(CommandModule::kProfiles, {});  // LoadProfiles installs it
    rex::kernel::xam::SetTextEntryHandler(nullptr);
    rex::input::set_input_system(nullptr);
    internal::ResetProfilesState();
    internal::ResetWidescreenState();
    rex::filesystem::SetUserFolderOverride(std::nullopt);
  }

  std::filesystem::path file() const { return user_.path() / "zantorra" / "profiles.ini"; }
  void WriteProfiles(std::string_view text) { zt::testing::WriteFile(file(), text); }
  std::string ReadProfiles() const { return zt::testing::ReadFile(file()); }

  // Answers the open dialog from another thread, as the runtime does.
  void Answer(bool accepted, std::string text) {
    ASSERT_TRUE(callback_);
    // Emptied before the call: the callback may open another dialog, and clearing callback_
    // afterwards would lose the new one.
    auto cb = std::move(callback_);
    callback_ = nullptr;
    // The join keeps the captured references valid and lets the test see the callback's effects on
    // return.
    std::thread([&] { cb(accepted, text); }).join();
  }
  // The notifications delivered since the last call, as {id, data}.
  std::vector<std::pair<uint32_t, uint32_t>> Notifications() {
    auto listener = env_.kernel().objects().GetAs<rex::kernel::NotificationListener>(listener_);
    std::vector<std::pair<uint32_t, uint32_t>> out;
    uint32_t id, data;
    while (listener->Dequeue(0, &id, &data)) out.push_back({id, data});
    return out;
  }
  std::string Command(std::string_view command, std::string_view item = "", std::string_view value = "") {
    return ProfilesCommand(command, item, value);
  }

  // Declared first and so destroyed last, after the environment and the input that may use the
  // folder.
  zt::testing::TempDir user_;
  zt::testing::GuestEnv env_;
  FakeInput input_;
  std::vector<rex::kernel::xam::TextEntryRequest> dialogs_;
  rex::kernel::xam::TextEntryCallback callback_;
  uint32_t listener_ = 0;
};

}  // namespace ztr::testing
