#pragma once
// The table functions of a family of same-shaped module functions (the
// rules, the measure readers): row r's function, at first + 4r, runs
// Run(ctx, r, table, element, word, print, user).
#include <cstddef>
#include <cstdint>
#include <utility>

#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::objects {

using RowRunner = uint32_t (*)(rex::PPCContext&, uint32_t, uint32_t, int32_t, uint32_t, uint32_t, uint32_t);

template <RowRunner Run, size_t Row>
uint32_t RowFunction(rex::PPCContext& ctx, uint32_t table, int32_t element, uint32_t word, uint32_t print,
                     uint32_t user) {
  return Run(ctx, Row, table, element, word, print, user);
}

template <RowRunner Run, size_t... Row>
void RegisterRowFunctions(rex::FunctionTable& functions, uint32_t first, std::index_sequence<Row...>) {
  (functions.Register(first + 4 * uint32_t(Row), &rex::Thunk<&RowFunction<Run, Row>>), ...);
}

}  // namespace zt::guest::objects
