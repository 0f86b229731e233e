// The text-lines file: a byte-order mark, then UTF-16 little-endian units
// in lines that end in CR and one more unit (the LF). Each line's first
// unit is its tag slot (H heading, T plain, M body; any other unit keeps
// the tag in force, body before the first tag); the text is what follows
// it up to the CR.
#include <cstdint>

#include "console/crt/runtime_library.h"
#include "game/guest/image_data_menus.h"
#include "game/guest/screens/text_page.h"
#include "game/guest/ui/data_file.h"
#include "game/guest/ui/ui_script_entries.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::ui {
namespace {

constexpr uint16_t kCr = 0x000D;
constexpr uint32_t kMarkBytes = 2;
constexpr uint32_t kUnitBytes = 2;

// The tag a tag slot sets, or `current` for any other unit.
uint32_t TagOf(uint16_t unit, uint32_t current) {
  switch (unit) {
    case 'H':
      return kLineTagHeading;
    case 'T':
      return kLineTagPlain;
    case 'M':
      return kLineTagBody;
    default:
      return current;
  }
}

}  // namespace

// A file that cannot be opened or read ends in the damaged-disc error. The
// file is the player's: one shorter than its mark gives no lines, and an odd
// last byte is left out.
void LoadTextLinesFile(rex::PPCContext& ctx, uint32_t holder, uint32_t name) {
  const rex::Memory& m = *ctx.memory;
  rex::StackScope frame(ctx, uint32_t(sizeof(DataFile)) + 16);
  const uint32_t file = frame.address();
  const uint32_t mark = file + uint32_t(sizeof(DataFile));
  DataFileInit(ctx, file, true);
  FileOpenForRead(ctx, file, name);

  const uint32_t size = m.View<DataFile>(file)->size;
  const uint32_t units = size >= kMarkBytes ? (size - kMarkBytes) / kUnitBytes : 0;
  uint32_t buffer = 0;
  if (size >= kMarkBytes) {
    FileRead(ctx, file, mark, kMarkBytes);
    Swap16InPlace(ctx, mark);
  }
  if (units > 0) {
    buffer = console::OperatorNewArray(ctx, units * kUnitBytes);
    m.Fill(buffer, 0, units * kUnitBytes);
    FileRead(ctx, file, buffer, units * kUnitBytes);
  }
  FileClose(ctx, file);

  uint32_t crs = 0;
  for (uint32_t i = 0; i < units; ++i) {
    Swap16InPlace(ctx, buffer + kUnitBytes * i);
    if (m.Read<uint16_t>(buffer + kUnitBytes * i) == kCr) ++crs;
  }

  // One record per CR and one more; those past the last line keep no text.
  const uint32_t records = crs + 1;
  const uint32_t array = console::NewCountedArray(ctx, records, uint32_t(sizeof(TextLine)));
  m.Fill(array, 0, records * uint32_t(sizeof(TextLine)));
  m.Write<uint32_t>(holder + uint32_t(offsetof(TextLinesHolder, lines)), array);

  // Every line but the last ends at a CR of its own, so there are at most
  // `records` lines.
  uint32_t tag = kLineTagBody;
  uint32_t index = 0, with_text = 0;
  for (uint32_t p = 0; p < units && index < records;) {
    tag = TagOf(m.Read<uint16_t>(buffer + kUnitBytes * p), tag);
    const uint32_t first = p + 1;
    uint32_t length = 0;
    while (first + length < units && m.Read<uint16_t>(buffer + kUnitBytes * (first + length)) != kCr) ++length;
    const uint32_t text = console::OperatorNewArray(ctx, (length + 1) * kUnitBytes);
    if (length > 0) {
      console::CrtMemcpy(ctx, text, buffer + kUnitBytes * first, length * kUnitBytes);
      ++with_text;
    }
    m.Write<uint16_t>(text + kUnitBytes * length, 0);
    TextLine* line = m.View<TextLine>(array + uint32_t(sizeof(TextLine)) * index);
    line->tag = tag;
    line->text = text;
    ++index;
    p = first + length + 2;  // past the text, the CR and the unit after it
  }
  m.Write<uint32_t>(holder + uint32_t(offsetof(TextLinesHolder, count)), index);

  console::OperatorDeleteArray(ctx, buffer);
  FileObjectDestroy(ctx, file);
  REX_CORE_INFO("[text] text-lines file {}: {} lines", m.ReadCString(name, 256), index);
  if (with_text == 0) {
    REX_CORE_WARN("[text] text-lines file {} gives no line of text: its screen stays blank", m.ReadCString(name, 256));
  }
}

}  // namespace zt::guest::ui
