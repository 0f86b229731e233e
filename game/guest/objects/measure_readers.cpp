/*
 * Computes single-precision measures from a state table in guest memory. A row number selects an
 * id and a form; the form decides whether the value is a stored constant, comes from the table
 * alone, or depends on an element as well. ModuleRunMeasure is the common body behind all the
 * rows: it checks the table, computes, stores the result and then prints it if asked. Registration
 * and address lookup both count from the same guest entry base, so a row's place in the table is
 * part of its identity.
 */
#include "game/guest/objects/measure_readers.h"

#include <bit>
#include <limits>
#include <utility>

#include "game/guest/image_data.h"
#include "game/guest/objects/module_reporter.h"
#include "game/guest/objects/module_state.h"
#include "game/guest/objects/row_functions.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::objects {

// The position is the row number that the guest entries are bound to, so reordering rows would
// change what an entry computes. Ids are unique only within a form: 9 is a plain measure in row 0
// and a constant in row 33.
const ModuleMeasureRow kModuleMeasureRows[kModuleMeasureRowCount] = {
    {9, MeasureForm::kPlain},    {24, MeasureForm::kPlain},    {25, MeasureForm::kPlain},
    {26, MeasureForm::kPlain},   {27, MeasureForm::kPlain},    {54, MeasureForm::kPlain},
    {67, MeasureForm::kPlain},   {69, MeasureForm::kPlain},    {70, MeasureForm::kPlain},
    {75, MeasureForm::kPlain},   {103, MeasureForm::kPlain},   {104, MeasureForm::kPlain},
    {11, MeasureForm::kElement}, {51, MeasureForm::kElement},  {62, MeasureForm::kElement},
    {64, MeasureForm::kElement}, {65, MeasureForm::kElement},  {66, MeasureForm::kElement},
    {72, MeasureForm::kElement}, {73, MeasureForm::kElement},  {74, MeasureForm::kElement},
    {88, MeasureForm::kElement}, {89, MeasureForm::kElement},  {90, MeasureForm::kElement},
    {0, MeasureForm::kConstant}, {1, MeasureForm::kConstant},  {2, MeasureForm::kConstant},
    {3, MeasureForm::kConstant}, {4, MeasureForm::kConstant},  {5, MeasureForm::kConstant},
    {6, MeasureForm::kConstant}, {7, MeasureForm::kConstant},  {8, MeasureForm::kConstant},
    {9, MeasureForm::kConstant}, {10, MeasureForm::kConstant}, {11, MeasureForm::kConstant},
};

namespace {

// At 2^23 neighbouring floats are exactly 1 apart, so a number below 2^23 placed in the low bits
// is added to the base: 5 gives 8388613.0.
constexpr uint32_t kBitsBase = 0x4B000000;  // 8388608.0

float FromBits(uint32_t bits) { return std::bit_cast<float>(bits); }

// The plain measures; `table` is not null. Only 54 reads the element.
float Plain(rex::PPCContext& ctx, uint32_t id, uint32_t table, uint32_t element) {
  const rex::Memory& m = *ctx.memory;
  auto vf = [&](uint32_t i) { return ModuleValueFloat(ctx, table, i); };
  auto vw = [&](uint32_t i) { return ModuleValueWord(ctx, table, i); };
  switch (id) {
    case 9:
      return vf(1000);
    case 24:
      return vf(166);
    case 25:
      return vf(168);
    case 26:
      // Entry 166 counts only while entry 165 holds 3; otherwise the measure is the zero constant.
      return vw(165) == 3 ? vf(166) : image::Read(m, image::kMeasureZero);
    case 27: {
      const float one = image::Read(m, image::kMeasureOne);
      if (vw(165) == 3) {
        const float d = vf(167) - vf(166);
        // Equal ends would divide by zero, so the largest finite float stands for the reciprocal.
        if (d == image::Read(m, image::kMeasureZero)) return std::numeric_limits<float>::max();
        return one / d;
      }
      // Two divisions, each rounded to single precision; folding them into one could change the
      // last bit of the result.
      const float q = image::Read(m, image::kMeasureBase) / vf(168);
      return one / q;
    }
    case 54:
      return float(ModuleElementWord(ctx, table, 48, element));
    case 67:
      if (vw(581) == 1) {
        const uint32_t count = vw(580) - 1;
        // The sum is formed in double because a float holds whole numbers exactly only up to 2^24;
        // it is narrowed once at the end.
        return float(double(count) + double(image::Read(m, image::kMeasureOffset)));
      }
      return image::Read(m, image::kMeasureDefault);
    case 69:
      return vf(1001);
    case 70:
      return vf(1002);
    case 75:
      return vf(167);
    case 103:
      return vf(130);
    case 104:
      return vf(129);
  }
  return 0.0f;
}

// The element measures; `table` is not null (but for 88, which reads none).
float OfElement(rex::PPCContext& ctx, uint32_t id, uint32_t table, uint32_t element) {
  auto ef = [&](uint32_t a) { return ModuleElementFloat(ctx, table, a, element); };
  auto ew = [&](uint32_t a) { return ModuleElementWord(ctx, table, a, element); };
  switch (id) {
    case 11:
      return ef(16);
    case 51:
      return ef(86);
    case 62:
      // The shift binds before the OR. Words below 0x02000000 fill only the fraction and give 2.0
      // up to just under 4.0: 0 gives 2.0, 0x01000000 gives 3.0.
      return FromBits(ew(89) >> 2 | 0x40000000u);
    case 64:
      return 0.0f;
    case 65:
      return ef(26);
    case 66:
      return ef(25);
    case 72:
      return ef(17);
    case 73:
      return ef(18);
    case 74:
      return ef(19);
    case 88:
      return FromBits(kBitsBase);
    case 89: {
      const int32_t a = int32_t(ew(91));
      const int32_t b = int32_t(ew(92));
      // Row a, column b of four 4-byte columns; row 0 column 1 is the
      // table's first word.
      const int64_t index = 4 * int64_t(a) + int64_t(b) - 1;
      // Columns count from 1, so row 2, column 3 is index 10, at byte 40. The index is 64-bit so
      // that extreme rows cannot wrap into range; one outside is reported and leaves w at 0.
      uint32_t w = 0;
      if (ModuleCheck(ctx, index >= 0 && index < 16, "measure row and column inside the table")) {
        w = ctx.memory->Read<uint32_t>(image::Read(image::kMeasureRowTable) + 4 * uint32_t(index));
      }
      uint32_t x = 7;
      if (a == 2 || a == 3) {
        x = 2;
      } else {
        ModuleCheck(ctx, a == 0 || a == 1, "measure row 0 to 3");
      }
      // For w below 256 the two parts occupy separate bits. With x = 7 and w = 1 the result is
      // 8388608 + 458752 + 256 = 8847616.0.
      return FromBits(kBitsBase | x << 16 | w << 8);
    }
    case 90:
      return FromBits(kBitsBase | ew(90));
  }
  return 0.0f;
}

}  // namespace

