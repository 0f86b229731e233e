#pragma once
// Small helpers the rest of the game leans on: opening and reading a file
// on a bare handle with every storage failure fatal, the colour table the
// burst builders draw their colours from, and the holder of two start-up
// textures and the float the play and visualizer updates set each frame.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/guest_ptr.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::image {
struct String;
}  // namespace zt::guest::image

namespace zt::guest::core {

using rex::be;

// The handle variable's value for "no file".
inline constexpr uint32_t kNoFile = 0xFFFFFFFF;

// Closes the file `handle_var` still holds, then opens `path` for reading
// (shared for reading, an existing file) or for writing (not shared,
// always a new file) and stores the handle. True; a failed open is the
// damaged-disc error and does not return.
bool OpenFileOrFail(rex::PPCContext& ctx, uint32_t handle_var, uint32_t path, bool write);
// Reads `size` bytes: false at once for kNoFile, else true exactly when all
// of them were read. A failed read is the damaged-disc error.
bool ReadFileOrFail(rex::PPCContext& ctx, uint32_t handle_var, uint32_t buffer, uint32_t size);

// Opaque colours (255 in the top byte, then the file's three bytes).
struct ColourTable {
  be<uint32_t> rows;         // +0: array of rowCount row addresses, each of columnCount colours; 0 when empty
  be<int32_t> rowCount;      // +4
  be<int32_t> columnCount;   // +8
};
static_assert(sizeof(ColourTable) == 12);
static_assert(offsetof(ColourTable, rowCount) == 4);

inline constexpr uint32_t kOpaqueBlack = 0xFF000000;

// Fills the table from its data file (3 bytes per colour, row by row); a
// file shorter than the table leaves the colours it does not reach opaque
// black. `name` (a platform string) is not used. Gives `table`.
uint32_t BlockFileLoad(rex::PPCContext& ctx, uint32_t table, uint32_t name, int32_t row_count,
                       int32_t column_count);
void BlockFileFree(rex::PPCContext& ctx, uint32_t table);

struct TextureHolder {
  be<uint32_t> textures[2];  // +0, +4
  be<float> value;           // +8: set each frame by the play and visualizer updates
};
static_assert(sizeof(TextureHolder) == 12);
static_assert(offsetof(TextureHolder, value) == 8);

// Loads one of the game's texture files into `out` in the given format
// (the default pool and filters); a failed load raises `failure`.
uint32_t LoadTextureOrFail(rex::PPCContext& ctx, uint32_t out, const image::String& file, uint32_t format,
                           const image::String& failure);
// Loads both textures (a failed load raises the fatal error); gives `holder`.
uint32_t TextureHolderLoad(rex::PPCContext& ctx, uint32_t holder);
void StoreFloatAt8(rex::PPCContext& ctx, uint32_t holder, float value);

void RegisterFileHelperFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::core
