#pragma once
// The framed panels: the nine-quad panel (type 3) for frames and
// backgrounds, the player meter (type 4) with its fill and mode re-lay, and
// the readers of their description tables (the panel's borders and the
// leaderboard screen's columns). Records in panel_records.h.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::ui {

// --- Nine-quad panel (type 3) ---------------------------------------------------
// Slot 2: the four border floats from the description table at the top of
// the script stack (0.0 for a missing key).
void ReadPanelBorders(rex::PPCContext& ctx, uint32_t element, uint32_t state);
// Slot 5: rebuilds the nine pieces' vertices, state words and colours as
// the change mask names, clears the mask, and appends the nine pieces.
void DrawNineQuadPanel(rex::PPCContext& ctx, uint32_t element);

// --- Player meter (type 4) ------------------------------------------------------
// Slot 2: player index, texture rectangles, bar layout, snap flag and fill
// colour; points the fill quads' second texture at the element's, resets
// the shown fraction and lays the bar out for the slot's option.
void ConfigureParamPanelElement(rex::PPCContext& ctx, uint32_t element, uint32_t state);
// Slot 5: the frame and markers (by the change mask), the fill approaching
// the slot's fraction, the re-lay when the option switches; appends all
// nine quads every frame.
void DrawPlayerSlotsElement(rex::PPCContext& ctx, uint32_t element);
// The mode re-lay: places the bar of mode `mode` (0 or 1) into the second
// coordinate pair of the fill quads' twelve vertices.
void ParamPanelApplyMode(rex::PPCContext& ctx, uint32_t element, uint32_t mode);
// The same operation under the name the player slots' bar layout goes by.
inline constexpr void (&LayoutPlayerSlotQuads)(rex::PPCContext&, uint32_t, uint32_t) = ParamPanelApplyMode;

// --- Leaderboard column ---------------------------------------------------------
// One 28-byte column from the table at the top of the script stack; the
// range bounds keep the unset value unless their keys hold numbers.
void ReadLeaderboardColumn(rex::PPCContext& ctx, uint32_t column, uint32_t state);

void RegisterPanelFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::ui
