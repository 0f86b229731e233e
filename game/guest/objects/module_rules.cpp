/*
 * Answers yes/no questions about the state table from rows of data, and fills in two derived
 * results. ModuleRunRule interprets one row in a fixed order: check the arguments, test the terms,
 * record the answer, print it. A failed check is reported but does not stop the run, so a null
 * table still gives an answer of 0 that can be logged and printed. RegisterModuleRules ties the
 * row indices to guest-callable functions, which makes the row order part of the interface.
 */
#include "game/guest/objects/module_rules.h"

#include <utility>

#include "game/guest/image_data.h"
#include "game/guest/objects/module_arena.h"
#include "game/guest/objects/module_reporter.h"
#include "game/guest/objects/module_state.h"
#include "game/guest/objects/row_functions.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::objects {
namespace {

using S = RuleSource;
using C = RuleCompare;
using K = RuleCheck;

constexpr RuleTerm V(uint32_t index, C compare, uint32_t constant) { return {S::kValue, index, compare, constant}; }
constexpr RuleTerm E(uint32_t attribute, C compare, uint32_t constant) {
  return {S::kElement, attribute, compare, constant};
}
// As a first term this ends the test before it starts: ModuleRunRule then answers 0 and reads no
// state.
constexpr RuleTerm kFalse{};

// Both answers are logged under the same kind, and with element 0, since recordsElement is false
// here.
constexpr ModuleRuleRow Scalar(uint32_t name, uint32_t kind, K check, RuleTerm a, RuleTerm b = {}) {
  return {name, kind, kind, false, false, check, {a, b}};
}
constexpr ModuleRuleRow Element(uint32_t name, uint32_t kind, bool records, K check, RuleTerm a, RuleTerm b = {}) {
  return {name, kind, kind, true, records, check, {a, b}};
}

}  // namespace

// A row's position is its function's slot, so inserting or moving a row shifts the later ones;
// name and kind are separate numbers, as in row 5 with name 7 and kind 5. Row 1 answers 1 when
// attribute 12 of the element is 1 and value 135 is 0. The last row is written out because its
// kinds differ: it logs 43 for answer 1 and 4 for answer 0.
const ModuleRuleRow kModuleRuleRows[43] = {
    Element(0, 0, true, K::kTableAndElement, E(12, C::kNotEqual, 1)),
    Element(1, 1, true, K::kTableAndElement, E(12, C::kEqual, 1), V(135, C::kEqual, 0)),
    Element(2, 2, true, K::kTableAndElement, E(12, C::kEqual, 1), V(135, C::kEqual, 1)),
    Element(3, 3, true, K::kTableAndElement, E(12, C::kEqual, 1), V(135, C::kEqual, 2)),
    Scalar(4, 4, K::kTable, V(127, C::kEqual, 1)),
    Scalar(7, 5, K::kTable, V(163, C::kNotEqual, 0), V(165, C::kEqual, 0)),
    Scalar(8, 6, K::kNone, kFalse),
    Element(10, 7, true, K::kNone, kFalse),
    Element(14, 8, true, K::kNone, E(27, C::kEqual, 1)),
    Scalar(15, 9, K::kTable, V(163, C::kNotEqual, 0), V(165, C::kNotEqual, 0)),
    Scalar(16, 10, K::kTable, V(934, C::kNotEqual, 0)),
    Scalar(17, 11, K::kTable, V(935, C::kNotEqual, 0)),
    Scalar(18, 12, K::kTable, V(170, C::kEqual, 2)),
    Scalar(19, 13, K::kTable, V(170, C::kEqual, 0)),
    Scalar(20, 14, K::kTable, V(170, C::kEqual, 1)),
    Scalar(21, 15, K::kTable, V(165, C::kEqual, 3)),
    Scalar(22, 16, K::kTable, V(165, C::kEqual, 1)),
    Scalar(23, 17, K::kTable, V(165, C::kEqual, 2)),
    Scalar(32, 18, K::kTable, V(615, C::kEqual, 1)),
    Element(33, 19, true, K::kTable, E(14, C::kEqual, 1)),
    Element(34, 20, true, K::kTable, E(14, C::kEqual, 2)),
    Element(35, 21, true, K::kTable, E(14, C::kEqual, 3)),
    Scalar(36, 22, K::kTable, V(926, C::kEqual, 1)),
    Scalar(38, 23, K::kTable, V(582, C::kEqual, 1)),
    Element(39, 24, true, K::kTable, kFalse),
    Element(44, 25, true, K::kTable, E(20, C::kEqual, 1), E(23, C::kEqual, 1)),
    Element(45, 26, true, K::kTable, E(20, C::kEqual, 1), E(21, C::kEqual, 0)),
    Element(46, 27, false, K::kTable, E(23, C::kEqual, 0)),
    Element(47, 28, false, K::kTable, E(23, C::kEqual, 1)),
    Element(48, 29, false, K::kTable, E(22, C::kEqual, 1)),
    // Two rules print and record under one name and kind.
    Element(49, 30, false, K::kTable, E(22, C::kEqual, 2)),
    Element(49, 30, false, K::kTable, E(22, C::kEqual, 0)),
    Element(52, 32, false, K::kTable, kFalse),
    Element(53, 33, true, K::kTable, E(48, C::kAtLeastUnsigned, 2)),
    Element(57, 34, false, K::kTable, E(37, C::kEqual, 0)),
    Element(58, 35, false, K::kTable, E(37, C::kEqual, 1)),
    Element(59, 36, false, K::kTable, E(37, C::kEqual, 2)),
    Scalar(60, 37, K::kNone, V(971, C::kEqual, 1)),
    Element(63, 38, false, K::kTable, kFalse),
    Element(91, 39, false, K::kTable, V(157, C::kNotEqual, 1)),
    Scalar(92, 40, K::kTable, V(171, C::kEqual, 1)),
    Element(101, 41, false, K::kTable, kFalse),
    {105, 43, 4, true, false, K::kTable, {E(7, C::kEqual, 1), {}}},
};

