#include "game/guest/script/lua_state.h"

#include <cstdio>
#include <cstdlib>

#include "game/guest/image_data.h"
#include "runtime/rex/guest_error.h"
#include "runtime/rex/kernel/critical_section.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::script {
namespace {

// Lua 5.1's allocator contract over the console heap: null when the heap is
// exhausted (Lua raises its memory error), and a shrink that never fails.
void* ConsoleAlloc(void* ud, void* ptr, size_t old_size, size_t new_size) {
  auto& memory = *static_cast<rex::Memory*>(ud);
  rex::GuestHeap& heap = memory.heap();
  uint32_t address = ptr ? memory.GuestAddress(ptr) : 0;
  if (new_size == 0) {
    heap.Free(address);
    return nullptr;
  }
  if (new_size > 0xFFFFFFF0u) return nullptr;
  if (address == 0) {
    uint32_t block = heap.Allocate(uint32_t(new_size));
    return block ? memory.Translate(block, uint32_t(new_size)) : nullptr;
  }
  uint32_t block = heap.Reallocate(address, uint32_t(new_size));
  if (block == 0) return new_size <= old_size ? ptr : nullptr;
  return memory.Translate(block, uint32_t(new_size));
}

int Panic(lua_State* L) {
  REX_CORE_CRITICAL("[script] unprotected script error: {}", MessageText(L, -1));
  rex::FlushLogs();
  std::abort();
}

thread_local EntryContext t_entry;

// Sets this thread's context for the length of an entry into Lua, and takes
// the string pool's lock that guards the state; restores both on exit.
// Defined here so that each protected entry inlines it.
class ScopedEntry {
 public:
  explicit ScopedEntry(rex::PPCContext& ctx) : ctx_(ctx), saved_ctx_(t_entry.ctx), locked_(false) {
    // The string pool's lock guards the state against the strings reload of
    // a content rescan; it is re-entrant. Before the global constructors
    // have made it there is no other thread to guard against.
    const uint32_t lock = image::Read(image::kStringPoolLock);
    if (ctx.memory->IsCommitted(lock, 28) && ctx.memory->Read<uint8_t>(lock) == 1) {
      rex::kernel::RtlEnterCriticalSection(*ctx.memory, lock);
      locked_ = true;
    }
    t_entry.ctx = &ctx;
    ++t_entry.depth;
  }
  ~ScopedEntry() {
    --t_entry.depth;
    t_entry.ctx = saved_ctx_;
    if (locked_) rex::kernel::RtlLeaveCriticalSection(*ctx_.memory, image::Read(image::kStringPoolLock));
  }
  ScopedEntry(const ScopedEntry&) = delete;
  ScopedEntry& operator=(const ScopedEntry&) = delete;

 private:
  rex::PPCContext& ctx_;
  rex::PPCContext* saved_ctx_;
  bool locked_;
};

struct ProtectedRun {
  ProtectedBody body;
  void* data;
};
// The run that the runner's next entry takes: set for the length of its
// protected call and read by the runner first. An entry made before the
// runner starts (a call hook's) puts back the run it found.
thread_local const ProtectedRun* t_run = nullptr;

class ScopedRun {
 public:
  explicit ScopedRun(const ProtectedRun& run) : outer_(t_run) { t_run = &run; }
  ~ScopedRun() { t_run = outer_; }
  ScopedRun(const ScopedRun&) = delete;
  ScopedRun& operator=(const ScopedRun&) = delete;

