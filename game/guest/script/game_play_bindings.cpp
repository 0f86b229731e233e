// The game module: modes and play. The mode start reads a description
// table, sets the players' flags, prepares the track's music and starts
// the mode its kind names; the rest start and leave play, send the
// play-state command and read or set the set-up's and the current
// record's flags.
#include <cstddef>
#include <string>

#include <fmt/format.h>

#include "game/guest/core/first_notice.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/modes.h"
#include "game/guest/core/progress.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/gameplay/play_state_command.h"
#include "game/guest/image_data.h"
#include "game/guest/image_data_bindings.h"
#include "game/guest/script/binding_args.h"
#include "game/guest/script/game_bindings.h"
#include "game/guest/script/live_session.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/table_glue.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::script {
namespace {

using core::GameSetup;
using core::ProgressRecord;

// Callers use the text within the same expression or keep the ImageText in a local, so the pointer
// never outlives its holder. Keep to that when adding a key.
ImageText KeyOf(rex::PPCContext& ctx, const image::String& s) { return ReadImageText(*ctx.memory, s); }

uint32_t Game() { return image::Read(image::kGame); }
uint32_t Setup() { return image::Read(image::kGameSetup); }
// The table glue takes the Lua state by guest address, while the Lua API calls here take the host
// pointer.
uint32_t State(rex::PPCContext& ctx, lua_State* L) { return GuestAddressOf(*ctx.memory, L); }

// What a mode kind reads, prepares and starts. `option` is the game
// option a start leaves (the visualizer of kind 9 leaves it false).
struct ModeKind {
  // Also decides whether the level is checked and stored in the set-up; the other kinds leave the
  // stored level alone.
  bool readsLevel;
  bool readsSecondFlag;
  bool preparesMusic;
  const image::Address* start;  // null: nothing starts
  bool option;
};
// Indexed by the kind number in the script's description, so the order of the rows is fixed. Kind
// 4 starts two-player 1 and kind 5 two-player 0, while kinds 7 and 8 start modes 2 and 3. Kinds 2
// and 3 prepare music but start nothing.
constexpr ModeKind kModeKinds[] = {
    {true, false, true, &image::kGameSetupSelectMode0Entry, true},
    {true, false, true, &image::kGameSetupSelectMode1Entry, true},
    {true, false, true, nullptr, false},
    {false, false, true, nullptr, false},
    {true, true, true, &image::kGameSetupSelectTwoPlayer1Entry, true},
    {true, true, true, &image::kGameSetupSelectTwoPlayer0Entry, true},
    {false, false, false, &image::kGameSetupSelectVisualizerBEntry, true},
    {true, false, true, &image::kGameSetupSelectMode2Entry, true},
    {true, false, true, &image::kGameSetupSelectMode3Entry, true},
    {false, false, false, &image::kGameSetupSelectVisualizerAEntry, false},
};
// Used for kinds outside the table, such as -1 or 10: the first flag is still set and the music
// prepared, but no mode starts.
constexpr ModeKind kOtherKind{false, false, true, nullptr, false};
// Must stay the row of the one start entry that takes an argument.
constexpr int32_t kTwoPlayerWithArgument = 5;

// The field under `key` of the table at the stack top, through the glue.
int32_t NumberField(rex::PPCContext& ctx, uint32_t state, const image::String& key) {
  // The glue answers through a guest address, so the number travels through a 4-byte guest block.
  uint32_t out = PushGuestBlock(ctx, 4);
  GetTableNumberField(ctx, state, KeyOf(ctx, key).text, out);
  return ctx.memory->Read<int32_t>(out);
}

void SetFlag(rex::PPCContext& ctx, uint32_t index, int32_t value) {
  CallEntry<&core::PlayerSlotSetFlag>(ctx, image::kPlayerSlotSetFlagEntry, Setup(), index, uint32_t(value));
}

// Stores `flag` as the game option when its global table exists.
void ScriptSetGameOption(rex::PPCContext& ctx, lua_State* L, bool flag) {
  ImageText table = KeyOf(ctx, image::kGameOptionTable);
  lua_getfield(L, LUA_GLOBALSINDEX, table.text);
  if (lua_type(L, -1) == LUA_TTABLE) {
    SetTableBoolField(ctx, State(ctx, L), KeyOf(ctx, image::kGameOptionKey).text, flag ? 1 : 0);
  }
  // Pops the one value lua_getfield pushed, be it the table or nil, so the caller's stack is
  // unchanged.
  lua_settop(L, -2);
}

ProgressRecord* CurrentRecord(rex::PPCContext& ctx) {
  return ctx.memory->View<ProgressRecord>(gameplay::CurrentProgressRecord(*ctx.memory));
}

}  // namespace

