/*
 * Turns an exception thrown below a guest call into a result word; a normal return leaves
 * errorCode untouched here, so the code has meaning only after an answer of 1.
 */
#include "game/guest/objects/module_guard.h"

#include "game/guest/objects/module_context.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"

namespace zt::guest::objects {

uint32_t ModuleRunGuarded(rex::PPCContext& ctx, uint32_t context, uint32_t function, uint32_t a, uint32_t b, uint32_t c,
                          uint32_t d) {
  try {
    rex::Call(ctx, function, a, b, c, d);
    return 0;
  } catch (const ModuleAbandon& abandon) {
    ctx.memory->View<ModuleContext>(context)->errorCode = abandon.code();
    return 1;
  }
}

}  // namespace zt::guest::objects
