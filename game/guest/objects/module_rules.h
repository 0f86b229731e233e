#pragma once
// The object module's state rules: yes/no questions about the state table,
// each recording its answer in a result log, printing a listing line that
// names it and returning the answer. The 43 rules share one shape and are
// reached through the module's table of rule functions; two relatives
// answer with a value instead (the derived code and the sampler set-up).
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::objects {

using rex::be;

// Where a rule's answers go: entries allocated through its callback, held
// by a ModuleList.
struct ModuleResultLog {
  be<uint32_t> user;      // +0
  be<uint32_t> allocate;  // +4 allocate(user, size) -> address or 0
  be<uint32_t> list;      // +8 the ModuleList of entries
};
static_assert(sizeof(ModuleResultLog) == 12);

struct ModuleResultEntry {
  be<uint32_t> zero;     // +0
  be<uint32_t> kind;     // +4
  be<uint32_t> element;  // +8
  be<uint32_t> value;    // +12
};
static_assert(sizeof(ModuleResultEntry) == 16);

struct ModuleSamplerSetup {
  be<uint32_t> words[10];
};
static_assert(sizeof(ModuleSamplerSetup) == 40);

// ModuleRecordResult's answer when no entry could be had.
inline constexpr uint32_t kModuleRecordFailed = 16;

// One rule: its test is one or two terms that must all hold (or none: the
// rule answers 0 and reads nothing).
enum class RuleSource : uint8_t { kNone, kValue, kElement };
enum class RuleCompare : uint8_t { kEqual, kNotEqual, kAtLeastUnsigned };
struct RuleTerm {
  RuleSource source = RuleSource::kNone;
  uint32_t index = 0;  // value index, or attribute
  RuleCompare compare = RuleCompare::kEqual;
  uint32_t constant = 0;
};
enum class RuleCheck : uint8_t { kNone, kTable, kTableAndElement };
struct ModuleRuleRow {
  uint32_t name;          // its index in ModuleRuleNames
  uint32_t kind;          // recorded with the answer 1
  uint32_t kindWhenZero;  // recorded with the answer 0
  bool elementForm;       // prints the element
  bool recordsElement;    // records the element, else 0
  RuleCheck check;
  RuleTerm terms[2];
};
extern const ModuleRuleRow kModuleRuleRows[43];

// Records (kind, element, value) in the log; 0, or kModuleRecordFailed.
uint32_t ModuleRecordResult(rex::PPCContext& ctx, uint32_t log, uint32_t kind, uint32_t element, uint32_t value);
// Runs rule `row` of kModuleRuleRows: (table, element, log, print, user).
uint32_t ModuleRunRule(rex::PPCContext& ctx, uint32_t row, uint32_t table, int32_t element, uint32_t log,
                       uint32_t print, uint32_t user);
// The console address of rule `row`'s table function.
uint32_t ModuleRuleFunction(uint32_t row);

// Stores in `out` the code that V(974) selects when V(567) is 2, prints
// `out` as name 61; 1.
uint32_t ModuleDerivedCode(rex::PPCContext& ctx, uint32_t table, uint32_t out, uint32_t print, uint32_t user);
// Fills the ModuleSamplerSetup at `out` for `sampler`, prints it as name
// 31; 1.
uint32_t ModuleFillSamplerSetup(rex::PPCContext& ctx, uint32_t table, uint32_t sampler, uint32_t out, uint32_t print,
                                uint32_t user);

// The rules' table functions.
void RegisterModuleRules(rex::FunctionTable& table);

}  // namespace zt::guest::objects
