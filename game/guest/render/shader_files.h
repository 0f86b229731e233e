#pragma once
// Shaders the game keeps as microcode files, and the game's effect set-up.
// Until the renderer exists a shader object is a heap copy of its
// microcode and the effect set-up does nothing.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::render {

// Status codes of the loaders (negative: failure).
inline constexpr uint32_t kShaderFileNotFound = 0x80070006;
inline constexpr uint32_t kShaderOutOfMemory = 0x8007000E;
inline constexpr uint32_t kShaderShortRead = 0x80004005;

// Reads the whole file at the zero-terminated `path` and makes the shader
// of it into the word at `shader_out` (0 on failure); gives 0 or one of
// the codes above.
int32_t LoadVertexShaderFile(rex::PPCContext& ctx, uint32_t path, uint32_t shader_out);
int32_t LoadPixelShaderFile(rex::PPCContext& ctx, uint32_t path, uint32_t shader_out);
// The game's effect with its declarations, parameters and techniques.
void InitGameEffects(rex::PPCContext& ctx, uint32_t path, uint32_t flags);

void RegisterShaderFileFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::render
