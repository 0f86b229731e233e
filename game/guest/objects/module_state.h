#pragma once
// The object module's input state and its listing: the checked accessors
// of the state table (32-bit values by index; attributes of elements, each
// a first index, a stride and an element count), the printf-style appends
// to the context's 8192-byte listing text, and a number's text with its
// sign, integer part and nine single-precision fraction digits.
#include <cstddef>
#include <cstdint>

#include "console/crt/format.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::objects {

using rex::be;

struct ModuleStateTable {
  be<uint32_t> values;          // +0 the 32-bit values
  be<uint32_t> valueCount;      // +4
  be<uint32_t> attributeCount;  // +8
  be<uint32_t> attributes;      // +12 the ModuleAttribute array
};
static_assert(sizeof(ModuleStateTable) == 16);
static_assert(offsetof(ModuleStateTable, attributes) == 12);

// Element e of an attribute is the value at first + stride * e.
struct ModuleAttribute {
  be<uint32_t> first;   // +0
  be<uint32_t> stride;  // +4
  be<uint32_t> count;   // +8 elements
};
static_assert(sizeof(ModuleAttribute) == 12);

// A value, and an element of an attribute, as a word or a float. A null
// table or an index, attribute or element out of range is reported and
// answers 0; nothing outside the arrays is read.
uint32_t ModuleValueWord(rex::PPCContext& ctx, uint32_t table, uint32_t index);
float ModuleValueFloat(rex::PPCContext& ctx, uint32_t table, uint32_t index);
uint32_t ModuleElementWord(rex::PPCContext& ctx, uint32_t table, uint32_t attribute, uint32_t element);
float ModuleElementFloat(rex::PPCContext& ctx, uint32_t table, uint32_t attribute, uint32_t element);

// Appends the line prefix and then `format` with `args` to the context's
// listing text, each cut at the room left; a full text is reported.
void ModuleTextAppendV(rex::PPCContext& ctx, uint32_t context, uint32_t format, console::FormatArgs& args);
// The table function of ModuleTextAppend(context, format, values...), the
// module's print callback.
void ModuleTextAppendEntry(rex::PPCContext& ctx, uint8_t* base);

// The bytes ModuleNumberToText may write: the sign, the integer part, the
// point, nine digits and the terminator.
inline constexpr uint32_t kModuleNumberTextSize = 24;
// Writes the sign, the saturated integer part and nine digits of `value`
// through the number format to `destination`. The digits never take more
// than nine characters, whatever the steps yield.
void ModuleNumberToText(rex::PPCContext& ctx, uint32_t destination, double value);

}  // namespace zt::guest::objects
