#pragma once
// The console C runtime's checked 16-bit text copy and its path splitter,
// over console memory. 16-bit texts are big-endian units; paths are 8-bit.
#include <cstdint>

namespace rex {
struct PPCContext;
}

namespace zt::console {

inline constexpr int32_t kCrtEinval = 22;
inline constexpr int32_t kCrtErange = 34;
// The size of each part buffer the path splitter fills.
inline constexpr uint32_t kCrtMaxPath = 260;

// wcscpy_s: copies the zero-terminated text at `source` into `dest`, which
// holds `capacity` units. A text that does not fit (its terminator
// included) is refused: `dest` becomes empty and the answer is ERANGE; a
// null `dest`, `source` or a capacity of 0 is EINVAL (with `dest` emptied
// where there is room). 0 on success.
int32_t CrtWcscpyS(rex::PPCContext& ctx, uint32_t dest, uint32_t capacity, uint32_t source);

// _splitpath: the drive ("X:"), the folder (up to its last '\' or '/'),
// the file name (up to the last '.') and the extension (from it) of the
// zero-terminated path at `path`, each into its buffer of kCrtMaxPath bytes
// (0: not wanted). A part longer than the buffer is cut to fit.
void CrtSplitPath(rex::PPCContext& ctx, uint32_t path, uint32_t drive, uint32_t dir, uint32_t fname,
                  uint32_t ext);

}  // namespace zt::console
