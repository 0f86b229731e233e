#pragma once
// A console with the script runtime: the core's console and recorders, a
// synthetic program module whose script section holds an archive that the
// test writes, and helpers to run script text on the holder's state.
#include <cstdint>
#include <string>
#include <vector>

#include "game/guest/script/lua_state.h"
#include "game/guest/script/script_archive.h"
#include "runtime/rex/logging.h"
#include "tests/guest/core_fixture.h"
#include "tools/script_archive_writer.h"

namespace zt::guest::testing {

class ScriptTest : public CoreTest {
 protected:
  ScriptTest();
  ~ScriptTest() override;

  // Puts `bytes` in the module's script section (a heap block).
  uint32_t InstallSection(const std::vector<uint8_t>& bytes);
  // An archive of `files` in the section.
  uint32_t InstallArchive(const std::vector<tools::ScriptArchiveFile>& files);
  // CreateScriptState on the holder; the state.
  lua_State* CreateState();

  uint32_t holder() const { return image::Read(image::kScriptStateHolderGlobal); }
  lua_State* L() { return script::HolderState(ctx()); }
  uint32_t state() { return script::GuestAddressOf(memory(), L()); }

  // Loads and runs `code` in a protected call; the status (0 ran). Its
  // results are dropped; a failure's message is kept in last_error.
  int Run(const std::string& code);
  // lua_dofile of `name` (through the table), results dropped.
  int DoFile(const std::string& name);
  // The global `name` as a number (0 when not one) or text.
  double Number(const char* name);
  std::string Global(const char* name);
  // A console text on the heap.
  uint32_t GuestText(const std::string& text);

  rex::LogCapture capture;
  std::string last_error;
};

}  // namespace zt::guest::testing