uint32_t ModuleRunMeasure(rex::PPCContext& ctx, uint32_t row, uint32_t table, int32_t element, uint32_t out,
                          uint32_t print, uint32_t user) {
  const ModuleMeasureRow& r = kModuleMeasureRows[row];
  // Constant readers finish here: they need no table and are not printed, even when a print
  // function is given.
  if (r.form == MeasureForm::kConstant) {
    ctx.memory->Write<float>(out, image::Read(*ctx.memory, *image::kMeasureConstants[r.id]));
    return 1;
  }
  // A null table is reported; the measure is then 0.
  const bool reads = r.id == 88 || ModuleCheck(ctx, table != 0, "measure's state table is not null");
  float value = 0.0f;
  if (reads) {
    value = r.form == MeasureForm::kPlain ? Plain(ctx, r.id, table, uint32_t(element))
                                          : OfElement(ctx, r.id, table, uint32_t(element));
  }
  ctx.memory->Write<float>(out, value);
  // Checked after the value is stored, so a wrong mode is reported but does not change the result.
  if (reads && (r.id == 26 || r.id == 27)) {
    ModuleCheck(ctx, ModuleValueWord(ctx, table, 170) == 1, "measure's state mode is 1");
  }
  if (print != 0 && user != 0) {
    const uint32_t name = ctx.memory->Read<uint32_t>(image::Read(image::kModuleRuleNames) + 4 * r.id);
    // The text lives on the guest stack only until this scope ends, so the print function has to
    // use it during the call.
    rex::StackScope text(ctx, kModuleNumberTextSize);
    ModuleNumberToText(ctx, text.address(), double(value));
    // Plain measures print without an element, which includes 54 although its value depends on
    // one.
    if (r.form == MeasureForm::kPlain) {
      rex::Call(ctx, print, user, image::Read(image::kModulePlainMeasureFormatCopy), name, r.id, text.address());
    } else {
      rex::Call(ctx, print, user, image::Read(image::kModuleElementMeasureFormatCopy), name, r.id, element,
                text.address());
    }
  }
  return 1;
}

uint32_t ModuleMeasureFunction(uint32_t row) { return image::Read(image::kModuleMeasureReaderEntries) + 4 * row; }

void RegisterMeasureReaders(rex::FunctionTable& table) {
  RegisterRowFunctions<&ModuleRunMeasure>(table, image::Read(image::kModuleMeasureReaderEntries),
                                          std::make_index_sequence<kModuleMeasureRowCount>{});
}

}  // namespace zt::guest::objects
