/*
 * Follows a running song from call to call and settles its results when it ends. UpdateSongState
 * handles loop passes, the music's end, a speed value that has run out and the trigger-started
 * option, in that order. FinishSong marks the song finished, has UpdateSongProgress work out
 * results and records, and only then resets the player slots, because the results still read them.
 * All state lives in guest memory, in the set-up record with its slots, the game object and the
 * progress record, so the functions pass addresses and fetch views of them again after guest
 * calls.
 */
#include "game/guest/gameplay/song_state.h"

#include <cmath>

#include "console/exports.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/progress.h"
#include "game/guest/gameplay/player_calls.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/gameplay/rocket_update.h"
#include "game/guest/gameplay/scores.h"
#include "game/guest/sound/music_stream_setup.h"
#include "game/guest/sound/sound_services.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/convert.h"

namespace zt::guest::gameplay {
namespace {

using core::GameSetup;
using core::PlayerSlot;
using core::ProgressRecord;

constexpr uint32_t kRows = 35;
// The best-grade table has 35 rows of three levels, 105 entries in all, indexed as 3 * row +
// level: row 4 at level 2 is entry 14.
constexpr uint32_t kEntries = 3 * kRows;
constexpr uint32_t kSpeedValue = offsetof(PlayerSlot, speedValue);

uint32_t SlotAddress(uint32_t player) {
  return SetupAddress() + offsetof(GameSetup, slots) + player * sizeof(PlayerSlot);
}

// kOptionsBlock yields the block's address, so the offset is added to the word read and not to the
// place the word came from.
uint8_t OptionsByte(const rex::Memory& m, uint32_t offset) {
  return m.Read<uint8_t>(image::Read(image::kOptionsBlock) + offset);
}

// T sets both the width and the meaning of the guest bytes, so the caller has to pick the type
// that the field at that offset really has.
template <typename T>
T SetupField(const rex::Memory& m, uint32_t offset) {
  return m.Read<T>(SetupAddress() + offset);
}
template <typename T>
void SetSetupField(const rex::Memory& m, uint32_t offset, T v) {
  m.Write<T>(SetupAddress() + offset, v);
}

// Both slots are reset whatever the player count, so a one-player song leaves nothing behind in
// the second slot either.
void ResetBothSlots(rex::PPCContext& ctx) {
  for (uint32_t p = 0; p < 2; ++p) CallEntry<&core::ResetPlayerSlot>(ctx, image::kResetPlayerSlotEntry, SlotAddress(p));
}

// The test is exact equality: a value close to the rest value has not run out. In single-player
// variant 3 the value compared is the fixed one from the image, so the slot's own float plays no
// part.
bool RanOut(const rex::Memory& m, uint32_t player) { return SlotSpeedValue(m, player) == Rest(m); }

// The chart's tempo scaled by the music pitch, in whole beats per minute.
int32_t RunTempo(const rex::Memory& m) {
  // The pitch is an exponent: 0 leaves the chart's tempo as it is, and with a base of 2 a pitch of
  // 1 would double it. The power is narrowed to float before the multiplication; another order of
  // conversions could move a result across a whole number and change the floored tempo.
  const float scale = float(std::pow(ReadDouble(m, image::kPlayPitchBase), double(SetupField<float>(m, kSetupPitch))));
  const float tempo = image::Read(m, image::kChartTempo) * scale;
  return rex::SaturateToInt32(std::floor(double(tempo)));
}

// The run's tempo, loop passes and time, kept only in music-effect songs.
void KeepRunValues(const rex::Memory& m, uint32_t game, int32_t pass_adjust) {
  if (SetupField<uint8_t>(m, kSetupMusicEffectOn) == 0) return;
  SetSetupField<int32_t>(m, kSetupTempo, RunTempo(m));
  // The music's end passes an adjustment of 0 and a speed that ran out passes -1, so a loop pass
  // of 3 is kept as 3 in the first case and as 2 in the second.
  SetSetupField<int32_t>(m, kSetupLoopPasses, SetupField<int32_t>(m, kSetupLoopPass) + pass_adjust);
  SetSetupField<float>(m, kSetupRunTime, m.Read<float>(game + kGamePlayClock));
}

bool TriggerPressed(rex::PPCContext& ctx, uint32_t record) {
  return ControlPressed(ctx, record, kControlLeftTrigger) || ControlPressed(ctx, record, kControlRightTrigger);
}

// The option mode may start while the slot is idle and its float +4 has
// reached the threshold.
bool OptionReady(const rex::Memory& m, uint32_t player) {
  // Reads the slot's own float and not SlotSpeedValue, so the fixed value of single-player variant
  // 3 does not make the option ready by itself.
  const PlayerSlot* s = m.View<PlayerSlot>(SlotAddress(player));
  return s->option == 0 && s->speedValue >= One(m);
}

void StartOption(rex::PPCContext& ctx, uint32_t player) {
  CallEntry<&core::StopPlayerSlotCue>(ctx, image::kStopPlayerSlotCueEntry, SlotAddress(player));
}

// With one player the triggers start the option, and in variant 3 they also end one that is
// running. With any other player count each of the two slots is handled on its own.
void OptionTriggers(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  const GameSetup* s = SetupView(m);
  if (s->playerCount == 1) {
    const bool variant3 = s->singlePlayerVariant == 3;
    const uint32_t record = PlayerControllerRecord(m, game, 0);
    // Variant 3 needs the flag that VariantZeroProgress stores in the progress record once the
    // first pack is fully unlocked; the other variants need no flag.
    const bool allowed =
        !variant3 || (m.Read<uint32_t>(CurrentProgressRecord(m) + kProgressFlagWord) & kFirstPackOpenFlag) != 0;
    if (!allowed) return;
    bool pressed = false;
    bool tested = false;
    if (variant3 && m.View<PlayerSlot>(SlotAddress(0))->option != 0) {
      pressed = TriggerPressed(ctx, record);
      tested = true;
      if (pressed) CallEntry<&EndPlayerOption>(ctx, image::kEndPlayerOptionEntry, SlotAddress(0));
    }
    if (!OptionReady(m, 0)) return;
    // If the triggers were already read to end a running option, that answer is used again, so
    // this branch reads them at most once per call.
    if (!tested) pressed = TriggerPressed(ctx, record);
    if (!pressed) return;
    StartOption(ctx, 0);
    // VariantZeroProgress later turns this byte into achievement bit 0x1; a start in variant 3
    // leaves it untouched.
    if (!variant3) m.Write<uint8_t>(SetupAddress() + offsetof(GameSetup, songEndSeen), 1);
    return;
  }
  // The triggers are read only for a slot that is ready, and a player without a controller gets
  // record 0, which never counts as pressed.
  for (uint32_t p = 0; p < 2; ++p) {
    if (OptionReady(m, p) && TriggerPressed(ctx, PlayerControllerRecord(m, game, p))) StartOption(ctx, p);
  }
}

// Counts the entries of the user's best ratings that pass `keep`.
template <typename Keep>
uint32_t CountRatings(const ProgressRecord* r, uint32_t first, uint32_t step, uint32_t count, Keep keep) {
  // A first of 1 with a step of 3 visits entries 1, 4, 7 and so on, the level-1 grade of each row.
  // The last index, first + (count - 1) * step, has to stay below kEntries; for 35 rows it is 103.
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) n += keep(r->saved.bestGrades[first + i * step]) ? 1 : 0;
  return n;
}

// Every track of the first pack unlocked on all three levels.
bool FirstPackOpen(rex::PPCContext& ctx, uint32_t record) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t pack = core::CataloguePackAt(ctx, image::Read(image::kSongCatalogue), 0);
  if (pack == 0) return false;
  const int32_t tracks = m.View<core::CataloguePack>(pack)->trackCount;
  int32_t count = 0;
  for (uint32_t level = 0; level < 3; ++level) {
    for (int32_t k = 0; k < tracks; ++k) {
      const uint32_t track = core::PackTrackAt(ctx, pack, k);
      // A missing track adds nothing here but is still part of the expected total, so a single gap
      // keeps the pack from counting as open.
      if (track == 0) continue;
      // Unlock bits are grouped by level, unlike the grades, which are grouped by row: id 4 at
      // level 2 is bit 4 + 70 = 74, which is bit 10 of word 2.
      const uint32_t bit = uint32_t(int32_t(m.View<core::CatalogueTrack>(track)->id)) + kRows * level;
      const uint32_t word = m.Read<uint32_t>(record + offsetof(ProgressRecord, saved.unlockedSet) + 4 * (bit / 32));
      count += (word >> (bit % 32)) & 1;
    }
  }
  return count == 3 * tracks;
}

