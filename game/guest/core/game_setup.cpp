/*
 * Gives the set-up record its starting values and finds or changes the parts of it that belong to
 * one player. Functions ending in At return a guest address and leave the access to the caller;
 * two of them give both players entry 0 when the game keeps one shared value. The slot functions
 * work on a slot's address, yet take level, variant and per-player words from the global record,
 * so that record must be in place before they are used.
 */
#include "game/guest/core/game_setup.h"

#include <iterator>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/sound/sound_services.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::core {
namespace {

GameSetup* Setup(rex::PPCContext& ctx, uint32_t setup) { return ctx.memory->View<GameSetup>(setup); }

float LevelSpeedValue(const rex::Memory& memory, int32_t level) {
  // The table has one entry per level. The scripts' mode start takes no
  // other level; one set by other means reads level 0's value rather than
  // whatever lies beyond the table.
  static constexpr const image::Float* kTable[] = {&image::kLevelSpeedValue0, &image::kLevelSpeedValue1,
                                                  &image::kLevelSpeedValue2};
  static_assert(std::size(kTable) == kLevelCount);
  return image::Read(memory, *kTable[IsLevel(level) ? level : 0]);
}

// A zero handle means the slot has no such cue, and nothing is called.
void ReleaseCue(rex::PPCContext& ctx, uint32_t slot, int index) {
  uint32_t cue = ctx.memory->View<PlayerSlot>(slot)->cues[index];
  if (cue != 0) CallEntry<&sound::SoundCueRelease>(ctx, image::kSoundCueReleaseEntry, cue);
}

}  // namespace

// The cue fields must be zero or hold valid cues on entry, as the slot resets release whatever
// nonzero handle they find. The level isn't set here either, though those resets read it.
void GameSetupConstruct(rex::PPCContext& ctx, uint32_t setup) {
  const rex::Memory& m = *ctx.memory;
  float cleared = image::Read(m, image::kClearedFieldFloat);
  GameSetup* s = Setup(ctx, setup);
  m.Write<int64_t>(SetupPairEntryAt(ctx, setup, 1), 0);
  s->hitTotal = 0;
  s->lowHitCount = 0;
  s->hitValueSums[0] = cleared;
  s->hitValueSums[1] = cleared;
  s->runningAverage = cleared;
  for (auto& c : s->hitCounts) c = 0;
  for (auto& c : s->playCounters) c = 0;

  s->faderValue = image::Read(m, image::kFaderConstant);
  s->previousBest = 0;
  s->playerCount = 1;
  s->pauseState = 0;
  s->previousPauseState = 0;
  // Eight steps for the one player set above, less one.
  s->laneSteps = 7;

  uint32_t slots = setup + offsetof(GameSetup, slots);
  s->slots[0].player = 0;
  s->slots[1].player = 1;
  ResetPlayerSlot(ctx, slots);
  ResetPlayerSlot(ctx, slots + sizeof(PlayerSlot));

  s = Setup(ctx, setup);
  s->pitch = cleared;
  s->loopPass = 1;
  s->modeFlag = 0;
  // Read back through PlayerSlotGetFlag this is 255, not -1.
  s->playerFlags[0] = 0xFF;
  s->playerFlags[1] = 0xFF;
  s->singlePlayerVariant = -1;
  s->twoPlayerVariant = -1;
  s->setupConstants[0] = image::Read(m, image::kSetupConstant0);
  s->setupConstants[1] = image::Read(m, image::kSetupConstant1);
  s->setupConstants[2] = image::Read(m, image::kSetupConstant2);
}

uint32_t PlayerSlotAt(rex::PPCContext&, uint32_t setup, uint32_t i) {
  return setup + offsetof(GameSetup, slots) + i * sizeof(PlayerSlot);
}

// Scores are separate only with two players in variant 0 or 1. Player 1 then gets offset 32 + 8 =
// 40; otherwise both players get 32.
uint32_t SetupPairEntryAt(rex::PPCContext& ctx, uint32_t setup, uint32_t i) {
  const GameSetup* s = Setup(ctx, setup);
  int32_t variant = s->twoPlayerVariant;
  bool pair = s->playerCount == 2 && (variant == 0 || variant == 1);
  return setup + offsetof(GameSetup, scores) + (pair ? i * 8u : 0u);
}

// Looks at the player count alone, whatever the variant: with two players, player 1 gets offset 48
// + 4 = 52.
uint32_t SetupPlayerWordAt(rex::PPCContext& ctx, uint32_t setup, uint32_t i) {
  bool pair = Setup(ctx, setup)->playerCount == 2;
  return setup + offsetof(GameSetup, hitValues) + (pair ? i * 4u : 0u);
}

// Keeps only the low byte of the value, so 0x1FF is stored as 0xFF.
void PlayerSlotSetFlag(rex::PPCContext& ctx, uint32_t setup, uint32_t i, uint32_t value) {
  ctx.memory->Write<uint8_t>(setup + offsetof(GameSetup, playerFlags) + i, uint8_t(value));
}

uint32_t PlayerSlotGetFlag(rex::PPCContext& ctx, uint32_t setup, uint32_t i) {
  return ctx.memory->Read<uint8_t>(setup + offsetof(GameSetup, playerFlags) + i);
}

uint32_t PlayerSlotOption(rex::PPCContext& ctx, uint32_t slot) {
  return ctx.memory->Read<uint8_t>(slot + offsetof(PlayerSlot, option));
}

uint32_t PlayerOptionByIndex(rex::PPCContext& ctx, uint32_t i) {
  // Only the low 16 bits count as the index: 0x10001 selects slot 1.
  return PlayerSlotOption(ctx, PlayerSlotAt(ctx, image::Read(image::kGameSetup), i & 0xFFFFu));
}

float PlayerSlotTableValue(rex::PPCContext& ctx, uint32_t slot) {
  // Variant 3 overrides the speed of either slot; the slot's own value stays stored and applies
  // again once the variant changes.
  if (Setup(ctx, image::Read(image::kGameSetup))->singlePlayerVariant == 3) {
    return image::Read(*ctx.memory, image::kVariant3SpeedValue);
  }
  return ctx.memory->View<PlayerSlot>(slot)->speedValue;
}

void ResetPlayerSlot(rex::PPCContext& ctx, uint32_t slot) {
  const rex::Memory& m = *ctx.memory;
  PlayerSlot* p = m.View<PlayerSlot>(slot);
  p->optionValue = image::Read(m, image::kClearedFieldFloat);
  float v = LevelSpeedValue(m, Setup(ctx, image::Read(image::kGameSetup))->level);
  p->speedValue = v;
  // Both speeds start equal, so comparing them shows no change after a reset.
  p->previousSpeedValue = v;
  p->option = 0;
  ReleaseCue(ctx, slot, 0);
  ReleaseCue(ctx, slot, 1);
}

void StopPlayerSlotCue(rex::PPCContext& ctx, uint32_t slot) {
  const rex::Memory& m = *ctx.memory;
  PlayerSlot* p = m.View<PlayerSlot>(slot);
  p->optionValue = image::Read(m, image::kClearedFieldFloat);
  p->option = 1;
  // The slot's stored number picks the words to clear: player 1 clears offsets 108 and 116. It
  // must therefore be set before this is called.
  uint32_t player = p->player;
  uint32_t setup = image::Read(image::kGameSetup);
  m.Write<uint32_t>(setup + offsetof(GameSetup, playerWordsA) + 4 * player, 0);
  m.Write<uint32_t>(setup + offsetof(GameSetup, playerWordsB) + 4 * player, 0);
  ReleaseCue(ctx, slot, 0);
}

}  // namespace zt::guest::core
