// Feeds arbitrary text to the firework settings reader, with the particle
// density hook in place: every one of the four sections comes out with its
// keyword fields in their ranges and a spark count the hook left in range,
// and reading gives back every block it took.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/crt/platform_string.h"
#include "fuzz/guest_console.h"
#include "game/guest/core/ini_file.h"
#include "game/guest/fireworks/firework_settings.h"
#include "game/guest/image_data.h"
#include "game/src/particles.h"
#include "runtime/rex/ppc/hook.h"

using zt::guest::fireworks::FireworkSection;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zt::fuzzing::GuestConsole console;
  static const bool hooked = (zt::guest::fireworks::kSparkCountHook.Install(&ztr::ZtrSparkCountHook), true);
  (void)hooked;
  rex::PPCContext& ctx = console.ctx();
  rex::Memory& m = console.memory();
  const uint64_t blocks = m.heap().live_blocks();
  const uint32_t ini = m.heap().Allocate(sizeof(zt::guest::core::IniFile));
  const uint32_t name = m.heap().Allocate(sizeof(zt::console::PlatformString));
  const uint32_t section = m.heap().Allocate(sizeof(FireworkSection));
  zt::guest::core::IniFileInit(ctx, ini);
  zt::guest::core::LoadIniText(ctx, ini, std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto* s : {&zt::guest::image::kFireworkSectionName0, &zt::guest::image::kFireworkSectionName1,
                        &zt::guest::image::kFireworkSectionName2, &zt::guest::image::kFireworkSectionName3}) {
    zt::console::StringInit(ctx, name);
    zt::console::StringAssign(ctx, name, zt::guest::image::Read(m, *s));
    zt::guest::fireworks::ParseFireworkSection(ctx, ini, name, section);
    zt::console::StringDestroy(ctx, name);
    const FireworkSection* f = m.View<FireworkSection>(section);
    const int32_t flags = f->emitterFlags;
    if (uint32_t(int32_t(f->keyScheme)) > 7 || uint32_t(int32_t(f->layer1Class)) > 9 ||
        uint32_t(int32_t(f->layer2Class)) > 9 || f->optionFlag > 1 || (flags & ~0x77) != 0 ||
        (int32_t(f->sparkCount) > 20000 && int32_t(f->sparkCount) <= 100000)) {
      std::abort();
    }
  }
  zt::guest::core::IniFileDestroy(ctx, ini);
  m.heap().Free(section);
  m.heap().Free(name);
  m.heap().Free(ini);
  if (m.heap().live_blocks() != blocks) std::abort();
  return 0;
}
