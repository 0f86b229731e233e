#pragma once
// The set-up record: what is being played and by whom (mode, variants,
// level, player count) and the per-player state of the song in play, with
// its two player slots. A per-player value is always reached through its
// accessor.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::core {

enum GameMode : uint32_t {
  kModePlay = 0,
  kModeFrontEnd = 1,
  kModeVisualizer = 2,
};

struct PlayerSlot {
  rex::be<uint32_t> player;            // +0: index into the per-player arrays
  rex::be<float> speedValue;           // +4
  rex::be<float> previousSpeedValue;   // +8
  uint8_t option;                      // +12
  uint8_t pad13[3];
  rex::be<float> optionValue;          // +16
  rex::be<float> soundTimer;           // +20
  rex::be<uint32_t> cues[2];           // +24: the slot's two looping sound cues
};
static_assert(sizeof(PlayerSlot) == 32);
static_assert(offsetof(PlayerSlot, option) == 12);
static_assert(offsetof(PlayerSlot, optionValue) == 16);
static_assert(offsetof(PlayerSlot, cues) == 24);

struct GameSetup {
  rex::be<uint32_t> mode;                 // +0: GameMode
  rex::be<uint32_t> playState;            // +4
  rex::be<int32_t> twoPlayerVariant;      // +8: -1 when none chosen
  rex::be<int32_t> singlePlayerVariant;   // +12: -1 when none chosen
  rex::be<int32_t> level;                 // +16
  rex::be<int32_t> playerCount;           // +20
  rex::be<uint32_t> pendingAchievements;  // +24
  uint8_t pad28[4];
  rex::be<int64_t> scores[2];             // +32
  rex::be<float> hitValues[2];            // +48
  rex::be<uint32_t> hitTotal;             // +56
  rex::be<uint32_t> hitCounts[2];         // +60
  rex::be<float> hitValueSums[2];         // +68
  rex::be<float> judgeValue;              // +76
  rex::be<uint32_t> playCounters[6];      // +80
  rex::be<uint32_t> playerWordsA[2];      // +104
  rex::be<uint32_t> playerWordsB[2];      // +112
  rex::be<uint32_t> lowHitCount;          // +120
  rex::be<uint32_t> playWord;             // +124
  rex::be<uint32_t> songResults[10];      // +128
  rex::be<int64_t> unlockValue;           // +168
  rex::be<float> faderValue;              // +176
  rex::be<uint32_t> pauseState;           // +180
  rex::be<uint32_t> previousPauseState;   // +184
  rex::be<uint32_t> playerMask;           // +188
  uint8_t playerFlags[2];                 // +192
  uint8_t hitSeen;                        // +194
  uint8_t songEndSeen;                    // +195
  rex::be<float> musicRate;               // +196
  rex::be<float> rateValue;               // +200
  rex::be<float> setupConstants[3];       // +204: per level
  uint8_t modeFlag;                       // +216
  uint8_t pad217[3];
  rex::be<uint32_t> modeArgument;         // +220
  rex::be<uint32_t> playFlagWord;         // +224
  uint8_t musicEffectOn;                  // +228
  uint8_t pad229[3];
  rex::be<uint32_t> musicRateParameters[10];  // +232
  PlayerSlot slots[2];                    // +272
  uint8_t visualizerOption;               // +336
  uint8_t pad337[7];
};
static_assert(offsetof(GameSetup, twoPlayerVariant) == 8);
static_assert(offsetof(GameSetup, level) == 16);
static_assert(offsetof(GameSetup, playerCount) == 20);
static_assert(offsetof(GameSetup, scores) == 32);
static_assert(offsetof(GameSetup, hitValues) == 48);
static_assert(offsetof(GameSetup, hitTotal) == 56);
static_assert(offsetof(GameSetup, hitValueSums) == 68);
static_assert(offsetof(GameSetup, judgeValue) == 76);
static_assert(offsetof(GameSetup, playCounters) == 80);
static_assert(offsetof(GameSetup, playerWordsA) == 104);
static_assert(offsetof(GameSetup, playerWordsB) == 112);
static_assert(offsetof(GameSetup, lowHitCount) == 120);
static_assert(offsetof(GameSetup, songResults) == 128);
static_assert(offsetof(GameSetup, unlockValue) == 168);
static_assert(offsetof(GameSetup, faderValue) == 176);
static_assert(offsetof(GameSetup, pauseState) == 180);
static_assert(offsetof(GameSetup, previousPauseState) == 184);
static_assert(offsetof(GameSetup, playerMask) == 188);
static_assert(offsetof(GameSetup, playerFlags) == 192);
static_assert(offsetof(GameSetup, hitSeen) == 194);
static_assert(offsetof(GameSetup, songEndSeen) == 195);
static_assert(offsetof(GameSetup, musicRate) == 196);
static_assert(offsetof(GameSetup, rateValue) == 200);
static_assert(offsetof(GameSetup, setupConstants) == 204);
static_assert(offsetof(GameSetup, modeFlag) == 216);
static_assert(offsetof(GameSetup, modeArgument) == 220);
static_assert(offsetof(GameSetup, playFlagWord) == 224);
static_assert(offsetof(GameSetup, musicEffectOn) == 228);
static_assert(offsetof(GameSetup, musicRateParameters) == 232);
static_assert(offsetof(GameSetup, slots) == 272);
static_assert(offsetof(GameSetup, visualizerOption) == 336);

void GameSetupConstruct(rex::PPCContext& ctx, uint32_t setup);

// Accessors; `i` is a player number (0 or 1), not checked, as the
// interface data names only those two.
uint32_t PlayerSlotAt(rex::PPCContext& ctx, uint32_t setup, uint32_t i);
uint32_t SetupPairEntryAt(rex::PPCContext& ctx, uint32_t setup, uint32_t i);
uint32_t SetupPlayerWordAt(rex::PPCContext& ctx, uint32_t setup, uint32_t i);
void PlayerSlotSetFlag(rex::PPCContext& ctx, uint32_t setup, uint32_t i, uint32_t value);
uint32_t PlayerSlotGetFlag(rex::PPCContext& ctx, uint32_t setup, uint32_t i);
uint32_t PlayerSlotOption(rex::PPCContext& ctx, uint32_t slot);
uint32_t PlayerOptionByIndex(rex::PPCContext& ctx, uint32_t i);
float PlayerSlotTableValue(rex::PPCContext& ctx, uint32_t slot);
void ResetPlayerSlot(rex::PPCContext& ctx, uint32_t slot);
void StopPlayerSlotCue(rex::PPCContext& ctx, uint32_t slot);

}  // namespace zt::guest::core
