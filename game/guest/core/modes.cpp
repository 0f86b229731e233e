/*
 * Switches the game between play, front end and visualizer, and points the music stream at a
 * chosen track. The mode entries copy a constant row of settings into the shared GameSetup record
 * through SelectMode, which then starts the mode through StartMode's table entry, so whatever
 * stands there finds the settings in place. StartMode compares the mode stored in GameSetup with
 * the new one to tell a restart of play from an entry out of another mode. StartPlayFromMenu goes
 * round all this and calls EnterPlay itself.
 */
#include "game/guest/core/modes.h"

#include <optional>

#include "console/crt/platform_string.h"
#include "console/exports.h"
#include "console/sys/system.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/image_data.h"
#include "game/guest/scene/scene_services.h"
#include "game/guest/sound/sound_services.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"

namespace zt::guest::core {
namespace {

constexpr uint32_t kTrackPack = offsetof(CatalogueTrack, pack);
constexpr uint32_t kPackRootPath = offsetof(CataloguePack, rootPath);

GameSetup* Setup(rex::PPCContext& ctx) { return ctx.memory->View<GameSetup>(image::Read(image::kGameSetup)); }

void StartModeThroughTable(rex::PPCContext& ctx, uint32_t mode) {
  CallEntry<&StartMode>(ctx, image::kStartMode, image::Read(image::kGame), mode);
}

// One row of the mode entries.
struct ModeEntry {
  int32_t playerCount;
  // In the rows below, -1 marks a variant that does not apply: the two-player one in single-player
  // rows, the single-player one in two-player rows, and both for the visualizer.
  int32_t singlePlayerVariant;
  int32_t twoPlayerVariant;
  uint8_t modeFlag;
  uint8_t musicEffectOn;
  // When false, loopCount keeps the value it had before.
  bool clearModeArgument;
  bool setOptionsByte;
  // No value leaves the setting as it is, which differs from a stored 0.
  std::optional<uint8_t> visualizerOption;
  uint32_t mode;
};

// The rows are filled by position, so a new or moved field in ModeEntry means changing each row;
// neighbours of the same type would swap without a compile error.
constexpr ModeEntry kMode0{1, 0, -1, 0, 0, false, false, std::nullopt, kModePlay};
constexpr ModeEntry kMode1{1, 1, -1, 1, 1, true, false, std::nullopt, kModePlay};
constexpr ModeEntry kMode2{1, 2, -1, 0, 0, false, true, std::nullopt, kModePlay};
constexpr ModeEntry kMode3{1, 3, -1, 0, 0, false, true, std::nullopt, kModePlay};
constexpr ModeEntry kTwoPlayer0{2, -1, 0, 1, 1, false, false, std::nullopt, kModePlay};
constexpr ModeEntry kTwoPlayer1{2, -1, 1, 0, 0, false, false, std::nullopt, kModePlay};
constexpr ModeEntry kVisualizerA{0, -1, -1, 1, 0, false, false, uint8_t(1), kModeVisualizer};
constexpr ModeEntry kVisualizerB{0, -1, -1, 1, 0, false, false, uint8_t(0), kModeVisualizer};

void SelectMode(rex::PPCContext& ctx, const ModeEntry& e) {
  GameSetup* s = Setup(ctx);
  s->playerCount = e.playerCount;
  s->singlePlayerVariant = e.singlePlayerVariant;
  s->twoPlayerVariant = e.twoPlayerVariant;
  s->modeFlag = e.modeFlag;
  s->musicEffectOn = e.musicEffectOn;
  if (e.clearModeArgument) s->loopCount = 0;
  // Tests for presence, not for the number: kVisualizerB holds 0 and still writes it.
  if (e.visualizerOption) s->visualizerOption = *e.visualizerOption;
  // Only ever set to 1 here; rows without the flag leave the byte alone.
  if (e.setOptionsByte) ctx.memory->Write<uint8_t>(image::Read(image::kOptionsVariantByte), 1);
  // Comes last, because the mode start runs with the settings written above.
  StartModeThroughTable(ctx, e.mode);
}

}  // namespace

void StartMode(rex::PPCContext& ctx, uint32_t game, uint32_t mode) {
  GameSetup* s = Setup(ctx);
  // Has to be read before the next line overwrites it. SelectMode leaves the mode field alone so
  // that this still shows the mode being left.
  uint32_t previous = s->mode;
  s->mode = mode;
  uint32_t timers = game + offsetof(Game, timers);
  switch (mode) {
    case kModePlay:
      CallEntry<&gameplay::ResetFader>(ctx, image::kResetFaderEntry, timers);
      console::SysEnableScreenSaver(ctx, 1);
      // The last argument is 1 when play was already the stored mode, 0 when it is entered from
      // another one.
      CallEntry<&gameplay::EnterPlay>(ctx, image::kEnterPlayEntry, game, previous == kModePlay ? 1u : 0u);
      break;
    case kModeFrontEnd:
      console::SysEnableScreenSaver(ctx, 1);
      CallEntry<&gameplay::PrepareSongMusic>(ctx, image::kPrepareSongMusicEntry, game);
      ctx.memory->View<Game>(game)->presenceDone = 0;
      break;
    case kModeVisualizer:
      // The other two modes pass 1, so starting either of them undoes this.
      console::SysEnableScreenSaver(ctx, 0);
      // The music player's output request; the edition replaces it whole.
      rex::Call<uint32_t>(ctx, console::addr::kSysSetMusicPlayerOutput, image::Read(image::kMusicOutputCallback), 0u,
                          1u, 0u);
      CallEntry<&scene::VisualizerSetup>(ctx, image::kVisualizerSetupEntry, game);
      break;
    default:
      break;
  }
  // Runs for every mode value, also for one the switch does not know.
  CallEntry<&gameplay::UpdateTimers>(ctx, image::kUpdateTimersEntry, timers,
                                     image::Read(*ctx.memory, image::kClearedFieldFloat));
}

void GameSetupSelectMode0(rex::PPCContext& ctx) { SelectMode(ctx, kMode0); }
void GameSetupSelectMode1(rex::PPCContext& ctx) { SelectMode(ctx, kMode1); }
void GameSetupSelectMode2(rex::PPCContext& ctx) { SelectMode(ctx, kMode2); }
void GameSetupSelectMode3(rex::PPCContext& ctx) { SelectMode(ctx, kMode3); }
void GameSetupSelectTwoPlayer0(rex::PPCContext& ctx, uint32_t value) {
  // Set ahead of SelectMode, which leaves loopCount alone for this row.
  Setup(ctx)->loopCount = value;
  SelectMode(ctx, kTwoPlayer0);
}
void GameSetupSelectTwoPlayer1(rex::PPCContext& ctx) { SelectMode(ctx, kTwoPlayer1); }
void GameSetupSelectVisualizerA(rex::PPCContext& ctx) { SelectMode(ctx, kVisualizerA); }
void GameSetupSelectVisualizerB(rex::PPCContext& ctx) { SelectMode(ctx, kVisualizerB); }

void StartPlayFromMenu(rex::PPCContext& ctx) {
  // Passes the 1 that StartMode gives for a restart of play. The mode is stored only afterwards,
  // so EnterPlay still runs with the old mode in GameSetup.
  CallEntry<&gameplay::EnterPlay>(ctx, image::kEnterPlayEntry, image::Read(image::kGame), 1u);
  Setup(ctx)->mode = kModePlay;
}

void ReturnToFrontEnd(rex::PPCContext& ctx) { StartModeThroughTable(ctx, kModeFrontEnd); }

void SelectTrackMusic(rex::PPCContext& ctx, uint32_t name) {
  const rex::Memory& m = *ctx.memory;
  uint32_t track =
      rex::Call<uint32_t>(ctx, image::Read(image::kCatalogueFindTrackEntry), image::Read(image::kSongCatalogue), name);
  // Both lookups are checked before the stream is touched, so a miss leaves the current music set
  // up as it was.
  if (track == 0) return;
  uint32_t pack = m.Read<uint32_t>(track + kTrackPack);
  if (pack == 0) return;
  uint32_t stream = m.View<Game>(image::Read(image::kGame))->musicStream;
  CallEntry<&sound::MusicStreamResetEntry>(ctx, image::kMusicStreamResetEntryEntry, stream);
  // The folder comes from the pack and the track name goes in with the next call, both after the
  // reset of the stream.
  console::StringAssignPart(ctx, stream + sound::kMusicStreamFolder, pack + kPackRootPath, 0);
  CallEntry<&sound::FormatPathString>(ctx, image::kFormatPathStringEntry, stream, name);
}

}  // namespace zt::guest::core
