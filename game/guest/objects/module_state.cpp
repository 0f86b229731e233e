/*
 * Gives checked reads of the guest state table, appends formatted lines to a context's listing and
 * writes a number as text. An element read finds its attribute, works out a value index and goes
 * through ModuleValueWord, so it is bounded by both the attribute's count and the table's value
 * count. A failed read is reported and turned into 0, which the caller cannot tell from a stored
 * 0.
 */
#include "game/guest/objects/module_state.h"

#include <bit>
#include <string>

#include "game/guest/image_data.h"
#include "game/guest/objects/module_context.h"
#include "game/guest/objects/module_reporter.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/convert.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::objects {

uint32_t ModuleValueWord(rex::PPCContext& ctx, uint32_t table, uint32_t index) {
  if (!ModuleCheck(ctx, table != 0, "state table is not null")) return 0;
  const ModuleStateTable* t = ctx.memory->View<ModuleStateTable>(table);
  if (!ModuleCheck(ctx, index < t->valueCount, "value index below the value count")) return 0;
  return ctx.memory->Read<uint32_t>(t->values + 4 * index);
}

// Reinterprets the bits rather than converting: word 0x3F800000 gives 1.0, and a failed read gives
// 0.0.
float ModuleValueFloat(rex::PPCContext& ctx, uint32_t table, uint32_t index) {
  return std::bit_cast<float>(ModuleValueWord(ctx, table, index));
}

uint32_t ModuleElementWord(rex::PPCContext& ctx, uint32_t table, uint32_t attribute, uint32_t element) {
  if (!ModuleCheck(ctx, table != 0, "state table is not null")) return 0;
  const ModuleStateTable* t = ctx.memory->View<ModuleStateTable>(table);
  if (!ModuleCheck(ctx, attribute < t->attributeCount, "attribute below the attribute count")) return 0;
  const ModuleAttribute a =
      *ctx.memory->View<ModuleAttribute>(t->attributes + uint32_t(sizeof(ModuleAttribute)) * attribute);
  if (!ModuleCheck(ctx, element < a.count, "element below the element count")) return 0;
  // With first 100, stride 4 and element 2 this reads value 108. The sum may wrap at 32 bits, but
  // the index it yields is still checked against the value count.
  return ModuleValueWord(ctx, table, a.first + a.stride * element);
}

float ModuleElementFloat(rex::PPCContext& ctx, uint32_t table, uint32_t attribute, uint32_t element) {
  return std::bit_cast<float>(ModuleElementWord(ctx, table, attribute, element));
}

void ModuleTextAppendV(rex::PPCContext& ctx, uint32_t context, uint32_t format, console::FormatArgs& args) {
  ModuleContext* c = ctx.memory->View<ModuleContext>(context);
  // Counted before anything is written, so an append to a full text counts too.
  c->textAppends = c->textAppends + 1;
  // Writes one text at the text's end, bounded by the room left, and
  // counts the characters kept.
  auto append = [&](uint32_t text_format, console::FormatArgs& text_args) {
    ModuleContext* text = ctx.memory->View<ModuleContext>(context);
    const uint32_t length = text->textLength;
    // Without this, a length above the size would wrap the room to a huge number.
    if (length >= kModuleTextSize) return;
    const uint32_t room = kModuleTextSize - length;
    const int32_t written = console::CrtSnprintf(ctx, text->text + length, room, text_format, text_args);
    // A negative count is taken as a text that filled the room: at length 8190 with room 2, the
    // length becomes 8192 and later appends write nothing.
    ctx.memory->View<ModuleContext>(context)->textLength = length + (written < 0 ? room : uint32_t(written));
  };
  const console::FormatValue prefix[] = {{false, image::Read(image::kModuleLinePrefixCopy), 0}};
  console::ValueArgs prefix_args(prefix);
  append(image::Read(image::kModulePrefixFormatCopy), prefix_args);
  append(format, args);
  ModuleCheck(ctx, ctx.memory->View<ModuleContext>(context)->textLength < kModuleTextSize, "listing text has room");
}

void ModuleTextAppendEntry(rex::PPCContext& ctx, uint8_t*) {
  // The context and the format are the two fixed arguments, so the values start at the third.
  console::ContextArgs args(ctx, 2);
  ModuleTextAppendV(ctx, uint32_t(ctx.r[3]), uint32_t(ctx.r[4]), args);
}

void ModuleNumberToText(rex::PPCContext& ctx, uint32_t destination, double value) {
  constexpr uint32_t kDigits = 9;
  const rex::Memory& m = *ctx.memory;
  const float threshold = image::Read(m, image::kModuleSignThreshold);
  const float multiplier = image::Read(m, image::kModuleDigitMultiplier);
  char sign = '+';
  if (value < threshold) {
    sign = '-';
    value = -value;
  }
  const int32_t whole = rex::SaturateToInt32(value);
  // Going through float matters above 2^24: for 16777217 the whole rounds to 16777216, so the
  // fraction starts at 1 and the first step of the loop removes it.
  float fraction = float(value - double(float(whole)));
  int32_t digit = rex::SaturateToInt32(fraction);
  const std::string digit_format = m.ReadCString(image::Read(image::kModuleDigitFormatCopy));
  rex::StackScope work(ctx, kDigits + 1);
  m.Fill(work.address(), 0, kDigits + 1);
  for (uint32_t i = 0; i < kDigits; ++i) {
    // Each step removes the previous digit and scales the rest; the casts round to single
    // precision after each operation, so doing this in double would change the late digits.
    fraction = float(float(fraction - float(digit)) * multiplier);
    digit = rex::SaturateToInt32(fraction);
    // Each step's text starts at the next position; what passes the ninth
    // character is cut.
    const console::FormatValue values[] = {{false, uint64_t(int64_t(digit)), 0}};
    console::ValueArgs args(values);
    const std::string text = console::FormatText(m, digit_format, args);
    // A two-character text at position 3 fills 3 and 4, and the next step writes over 4; at
    // position 8 only one character fits.
    m.WriteBytes(work.address() + i, text.data(), uint32_t(std::min<size_t>(text.size(), kDigits - i)));
  }
  m.Write<uint8_t>(work.address() + kDigits, 0);
  const console::FormatValue values[] = {
      {false, uint8_t(sign), 0}, {false, uint64_t(int64_t(whole)), 0}, {false, work.address(), 0}};
  console::ValueArgs args(values);
  m.WriteCString(destination, console::FormatText(m, m.ReadCString(image::Read(image::kModuleNumberFormatCopy)), args));
}

}  // namespace zt::guest::objects
