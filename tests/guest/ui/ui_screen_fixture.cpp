/*
 * Puts a screen manager over a live script state and reads the results back from guest memory. The
 * constructor makes the lock that LockHeld later inspects. Start comes next, before a test queues
 * events or changes screens, because it installs the archive, creates the state, registers the
 * element types and only then initialises the manager. Tests then drive frames with SetStep,
 * Queue, SetScreenNow and Update. Scripts report by appending to one global string, which
 * TakeCalls returns and clears, so each check sees just the calls made since the last one.
 */
#include "tests/guest/ui/ui_screen_fixture.h"

#include <cstdio>

#include "console/crt/platform_string.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/ui/screen_manager.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/kernel/critical_section.h"
#include "runtime/rex/kernel/thread.h"

namespace zt::guest::testing {

using namespace ui;

UiScreenTest::UiScreenTest() {
  rex::kernel::RtlInitializeCriticalSection(memory(), image::Read(image::kStringPoolLock));
}

void UiScreenTest::Start(std::vector<tools::ScriptArchiveFile> files) {
  // The `calls or ''` lets the first note work before anything has set the global.
  files.insert(files.begin(), {"init.lua", "function note(s) calls = (calls or '') .. s .. ';' end"});
  InstallArchive(files);
  CreateState();
  // The element lists' static construction, then the start-up's.
  CallEntry<&RegisterElementTypes>(ctx(), image::kRegisterElementTypesEntry, image::Read(image::kElementTypeRegistry));
  ScreenManagerInit(ctx(), manager());
}

uint32_t UiScreenTest::manager() const { return image::Read(image::kScreenManager); }
uint32_t UiScreenTest::root() const { return image::Read(image::kUiRootGlobal); }
uint32_t UiScreenTest::flags() const { return image::Read(image::kUiFrameFlags); }
uint32_t UiScreenTest::timer() const { return image::Read(image::kUiFrameTimer); }
int32_t UiScreenTest::state() const { return memory().Read<int32_t>(manager() + kScreenState); }
int32_t UiScreenTest::root_state() const { return memory().Read<int32_t>(root() + kRootState); }

void UiScreenTest::SetStep(float step) {
  memory().Write<float>(timer() + offsetof(UiFrameTimer, frameStep), step);
}

std::vector<std::string> UiScreenTest::Queued() const {
  std::vector<std::string> names;
  const uint32_t n = memory().Read<uint32_t>(manager() + kScreenEventCount);
  // The stored count is capped at the capacity, so a wrong count cannot walk past the event array.
  for (uint32_t i = 0; i < n && i < kUiEventCapacity; ++i) {
    const UiEvent* e = memory().View<UiEvent>(manager() + i * sizeof(UiEvent));
    char value[16];
    // %g drops trailing zeros, so 63.0f reads back as "63" and the entry as "E63@63".
    std::snprintf(value, sizeof(value), "%g", double(float(e->value1)));
    names.push_back(memory().ReadCString(manager() + i * sizeof(UiEvent), 32) + "@" + value);
  }
  return names;
}

std::string UiScreenTest::Name(uint32_t s) const { return PlatformName(memory(), s); }

std::string UiScreenTest::TakeCalls() {
  std::string calls = Global("calls");
  Run("calls = ''");
  return calls;
}

void UiScreenTest::Update() {
  CallEntry<&ScreenManagerUpdate>(ctx(), image::kScreenManagerUpdateEntry, manager());
}

void UiScreenTest::SetScreenNow(const std::string& name) {
  CallEntry<&ScreenManagerSetScreenNow>(ctx(), image::kScreenManagerSetScreenNowEntry, manager(), GuestText(name));
}

void UiScreenTest::Queue(const std::string& name, float value1, float value2) {
  QueueUiEvent(ctx(), manager(), GuestText(name), value1, value2);
}

size_t UiScreenTest::Logged(const std::string& text) const {
  size_t n = 0;
  // The comparison adds 0 or 1, so a line holding the text twice still counts once.
  for (const auto& line : capture.lines()) n += line.message.find(text) != std::string::npos;
  return n;
}

std::string UiScreenTest::LogText() const {
  std::string all;
  for (const auto& line : capture.lines()) all += line.message + "\n";
  return all;
}

bool UiScreenTest::LockHeld() const {
  const auto* lock = memory().View<rex::kernel::XRtlCriticalSection>(image::Read(image::kStringPoolLock));
  // Both tests matter: a lock held by another thread has a positive count but is not ours.
  return int32_t(lock->recursion_count) > 0 && uint32_t(lock->owning_thread) == rex::kernel::CurrentThreadId();
}

}  // namespace zt::guest::testing