// Reads the description, applies it to the set-up, prepares the music and then starts the mode.
// The level is checked before the first change, so a refused description leaves no half-made
// set-up behind.
int ScriptStartGameMode(rex::PPCContext& ctx, lua_State* L) {
  if (!IsTable(L, 1)) return 0;
  lua_settop(L, 1);  // the description on top, for the glue
  rex::Memory& m = *ctx.memory;
  const uint32_t state = State(ctx, L);
  uint32_t name_out = PushGuestBlock(ctx, 4);
  GetTableStringField(ctx, state, KeyOf(ctx, image::kModeTrackNameKey).text, name_out);
  // A guest pointer to the text, not the text itself; 0 means the description has no track name.
  const uint32_t name = m.Read<uint32_t>(name_out);
  const int32_t kind = NumberField(ctx, state, image::kModeKindKey);
  const ModeKind& k = kind >= 0 && kind < int32_t(std::size(kModeKinds)) ? kModeKinds[kind] : kOtherKind;
  int32_t level = 0;
  if (k.readsLevel) {
    uint32_t out = PushGuestBlock(ctx, 4);
    GetTableNumberFieldTo(ctx, state, KeyOf(ctx, image::kModeLevelKey).text, out);
    level = m.Read<int32_t>(out);
    // The level indexes the per-level tables (speed values, charts, best
    // scores): a description naming another changes nothing.
    if (!core::IsLevel(level)) {
      const std::string binding = image::Read(m, image::kGameModuleName) + "." + image::Read(m, image::kBindStartGameMode);
      // The level is part of the notice text, so a different wrong level counts as a different
      // notice.
      if (core::FirstNotice(fmt::format("{} level {}", binding, level))) {
        REX_CORE_WARN("[game] {} was given level {}, outside the levels 0 to 2: no mode is started", binding, level);
      }
      return 0;
    }
  }
  SetFlag(ctx, 0, NumberField(ctx, state, image::kModeFirstFlagKey));
  if (k.readsSecondFlag) SetFlag(ctx, 1, NumberField(ctx, state, image::kModeSecondFlagKey));
  if (k.readsLevel) m.View<GameSetup>(Setup())->level = level;
  // Read while the description is still on top of the stack, where the glue expects it.
  const int32_t argument = kind == kTwoPlayerWithArgument ? NumberField(ctx, state, image::kModeTwoPlayerKey) : 0;

  // A description without a track name selects no track.
  if (k.preparesMusic && name != 0) CallEntry<&core::SelectTrackMusic>(ctx, image::kSelectTrackMusicEntry, name);
  // Kinds without a start entry end here, with flags and music set but the game option untouched.
  if (k.start == nullptr) return 0;
  if (kind == kTwoPlayerWithArgument) {
    CallEntry<&core::GameSetupSelectTwoPlayer0>(ctx, *k.start, uint32_t(argument));
  } else {
    // The template argument only supplies the signature shared by these entries; the address from
    // the row picks the one to call. A row whose entry needs an argument must not come this way.
    CallEntry<&core::GameSetupSelectMode0>(ctx, *k.start);  // the entries without arguments
  }
  ScriptSetGameOption(ctx, L, k.option);
  return 0;
}

int ScriptStartPlay(rex::PPCContext& ctx, lua_State* /*L*/) {
  CallEntry<&core::StartPlayFromMenu>(ctx, image::kStartPlayFromMenuEntry);
  return 0;
}

