#pragma once
// The game's platform layer for files read whole, the shaders the game
// keeps as microcode files, the game effect with its declarations,
// parameters and techniques, and the three setters that bind and remember
// the current declaration and shaders.
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::render {

// Status codes of the loaders (negative: failure).
inline constexpr uint32_t kShaderFileNotFound = 0x80070006;
inline constexpr uint32_t kShaderOutOfMemory = 0x8007000E;
inline constexpr uint32_t kShaderShortRead = 0x80004005;

struct GameEffectState {
  rex::be<uint32_t> device;           // +0
  rex::be<uint32_t> effect;           // +4
  rex::be<uint32_t> flags;            // +8
  rex::be<uint32_t> declarations[5];  // +12
  rex::be<uint32_t> parameters[14];   // +32
  rex::be<uint32_t> techniques[3];    // +88
};
static_assert(sizeof(GameEffectState) == 100);

// The recording setters' current handles.
struct RecordedShaderState {
  rex::be<uint32_t> declaration;
  rex::be<uint32_t> vertexShader;
  rex::be<uint32_t> pixelShader;
};
static_assert(sizeof(RecordedShaderState) == 12);

// Reads the file at `path` into a new malloc block whose address goes to
// the word at `buffer_out` (the caller frees it), its size to the word at
// `size_out` when given. 0, or kShaderFileNotFound, kShaderOutOfMemory,
// kShaderShortRead (then `buffer_out` is untouched).
uint32_t LoadWholeFile(rex::PPCContext& ctx, uint32_t path, uint32_t buffer_out, uint32_t size_out);
// Makes the shader of the microcode file at `path` into the word at
// `shader_out` (0 on failure); gives 0, a failure of LoadWholeFile, or
// kShaderOutOfMemory when the graphics library refuses the microcode.
int32_t LoadVertexShaderFile(rex::PPCContext& ctx, uint32_t path, uint32_t shader_out);
int32_t LoadPixelShaderFile(rex::PPCContext& ctx, uint32_t path, uint32_t shader_out);
// Creates the game effect (the default file when `path` is 0); an effect
// that cannot be made is fatal.
void InitGameEffects(rex::PPCContext& ctx, uint32_t path, uint32_t flags);
// Bind through the graphics library and remember the handle; give 0.
uint32_t SetDeclarationCached(rex::PPCContext& ctx, uint32_t device, uint32_t declaration);
uint32_t SetVertexShaderCached(rex::PPCContext& ctx, uint32_t device, uint32_t shader);
uint32_t SetPixelShaderCached(rex::PPCContext& ctx, uint32_t device, uint32_t shader);

void RegisterShaderFileFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::render