// Rating, hit percentages, mean accuracies; the top-grade upgrade. A song
// without a graded note has a mean and share of zero.
void SongResults(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  const float rest = Rest(m);
  GameSetup* s = SetupView(m);
  const int32_t graded0 = int32_t(uint32_t(s->hitCounts[0]));
  float mean = graded0 != 0 ? float(int32_t(uint32_t(s->hitTotal))) / float(graded0) : rest;
  // The mean is held between the rest value and the ceiling before the rating is derived from it,
  // so an extreme total cannot push the rating out of range.
  if (mean < rest) mean = rest;
  const float ceiling = image::Read(m, image::kMeanPointsCeiling);
  if (mean > ceiling) mean = ceiling;
  SetSetupField<float>(m, 140, mean);
  SetSetupField<int32_t>(m, kSetupRating, rex::SaturateToInt32(image::Read(m, image::kPlayHalf) + mean));

  for (int32_t p = 0; p < s->playerCount && p < 2; ++p) {
    // A running option is ended before this player's counts are read, so the figures below include
    // whatever the ending changes.
    if (m.View<PlayerSlot>(SlotAddress(uint32_t(p)))->option != 0) {
      CallEntry<&EndPlayerOption>(ctx, image::kEndPlayerOptionEntry, SlotAddress(uint32_t(p)));
      s = SetupView(m);
    }
    const int32_t g = int32_t(uint32_t(s->hitCounts[p]));
    // The hits are the graded notes less the play counter: 200 graded with a counter of 10 gives
    // 190 hits, or 95 with a scale of 100. The mean accuracy divides by the hits alone, so a
    // player with no hits gets the rest value and no division by zero.
    const int32_t h = g - int32_t(uint32_t(s->playCounters[p]));
    const float percent =
        g != 0 ? float(float(h) / float(g)) * image::Read(m, image::kHitPercentScale) : rest;
    SetSetupField<float>(m, kSetupHitPercentage + 4 * uint32_t(p), percent);
    SetSetupField<float>(m, kSetupMeanAccuracy + 4 * uint32_t(p), h != 0 ? s->hitValueSums[p] / float(h) : rest);
  }

  const float share = graded0 != 0 ? float(int32_t(uint32_t(s->lowHitCount))) / float(graded0) : rest;
  // Only a rating of exactly 5 can be raised, by the share of low hits among the graded notes. The
  // test for 8 comes first, then 7, and a share that passes just the outer threshold gives 6.
  if (SetupField<int32_t>(m, kSetupRating) == 5 && share > image::Read(m, image::kPlayK08AC)) {
    const int32_t raised = share > image::Read(m, image::kPlayK085C) ? 8 : share > image::Read(m, image::kPlayHalf) ? 7 : 6;
    SetSetupField<int32_t>(m, kSetupRating, raised);
  }
}

