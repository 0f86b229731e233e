#pragma once
// The object module's measure readers: the numeric counterparts of the
// state rules. Each turns one entry of the state table, or a small formula
// over a few, into a single-precision number at `out`, prints it with its
// name when asked, and answers 1. They are reached through the module's
// reader table: twelve plain readers, twelve element readers, then twelve
// readers that store a constant.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::objects {

// What a reader computes.
enum class MeasureForm : uint8_t { kPlain, kElement, kConstant };
struct ModuleMeasureRow {
  uint32_t id;  // its name index in ModuleRuleNames; for a constant reader, its constant
  MeasureForm form;
};
inline constexpr uint32_t kModuleMeasureRowCount = 36;
extern const ModuleMeasureRow kModuleMeasureRows[kModuleMeasureRowCount];

// Runs reader `row`: (table, element, out, print, user).
uint32_t ModuleRunMeasure(rex::PPCContext& ctx, uint32_t row, uint32_t table, int32_t element, uint32_t out,
                          uint32_t print, uint32_t user);
// The console address of reader `row`'s table function.
uint32_t ModuleMeasureFunction(uint32_t row);

void RegisterMeasureReaders(rex::FunctionTable& table);

}  // namespace zt::guest::objects
