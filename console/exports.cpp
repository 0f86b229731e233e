/*
 * Fills the guest function table with the platform functions. The lists in exports.h supply the
 * name and address pairs, and the includes above bring in the declarations that the pasted names
 * need.
 */
#include "console/exports.h"

#include "console/audio/audio.h"
#include "console/crt/c_heap.h"
#include "console/crt/format.h"
#include "console/crt/runtime_library.h"
#include "console/crt/text_sort_math.h"
#include "console/crt/wide_text.h"
#include "console/gfx/effect.h"
#include "console/gfx/gfx.h"
#include "console/gfx/gfx_shaders.h"
#include "console/sys/content.h"
#include "console/sys/files.h"
#include "console/sys/input_state.h"
#include "console/sys/mem_alloc.h"
#include "console/sys/memory_status.h"
#include "console/sys/online.h"
#include "console/sys/physical.h"
#include "console/sys/profile.h"
#include "console/sys/system.h"
#include "console/sys/system_ui.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::console {

// A later Register at the same address wins, so a host override of a listed address has to be put
// in after this call.
void RegisterConsoleFunctions(rex::FunctionTable& table) {
// The row for GfxClear becomes table.Register(0x83000514, &rex::Thunk<&GfxClear>). A variadic row
// instead pastes "Entry" to the name, as in CrtPrintfEntry.
#define ZT_REGISTER(name, address) table.Register(address, &rex::Thunk<&name>);
  ZT_CONSOLE_EXPORTS(ZT_REGISTER)
#undef ZT_REGISTER
#define ZT_REGISTER_VARIADIC(name, address) table.Register(address, &name##Entry);
  ZT_CONSOLE_VARIADIC_EXPORTS(ZT_REGISTER_VARIADIC)
#undef ZT_REGISTER_VARIADIC
}

}  // namespace zt::console
