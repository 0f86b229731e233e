// Feeds arbitrary bytes as the text-lines file: the loader splits at most
// one line per CR unit and one more, every line's text is terminated inside
// its own block, and the exit-time release gives back every block the load
// took.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/crt/runtime_library.h"
#include "fuzz/guest_console.h"
#include "game/guest/screens/screens_services.h"
#include "game/guest/screens/text_page.h"
#include "game/guest/ui/ui_script_entries.h"
#include "runtime/rex/kernel/thread.h"

namespace ui = zt::guest::ui;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zt::fuzzing::GuestConsole console;
  rex::PPCContext& ctx = console.ctx();
  rex::Memory& m = console.memory();
  const uint32_t holder = zt::guest::image::Read(zt::guest::image::kScreensTextLinesGlobal);
  static const uint32_t path = console.Text("game:\\lines.txt");
  m.View<ui::TextLinesHolder>(holder)->count = 0;
  m.View<ui::TextLinesHolder>(holder)->lines = 0;
  const uint64_t blocks = m.heap().live_blocks();

  console.WriteFile("lines.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    ui::LoadTextLinesFile(ctx, holder, path);
  } catch (const rex::kernel::ThreadExit&) {
    std::abort();  // the file exists and can be read
  }

  uint32_t crs = 0;
  for (size_t i = 2; i + 1 < size; i += 2) crs += (data[i] == 0x0D && data[i + 1] == 0) ? 1 : 0;
  const ui::TextLinesHolder* h = m.View<ui::TextLinesHolder>(holder);
  const uint32_t lines = h->lines;
  const uint32_t count = h->count;
  if (lines == 0 || zt::console::CountedArrayCount(ctx, lines) != crs + 1 || count > crs + 1) std::abort();
  for (uint32_t i = 0; i < count; ++i) {
    const ui::TextLine* line = m.View<ui::TextLine>(lines + 8 * i);
    if (line->tag > ui::kLineTagPlain || line->text == 0) std::abort();
    const uint32_t units = m.heap().SizeOf(line->text) / 2;
    uint32_t n = 0;
    while (m.Read<uint16_t>(line->text + 2 * n) != 0) {
      if (++n >= units) std::abort();
    }
  }

  zt::guest::screens::ScreensStaticDestroy(ctx, holder);
  if (m.View<ui::TextLinesHolder>(holder)->lines != 0 || m.heap().live_blocks() != blocks) std::abort();
  return 0;
}
