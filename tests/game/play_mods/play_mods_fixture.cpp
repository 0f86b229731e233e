/*
 * Puts the host modules into a known state for one test and resets them after it: the named flags
 * and the graphics controls are reset, the guest memory base is handed over, and a log capture
 * collects the lines that the search methods scan.
 */
#include "tests/game/play_mods/play_mods_fixture.h"

#include "game/guest/image_data.h"
#include "game/src/widescreen.h"
#include "runtime/rex/graphics/graphics_controls.h"

namespace ztr::testing {

HostModuleState::HostModuleState(zt::testing::GuestEnv& env, std::vector<std::string> flags)
    : env_(env), flags_(std::move(flags)) {
  rex::RegisterLogCategory("core");
  ResetFlags();
  rex::graphics::internal::ResetGraphicsControls();
  ApplyAspect(env_.base());
  // Started last, so lines written during the setup are not counted by a test.
  log_ = std::make_unique<rex::LogCapture>();
}

HostModuleState::~HostModuleState() {
  log_.reset();
  ApplyAspect(nullptr);
  rex::graphics::internal::ResetGraphicsControls();
  ResetFlags();
}

void HostModuleState::ResetFlags() {
  for (const std::string& name : flags_) rex::cvar::internal::ResetSource(name);
}

size_t HostModuleState::CountLogged(std::string_view text) const { return LoggedWith(text).size(); }

std::vector<std::string> HostModuleState::LoggedWith(std::string_view text) const {
  std::vector<std::string> out;
  for (const rex::LoggedLine& line : log_->lines()) {
    if (line.message.find(text) != std::string::npos) out.push_back(line.message);
  }
  return out;
}

std::string HostModuleState::TextRecord(uint32_t record) const {
  // Records lie 256 bytes apart: record 127 starts 32,512 bytes past the table's address.
  const uint32_t address = zt::guest::image::Read(zt::guest::image::kTextRecords) + 256 * record;
  return env_.memory().ReadCString(address, 256);
}

}  // namespace ztr::testing
