#pragma once
// The string pool's loading as the catalogue and the content scan reach
// it. Until the interface's strings reader exists the loads keep the pool
// empty; the pool's clearing frees what it holds.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::ui {

using rex::be;

inline constexpr uint32_t kStringPoolEntries = 1000;

struct StringPoolRecord {
  be<uint32_t> texts[kStringPoolEntries];  // +0: pooled text i (operator new[]), 0 once cleared
  be<uint32_t> scriptState;                // +4000
  be<uint32_t> count;                      // +4004
};
static_assert(sizeof(StringPoolRecord) == 4008);
static_assert(offsetof(StringPoolRecord, scriptState) == 4000);
static_assert(offsetof(StringPoolRecord, count) == 4004);

// Frees every pooled text below the count (the count stays).
void StringPoolClear(rex::PPCContext& ctx, uint32_t pool);
// The game's own strings file into the pool (the count starts at 0).
void LoadStringsFile(rex::PPCContext& ctx, uint32_t pool, uint32_t script_state);
// A content pack's strings file added to the pool.
void LoadStringsFileForCatalogue(rex::PPCContext& ctx, uint32_t pool, uint32_t script_state, int32_t pack_id,
                                 uint32_t root);

void RegisterStringsFileFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::ui
