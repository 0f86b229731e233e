// Parses arbitrary bytes as an in-memory strings file into the string pool
// and a key table: the pool holds at most its 1000 texts, each terminated
// within its limit, the words after the pool stay, every key maps to a
// stored text, and the script and guest stacks are left as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/guest_console.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/ui/data_file.h"
#include "game/guest/ui/strings_file.h"

namespace {

using namespace zt::guest;

constexpr uint32_t kValueLimit = 1000;
constexpr uint32_t kStateMark = 0x5A5A5A5A;

void NewTableBody(lua_State* L, void* /*data*/) { lua_createtable(L, 0, 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zt::fuzzing::GuestConsole console;
  static lua_State* L = script::NewConsoleState(console.memory());
  rex::PPCContext& ctx = console.ctx();
  rex::Memory& m = console.memory();
  if (L == nullptr) std::abort();
  const uint32_t pool = image::Read(image::kStringPool);
  const uint32_t lock = image::Read(image::kStringPoolLock);
  ui::StringPoolRecord* p = m.View<ui::StringPoolRecord>(pool);
  p->count = 0;
  p->scriptState = kStateMark;
  uint8_t lock_before[28];
  m.ReadBytes(lock, lock_before, sizeof(lock_before));

  // The file in memory, not fatal on error: reads past its end give 0xFFFF.
  const uint32_t file = m.heap().Allocate(sizeof(ui::DataFile));
  ui::DataFileInit(ctx, file, false);
  const uint32_t buffer = m.heap().Allocate(uint32_t(size) + 1);
  if (size != 0) m.WriteBytes(buffer, data, uint32_t(size));
  ui::DataFile* f = m.View<ui::DataFile>(file);
  f->open = 1;
  f->inMemory = 1;
  f->buffer = buffer;
  f->size = uint32_t(size);

  lua_settop(L, 0);
  if (!script::RunProtected(ctx, L, &NewTableBody, nullptr, "the fuzz table", 1)) std::abort();
  const uint64_t r1 = ctx.r[1];
  ui::ParseStringsFile(ctx, pool, script::GuestAddressOf(m, L), file);
  if (lua_gettop(L) != 1 || !lua_istable(L, 1) || ctx.r[1] != r1) std::abort();

  const uint32_t count = p->count;
  if (count > ui::kStringPoolEntries || p->scriptState != kStateMark) std::abort();
  uint8_t lock_after[28];
  m.ReadBytes(lock, lock_after, sizeof(lock_after));
  if (std::memcmp(lock_before, lock_after, sizeof(lock_before)) != 0) std::abort();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t text = p->texts[i];
    uint32_t n = 0;
    while (m.Read<uint16_t>(text + 2 * n) != 0) {
      if (++n > kValueLimit) std::abort();
    }
  }
  lua_pushnil(L);
  while (lua_next(L, 1) != 0) {
    const double index = lua_tonumber(L, -1);
    if (!(index >= 0 && index < double(count))) std::abort();
    lua_pop(L, 1);
  }

  ui::StringPoolClear(ctx, pool);
  p->count = 0;
  f = m.View<ui::DataFile>(file);
  f->open = 0;
  f->inMemory = 0;
  f->buffer = 0;
  ui::FileObjectDestroy(ctx, file);
  m.heap().Free(file);
  m.heap().Free(buffer);
  lua_settop(L, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}
