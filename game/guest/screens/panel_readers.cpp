// The readers of the panels' description tables: the nine-quad panel's
// borders (its configure) and one column of the leaderboard screen. Both
// run inside the creating script, where a Lua error long-jumps: keys are
// copied into fixed buffers first and the frames hold nothing else.
#include <cstddef>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_lists.h"
#include "game/guest/screens/panel_records.h"
#include "game/guest/screens/panels.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/table_quads.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::ui {
namespace {

// A float field read only when the key holds a number; otherwise the
// image's unset value.
void ReadRangeBound(rex::PPCContext& ctx, uint32_t state, const TableKey& key, uint32_t out) {
  if (script::PushTableField(ctx, state, key.text) == LUA_TNUMBER) {
    script::GetTableFloatField(ctx, state, key.text, out);
  } else {
    ctx.memory->Write<float>(out, image::Read(*ctx.memory, image::kPanelColumnUnset));
  }
}

}  // namespace

void ReadPanelBorders(rex::PPCContext& ctx, uint32_t element, uint32_t state) {
  const rex::Memory& m = *ctx.memory;
  const TableKey keys[] = {KeyOf(m, image::kPanelKeyBorderWidth), KeyOf(m, image::kPanelKeyBorderHeight),
                           KeyOf(m, image::kPanelKeyBorderU), KeyOf(m, image::kPanelKeyBorderV)};
  const uint32_t first = element + uint32_t(offsetof(PanelElement, borderWidth));
  for (uint32_t i = 0; i < 4; ++i) script::GetTableFloatField(ctx, state, keys[i].text, first + 4 * i);
}

void ReadLeaderboardColumn(rex::PPCContext& ctx, uint32_t column, uint32_t state) {
  const rex::Memory& m = *ctx.memory;
  const TableKey kind = KeyOf(m, image::kPanelColumnKindKey);
  const TableKey alignment = KeyOf(m, image::kPanelColumnAlignmentKey);
  const TableKey x = KeyOf(m, image::kPanelOffsetKey);
  const TableKey low = KeyOf(m, image::kPanelColumnLowKey);
  const TableKey high = KeyOf(m, image::kPanelColumnHighKey);
  script::GetTableNumberField(ctx, state, kind.text, column + uint32_t(offsetof(LeaderboardColumn, columnKind)));
  script::GetTableNumberField(ctx, state, alignment.text, column + uint32_t(offsetof(LeaderboardColumn, alignment)));
  script::GetTableFloatField(ctx, state, x.text, column + uint32_t(offsetof(LeaderboardColumn, columnX)));
  ReadRangeBound(ctx, state, low, column + uint32_t(offsetof(LeaderboardColumn, rangeLow)));
  ReadRangeBound(ctx, state, high, column + uint32_t(offsetof(LeaderboardColumn, rangeHigh)));
}

void RegisterPanelFunctions(rex::FunctionTable& table) {
  RegisterEntry<&ReadPanelBorders>(table, image::kReadPanelBordersEntry);
  RegisterEntry<&DrawNineQuadPanel>(table, image::kDrawNineQuadPanelEntry);
  RegisterEntry<&ConfigureParamPanelElement>(table, image::kConfigureParamPanelElementEntry);
  RegisterEntry<&DrawPlayerSlotsElement>(table, image::kDrawPlayerSlotsElementEntry);
  RegisterEntry<&ParamPanelApplyMode>(table, image::kParamPanelApplyModeEntry);
  RegisterEntry<&ReadLeaderboardColumn>(table, image::kReadLeaderboardColumnEntry);
}

}  // namespace zt::guest::ui
