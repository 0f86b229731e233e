#pragma once
// The strings file and the string pool: a UTF-16 file of KEY = VALUE
// lines fills the pool with the values in file order and the global
// StringKeyTable with each key's pool index. The game's own file starts a
// new pool and table; content packs append theirs.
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
// The console address of pooled text `index` (0 for a cleared entry); the
// default text for an index, taken as unsigned, at or above the count.
uint32_t GetPooledString(rex::PPCContext& ctx, uint32_t pool, int32_t index);
// The language name of the strings file's path, by the console's language.
uint32_t StringsFileLanguage(rex::PPCContext& ctx);
// Parses the open data file `file` (read position at its start) into the
// pool and the table at the script stack's top, which stays there.
void ParseStringsFile(rex::PPCContext& ctx, uint32_t pool, uint32_t script_state, uint32_t file);
// The game's own strings file into the pool (the count starts at 0) and a
// new StringKeyTable.
void LoadStringsFile(rex::PPCContext& ctx, uint32_t pool, uint32_t script_state);
// A content pack's strings file appended to the pool and the existing
// table: its path is formatted from `root` (8-bit), the language name and
// `pack` (8-bit, the pack's id in decimal). Takes the pool's lock itself.
void LoadStringsFileForCatalogue(rex::PPCContext& ctx, uint32_t pool, uint32_t script_state, uint32_t pack,
                                 uint32_t root);

void RegisterStringsFileFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::ui