// A player who still has speed beats one who ran out, whatever the scores. Scores decide only when
// neither ran out, so 5000 against 7000 makes player 1 the winner. Equal scores, or both players
// out, store -1 and leave the win counts alone.
void TwoPlayerWinner(const rex::Memory& m, uint32_t game) {
  const GameSetup* s = SetupView(m);
  if (s->playerCount != 2 || (s->twoPlayerVariant != 0 && s->twoPlayerVariant != 1)) return;
  const bool out0 = RanOut(m, 0), out1 = RanOut(m, 1);
  int32_t winner = -1;
  if (!out0 && !out1) {
    const int64_t a = s->scores[0], b = s->scores[1];
    winner = a > b ? 0 : b > a ? 1 : -1;
  } else if (out0 != out1) {
    winner = out0 ? 1 : 0;
  }
  SetSetupField<int32_t>(m, 152, winner);
  if (winner >= 0) {
    const uint32_t count = game + kGameWinCounts + 4 * uint32_t(winner);
    m.Write<uint32_t>(count, m.Read<uint32_t>(count) + 1);
  }
}

// Achievement bits and progress of a one-player song of variant 0.
uint32_t VariantZeroProgress(rex::PPCContext& ctx, uint32_t record, uint32_t entry, int32_t level) {
  const rex::Memory& m = *ctx.memory;
  const GameSetup* s = SetupView(m);
  const int32_t rating = SetupField<int32_t>(m, kSetupRating);
  ProgressRecord* r = m.View<ProgressRecord>(record);
  // The grade only ever rises, and it is stored before the counts below so that the song just
  // finished is included in them.
  if (rating > r->saved.bestGrades[entry]) r->saved.bestGrades[entry] = int8_t(rating);
  uint32_t bits = 0;
  if (s->songEndSeen != 0) bits |= 0x1;
  if (s->playCounters[0] == 0) bits |= 0x40;
  // Levels 0, 1 and 2 give bits 0x2, 0x4 and 0x8; the caller has already checked the level.
  if (rating >= 6) bits |= 0x2u << level;
  if (CountRatings(r, 1, 3, kRows, [](int8_t v) { return v >= 5; }) >= 10) bits |= 0x800;
  if (CountRatings(r, 0, 1, kEntries, [](int8_t v) { return v >= 3; }) >= 10) bits |= 0x10;
  // An entry of -1 stands for no grade yet, so this counts graded entries whatever their grade.
  if (CountRatings(r, 0, 1, kEntries, [](int8_t v) { return v != -1; }) >= 10) bits |= 0x100;
  if (s->hitSeen != 0) bits |= 0x80;
  if (FirstPackOpen(ctx, record)) {
    bits |= kFirstPackOpenFlag;
    // The flag is also kept in the progress record, where OptionTriggers looks for it; the OR
    // preserves the record's other flags.
    m.Write<uint32_t>(record + kProgressFlagWord, m.Read<uint32_t>(record + kProgressFlagWord) | kFirstPackOpenFlag);
  }
  return bits;
}

}  // namespace

