/*
 * Builds the surroundings of a script test: a program module whose section table points at a heap
 * block with the archive, and helpers that run code on the holder's state. The helpers put the Lua
 * stack back to its earlier height, so tests can check for leftovers of the code under test.
 */
#include "tests/guest/script/script_fixture.h"

#include <cstring>

#include "console/platform.h"
#include "runtime/rex/loader/program_loader.h"
#include "runtime/rex/memory/heap.h"

namespace zt::guest::testing {

ScriptTest::ScriptTest() {
  rex::RegisterLogCategory("core");
  script::HolderStreamConstruct(ctx(), holder() + 32);
  image::CommitChosenRegion(memory());
}

// The platform outlives the test, so the module is taken away again; the next test would otherwise
// find this archive.
ScriptTest::~ScriptTest() { console::platform().set_module(std::nullopt); }

uint32_t ScriptTest::InstallSection(const std::vector<uint8_t>& bytes) {
  uint32_t size = uint32_t(bytes.size());
  // Empty bytes still get a one-byte block, but the section is recorded with size 0.
  uint32_t block = memory().heap().Allocate(size ? size : 1);
  if (size) memory().WriteBytes(block, bytes.data(), size);
  rex::loader::ProgramModule module;
  module.base = 0x82000000;
  module.image_size = 0x320000;
  module.sections.push_back({image::Read(memory(), image::kScriptArchiveSection), {block, size}});
  console::platform().set_module(module);
  return block;
}

uint32_t ScriptTest::InstallArchive(const std::vector<tools::ScriptArchiveFile>& files) {
  std::string error;
  auto bytes = tools::WriteScriptArchive(files, &error);
  EXPECT_TRUE(bytes.has_value()) << error;
  return InstallSection(bytes.value_or(std::vector<uint8_t>{}));
}

lua_State* ScriptTest::CreateState() {
  script::CreateScriptState(ctx(), holder());
  return L();
}

int ScriptTest::Run(const std::string& code) {
  int top = lua_gettop(L());
  int status = luaL_loadbuffer(L(), code.data(), code.size(), "=test");
  if (status == 0) status = script::ProtectedCall(ctx(), L(), 0, 0, 0);
  // The message has to be read before the stack is reset, which drops it.
  last_error = status != 0 ? script::MessageText(L(), -1) : "";
  lua_settop(L(), top);
  return status;
}

int ScriptTest::DoFile(const std::string& name) {
  int top = lua_gettop(L());
  int status = script::LuaDoFile(ctx(), L(), name.c_str());
  lua_settop(L(), top);
  return status;
}

double ScriptTest::Number(const char* name) {
  lua_getfield(L(), LUA_GLOBALSINDEX, name);
  double v = lua_tonumber(L(), -1);
  lua_pop(L(), 1);
  return v;
}

std::string ScriptTest::Global(const char* name) {
  lua_getfield(L(), LUA_GLOBALSINDEX, name);
  const char* s = lua_tostring(L(), -1);
  // Copied before the pop, after which Lua may collect the string.
  std::string v = s ? s : "";
  lua_pop(L(), 1);
  return v;
}

uint32_t ScriptTest::GuestText(const std::string& text) {
  uint32_t block = Block(uint32_t(text.size()) + 1);
  memory().WriteCString(block, text);
  return block;
}

}  // namespace zt::guest::testing
