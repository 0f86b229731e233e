/*
 * Fixes the byte layout of a record in guest memory, so that host code can use it through typed
 * views and other code by offset. Fields wider than a byte are rex::be values, converted between
 * guest and host byte order on access; padding is written out. The static_asserts stop the build
 * when a checked field moves, and the kSetup constants are derived from the same struct, so they
 * can't drift from it. The functions take guest addresses of the record or of one of its slots.
 */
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

// These numbers are stored in the record and passed to StartMode as plain words, so existing
// values must keep their meaning.
enum GameMode : uint32_t {
  kModePlay = 0,
  kModeFrontEnd = 1,
  kModeVisualizer = 2,
};

// The 32 bytes are also the stride between the two slots: with slots at 272, player 1's begins at
// 272 + 32 = 304.
struct PlayerSlot {
  rex::be<uint32_t> player;            // +0: index into the per-player arrays
  rex::be<float> speedValue;           // +4
  // ResetPlayerSlot sets this and speedValue to the same level speed.
  rex::be<float> previousSpeedValue;   // +8
  // ResetPlayerSlot sets 0 and StopPlayerSlotCue sets 1.
  uint8_t option;                      // +12
  // Fills 13 to 15 so that the next float falls on a multiple of four.
  uint8_t pad13[3];
  rex::be<float> optionValue;          // +16
  rex::be<float> soundTimer;           // +20
  // Zero means no cue. A reset releases both, while StopPlayerSlotCue releases only the first.
  rex::be<uint32_t> cues[2];           // +24: the slot's two looping sound cues
};
static_assert(sizeof(PlayerSlot) == 32);
static_assert(offsetof(PlayerSlot, option) == 12);
static_assert(offsetof(PlayerSlot, optionValue) == 16);
static_assert(offsetof(PlayerSlot, cues) == 24);

