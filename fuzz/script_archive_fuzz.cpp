// Feeds arbitrary bytes to the script archive as the program's script
// section: the state is created over it, then every entry whose name lies
// in the section is looked up and loaded (not run). Nothing is read outside
// the section (a heap block of exactly its size) and every load leaves the
// chunk or a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/guest_console.h"
#include "game/guest/script/script_archive.h"
#include "runtime/rex/loader/program_loader.h"

using namespace zt::guest;

namespace {

uint32_t Word(const uint8_t* data, size_t size, size_t at) {
  if (at + 4 > size) return 0;
  return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zt::fuzzing::GuestConsole console;
  rex::PPCContext& ctx = console.ctx();
  rex::Memory& m = console.memory();
  uint32_t block = m.heap().Allocate(size ? uint32_t(size) : 1);
  if (size) m.WriteBytes(block, data, uint32_t(size));
  rex::loader::ProgramModule module;
  module.base = 0x82000000;
  module.image_size = 0x320000;
  module.sections.push_back({image::Read(m, image::kScriptArchiveSection), {block, uint32_t(size)}});
  zt::console::platform().set_module(module);

  uint32_t holder = image::Read(image::kScriptStateHolderGlobal);
  script::CreateScriptState(ctx, holder);
  lua_State* L = script::HolderState(ctx);
  if (L == nullptr) std::abort();
  int32_t count = int32_t(Word(data, size, 4));
  size_t directory = 8 + 16 * size_t(count > 0 ? count : 0);
  for (int32_t i = 0; i < count && i < 64 && directory <= size; ++i) {
    uint64_t name = directory + uint64_t(Word(data, size, 8 + 16 * size_t(i)));
    if (name >= size) continue;
    std::string text;
    for (size_t p = size_t(name); p < size && data[p] != 0 && text.size() < 300; ++p) text += char(data[p]);
    uint32_t address = console.Text(text);
    int top = lua_gettop(L);
    script::LuaLoadFile(ctx, script::GuestAddressOf(m, L), address);
    if (lua_gettop(L) != top + 1) std::abort();
    lua_settop(L, top);
    m.heap().Free(address);
  }
  lua_close(L);
  m.Write<uint32_t>(holder, 0);
  zt::console::platform().set_module(std::nullopt);
  m.heap().Free(block);
  return 0;
}