namespace {

constexpr uint32_t kRuleNames = image::Read(image::kModuleRuleNames);

uint32_t NameWord(const rex::Memory& memory, uint32_t name) { return memory.Read<uint32_t>(kRuleNames + 4 * name); }

// A read that fails is reported by the accessor and comes back as 0, which is then compared like
// any other word. Element -1 becomes 0xFFFFFFFF, which cannot be below the attribute's count, and
// so takes that path.
bool Holds(rex::PPCContext& ctx, const RuleTerm& term, uint32_t table, int32_t element) {
  const uint32_t v = term.source == S::kValue ? ModuleValueWord(ctx, table, term.index)
                                              : ModuleElementWord(ctx, table, term.index, uint32_t(element));
  switch (term.compare) {
    case C::kEqual:
      return v == term.constant;
    case C::kNotEqual:
      return v != term.constant;
    case C::kAtLeastUnsigned:
      return v >= term.constant;
  }
  return false;
}

}  // namespace

uint32_t ModuleRecordResult(rex::PPCContext& ctx, uint32_t log, uint32_t kind, uint32_t element, uint32_t value) {
  if (!ModuleCheck(ctx, log != 0, "result log is not null")) return kModuleRecordFailed;
  // Copied before the callback runs, so the user word and the list stay those read here, whatever
  // the allocator does to the log.
  const ModuleResultLog l = *ctx.memory->View<ModuleResultLog>(log);
  const uint32_t entry = rex::Call<uint32_t>(ctx, l.allocate, uint32_t(l.user), uint32_t(sizeof(ModuleResultEntry)));
  if (!ModuleCheck(ctx, entry != 0, "result entry allocated")) return kModuleRecordFailed;
  ModuleResultEntry* e = ctx.memory->View<ModuleResultEntry>(entry);
  // The entry is filled before it is linked, so the list does not take in a half-written one.
  e->zero = 0;
  e->kind = kind;
  e->element = element;
  e->value = value;
  ModuleListPushBack(ctx, l.list, entry);
  return 0;
}

