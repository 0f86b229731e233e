#pragma once
// Resources the game keeps for its whole run, made during its
// initialisation on the loading thread: three textures, the quad vertex
// buffer, the file shaders with their vertex declarations and the effects,
// the audio client with the 85 sound banks, and the music stream record's
// preparation; and the clearing of the game object's four online-user
// records at its construction. A texture, the buffer or a shader that
// cannot be made is fatal.
#include <array>
#include <cstdint>

#include "game/guest/render/vertex_declarations.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::core {

// The quad: four vertices of declaration A's layout (position, colour,
// texture coordinate), 24 bytes each.
inline constexpr uint32_t kQuadVertexSize = 24;
inline constexpr uint32_t kQuadBufferSize = 4 * kQuadVertexSize;
inline constexpr uint32_t kQuadBufferUsage = 8;
inline constexpr uint32_t kQuadBufferFlags = 1;

// The element lists of the file shaders' declarations, end element last:
// A (position, colour, texture coordinate) and B/C (position, colour,
// point size).
using ElementList = std::array<render::VertexElement, 4>;
ElementList DeclarationAElements();
ElementList DeclarationBElements();

// The ten handles of Game.loadedShaders, in order.
enum LoadedShaderSlot : uint32_t {
  kDeclarationA = 0, kVertexShaderA, kPixelShaderA,
  kDeclarationB, kVertexShaderB, kPixelShaderB1, kPixelShaderB2,
  kDeclarationC, kVertexShaderC, kPixelShaderC,
};

void LoadGameTextures(rex::PPCContext& ctx, uint32_t game);
void CreateGameVertexBuffers(rex::PPCContext& ctx, uint32_t game);
void LoadGameShaders(rex::PPCContext& ctx, uint32_t game);
void InitGameSounds(rex::PPCContext& ctx, uint32_t game);
void InitMusicOutput(rex::PPCContext& ctx, uint32_t stream);
void InitOnlineUserRecords(rex::PPCContext& ctx, uint32_t records);

void RegisterStartupResourceFunctions(rex::FunctionTable& table);

// Every function of the game core's data parts, and the entry points of
// the renderer, sound and interface they reach by address, into `table`.
void RegisterCoreDataFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::core
