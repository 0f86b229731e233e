// The leaderboard screen's column reader.
#include <cstddef>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_panels.h"
#include "game/guest/screens/panel_records.h"
#include "game/guest/screens/panels.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/table_quads.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::ui {

// Lua errors can cross this frame (the glue runs in the creating script):
// only trivially destructible values, and r1 given back by hand.
void ReadLeaderboardColumn(rex::PPCContext& ctx, uint32_t column, uint32_t state) {
  const rex::Memory& m = *ctx.memory;
  const TableKey kind = KeyOf(m, image::kPanelColumnKindKey), alignment = KeyOf(m, image::kPanelColumnAlignmentKey),
                 x = KeyOf(m, image::kPanelOffsetKey), low = KeyOf(m, image::kPanelColumnLowKey),
                 high = KeyOf(m, image::kPanelColumnHighKey);
  const uint64_t r1 = ctx.r[1];
  const uint32_t scratch = script::PushGuestBlock(ctx, 16);
  script::GetTableNumberField(ctx, state, kind.text, column + offsetof(LeaderboardColumn, columnKind));
  script::GetTableNumberField(ctx, state, alignment.text, scratch);
  m.Write<int32_t>(column + offsetof(LeaderboardColumn, alignment), m.Read<int32_t>(scratch));
  script::GetTableFloatField(ctx, state, x.text, column + offsetof(LeaderboardColumn, columnX));
  const float unset = image::Read(m, image::kPanelColumnUnset);
  m.Write<float>(column + offsetof(LeaderboardColumn, rangeLow), unset);
  if (script::PushTableField(ctx, state, low.text) == LUA_TNUMBER) {
    script::GetTableFloatField(ctx, state, low.text, column + offsetof(LeaderboardColumn, rangeLow));
  }
  m.Write<float>(column + offsetof(LeaderboardColumn, rangeHigh), unset);
  if (script::PushTableField(ctx, state, high.text) == LUA_TNUMBER) {
    script::GetTableFloatField(ctx, state, high.text, column + offsetof(LeaderboardColumn, rangeHigh));
  }
  ctx.r[1] = r1;
}

void RegisterPanelFunctions(rex::FunctionTable& table) {
  RegisterEntry<&ReadLeaderboardColumn>(table, image::kReadLeaderboardColumnEntry);
}

}  // namespace zt::guest::ui
