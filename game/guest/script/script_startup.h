#pragma once
// The script start-up: the interface's drawing resources, the font and the
// screen manager, the script state from the archive, the constant tables,
// the strings, the start-up script and its start function, the style table
// and the text-lines file; and RunScriptFile, the one way the rest of the
// game runs a script file by name.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::script {

// The driver record's four flag bytes and word, set at the end of start-up.
inline constexpr uint32_t kDriverFlagCount = 4;
// The Font's copy of the wide-screen byte (a chosen byte the text code
// leaves alone).
inline constexpr uint32_t kFontWideByte = 0x1000AC;

void ScriptStartup(rex::PPCContext& ctx, uint32_t driver, uint32_t device);
// Runs the start-up script file, then calls its global start function with
// `number` in protected mode: a missing function is a warning, an error in
// it is logged and counted.
void RunStartupScripts(rex::PPCContext& ctx, uint32_t holder, uint32_t number);
// lua_dofile of `name` on the holder's state; the Lua status (0 ran).
int32_t RunScriptFile(rex::PPCContext& ctx, uint32_t holder, uint32_t name);
// The nine constant sub-tables in the global constant root table; nothing
// when the root is not a table. The receiver is not used.
void RegisterScriptConstantTables(rex::PPCContext& ctx, uint32_t receiver, uint32_t state);
// The console's language, mapped, in the global console information table.
void RegisterScriptConstants(rex::PPCContext& ctx, uint32_t receiver, uint32_t state);
// The language value the scripts see for a console language code.
int32_t ScriptLanguageFor(uint32_t locale);

void RegisterScriptStartup(rex::FunctionTable& table);

}  // namespace zt::guest::script
