#pragma once
// The glue between the game's fields and script tables. Each function but
// the two key table readers works on the table at the top of the state's
// stack; each leaves the stack as it found it; reads are raw except
// PushTableField.
// `state` is the console address of the state, outputs are console
// addresses. Outside a running script each goes through a protected call:
// an error is logged and the defaults stand (0, false, null).
//
// Conversions: saturating (truncation toward zero, clamped to 32 bits, NaN
// the minimum) and wrapping (the same to 64 bits, then the low 32 or 16).
#include <cstdint>
#include <span>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::script {

void SetTableNumberField(rex::PPCContext& ctx, uint32_t state, const char* key, int32_t value);
void SetTableUnsignedField(rex::PPCContext& ctx, uint32_t state, const char* key, uint32_t value);
void SetTableFloatField(rex::PPCContext& ctx, uint32_t state, const char* key, double value);
// True when the low 8 bits of `value` are not all zero.
void SetTableBoolField(rex::PPCContext& ctx, uint32_t state, const char* key, uint32_t value);

void GetTableNumberField(rex::PPCContext& ctx, uint32_t state, const char* key, uint32_t out);
void GetTableNumberFieldTo(rex::PPCContext& ctx, uint32_t state, const char* key, uint32_t out);
void GetTableShortFieldTo(rex::PPCContext& ctx, uint32_t state, const char* key, uint32_t out);
void GetTableFloatField(rex::PPCContext& ctx, uint32_t state, const char* key, uint32_t out);
void GetTableBoolField(rex::PPCContext& ctx, uint32_t state, const char* key, uint32_t out);
// Stores the console address of the text (0 for neither string nor
// number). A number's converted text stays referenced by the state until
// the next such read, so the address stays valid after the pop.
void GetTableStringField(rex::PPCContext& ctx, uint32_t state, const char* key, uint32_t out);

// The type tag of t[key] (metamethods apply): 0 nil, 1 boolean, 3 number,
// 4 string, 5 table, 6 function.
uint32_t PushTableField(rex::PPCContext& ctx, uint32_t state, const char* key);
// The number under `key` in the global string key table, saturating (0
// when absent); -1 when there is no such table.
int32_t GetScriptTableNumber(rex::PPCContext& ctx, uint32_t holder, const char* key);
// Several such reads under one protected entry: each `number` as
// GetScriptTableNumber gives it for its `key` (a read that raises a Lua
// error gives -1 and the reads after it go on).
struct ScriptTableRead {
  const char* key;
  int32_t number;
};
void GetScriptTableNumbers(rex::PPCContext& ctx, uint32_t holder, std::span<ScriptTableRead> reads);

// The two conversions.
int32_t SaturatingInt(double v);
uint64_t WrappingInt(double v);

}  // namespace zt::guest::script