bool ControlPressed(rex::PPCContext& ctx, uint32_t record, uint32_t kind) {
  return record != 0 && rex::Call<uint32_t>(ctx, image::Read(image::kWasControlPressedEntry), record, kind) != 0;
}

float SlotSpeedValue(const rex::Memory& m, uint32_t player) {
  if (SetupView(m)->singlePlayerVariant == 3) return image::Read(m, image::kVariant3SpeedValue);
  return m.Read<float>(SlotAddress(player) + kSpeedValue);
}

// A controller index above 3 (255: none) names no record; its controls
// are never pressed.
uint32_t PlayerControllerRecord(const rex::Memory& m, uint32_t game, uint32_t player) {
  const uint8_t c = SetupView(m)->playerFlags[player];
  return c < 4 ? game + offsetof(core::Game, controllers) + uint32_t(c) * core::kControllerRecordSize : 0;
}

void FinishSong(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  SetupView(m)->playState = kPlayFinished;
  rex::Call<uint32_t>(ctx, console::addr::kSysGetTickCount, game + kGameLastCounter);
  GameSetup* s = SetupView(m);
  // Only pause word 1 is cleared; a pause of 2 outlasts the finish.
  if (s->pauseState == 1) s->pauseState = 0;
  m.Write<uint8_t>(game + kGameLoopFlag, 0);
  m.View<PlayHolder>(GameView(m, game)->playSession)->musicRunning = 0;
  // Has to come before ResetBothSlots: the winner depends on the slots' speed values, and an
  // option still running is ended from its slot.
  UpdateSongProgress(ctx, game);
  ResetBothSlots(ctx);
  QueueEvent(ctx, image::kSongFinishedEvent, Rest(m), Rest(m));
  DebugTextDouble(ctx, image::kDebugSongFinished, ReadDouble(m, image::kPlayDebugValue));
}

