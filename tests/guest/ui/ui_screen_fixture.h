#pragma once
// The screen manager and the frame driver over a script state: an archive
// of small screen scripts that note their calls in the global `calls`, the
// interface lock made, and helpers for the records' fields.
#include <cstdint>
#include <string>
#include <vector>

#include "game/guest/ui/ui_records.h"
#include "tests/guest/script/script_fixture.h"

namespace zt::guest::testing {

class UiScreenTest : public ScriptTest {
 protected:
  UiScreenTest();

  // The archive (with an init.lua that defines note(text), which appends
  // "text;" to `calls`), a state, the element types registered and a fresh
  // screen manager.
  void Start(std::vector<tools::ScriptArchiveFile> files);

  uint32_t manager() const;
  uint32_t root() const;
  uint32_t flags() const;
  uint32_t timer() const;
  int32_t state() const;
  int32_t root_state() const;
  void SetStep(float step);
  // The queued events' names and first numbers ("name@value1").
  std::vector<std::string> Queued() const;
  // The platform string at `s` ("" while never made).
  std::string Name(uint32_t s) const;
  // The global `calls` of the scripts, then emptied.
  std::string TakeCalls();

  void Update();
  void SetScreenNow(const std::string& name);
  void Queue(const std::string& name, float value1, float value2 = 0.0f);
  // The number of log lines that contain `text`, and all of them.
  size_t Logged(const std::string& text) const;
  std::string LogText() const;

 public:
  // Whether this thread holds the interface lock now.
  bool LockHeld() const;
};

}  // namespace zt::guest::testing
