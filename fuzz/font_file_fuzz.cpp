// Feeds arbitrary bytes as the font data file: the loader either ends in
// the damaged-disc error or reads at most twelve faces whose maps find
// every record of their arrays; nothing is written past the Font, and
// destroying the faces' maps and arrays gives back every block they took.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/crt/runtime_library.h"
#include "fuzz/guest_console.h"
#include "game/guest/ui/font_file.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/kernel/thread.h"

namespace ui = zt::guest::ui;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zt::fuzzing::GuestConsole console;
  rex::PPCContext& ctx = console.ctx();
  rex::Memory& m = console.memory();
  const uint32_t font = zt::guest::image::Read(zt::guest::image::kFont);
  static const uint32_t path = console.Text("game:\\font.fnt");
  static const bool constructed = (ui::TextObjectsStaticInit(ctx, font), true);
  (void)constructed;
  const uint32_t after = font + uint32_t(sizeof(ui::Font));
  const uint64_t blocks = m.heap().live_blocks();

  console.WriteFile("font.fnt", std::string_view(reinterpret_cast<const char*>(data), size));
  bool fatal = false;
  try {
    ui::LoadFontFile(ctx, font, path);
  } catch (const rex::kernel::ThreadExit&) {
    fatal = true;
  }
  if (m.Read<uint64_t>(after) != 0) std::abort();
  const int32_t faces = m.View<ui::Font>(font)->faceCount;
  if (!fatal && faces > int32_t(ui::kFontFaceCapacity)) std::abort();
  for (uint32_t i = 0; i < ui::kFontFaceCapacity; ++i) {
    const uint32_t face = ui::FontFaceAddress(font, i);
    const ui::FontFace* f = m.View<ui::FontFace>(face);
    if (!fatal && int32_t(i) < faces) {
      for (int32_t g = 0; g < f->glyphCount; ++g) {
        const uint16_t code = m.Read<uint16_t>(f->glyphs + 28 * uint32_t(g));
        if (ui::FindFontGlyph(m, face, code) == 0) std::abort();
      }
    }
    ui::FontFaceMapsDestroy(ctx, face);
    zt::console::OperatorDeleteArray(ctx, m.View<ui::FontFace>(face)->glyphs);
    zt::console::OperatorDeleteArray(ctx, m.View<ui::FontFace>(face)->kerningPairs);
    *m.View<ui::FontFace>(face) = ui::FontFace{};
  }
  m.View<ui::Font>(font)->faceCount = 0;
  // A damaged file leaves its file record's path behind with the thread.
  if (!fatal && m.heap().live_blocks() != blocks) std::abort();
  return 0;
}