// Unlike FinishSong this records no results and no progress, and it leaves the play state to the
// caller.
void StopSong(rex::PPCContext& ctx) {
  ResetBothSlots(ctx);
  QueueEvent(ctx, image::kSongStoppedEvent, Rest(*ctx.memory), Rest(*ctx.memory));
}

void UpdateSongState(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t stream = MusicStreamOf(m, game);
  const uint32_t holder = GameView(m, game)->playSession;

  if (m.View<sound::MusicStream>(stream)->wrapped != 0) {
    // After a wrap the pass is counted first, then the play session is moved to the position the
    // stream now reports, so both continue from the same point of the loop.
    SetSetupField<int32_t>(m, kSetupLoopPass, SetupField<int32_t>(m, kSetupLoopPass) + 1);
    const float t = CallEntry<&sound::SongPositionSeconds>(ctx, image::kSongPositionSecondsEntry, stream);
    SeekPlaySession(ctx, holder, t);
    QueueEvent(ctx, image::kLoopPassEvent, Rest(m), Rest(m));
  }

  if (CallEntry<&sound::MusicStreamAtEnd>(ctx, image::kMusicStreamAtEndEntry, stream) != 0) {
    // The run values are stored before FinishSong because UpdateSongProgress compares the run time
    // with the best one.
    KeepRunValues(m, game, 0);
    FinishSong(ctx, game);
  }

  // Either option byte, when not zero, switches off the ending by speed.
  if (OptionsByte(m, kOptionsSpeedOutOffA) == 0 && OptionsByte(m, kOptionsSpeedOutOffB) == 0) {
    const GameSetup* s = SetupView(m);
    bool out = RanOut(m, 0);
    // With more than one player it is enough that one of them has run out.
    if (s->playerCount != 1 && s->singlePlayerVariant != 3) out = out || RanOut(m, 1);
    if (out) {
      KeepRunValues(m, game, -1);
      SetupView(m)->playState = kPlayOutro;
      QueueEvent(ctx, image::kSongOutroEvent, Rest(m), Rest(m));
    }
  }

  OptionTriggers(ctx, game);
}

void UpdateSongProgress(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t track = FindCurrentSongRecord(ctx, game);
  // Without a catalogue track nothing is written, not even the rating and percentages.
  if (track == 0) return;
  const uint32_t row = uint32_t(int32_t(m.View<core::CatalogueTrack>(track)->id));

  SongResults(ctx);
  TwoPlayerWinner(m, game);

  // Cleared before the variant test, so a variant that returns early does not keep the achievement
  // bits of an earlier song.
  SetupView(m)->pendingAchievements = 0;
  const GameSetup* s = SetupView(m);
  const int32_t variant = s->singlePlayerVariant;
  if (variant != 0 && variant != 1) return;
  if (s->hitSeen != 0) UnlockSongFirework(ctx, game);

  s = SetupView(m);
  const int32_t level = s->level;
  const uint32_t entry = 3 * row + uint32_t(level);
  // A track row or level outside the progress tables keeps the record as
  // it is instead of writing past them.
  if (s->playerCount == 1 && core::IsLevel(level) && InProgressTables(ctx, track, ProgressIndex::kRow)) {
    const uint32_t record = CurrentProgressRecord(m);
    uint32_t bits = 0;
    if (variant == 1) {
      const int32_t passes = SetupField<int32_t>(m, kSetupLoopPass);
      if (level == 1 && passes >= 4) bits |= 0x20;
      // Level 1 asks for at least 4 passes and level 2 for at least 6, as 5 does not pass this
      // test.
      if (level == 2 && passes > 5) bits |= 0x400;
      const float run = SetupField<float>(m, kSetupRunTime);
      ProgressRecord* r = m.View<ProgressRecord>(record);
      // In variant 1 this table holds run times and not grades, and only a longer run replaces the
      // stored one.
      if (run > r->saved.bestRatings[entry]) r->saved.bestRatings[entry] = run;
    } else {
      bits = VariantZeroProgress(ctx, record, entry, level);
    }
    SetupView(m)->pendingAchievements = bits;
  }
  // Reached for two players and for rows outside the tables too; those cases skip only the
  // achievement and grade part above.
  UpdateBestScore(ctx, game);
}

}  // namespace zt::guest::gameplay
