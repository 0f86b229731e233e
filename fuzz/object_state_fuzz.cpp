// Fuzzes the object module's reader of its owner's data, the state table:
// the first two bytes give the value count, the third the attribute count,
// the next four the element; then the attributes (first index, stride,
// count: three big-endian words each) and the values. The table, its
// attributes and its values lie where committed memory ends, so a read
// past them is refused (and aborts here). Every rule and every measure
// reader runs over it, printing into the listing text (and the reports
// too, through the print sink); every value given goes through the number text
// as a float and, in pairs, as a double. A text past its bounds aborts.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/guest_console.h"
#include "game/guest/objects/module_context.h"
#include "game/guest/objects/module_data.h"
#include "game/guest/objects/module_reporter.h"
#include "game/guest/objects/module_state.h"

namespace {

using namespace zt::guest;
using namespace zt::guest::objects;

constexpr uint32_t kRegion = 0x60000000;
constexpr uint32_t kRegionSize = 0x40000;
constexpr uint8_t kGuard = 0xA5;

uint32_t Word(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

struct Session {
  zt::fuzzing::GuestConsole console;
  uint32_t context = 0;
  uint32_t out = 0;
  uint32_t number = 0;

  Session() {
    rex::Memory& m = console.memory();
    if (!m.Commit(kRegion, kRegionSize)) std::abort();
    LayObjectModuleData(m);
    context = m.heap().Allocate(sizeof(ModuleContext));
    m.Fill(context, 0, sizeof(ModuleContext));
    const uint32_t text = m.heap().Allocate(kModuleTextSize + 16);
    m.Fill(text, kGuard, kModuleTextSize + 16);
    m.View<ModuleContext>(context)->text = text;
    out = m.heap().Allocate(4 + 4);
    number = m.heap().Allocate(kModuleNumberTextSize + 16);
    // Reports go into the listing too.
    ModuleReportSinks* sinks = m.View<ModuleReportSinks>(image::Read(image::kModuleReportSinks));
    sinks->print = image::Read(image::kModuleTextAppendEntry);
    sinks->user = context;
    m.Write<int32_t>(image::Read(image::kModuleChannelTable), kModuleChannelPrint);
  }

  void CheckText() {
    const rex::Memory& m = console.memory();
    const ModuleContext* c = m.View<ModuleContext>(context);
    if (c->textLength > kModuleTextSize) std::abort();
    for (uint32_t i = 0; i < 16; ++i) {
      if (m.Read<uint8_t>(c->text + kModuleTextSize + i) != kGuard) std::abort();
    }
  }

  void Number(double value) {
    rex::Memory& m = console.memory();
    m.Fill(number, kGuard, kModuleNumberTextSize + 16);
    ModuleNumberToText(console.ctx(), number, value);
    const std::string text = m.ReadCString(number, kModuleNumberTextSize + 16);
    const size_t point = text.find('.');
    if (text.size() >= kModuleNumberTextSize || point == std::string::npos || text.size() - point - 1 != 9) {
      std::abort();
    }
    for (uint32_t i = kModuleNumberTextSize; i < kModuleNumberTextSize + 16; ++i) {
      if (m.Read<uint8_t>(number + i) != kGuard) std::abort();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Session session;
  rex::PPCContext& ctx = session.console.ctx();
  rex::Memory& m = session.console.memory();
  if (size < 7) return 0;
  const uint32_t value_count = uint32_t(data[0]) << 8 | data[1];
  const uint32_t attribute_count = data[2];
  const int32_t element = int32_t(Word(data + 3));
  const uint8_t* p = data + 7;
  size_t left = size - 7;
  if (left < 12 * size_t(attribute_count)) return 0;
  const uint32_t bytes = uint32_t(sizeof(ModuleStateTable) + 12 * attribute_count + 4 * value_count);
  if (bytes > kRegionSize) return 0;

  // The record, the attributes and the values, ending with the region.
  const uint32_t table = kRegion + kRegionSize - bytes;
  const uint32_t attributes = table + uint32_t(sizeof(ModuleStateTable));
  const uint32_t values = attributes + 12 * attribute_count;
  m.WriteBytes(attributes, p, 12 * attribute_count);
  p += 12 * attribute_count;
  left -= 12 * attribute_count;
  m.Fill(values, 0, 4 * value_count);
  const uint32_t given = uint32_t(std::min<size_t>(left, 4 * size_t(value_count)));
  if (given != 0) m.WriteBytes(values, p, given);
  *m.View<ModuleStateTable>(table) = {values, value_count, attribute_count, attributes};

  ModuleContext* c = m.View<ModuleContext>(session.context);
  c->textLength = 0;
  c->textAppends = 0;
  const uint32_t print = image::Read(image::kModuleTextAppendEntry);
  try {
    for (uint32_t row = 0; row < image::kModuleRuleCount; ++row) {
      const uint32_t rule = m.Read<uint32_t>(image::Read(image::kModuleRuleTable) + 4 * row);
      const uint32_t answer = rex::Call<uint32_t>(ctx, rule, table, element, 0u, print, session.context);
      if (answer > 1) std::abort();
      session.CheckText();
    }
    for (uint32_t row = 0; row < image::kModuleMeasureReaderCount; ++row) {
      const uint32_t reader = m.Read<uint32_t>(image::Read(image::kModuleMeasureReaderTable) + 4 * row);
      if (rex::Call<uint32_t>(ctx, reader, table, element, session.out, print, session.context) != 1) std::abort();
      session.CheckText();
    }
    const uint32_t given_words = (given + 3) / 4;
    for (uint32_t i = 0; i < given_words; ++i) {
      const uint32_t word = m.Read<uint32_t>(values + 4 * i);
      session.Number(double(std::bit_cast<float>(word)));
      if (i + 1 < given_words) {
        session.Number(std::bit_cast<double>(uint64_t(word) << 32 | m.Read<uint32_t>(values + 4 * i + 4)));
      }
    }
  } catch (const rex::GuestError&) {
    std::abort();
  }
  return 0;
}
