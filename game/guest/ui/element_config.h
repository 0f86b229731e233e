#pragma once
// Configuring elements from the scripts' description tables: the common
// fields, texture-coordinate sets, transform steps and colour texts.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::ui {

// Parses a colour text into the 4-byte colour at `out`; writes nothing for
// a text address of 0 or an empty text.
void ParseColourText(rex::PPCContext& ctx, uint32_t out, uint32_t text);

// Puts the readers' own entries into the table.
void RegisterUiConfigEntries(rex::FunctionTable& table);

}  // namespace zt::guest::ui
