#pragma once
// Calls between game functions that go through the guest function table:
// the ones the host may replace, and the entries of other subsystems, so
// that an override or a test's recorder can stand in their place. A game
// function is a typed C++ function R Fn(rex::PPCContext&, Args...); its
// table entry is rex::Thunk<&Fn> at its console address from the registry.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "game/guest/image_data.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest {

template <typename Sig>
struct EntrySignature;
template <typename R, typename... A>
struct EntrySignature<R(rex::PPCContext&, A...)> {
  using Result = R;
  template <typename... B>
  static R Call(rex::PPCContext& ctx, uint32_t address, B&&... args) {
    static_assert(sizeof...(A) == sizeof...(B), "argument count differs from the function's");
    return rex::Call<R, A...>(ctx, address, static_cast<A>(std::forward<B>(args))...);
  }
};

// Calls the function at `entry` as `Fn` takes its arguments (the
// arguments are converted to Fn's parameter types). Fn is not linked:
// only its signature is used.
template <auto Fn, typename... B>
auto CallEntry(rex::PPCContext& ctx, const image::Address& entry, B&&... args) ->
    typename EntrySignature<std::remove_pointer_t<decltype(Fn)>>::Result {
  return EntrySignature<std::remove_pointer_t<decltype(Fn)>>::Call(ctx, image::Read(entry),
                                                                    std::forward<B>(args)...);
}

// Puts `Fn` into `table` at `entry`.
template <auto Fn>
void RegisterEntry(rex::FunctionTable& table, const image::Address& entry) {
  table.Register(image::Read(entry), &rex::Thunk<Fn>);
}

}  // namespace zt::guest
