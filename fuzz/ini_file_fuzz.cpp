// Feeds arbitrary text to the game's ini reader: whatever the load's
// result, the model it leaves holds sections of distinct names with pairs
// of distinct keys, every look-up finds what the walk finds, and
// destroying it gives back every block it took.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "console/crt/platform_string.h"
#include "fuzz/guest_console.h"
#include "game/guest/core/ini_file.h"

using zt::guest::core::IniFile;
using zt::guest::core::IniPair;
using zt::guest::core::IniSection;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zt::fuzzing::GuestConsole console;
  rex::PPCContext& ctx = console.ctx();
  rex::Memory& m = console.memory();
  const uint64_t blocks = m.heap().live_blocks();
  const uint32_t ini = m.heap().Allocate(sizeof(IniFile));
  zt::guest::core::IniFileInit(ctx, ini);

  zt::guest::core::LoadIniText(ctx, ini, std::string_view(reinterpret_cast<const char*>(data), size));
  std::set<std::string> names;
  int32_t index = 0;
  for (uint32_t s = m.View<IniFile>(ini)->firstSection.addr(); s != 0; s = m.View<IniSection>(s)->next.addr()) {
    std::string name = zt::console::StringRead(m, s);
    if (!names.insert(name).second) std::abort();
    if (m.ReadCString(zt::guest::core::StringListItem(ctx, ini, index++)) != name) std::abort();
    std::set<std::string> keys;
    for (uint32_t p = m.View<IniSection>(s)->firstPair.addr(); p != 0; p = m.View<IniPair>(p)->next.addr()) {
      std::string key = zt::console::StringRead(m, p);
      if (!keys.insert(key).second) std::abort();
      uint32_t value = zt::guest::core::IniGetValue(ctx, ini, name, key);
      if (value != zt::console::StringText(m, p + offsetof(IniPair, value))) std::abort();
    }
  }
  if (zt::guest::core::StringListItem(ctx, ini, index) != 0) std::abort();
  zt::guest::core::IniFileDestroy(ctx, ini);
  m.heap().Free(ini);
  if (m.heap().live_blocks() != blocks) std::abort();
  return 0;
}