uint32_t ModuleRunRule(rex::PPCContext& ctx, uint32_t row, uint32_t table, int32_t element, uint32_t log,
                       uint32_t print, uint32_t user) {
  // `row` is used unchecked and must be below 43.
  const ModuleRuleRow& r = kModuleRuleRows[row];
  bool readable = true;
  // Rows without a check keep `readable` true even for a null table; if they have a term, the
  // accessor reports the null and supplies 0.
  if (r.check != K::kNone) readable = ModuleCheck(ctx, table != 0, "rule's state table is not null");
  // These two only report: element 16 still goes on to the terms, where the attribute's own count
  // decides whether it is read.
  if (r.check == K::kTableAndElement) {
    ModuleCheck(ctx, element <= 15, "rule's element at most 15");
    ModuleCheck(ctx, element >= 0, "rule's element at least 0");
  }
  uint32_t answer = 0;
  if (readable && r.terms[0].source != S::kNone) {
    answer = 1;
    // The terms are joined by "and", stopping at the first that fails. Row 25 with attribute 20 at
    // 1 and attribute 23 at 0 passes the first, fails the second and answers 0.
    for (const RuleTerm& term : r.terms) {
      if (term.source != S::kNone && !Holds(ctx, term, table, element)) {
        answer = 0;
        break;
      }
    }
  }
  // The outcome of recording is dropped, so a failed allocation leaves the answer unchanged.
  if (log != 0) {
    ModuleRecordResult(ctx, log, answer != 0 ? r.kind : r.kindWhenZero, r.recordsElement ? uint32_t(element) : 0u,
                       answer);
  }
  if (print != 0 && user != 0) {
    const uint32_t name = NameWord(*ctx.memory, r.name);
    if (r.elementForm) {
      rex::Call(ctx, print, user, image::Read(image::kModuleElementLineFormatCopy), name, r.name, element, answer);
    } else {
      rex::Call(ctx, print, user, image::Read(image::kModuleScalarLineFormatCopy), name, r.name, answer);
    }
  }
  return answer;
}

uint32_t ModuleRuleFunction(uint32_t row) { return image::Read(image::kModuleRuleEntries) + 4 * row; }

// `out` is written only when the table is present, value 567 is 2 and value 974 is below 4; a
// value 974 of 2, for example, stores 11. Otherwise `out` keeps what the caller put there, and the
// printed line shows that, so it should hold a meaningful word beforehand. The return of 1 does
// not tell the two cases apart.
uint32_t ModuleDerivedCode(rex::PPCContext& ctx, uint32_t table, uint32_t out, uint32_t print, uint32_t user) {
  constexpr uint32_t kName = 61;
  if (ModuleCheck(ctx, table != 0, "derived code's state table is not null")) {
    const uint32_t selector = ModuleValueWord(ctx, table, 567);
    const uint32_t code = ModuleValueWord(ctx, table, 974);
    static constexpr uint32_t kCodes[4] = {2, 5, 11, 8};
    if (ModuleCheck(ctx, selector == 2 && code < 4, "derived code's state is known")) {
      ctx.memory->Write<uint32_t>(out, kCodes[code]);
    }
  }
  if (print != 0 && user != 0) {
    rex::Call(ctx, print, user, image::Read(image::kModuleScalarLineFormatCopy), NameWord(*ctx.memory, kName), kName,
              ctx.memory->Read<uint32_t>(out));
  }
  return 1;
}

uint32_t ModuleFillSamplerSetup(rex::PPCContext& ctx, uint32_t table, uint32_t sampler, uint32_t out, uint32_t print,
                                uint32_t user) {
  constexpr uint32_t kName = 31;
  uint32_t value = 0;
  // A sampler of 16 or more is not reported here and leaves the value at 0, while the ten words
  // are still written.
  if (ModuleCheck(ctx, table != 0, "sampler's state table is not null") && sampler < 16) {
    value = ModuleElementWord(ctx, table, 15, sampler);
  }
  ModuleSamplerSetup* s = ctx.memory->View<ModuleSamplerSetup>(out);
  const uint32_t words[10] = {0, value, 3, 3, 3, 7, 7, 3, 3, 1};
  for (uint32_t i = 0; i < 10; ++i) s->words[i] = words[i];
  if (print != 0 && user != 0) {
    rex::Call(ctx, print, user, image::Read(image::kModuleElementLineFormatCopy), NameWord(*ctx.memory, kName), kName,
              sampler, value);
  }
  return 1;
}

// The sequence runs over the table's own size, 0 to 42, so the registered functions follow the
// array; its length is also fixed in the header's declaration.
void RegisterModuleRules(rex::FunctionTable& table) {
  RegisterRowFunctions<&ModuleRunRule>(table, image::Read(image::kModuleRuleEntries),
                                       std::make_index_sequence<std::size(kModuleRuleRows)>{});
}

}  // namespace zt::guest::objects
