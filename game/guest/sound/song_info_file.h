#pragma once
// The reader of a firework model's shape files into the model's two
// parameter blocks. Until the sound subsystem's reader exists it reads
// each file whole (a file that cannot be read is the damaged-disc error)
// and fills nothing.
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