// GameSetupConstruct doesn't write every field: mode, playState and level, for instance, keep what
// the memory held. A new field has to fit into padding, or everything after it moves.
struct GameSetup {
  rex::be<uint32_t> mode;                 // +0: GameMode
  rex::be<uint32_t> playState;            // +4
  rex::be<int32_t> twoPlayerVariant;      // +8: -1 when none chosen
  rex::be<int32_t> singlePlayerVariant;   // +12: -1 when none chosen
  // Valid values are those IsLevel accepts; the speed lookup treats any other as level 0.
  rex::be<int32_t> level;                 // +16
  // A value of 2 is what lets the accessors tell the players' entries apart; with any other count
  // both share entry 0.
  rex::be<int32_t> playerCount;           // +20
  rex::be<uint32_t> pendingAchievements;  // +24
  // Brings the offset from 28 to 32, a multiple of eight for the 64-bit scores.
  uint8_t pad28[4];
  // SetupPairEntryAt reaches the second entry only with two players in variant 0 or 1.
  rex::be<int64_t> scores[2];             // +32
  // SetupPlayerWordAt picks the entry by player count alone, so these may be separate while the
  // score is shared.
  rex::be<float> hitValues[2];            // +48
  rex::be<uint32_t> hitTotal;             // +56
  rex::be<uint32_t> hitCounts[2];         // +60
  rex::be<float> hitValueSums[2];         // +68
  rex::be<float> runningAverage;          // +76: graded points per graded note
  rex::be<uint32_t> playCounters[6];      // +80
  // StopPlayerSlotCue clears this player's word here and the matching one in playerWordsB.
  rex::be<uint32_t> playerWordsA[2];      // +104
  rex::be<uint32_t> playerWordsB[2];      // +112
  rex::be<uint32_t> lowHitCount;          // +120
  rex::be<float> dangerLine;              // +124: the meter's danger line, the rumble floor's reference
  rex::be<float> runTime;                 // +128
  rex::be<float> hitPercentage[2];        // +132
  rex::be<float> meanPoints;              // +140
  rex::be<float> meanAccuracy[2];         // +144
  rex::be<int32_t> winner;                // +152
  rex::be<int32_t> rating;                // +156
  rex::be<int32_t> tempo;                 // +160: the tempo of the run
  rex::be<int32_t> loopPasses;            // +164: completed loop passes
  rex::be<int64_t> previousBest;          // +168
  rex::be<float> faderValue;              // +176
  rex::be<uint32_t> pauseState;           // +180
  rex::be<uint32_t> previousPauseState;   // +184
  // One player gives 7 and two give 15. The value is stored, not computed on reading, so it has to
  // be updated along with playerCount.
  rex::be<uint32_t> laneSteps;            // +188: 8 x player count - 1
  // One byte per player; the constructor sets both to 0xFF.
  uint8_t playerFlags[2];                 // +192
  uint8_t hitSeen;                        // +194
  uint8_t songEndSeen;                    // +195
  rex::be<float> pitch;                   // +196: the music pitch
  rex::be<float> outroTimer;              // +200
  rex::be<float> setupConstants[3];       // +204: per level
  uint8_t modeFlag;                       // +216
  uint8_t pad217[3];
  rex::be<uint32_t> loopCount;            // +220: the mode argument, the music loop's passes
  // Starts at 1, unlike loopPasses, which counts the passes already completed.
  rex::be<uint32_t> loopPass;             // +224: the current loop pass
  uint8_t musicEffectOn;                  // +228: the music-loop flag
  uint8_t pad229[3];
  rex::be<float> startPitch;              // +232
  rex::be<float> highestPitch;            // +236
  rex::be<uint32_t> pitchWords[4];        // +240
  rex::be<float> pitchStep;               // +256
  rex::be<float> rampInterval;            // +260
  rex::be<float> rampAccumulator;         // +264
  rex::be<float> rampStart;               // +268
  // Two slots of 32 bytes take 272 to 335, which puts the next field at 336.
  PlayerSlot slots[2];                    // +272
  uint8_t visualizerOption;               // +336
  // Rounds the record up from 337 to 344 bytes, a multiple of eight to suit its 64-bit fields.
  uint8_t pad337[7];
};
static_assert(offsetof(GameSetup, twoPlayerVariant) == 8);
static_assert(offsetof(GameSetup, level) == 16);
static_assert(offsetof(GameSetup, playerCount) == 20);
static_assert(offsetof(GameSetup, scores) == 32);
static_assert(offsetof(GameSetup, hitValues) == 48);
static_assert(offsetof(GameSetup, hitTotal) == 56);
static_assert(offsetof(GameSetup, hitValueSums) == 68);
static_assert(offsetof(GameSetup, runningAverage) == 76);
static_assert(offsetof(GameSetup, playCounters) == 80);
static_assert(offsetof(GameSetup, playerWordsA) == 104);
static_assert(offsetof(GameSetup, playerWordsB) == 112);
static_assert(offsetof(GameSetup, lowHitCount) == 120);
static_assert(offsetof(GameSetup, dangerLine) == 124);
static_assert(offsetof(GameSetup, runTime) == 128);
static_assert(offsetof(GameSetup, hitPercentage) == 132);
static_assert(offsetof(GameSetup, meanAccuracy) == 144);
static_assert(offsetof(GameSetup, winner) == 152);
static_assert(offsetof(GameSetup, rating) == 156);
static_assert(offsetof(GameSetup, tempo) == 160);
static_assert(offsetof(GameSetup, loopPasses) == 164);
static_assert(offsetof(GameSetup, previousBest) == 168);
static_assert(offsetof(GameSetup, faderValue) == 176);
static_assert(offsetof(GameSetup, pauseState) == 180);
static_assert(offsetof(GameSetup, previousPauseState) == 184);
static_assert(offsetof(GameSetup, laneSteps) == 188);
static_assert(offsetof(GameSetup, playerFlags) == 192);
static_assert(offsetof(GameSetup, hitSeen) == 194);
static_assert(offsetof(GameSetup, songEndSeen) == 195);
static_assert(offsetof(GameSetup, pitch) == 196);
static_assert(offsetof(GameSetup, outroTimer) == 200);
static_assert(offsetof(GameSetup, setupConstants) == 204);
static_assert(offsetof(GameSetup, modeFlag) == 216);
static_assert(offsetof(GameSetup, loopCount) == 220);
static_assert(offsetof(GameSetup, loopPass) == 224);
static_assert(offsetof(GameSetup, musicEffectOn) == 228);
static_assert(offsetof(GameSetup, startPitch) == 232);
static_assert(offsetof(GameSetup, highestPitch) == 236);
static_assert(offsetof(GameSetup, pitchStep) == 256);
static_assert(offsetof(GameSetup, rampStart) == 268);
static_assert(offsetof(GameSetup, slots) == 272);
static_assert(offsetof(GameSetup, visualizerOption) == 336);

