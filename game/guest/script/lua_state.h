#pragma once
// The game's one Lua 5.1 state, whose objects live in console memory: the
// allocator over the console heap, the translation between states or texts
// and their console addresses, the per-thread entry context that bindings
// run with, and the protected entries through which game code goes into Lua.
//
// Lua raises its errors by longjmp, so no C++ exception may cross its C
// frames: a binding's trampoline catches one, unwinds Lua with a Lua error
// and keeps the exception, which the entry rethrows once Lua's frames are
// gone. A frame that a Lua error can cross holds no object with a
// non-trivial destructor.
#include <cstdint>
#include <exception>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::script {

// --- Console memory ----------------------------------------------------------
// A new state over the console heap, with the logging panic handler; null
// when the heap cannot hold it.
lua_State* NewConsoleState(rex::Memory& memory);
// The console address of a state or text in console memory (0 for null).
uint32_t GuestAddressOf(const rex::Memory& memory, const void* host);
// The state at a console address; null for 0. The address must be a state
// made by NewConsoleState.
inline lua_State* StateAt(const rex::Memory& memory, uint32_t address) {
  if (address == 0) return nullptr;
  return reinterpret_cast<lua_State*>(memory.Translate(address, 1));
}

// --- Entry context -------------------------------------------------------------
// What the thread that went into Lua runs with.
struct EntryContext {
  rex::PPCContext* ctx = nullptr;
  int depth = 0;               // entries of this thread now inside Lua
  std::exception_ptr pending;  // a host exception that unwound Lua
};
EntryContext& CurrentEntry();

// Whether this thread is inside Lua now (a protected call encloses it).
inline bool InsideLua() { return CurrentEntry().depth > 0; }

// Raises the value at the stack top (popped) as a Lua error in the Lua
// call that encloses this thread's entry, so that it travels to the
// nearest protected call as if raised there. Host frames lie in between,
// which a Lua error must not cross: the value waits in the registry while
// a C++ exception unwinds them, and the binding's trampoline (or the
// protected runner) that the exception reaches raises it again. Only while
// InsideLua().
[[noreturn]] void RaiseInEnclosingCall(lua_State* L);

// A binding: a game function with the Lua C-function shape.
using Binding = int (*)(rex::PPCContext& ctx, lua_State* L);

// Runs a binding with the entering thread's context: a C++ exception from it
// is kept and Lua is unwound with an error; the guest stack pointer is as it
// was when the binding began.
int RunBinding(lua_State* L, Binding fn);
template <Binding Fn>
int Trampoline(lua_State* L) {
  return RunBinding(L, Fn);
}

// --- Protected entries -------------------------------------------------------
// lua_pcall from game code: sets the entry context, restores the guest stack
// pointer after an error, and rethrows a host exception that unwound Lua.
int ProtectedCall(rex::PPCContext& ctx, lua_State* L, int nargs, int nresults, int errfunc);

// Runs `body` inside a protected call with the value at the stack top (or
// nil when the stack is empty) at the body's stack top (-1); afterwards
// the stack is as before plus `nresults` values that the body pushed. On a
// Lua error the message is logged under `what`, nil stands for each result
// and false is returned. Game code and the functions by address go through
// it wherever Lua may raise an error.
using ProtectedBody = void (*)(lua_State* L, void* data);
bool RunProtected(rex::PPCContext& ctx, lua_State* L, ProtectedBody body, void* data, const char* what,
                  int nresults = 0);
// RunProtected without the log and the nils: the Lua status, and after an
// error its value at the stack top.
int TryProtected(rex::PPCContext& ctx, lua_State* L, ProtectedBody body, void* data, int nresults = 0);
// Runs `body` directly when a script is running (its errors travel to that
// script's protected call), otherwise through RunProtected.
bool RunGuarded(rex::PPCContext& ctx, lua_State* L, ProtectedBody body, void* data, const char* what, int nresults = 0);

// Pushes `text` (null: nil) under protection: a failure to push (memory) is
// logged and leaves nil.
void PushMessage(rex::PPCContext& ctx, lua_State* L, const char* text);

// Moves the guest stack pointer down by a 16-byte aligned block holding
// `text` and gives its console address. For bindings: the trampoline or the
// protected call gives the block back.
uint32_t PushGuestText(rex::PPCContext& ctx, const char* text, size_t length);
// The same for a zeroed block of `size` bytes.
uint32_t PushGuestBlock(rex::PPCContext& ctx, uint32_t size);

// The text of the value at `index` for a log line (not a string: its type).
const char* MessageText(lua_State* L, int index);

}  // namespace zt::guest::script