// The session is looked up after the return to the front end, so the request goes to whatever
// session the game holds by then, or to none if it is 0.
int ScriptQuitPlay(rex::PPCContext& ctx, lua_State* L) {
  CallEntry<&core::ReturnToFrontEnd>(ctx, image::kReturnToFrontEndEntry);
  uint32_t session = ctx.memory->View<core::Game>(Game())->liveSession;
  if (session != 0) CallEntry<&LiveSessionRequest>(ctx, image::kLiveSessionRequestEntry, session);
  ScriptSetGameOption(ctx, L, false);
  return 0;
}

// Sends the fixed command 1 and ignores whatever the script passes.
int ScriptPlayStateCommand(rex::PPCContext& ctx, lua_State* /*L*/) {
  CallEntry<&gameplay::ApplyPlayStateCommand>(ctx, image::kApplyPlayStateCommandEntry, Game(), 1u);
  return 0;
}

// Sets both players' win counts back to 0, and does nothing if called with an argument.
int ScriptGameObjectCall(rex::PPCContext& ctx, lua_State* L) {
  if (!NoArgument(L)) return 0;
  core::Game* game = ctx.memory->View<core::Game>(Game());
  game->winCounts[0] = 0;
  game->winCounts[1] = 0;
  return 0;
}

// Returns a table of two booleans for player slot 0 or 1, and nothing for any other index.
int ScriptGetPlayerFlags(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1)) return 0;
  const uint32_t index = Wrapping16(L, 1);
  // The set-up holds two slots: no other index is read.
  if (index > 1) return 0;
  lua_createtable(L, 0, 0);
  const uint32_t state = State(ctx, L);
  uint32_t slot = CallEntry<&core::PlayerSlotAt>(ctx, image::kPlayerSlotAtEntry, Setup(), index);
  bool ready = false;
  // A slot whose option is set is never reported ready. Otherwise its value must not be below the
  // threshold, so a value exactly on it counts as ready.
  if (CallEntry<&core::PlayerSlotOption>(ctx, image::kPlayerSlotOptionEntry, slot) == 0) {
    float value = CallEntry<&core::PlayerSlotTableValue>(ctx, image::kPlayerSlotTableValueEntry, slot);
    ready = !(value < image::Read(*ctx.memory, image::kPlayerReadyThreshold));
  }
  SetTableBoolField(ctx, state, KeyOf(ctx, image::kPlayerReadyKey).text, ready ? 1 : 0);
  slot = CallEntry<&core::PlayerSlotAt>(ctx, image::kPlayerSlotAtEntry, Setup(), index);
  SetTableBoolField(ctx, state, KeyOf(ctx, image::kPlayerOptionKey).text,
                    CallEntry<&core::PlayerSlotOption>(ctx, image::kPlayerSlotOptionEntry, slot));
  return 1;
}

int ScriptGetPlayerTable(rex::PPCContext& ctx, lua_State* L) {
  if (!NoArgument(L)) return 0;
  lua_createtable(L, 0, 0);
  const int32_t number = int32_t(ctx.memory->View<GameSetup>(Setup())->loopCount);
  SetTableNumberField(ctx, State(ctx, L), KeyOf(ctx, image::kPlayerTableKey).text, number);
  return 1;
}

int ScriptGetOptionFlagA(rex::PPCContext& ctx, lua_State* L) {
  if (!NoArgument(L)) return 0;
  lua_pushboolean(L, ctx.memory->View<GameSetup>(Setup())->hitSeen != 0);
  return 1;
}

int ScriptGetOptionFlagB(rex::PPCContext& ctx, lua_State* L) {
  if (!NoArgument(L)) return 0;
  // Flags B and C, and the setter below, concern the current progress record; the script cannot
  // choose a player.
  lua_pushboolean(L, CurrentRecord(ctx)->newBest != 0);
  return 1;
}

int ScriptGetOptionFlagC(rex::PPCContext& ctx, lua_State* L) {
  if (!NoArgument(L)) return 0;
  lua_pushboolean(L, CurrentRecord(ctx)->saved.valid != 0);
  return 1;
}

int ScriptSetOptionFlag(rex::PPCContext& ctx, lua_State* L) {
  if (!IsBoolean(L, 1)) return 0;
  // Any Lua boolean is stored as exactly 0 or 1 in the same field that flag C reports.
  CurrentRecord(ctx)->saved.valid = lua_toboolean(L, 1) ? 1 : 0;
  return 0;
}

}  // namespace zt::guest::script