// The offsets of the fields that code reaches by address, each under the
// one name the record gives it.
// The play levels 0 to 2: the per-level tables (speed values, charts, best
// scores and unlocks) have three entries.
inline constexpr int32_t kLevelCount = 3;
// Takes 64 bits so that a wide value can be tested before it is narrowed: 4294967297 is rejected
// here, but cut to 32 bits it would be 1 and pass.
constexpr bool IsLevel(int64_t level) { return level >= 0 && level < kLevelCount; }

// These are byte offsets to add to the record's guest address: the address plus kSetupPitch, 196,
// is where the pitch lies. Access through them bypasses rex::be, so it must go through the memory
// object's typed reads and writes.
inline constexpr uint32_t kSetupRunningAverage = offsetof(GameSetup, runningAverage);
inline constexpr uint32_t kSetupDangerLine = offsetof(GameSetup, dangerLine);
inline constexpr uint32_t kSetupRunTime = offsetof(GameSetup, runTime);
inline constexpr uint32_t kSetupHitPercentage = offsetof(GameSetup, hitPercentage);
inline constexpr uint32_t kSetupMeanAccuracy = offsetof(GameSetup, meanAccuracy);
inline constexpr uint32_t kSetupWinner = offsetof(GameSetup, winner);
inline constexpr uint32_t kSetupRating = offsetof(GameSetup, rating);
inline constexpr uint32_t kSetupTempo = offsetof(GameSetup, tempo);
inline constexpr uint32_t kSetupLoopPasses = offsetof(GameSetup, loopPasses);
inline constexpr uint32_t kSetupLaneSteps = offsetof(GameSetup, laneSteps);
inline constexpr uint32_t kSetupPitch = offsetof(GameSetup, pitch);
inline constexpr uint32_t kSetupOutroTimer = offsetof(GameSetup, outroTimer);
inline constexpr uint32_t kSetupLoopCount = offsetof(GameSetup, loopCount);
inline constexpr uint32_t kSetupLoopPass = offsetof(GameSetup, loopPass);
inline constexpr uint32_t kSetupMusicEffectOn = offsetof(GameSetup, musicEffectOn);
inline constexpr uint32_t kSetupHighestPitch = offsetof(GameSetup, highestPitch);
inline constexpr uint32_t kSetupPitchStep = offsetof(GameSetup, pitchStep);
inline constexpr uint32_t kSetupRampInterval = offsetof(GameSetup, rampInterval);
inline constexpr uint32_t kSetupRampAccumulator = offsetof(GameSetup, rampAccumulator);
inline constexpr uint32_t kSetupRampStart = offsetof(GameSetup, rampStart);

// Meant for the global record: the slot resets inside take the level from there, even when `setup`
// is another address.
void GameSetupConstruct(rex::PPCContext& ctx, uint32_t setup);

// Accessors; `i` is a player number (0 or 1), not checked, as the
// interface data names only those two.
uint32_t PlayerSlotAt(rex::PPCContext& ctx, uint32_t setup, uint32_t i);
// Gives the address of a 64-bit score, not the score. The choice of entry follows the current
// player count and variant, so an address kept across a change of either may name the wrong entry.
uint32_t SetupPairEntryAt(rex::PPCContext& ctx, uint32_t setup, uint32_t i);
// Gives the address of a float in hitValues, chosen afresh on each call in the same way.
uint32_t SetupPlayerWordAt(rex::PPCContext& ctx, uint32_t setup, uint32_t i);
void PlayerSlotSetFlag(rex::PPCContext& ctx, uint32_t setup, uint32_t i, uint32_t value);
// The byte is widened without sign, so the result lies between 0 and 255.
uint32_t PlayerSlotGetFlag(rex::PPCContext& ctx, uint32_t setup, uint32_t i);
uint32_t PlayerSlotOption(rex::PPCContext& ctx, uint32_t slot);
// Works on the global record, so it takes no `setup`.
uint32_t PlayerOptionByIndex(rex::PPCContext& ctx, uint32_t i);
// Gives the slot's current speed, or one fixed speed in single-player variant 3.
float PlayerSlotTableValue(rex::PPCContext& ctx, uint32_t slot);
void ResetPlayerSlot(rex::PPCContext& ctx, uint32_t slot);
// Besides the cue it sets the option and clears the option value and the player's two words; both
// speeds are left alone.
void StopPlayerSlotCue(rex::PPCContext& ctx, uint32_t slot);

}  // namespace zt::guest::core
