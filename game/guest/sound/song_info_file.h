#pragma once
// The reader of a firework model's shape files into the model's two
// 36-byte shape records: up to three keyword values at the top of the
// file, then a row of three scaled numbers per line (the rows are read
// from the start of the text, keyword lines included). A file that cannot
// be read is the damaged-disc error of the file helpers. The parse never
// reads past the text nor writes past the rows.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::sound {

// `records`: the first of two 36-byte blocks; `path2` may be 0. 1 when
// every file was read.
uint32_t ParseSongInfoFile(rex::PPCContext& ctx, uint32_t records, uint32_t path1, uint32_t path2);

void RegisterSongInfoFileFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::sound