 private:
  const ProtectedRun* outer_;
};

// The protected runner's slot in the state's registry: the state's first
// reference, made with the state so that entering it allocates nothing
// outside a protected call, and read as an integer key (an array read, not
// a hash look-up of a pointer key).
constexpr int kRunnerSlot = 1;
// The key of the error on its way to the enclosing Lua call (false while
// there is none). The slot is made with the state and never set to nil, so
// that setting it allocates nothing.
char g_raised_key;

// The C++ exception that carries a raised error across host frames.
struct RaisedInEnclosingCall {};

void SetRaised(lua_State* L) {
  lua_pushlightuserdata(L, &g_raised_key);
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// Raises the waiting error here, where only Lua's own frames lie above.
int RaiseWaiting(lua_State* L) {
  lua_pushlightuserdata(L, &g_raised_key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_pushboolean(L, 0);
  SetRaised(L);
  return lua_error(L);
}

int RunProtectedBody(lua_State* L) {
  const ProtectedRun* run = t_run;
  bool raised = false;
  try {
    run->body(L, run->data);
  } catch (const RaisedInEnclosingCall&) {
    raised = true;
  }
  if (raised) return RaiseWaiting(L);
  return lua_gettop(L) - 1;
}

// Rethrows a host exception that unwound Lua; an outer entry's trampoline
// keeps it again until its own Lua frames are gone.
void RethrowPending() {
  EntryContext& entry = CurrentEntry();
  if (entry.pending) {
    std::exception_ptr pending = entry.pending;
    entry.pending = nullptr;
    std::rethrow_exception(pending);
  }
}

}  // namespace

lua_State* NewConsoleState(rex::Memory& memory) {
  lua_State* L = lua_newstate(&ConsoleAlloc, &memory);
  if (L == nullptr) return nullptr;
  lua_atpanic(L, &Panic);
  if (lua_cpcall(
          L,
          [](lua_State* S) {
            lua_pushcfunction(S, &RunProtectedBody);
            if (luaL_ref(S, LUA_REGISTRYINDEX) != kRunnerSlot) {
              lua_pushliteral(S, "the protected runner's registry slot is taken");
              lua_error(S);
            }
            lua_pushlightuserdata(S, &g_raised_key);
            lua_pushboolean(S, 0);
            lua_rawset(S, LUA_REGISTRYINDEX);
            return 0;
          },
          nullptr) != 0) {
    lua_close(L);
    return nullptr;
  }
  return L;
}

uint32_t GuestAddressOf(const rex::Memory& memory, const void* host) { return host ? memory.GuestAddress(host) : 0; }

EntryContext& CurrentEntry() { return t_entry; }

int RunBinding(lua_State* L, Binding fn) {
  EntryContext& entry = CurrentEntry();
  if (entry.ctx == nullptr) {
    lua_pushliteral(L, "a game function was called outside a game entry");
    return lua_error(L);
  }
  rex::PPCContext& ctx = *entry.ctx;
  uint64_t r1 = ctx.r[1];
  int results = -1;
  bool raised = false;
  try {
    results = fn(ctx, L);
  } catch (const RaisedInEnclosingCall&) {
    raised = true;
  } catch (...) {
    entry.pending = std::current_exception();
  }
  ctx.r[1] = r1;
  if (raised) return RaiseWaiting(L);
  if (results < 0) {
    lua_pushliteral(L, "a game function failed");
    return lua_error(L);
  }
  return results;
}

namespace {

// ProtectedCall's work, inlined into the protected entries below.
inline int CallProtected(rex::PPCContext& ctx, lua_State* L, int nargs, int nresults, int errfunc) {
  const uint64_t r1 = ctx.r[1];
  int status;
  {
    ScopedEntry entry(ctx);
    status = lua_pcall(L, nargs, nresults, errfunc);
  }
  ctx.r[1] = r1;
  if (t_entry.pending) [[unlikely]] {
    if (status != 0) lua_pop(L, 1);
    RethrowPending();
  }
  return status;
}

inline int TryBody(rex::PPCContext& ctx, lua_State* L, ProtectedBody body, void* data, int nresults) {
  const ProtectedRun run{body, data};
  const bool has_top = lua_gettop(L) >= 1;
  lua_rawgeti(L, LUA_REGISTRYINDEX, kRunnerSlot);
  if (has_top) {  // the caller's top value, now under the runner
    lua_pushvalue(L, -2);
  } else {
    lua_pushnil(L);
  }
  ScopedRun current(run);  // no Lua error crosses this frame: the call catches them
  return CallProtected(ctx, L, 1, nresults, 0);
}

[[gnu::noinline, gnu::cold]] void ReportFailure(lua_State* L, const char* what, int nresults) {
  REX_CORE_ERROR("[script] error in {}: {}", what, MessageText(L, -1));
  lua_pop(L, 1);
  for (int i = 0; i < nresults; ++i) lua_pushnil(L);
}

inline bool RunBody(rex::PPCContext& ctx, lua_State* L, ProtectedBody body, void* data, const char* what,
                    int nresults) {
  if (TryBody(ctx, L, body, data, nresults) == 0) [[likely]]
    return true;
  ReportFailure(L, what, nresults);
  return false;
}

}  // namespace

int ProtectedCall(rex::PPCContext& ctx, lua_State* L, int nargs, int nresults, int errfunc) {
  return CallProtected(ctx, L, nargs, nresults, errfunc);
}

int TryProtected(rex::PPCContext& ctx, lua_State* L, ProtectedBody body, void* data, int nresults) {
  return TryBody(ctx, L, body, data, nresults);
}

bool RunProtected(rex::PPCContext& ctx, lua_State* L, ProtectedBody body, void* data, const char* what, int nresults) {
  return RunBody(ctx, L, body, data, what, nresults);
}

void RaiseInEnclosingCall(lua_State* L) {
  SetRaised(L);
  throw RaisedInEnclosingCall{};
}

bool RunGuarded(rex::PPCContext& ctx, lua_State* L, ProtectedBody body, void* data, const char* what, int nresults) {
  if (t_entry.depth == 0) return RunBody(ctx, L, body, data, what, nresults);
  int top = lua_gettop(L);
  body(L, data);
  lua_settop(L, top + nresults);
  return true;
}

namespace {
void PushTextBody(lua_State* L, void* data) {
  const char* text = static_cast<const char*>(data);
  if (text) {
    lua_pushstring(L, text);
  } else {
    lua_pushnil(L);
  }
}
}  // namespace

void PushMessage(rex::PPCContext& ctx, lua_State* L, const char* text) {
  if (!RunProtected(ctx, L, &PushTextBody, const_cast<char*>(text), "a message", 1) && text) {
    REX_CORE_ERROR("[script] {}", text);
  }
}

uint32_t PushGuestBlock(rex::PPCContext& ctx, uint32_t size) {
  uint32_t rounded = (size + 15) & ~15u;
  uint32_t address = (uint32_t(ctx.r[1]) - rounded) & ~15u;
  if (ctx.stack_low != 0 && address < ctx.stack_low) {
    throw rex::GuestError("guest stack overflow");
  }
  ctx.memory->Fill(address, 0, rounded);
  ctx.r[1] = address;
  return address;
}

uint32_t PushGuestText(rex::PPCContext& ctx, const char* text, size_t length) {
  uint32_t address = PushGuestBlock(ctx, uint32_t(length) + 1);
  ctx.memory->WriteBytes(address, text, uint32_t(length));
  return address;
}

const char* MessageText(lua_State* L, int index) {
  // A number is shown without converting it in place (which allocates).
  if (lua_type(L, index) == LUA_TNUMBER) {
    thread_local char number[32];
    std::snprintf(number, sizeof(number), "%.14g", lua_tonumber(L, index));
    return number;
  }
  if (lua_type(L, index) == LUA_TSTRING) return lua_tostring(L, index);
  return lua_typename(L, lua_type(L, index));
}

}  // namespace zt::guest::script
