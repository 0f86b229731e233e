#pragma once
// The catalogue file contents.txt of a pack: an ini-style file with a
// "Pack" section and one "Track_..." or "Model_..." section per track and
// firework model. Reading one adds the whole pack to the song catalogue, or
// nothing of it; the pack also brings its strings (content packs), the
// shape files of its models and its unlock icon sheet.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::core {

// Ids that index the progress tables: a content pack whose id or track id
// lies outside them is refused.
inline constexpr int32_t kMaxPackId = 5;
inline constexpr int32_t kMaxTrackId = 34;

// The base game's catalogue, then the installed content packages.
void LoadSongCatalogue(rex::PPCContext& ctx, uint32_t catalogue);
// `root`: a zero-terminated path prefix ending with the separator. The new
// pack when it and all its tracks and models are in the catalogue, else 0.
uint32_t ParseCatalogueFile(rex::PPCContext& ctx, uint32_t catalogue, uint32_t root);
// `ini`: a loaded IniFile. Builds the pack from its "Pack" section into the
// word at `out` (0 when refused).
bool ParseCataloguePack(rex::PPCContext& ctx, uint32_t catalogue, uint32_t ini, uint32_t out);
// `section`: the zero-terminated section name.
bool ParseCatalogueTrack(rex::PPCContext& ctx, uint32_t catalogue, uint32_t ini, uint32_t section, uint32_t pack);
bool ParseCatalogueModel(rex::PPCContext& ctx, uint32_t catalogue, uint32_t ini, uint32_t section, uint32_t pack);
// The pack's model shape files and its icon sheet. A file of the game's
// own pack that does not load is fatal; one of a content pack is warned of
// by name and gives false, and the caller leaves the pack out.
bool LoadCatalogueModelFiles(rex::PPCContext& ctx, uint32_t pack, uint32_t root);
bool LoadCatalogueTexture(rex::PPCContext& ctx, uint32_t pack, uint32_t root);
// Fills the four platform strings at `file_names` (28 bytes apart) from the
// platform string `base`, which it ends: the chart of `level` (when the
// first is empty), then the three other files of the song. False, nothing
// changed, for a level outside 0..2 with an empty chart name.
bool CurrentSongAssign(rex::PPCContext& ctx, uint32_t base, uint32_t file_names, int32_t level);

void RegisterCatalogueFileFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::core
