/*
 * Turns an 8-bit id into a 16-bit text made from the game's present state, with the text records
 * and the number and duration formatters this needs. LookupText empties the shared result buffer,
 * picks a kind by the id's first characters and hands over to the lookup for that kind. Those
 * lookups read setup, progress, catalogue or sign-in data and write the result directly, or go
 * through an 8-bit scratch buffer first. Both buffers are reused, so a scratch text must be
 * formatted before the next number or duration is made. Some failures return a constant image
 * text, so callers must use the returned address and not assume the result buffer.
 */
#include "game/guest/ui/text_ids.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>

#include "console/crt/format.h"
#include "console/crt/path_text.h"
#include "console/crt/platform_string.h"
#include "console/crt/runtime_library.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/progress.h"
#include "game/guest/gameplay/music_loop.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/gameplay/scores.h"
#include "game/guest/image_data_text_ids.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/strings_file.h"
#include "game/guest/ui/ui_script_entries.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/convert.h"

// A Lua error raised while a pooled text's key is looked up travels across
// these frames to the running script's protected call: they hold no object
// with a non-trivial destructor while they look a key up (texts are read
// into fixed buffers, argument lists live only around a format call).
namespace zt::guest::ui {
namespace {

using console::TypedValue;

// The longest id, key or image text compared here; longer texts are cut,
// which no shorter text can then equal.
constexpr uint32_t kTextLimit = 256;
// The size handed to the formatters as their limit when they write to the scratch buffer.
constexpr uint32_t kScratchSize = 32;
constexpr uint32_t kTrackRows = core::kProgressTrackCount;
// Players index the per-player setup values and users index the sign-in records. The two ranges
// differ, and PlayerUser leads from the first to the second.
constexpr uint32_t kPlayers = 2;
constexpr uint32_t kUsers = 4;
constexpr uint32_t kSignInNameOffset = 8;
constexpr uint32_t kSignInRecordSize = 64;

struct Text {
  char s[kTextLimit];
};

// Copies a guest text into a host buffer so that the C string functions can work on it. Text must
// stay free of a non-trivial destructor, because copies of it are alive while a key lookup may
// raise a script error.
Text ReadText(const rex::Memory& m, uint32_t address) {
  Text t{};
  // Stops at 255 characters. The array starts zeroed, so the last byte stays 0 and the copy is
  // terminated even when the source was cut.
  for (uint32_t i = 0; i + 1 < kTextLimit; ++i) {
    const char c = char(m.Read<uint8_t>(address + i));
    if (c == 0) break;
    t.s[i] = c;
  }
  return t;
}
Text ReadText(const rex::Memory& m, const image::String& value) { return ReadText(m, value.address); }

// An exact, case-sensitive comparison of the whole text, within the length limit of ReadText.
bool Equals(const rex::Memory& m, uint32_t text, const image::String& value) {
  return std::strcmp(ReadText(m, text).s, ReadText(m, value).s) == 0;
}
// strncmp over the first `count` characters.
bool StartsLike(const rex::Memory& m, uint32_t text, const image::String& value, size_t count) {
  return std::strncmp(ReadText(m, text).s, ReadText(m, value).s, count) == 0;
}

// These three read the address from the image again at each call, so no stale pointer is kept on
// the host side.
uint32_t Buffer() { return image::Read(image::kLookupTextBuffer); }
uint32_t Setup() { return image::Read(image::kGameSetup); }
uint32_t Scratch() { return image::Read(image::kTextLookupScratch); }

// Writes a single 16-bit terminator and returns the buffer, so a lookup without a value can end
// with a valid empty text.
uint32_t Empty(rex::PPCContext& ctx) {
  ctx.memory->Write<uint16_t>(Buffer(), 0);
  return Buffer();
}

// swprintf_s into the result buffer with the typed values: a conversion
// whose kind does not match its value, or that has none, prints nothing.
uint32_t FormatResult(rex::PPCContext& ctx, uint32_t format, std::initializer_list<TypedValue> values) {
  console::TypedArgs args(std::span<const TypedValue>(values.begin(), values.size()));
  console::CrtSwprintfS(ctx, Buffer(), image::kLookupTextUnits, format, args);
  return Buffer();
}
// The text goes in as a value and not as the format, so a percent sign inside it is not taken as a
// conversion.
uint32_t FormatNarrow(rex::PPCContext& ctx, uint32_t text) {
  return FormatResult(ctx, image::kTextFormatNarrow.address, {TypedValue::Text(text)});
}
uint32_t FormatWide(rex::PPCContext& ctx, uint32_t text) {
  return FormatResult(ctx, image::kTextFormatWide.address, {TypedValue::WideText(text)});
}

// The pooled text of `key` through the string key table: a key the table
// lacks reads index 0, a missing table index -1 (the default text).
uint32_t PooledText(rex::PPCContext& ctx, const char* key) {
  const int32_t index = script::GetScriptTableNumber(ctx, image::Read(image::kScriptStateHolderGlobal), key);
  return GetPooledString(ctx, image::Read(image::kStringPool), index);
}
// The key itself lies in guest memory, while the table lookup takes a host string, hence the local
// copy.
uint32_t PooledText(rex::PPCContext& ctx, const image::String& key) {
  const Text k = ReadText(*ctx.memory, key);
  return PooledText(ctx, k.s);
}
// A pooled text under the title key of a catalogue record's string.
uint32_t PooledTitle(rex::PPCContext& ctx, uint32_t string) {
  const Text k = ReadText(*ctx.memory, console::StringText(*ctx.memory, string));
  return PooledText(ctx, k.s);
}
// A pooled text as the result's text (an emptied pool entry: the empty text).
uint32_t FormatPooled(rex::PPCContext& ctx, uint32_t pooled) {
  return pooled != 0 ? FormatWide(ctx, pooled) : Empty(ctx);
}
// Copies the pooled text as it stands, without any formatting step. FormatWithPooled is the
// counterpart for pooled texts that contain conversions.
uint32_t CopyPooled(rex::PPCContext& ctx, uint32_t pooled) {
  if (pooled == 0) return Empty(ctx);
  console::CrtWcscpyS(ctx, Buffer(), image::kLookupTextUnits, pooled);
  return Buffer();
}
// A pooled text used as the format of the typed values.
uint32_t FormatWithPooled(rex::PPCContext& ctx, uint32_t pooled, std::initializer_list<TypedValue> values) {
  return pooled != 0 ? FormatResult(ctx, pooled, values) : Empty(ctx);
}

// A grouped number in the scratch buffer, formatted with `format`.
uint32_t FormatGrouped(rex::PPCContext& ctx, uint64_t value, uint32_t format = image::kTextFormatNarrow.address) {
  FormatNumberGrouped(ctx, Scratch(), value, kScratchSize);
  return FormatResult(ctx, format, {TypedValue::Text(Scratch())});
}
// Sign-extends to 64 bits so that FormatNumberGrouped still sees a negative number. For example,
// -5 stays below 1000 and takes the one-group branch; widened without its sign it would be
// 4294967291 and print as four groups.
uint64_t Signed(int32_t v) { return uint64_t(int64_t(v)); }
uint32_t FormatDuration(rex::PPCContext& ctx, float seconds) {
  FormatDurationText(ctx, Scratch(), 0, kScratchSize, double(seconds));
  return FormatNarrow(ctx, Scratch());
}

// Entry `index` of a table of text addresses; 0 outside it.
uint32_t TableText(const rex::Memory& m, uint32_t table, uint32_t count, int32_t index) {
  // The sign is tested before the cast, and the entries are 4-byte addresses, so index 3 reads at
  // table + 12.
  return index >= 0 && uint32_t(index) < count ? m.Read<uint32_t>(table + 4 * uint32_t(index)) : 0;
}
// An index outside the table and a zero entry both end as the empty text.
uint32_t FormatLabel(rex::PPCContext& ctx, uint32_t table, uint32_t count, int32_t index) {
  const uint32_t text = TableText(*ctx.memory, table, count, index);
  return text != 0 ? FormatNarrow(ctx, text) : Empty(ctx);
}

// The 16-bit name of signed-in user `user`; 0 past the sign-in records.
uint32_t UserName(uint32_t user) {
  // Range check before the address is formed. User 2, for example, has its name at the records'
  // base + 64 * 2 + 8 = base + 136.
  if (user >= kUsers) return 0;
  return image::Read(image::kPlayerSignInRecords) + kSignInRecordSize * user + kSignInNameOffset;
}
uint32_t FormatUserName(rex::PPCContext& ctx, uint32_t user) {
  const uint32_t name = UserName(user);
  return name != 0 ? FormatWide(ctx, name) : Empty(ctx);
}
// The user who plays as player `player`.
uint32_t PlayerUser(rex::PPCContext& ctx, uint32_t player) {
  // Only the low byte of the answer is the user number. A value of 4 or more is caught by UserName
  // and ends as the empty text.
  return core::PlayerSlotGetFlag(ctx, Setup(), player) & 0xFF;
}

// Offsets are in bytes from the start of the setup object; callers build them with offsetof and
// add 4 * player for per-player words.
int32_t SetupWord(const rex::Memory& m, uint32_t offset) { return m.Read<int32_t>(Setup() + offset); }
float SetupFloat(const rex::Memory& m, uint32_t offset) { return m.Read<float>(Setup() + offset); }

// --- The track kind ---------------------------------------------------------------------
enum class TrackKind { kGrade, kMark, kBestTime };
// Links an id's suffix to the value it asks for. The column selects the entry within a track's row
// for grades and times; for marks it selects a block of bits and also the label.
struct TrackSuffix {
  const image::String* suffix;
  uint32_t column;
  TrackKind kind;
};
// Grade column 2 has no entry here because TrackProgressText starts from it as its default.
constexpr TrackSuffix kTrackSuffixes[] = {
    {&image::kTrackSuffixGrade0, 0, TrackKind::kGrade},   {&image::kTrackSuffixGrade1, 1, TrackKind::kGrade},
    {&image::kTrackSuffixMark0, 0, TrackKind::kMark},     {&image::kTrackSuffixMark1, 1, TrackKind::kMark},
    {&image::kTrackSuffixMark2, 2, TrackKind::kMark},     {&image::kTrackSuffixTime0, 0, TrackKind::kBestTime},
    {&image::kTrackSuffixTime1, 1, TrackKind::kBestTime}, {&image::kTrackSuffixTime2, 2, TrackKind::kBestTime},
};

uint32_t NoValue(rex::PPCContext& ctx) { return CopyPooled(ctx, PooledText(ctx, image::kTextNoValueKey)); }

// Resolves the suffix to a kind and a column, then reads that cell of the current progress record.
// A grade or time that was not set gives the pooled no-value text, while a mark that is not set
// gives the empty text.
uint32_t TrackProgressText(rex::PPCContext& ctx, uint32_t track, uint32_t suffix) {
  const rex::Memory& m = *ctx.memory;
  // These defaults stand when no suffix in the table matches, so an unlisted suffix reads as grade
  // column 2.
  uint32_t column = 2;
  TrackKind kind = TrackKind::kGrade;
  for (const TrackSuffix& s : kTrackSuffixes) {
    if (Equals(m, suffix, *s.suffix)) {
      column = s.column;
      kind = s.kind;
      break;
    }
  }
  // The row names a place in the progress tables: one outside them has no value.
  const int32_t row = m.View<core::CatalogueTrack>(track)->id;
  if (row < 0 || uint32_t(row) >= kTrackRows) return Empty(ctx);
  const uint32_t progress = gameplay::CurrentProgressRecord(m);
  const core::ProgressSavedBlock& saved = m.View<core::ProgressRecord>(progress)->saved;
  switch (kind) {
    case TrackKind::kGrade: {
      // The cells of one track lie together: row times the number of levels, plus the column. A
      // negative grade stands for no value and must be caught before it is used as a label index.
      const int32_t grade = saved.bestGrades[uint32_t(row) * core::kProgressLevelCount + column];
      if (grade < 0) return NoValue(ctx);
      return FormatLabel(ctx, image::kTextLabelTable, image::kTextLabelCount, grade);
    }
    case TrackKind::kBestTime: {
      const float time = saved.bestRatings[uint32_t(row) * core::kProgressLevelCount + column];
      // An exact comparison with a constant from the image, which marks a time that has no value.
      // The float is widened to double first, so both sides have the same type.
      if (double(time) == gameplay::ReadDouble(m, image::kDurationC0)) return NoValue(ctx);
      return FormatDuration(ctx, time);
    }
    case TrackKind::kMark: {
      // The marks form one bit set, with a full run of tracks for column 0, then one for column 1,
      // then one for column 2. Bit 70, for example, is bit 6 of word 2.
      const uint32_t bit = uint32_t(row) + core::kProgressTrackCount * column;
      if ((saved.unlockedSet[bit / 32] & (1u << (bit % 32))) == 0) return Empty(ctx);
      return FormatLabel(ctx, image::kTextMarkTable, image::kTextMarkCount, int32_t(column));
    }
  }
  return Empty(ctx);
}

// Finds the track from the current-song id or from the number in the id. An id that ends after the
// number gives the song's title; anything behind the digits is handed on as a suffix.
uint32_t TrackText(rex::PPCContext& ctx, uint32_t records, uint32_t id) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t catalogue = image::Read(image::kSongCatalogue);
  const bool current = Equals(m, id, image::kTextIdCurrentSong);
  int32_t n = 0;
  uint32_t track;
  // The current-song id is matched as a whole before a number is looked for. In that case n stays
  // 0 and is not used, since the title is returned before the suffix is worked out.
  if (current) {
    track = gameplay::FindCurrentSongRecord(ctx, image::Read(image::kGame));
  } else {
    n = TextIdNumber(ctx, records, id, image::kTextIdTrackPrefix.address);
    // A missing number and an unknown track answer constant image texts, so the result buffer
    // stays as LookupText left it: empty.
    if (n < 0) return image::kTextIdMissingNumber.address;
    track = core::CatalogueTrackAt(ctx, catalogue, n);
  }
  if (track == 0) return image::kTextNoSuchTrack.address;
  // Steps over the three prefix characters and then the digits, to see whether the id ends there.
  uint32_t end = id + 3;
  while (m.Read<uint8_t>(end) >= '0' && m.Read<uint8_t>(end) <= '9') ++end;
  if (current || m.Read<uint8_t>(end) == 0) {
    return FormatPooled(ctx, PooledTitle(ctx, track + offsetof(core::CatalogueTrack, idsSongname)));
  }
  // The suffix follows the prefix's three characters and the number's digits as counted by its value.
  const uint32_t suffix = id + (n < 10 ? 4 : n < 100 ? 5 : 6);
  return TrackProgressText(ctx, track, suffix);
}

uint32_t PackText(rex::PPCContext& ctx, uint32_t records, uint32_t id) {
  const int32_t n = TextIdNumber(ctx, records, id, image::kTextIdPackPrefix.address);
  if (n < 0) return image::kTextIdMissingNumber.address;
  const uint32_t pack = core::CataloguePackAt(ctx, image::Read(image::kSongCatalogue), n);
  // An unknown pack gives the empty text, unlike an unknown track, which has a constant text of
  // its own.
  if (pack == 0) return Empty(ctx);
  return FormatPooled(ctx, PooledTitle(ctx, pack + offsetof(core::CataloguePack, idsPackname)));
}

// --- The player kind --------------------------------------------------------------------
struct UserText {
  // Pairs the remaining characters of a user id with the key of a pooled text. That pooled text is
  // used as a format with the user's name as its one value.
  const image::String* rest;
  const image::String* key;
};
constexpr UserText kUserTexts[] = {
    {&image::kUserRest1, &image::kUserKey1},
    {&image::kUserRest2, &image::kUserKey2},
    {&image::kUserRest3, &image::kUserKey3},
    {&image::kUserRest4, &image::kUserKey4},
};

// The number in the id is used directly as the user here and does not pass through PlayerUser. An
// unmatched remainder answers a constant image text.
uint32_t UserSubText(rex::PPCContext& ctx, uint32_t rest, uint32_t user) {
  const rex::Memory& m = *ctx.memory;
  if (Equals(m, rest, image::kTextSubName)) return FormatUserName(ctx, user);
  for (const UserText& t : kUserTexts) {
    if (!Equals(m, rest, *t.rest)) continue;
    const uint32_t pooled = PooledText(ctx, *t.key);
    const uint32_t name = UserName(user);
    if (name == 0) return Empty(ctx);
    return FormatWithPooled(ctx, pooled, {TypedValue::WideText(name)});
  }
  return image::kTextUnknownUserText.address;
}

// Takes the larger of two per-player words times an integer factor, and shows nothing when the
// player's option is 0 or the product is 0. The player must already be checked against kPlayers,
// because the number indexes both word arrays.
uint32_t PlayerBonusText(rex::PPCContext& ctx, uint32_t player) {
  const rex::Memory& m = *ctx.memory;
  if (core::PlayerSlotOption(ctx, core::PlayerSlotAt(ctx, Setup(), player)) == 0) return Empty(ctx);
  const uint32_t a = uint32_t(SetupWord(m, offsetof(core::GameSetup, playerWordsA) + 4 * player));
  const uint32_t b = uint32_t(SetupWord(m, offsetof(core::GameSetup, playerWordsB) + 4 * player));
  const int64_t factor = rex::SaturateToInt64(double(image::Read(m, image::kPlayerBonusFactor)));
  // The words are compared as unsigned and widened to 64 bits before the multiplication, so the
  // product is not cut to 32 bits. With words 3 and 5 the factor multiplies 5.
  const uint64_t product = uint64_t(a > b ? a : b) * uint64_t(factor);
  if (product == 0) return Empty(ctx);
  return FormatGrouped(ctx, product);
}

}  // namespace

uint32_t SetTextRecord(rex::PPCContext& ctx, uint32_t records, uint32_t index, uint32_t text) {
  // The index is unsigned, so a negative number from a caller arrives as a large one and is
  // refused here too, before an address is formed.
  if (index >= kTextRecordCount) return 0;
  console::CrtStrcpyS(ctx, records + index * kTextRecordSize, kTextRecordSize, text);
  return 1;
}

// Compares the prefix and then reads the digits from a local copy of the id. Since digits alone
// cannot give a negative number, -1 is free to mean that there is none.
int32_t TextIdNumber(rex::PPCContext& ctx, uint32_t, uint32_t id, uint32_t prefix) {
  const rex::Memory& m = *ctx.memory;
  const Text p = ReadText(m, prefix);
  const Text t = ReadText(m, id);
  const size_t length = std::strlen(p.s);
  if (std::strncmp(t.s, p.s, length) != 0) return -1;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!digit(t.s[length])) return -1;
  // Eight digits and a terminator for strtol. The limit keeps the result within 32 bits: the
  // largest is 99999999, and the id digits 123456789 read as 12345678.
  char digits[9] = {};
  for (size_t i = 0; i < 8 && digit(t.s[length + i]); ++i) digits[i] = t.s[length + i];
  return int32_t(std::strtol(digits, nullptr, 10));
}

// Matches the sub-key against a table, then formats the value it selects. An unknown key is
// reported before the player's range is checked, so it gives the constant text for whichever
// player number came in.
uint32_t PlayerTextLookup(rex::PPCContext& ctx, uint32_t, uint32_t sub, uint32_t player) {
  const rex::Memory& m = *ctx.memory;
  // User keys are handled before the two-player check, because they index the four sign-in records
  // and so also accept numbers 2 and 3.
  if (StartsLike(m, sub, image::kPlayerSubUser, 4)) return UserSubText(ctx, sub + 4, player);
  // Sub-keys over the per-player values
  using core::GameSetup;
  // Byte offset of this player's entry in the arrays of 4-byte values.
  const uint32_t p4 = 4 * player;
  struct SubKey {
    const image::String* key;
    // The case number in the switch below; the table and the switch must be changed together.
    int what;
  };
  static constexpr SubKey kSubKeys[] = {
      {&image::kPlayerSubScore, 0},      {&image::kTextSubName, 1},        {&image::kPlayerSubSpeed, 2},
      {&image::kPlayerSubPlays, 3},      {&image::kPlayerSubPlaysWord, 4}, {&image::kPlayerSubPasses, 5},
      {&image::kPlayerSubRunTime, 6},    {&image::kPlayerSubAccuracy, 7},  {&image::kPlayerSubCount, 8},
      {&image::kPlayerSubHitPercent, 9}, {&image::kPlayerSubTempo, 10},    {&image::kPlayerSubStreak, 11},
      {&image::kPlayerSubRating, 12},    {&image::kPlayerSubBonus, 13},
  };
  int what = -1;
  for (const SubKey& k : kSubKeys) {
    if (Equals(m, sub, *k.key)) {
      what = k.what;
      break;
    }
  }
  if (what < 0) return image::kTextUnknownPlayerText.address;
  // The per-player values hold two players.
  if (player >= kPlayers) return Empty(ctx);
  // Read only after the player check, as p4 indexes the game's counters. Both the plain count and
  // the choice of its word use it.
  const uint32_t counter = m.Read<uint32_t>(image::Read(image::kGame) + core::kGameWinCounts + p4);
  switch (what) {
    case 0:
      return FormatGrouped(ctx, m.Read<uint64_t>(core::SetupPairEntryAt(ctx, Setup(), player)));
    case 1:
      return FormatUserName(ctx, PlayerUser(ctx, player));
    case 2: {
      const float speed = gameplay::SpeedMultiplierValue(ctx, core::PlayerSlotAt(ctx, Setup(), player));
      return FormatGrouped(ctx, Signed(rex::SaturateToInt32(speed)), image::kTextFormatSpeed.address);
    }
    case 3:
      return FormatGrouped(ctx, counter);
    case 4:
      // Only a count of exactly 1 takes the singular key, so 0 takes the plural one.
      return FormatPooled(ctx, PooledText(ctx, counter == 1 ? image::kPlayerPlaysOneKey : image::kPlayerPlaysManyKey));
    case 5:
      return FormatGrouped(ctx, Signed(SetupWord(m, offsetof(GameSetup, loopPasses))));
    case 6:
      return FormatDuration(ctx, SetupFloat(m, offsetof(GameSetup, runTime)));
    case 7: {
      // The scale is applied while the value is still a float; converting to an integer first
      // would lose the fraction.
      const float scaled =
          SetupFloat(m, offsetof(GameSetup, meanAccuracy) + p4) * image::Read(m, image::kPlayerAccuracyScale);
      return FormatGrouped(ctx, Signed(rex::SaturateToInt32(scaled)), image::kTextFormatPercent.address);
    }
    case 8:
      return FormatGrouped(ctx, Signed(SetupWord(m, offsetof(GameSetup, playCounters) + p4)));
    case 9: {
      const float percent = SetupFloat(m, offsetof(GameSetup, hitPercentage) + p4);
      return FormatGrouped(ctx, Signed(rex::SaturateToInt32(percent)), image::kTextFormatPercent.address);
    }
    case 10:
      return FormatGrouped(ctx, Signed(SetupWord(m, offsetof(GameSetup, tempo))));
    case 11:
      // Case 8 reads words 0 and 1 of this array, and the 8 bytes added here move on to words 2
      // and 3. Player 1 thus reads at offset 12.
      return FormatGrouped(ctx, Signed(SetupWord(m, offsetof(GameSetup, playCounters) + 8 + p4)));
    case 12:
      return FormatLabel(ctx, image::kTextLabelTable, image::kTextLabelCount,
                         SetupWord(m, offsetof(GameSetup, rating)));
    // Reached only by 13, the one number in the table without a case of its own.
    default:
      return PlayerBonusText(ctx, player);
  }
}

// Compares the sub-key with each known one in turn and formats the matching value. An unknown one
// gives the empty text, not a constant text as in PlayerTextLookup.
uint32_t GameTextLookup(rex::PPCContext& ctx, uint32_t, uint32_t sub) {
  rex::Memory& m = *ctx.memory;
  using core::GameSetup;
  if (Equals(m, sub, image::kGameSubMillion)) {
    // The groups 1, 0 and 0 are what FormatNumberGrouped would pass to the same format for
    // 1000000.
    const console::FormatValue values[] = {{false, 1, 0}, {false, 0, 0}, {false, 0, 0}};
    console::ValueArgs args(values);
    console::CrtSprintfS(ctx, Scratch(), kScratchSize, image::kNumberFormat3.address, args);
    return FormatNarrow(ctx, Scratch());
  }
  if (Equals(m, sub, image::kTextSubName)) {
    return FormatNarrow(ctx, console::StringText(m, image::Read(image::kGame) + image::kGameSongNameOffset));
  }
  if (Equals(m, sub, image::kGameSubWinner)) {
    const int32_t winner = SetupWord(m, offsetof(GameSetup, winner));
    // -1 stands for no winner and has its own pooled text, which is used as a format without
    // values. Other numbers outside the two players give the empty text.
    if (winner == -1) return FormatWithPooled(ctx, PooledText(ctx, image::kGameWinnerNoneKey), {});
    if (uint32_t(winner) >= kPlayers) return Empty(ctx);
    return FormatUserName(ctx, PlayerUser(ctx, uint32_t(winner)));
  }
  if (Equals(m, sub, image::kGameSubPitch)) {
    const uint32_t pooled = PooledText(ctx, image::kGamePitchKey);
    const double base = gameplay::ReadDouble(m, image::kGamePitchBase);
    // The power is rounded to float before scaling, and the product is a float as well. Doing this
    // in double could put a value on the other side of a whole number and change what the floor
    // yields.
    const float power = float(std::pow(base, double(SetupFloat(m, offsetof(GameSetup, pitch)))));
    const float scaled = image::Read(m, image::kGamePitchScale) * power;
    // The floor comes before the conversion, so the displayed number is the next whole one below.
    const int32_t v = rex::SaturateToInt32(std::floor(double(scaled)));
    return FormatWithPooled(ctx, pooled, {TypedValue::Integer(v)});
  }
  if (Equals(m, sub, image::kGameSubLoopPass)) {
    const uint32_t pooled = PooledText(ctx, image::kGameLoopPassKey);
    return FormatWithPooled(ctx, pooled, {TypedValue::Integer(SetupWord(m, offsetof(GameSetup, loopPass)))});
  }
  if (Equals(m, sub, image::kGameSubLevel)) {
    static constexpr const image::String* kLevelKeys[] = {&image::kGameLevel0Key, &image::kGameLevel1Key,
                                                          &image::kGameLevel2Key};
    const int32_t level = SetupWord(m, offsetof(GameSetup, level));
    // Guards the array of three keys; a level outside 0 to 2 gives the empty text.
    if (level < 0 || level > 2) return Empty(ctx);
    return CopyPooled(ctx, PooledText(ctx, *kLevelKeys[level]));
  }
  return Empty(ctx);
}

// Tries the kinds in a fixed order, and the first that matches decides. The player kind needs a
// digit after its prefix, while the others are chosen by their first characters alone and deal
// with a missing number themselves.
uint32_t LookupText(rex::PPCContext& ctx, uint32_t records, uint32_t id) {
  const rex::Memory& m = *ctx.memory;
  // Clears the previous result first. The plain returns of Buffer() below rely on this to give an
  // empty text.
  Empty(ctx);
  const int32_t player = TextIdNumber(ctx, records, id, image::kTextIdPlayerPrefix.address);
  // The part after the first four characters goes on as the sub-key, and the number is cut to 16
  // bits.
  if (player != -1) return PlayerTextLookup(ctx, records, id + 4, uint32_t(player) & 0xFFFF);
  if (StartsLike(m, id, image::kTextIdGamePrefix, 4)) return GameTextLookup(ctx, records, id + 4);
  if (StartsLike(m, id, image::kTextIdRecordPrefix, 3)) {
    const int32_t n = TextIdNumber(ctx, records, id, image::kTextIdRecordPrefix.address);
    // Covers both a missing number (-1) and one past the last record; the buffer is still empty at
    // this point.
    if (n < 0 || uint32_t(n) >= kTextRecordCount) return Buffer();
    return FormatNarrow(ctx, records + uint32_t(n) * kTextRecordSize);
  }
  if (StartsLike(m, id, image::kTextIdPackPrefix, 3)) return PackText(ctx, records, id);
  if (StartsLike(m, id, image::kTextIdTrackPrefix, 3)) return TrackText(ctx, records, id);
  return Buffer();
}

// Splits the value by thousands and picks the format with as many conversions as there are groups.
// For example, 1234567 gives 1, 234 and 567 with the three-group format.
uint32_t FormatNumberGrouped(rex::PPCContext& ctx, uint32_t buffer, uint64_t value, uint32_t size) {
  const image::String* format;
  console::FormatValue values[4] = {};
  size_t count;
  // The comparison is signed so that negative numbers stay in one group. Whatever passes it is at
  // least 1000, so the unsigned comparisons that follow are exact.
  if (int64_t(value) < 1000) {
    format = &image::kNumberFormat1;
    values[0].integer = value;
    count = 1;
  } else if (value < 1000000) {
    format = &image::kNumberFormat2;
    values[0].integer = value / 1000;
    values[1].integer = value % 1000;
    count = 2;
  } else if (value < 1000000000) {
    format = &image::kNumberFormat3;
    values[0].integer = value / 1000000;
    values[1].integer = value / 1000 % 1000;
    values[2].integer = value % 1000;
    count = 3;
  } else {
    format = &image::kNumberFormat4;
    // The top group is not reduced to three digits, because there is no fifth one: 1234567890123
    // gives 1234, 567, 890 and 123.
    values[0].integer = value / 1000000000;
    values[1].integer = value / 1000000 % 1000;
    values[2].integer = value / 1000 % 1000;
    values[3].integer = value % 1000;
    count = 4;
  }
  // The span's length must match the chosen format, so count is set beside it in each branch.
  console::ValueArgs args(std::span<const console::FormatValue>(values, count));
  console::CrtSprintfS(ctx, buffer, size, format->address, args);
  return buffer;
}

// Splits the time by whole units: each larger unit is the floor of the smaller one times c2, and
// each remainder is what is left after taking away the larger unit times c3. All four constants
// come from the image.
uint32_t FormatDurationText(rex::PPCContext& ctx, uint32_t buffer, uint32_t, uint32_t size, double seconds) {
  const rex::Memory& m = *ctx.memory;
  const double c0 = gameplay::ReadDouble(m, image::kDurationC0);
  const double c1 = gameplay::ReadDouble(m, image::kDurationC1);
  const double c2 = gameplay::ReadDouble(m, image::kDurationC2);
  const double c3 = gameplay::ReadDouble(m, image::kDurationC3);
  double t = seconds;
  // A time below c0 is multiplied by c1 before it is split, so the floors below work on the
  // changed value.
  if (c0 > t) t = t * c1;
  const double minutes = std::floor(t * c2);
  const double hours = std::floor(minutes * c2);
  // One rounding for each remainder: no rounding between product and difference.
  const int32_t s = rex::SaturateToInt32(std::fma(-minutes, c3, t));
  // Must use the floored minutes and hours from above, so that the printed parts belong to one and
  // the same split.
  const int32_t mm = rex::SaturateToInt32(std::fma(-hours, c3, minutes));
  // Hours equal to c0 select the format with two numbers; otherwise hours are printed as a third
  // number in front.
  if (hours == c0) {
    const console::FormatValue values[] = {{false, uint64_t(int64_t(mm)), 0}, {false, uint64_t(int64_t(s)), 0}};
    console::ValueArgs args(values);
    console::CrtSprintfS(ctx, buffer, size, image::kDurationFormatShort.address, args);
  } else {
    const int32_t h = rex::SaturateToInt32(hours);
    const console::FormatValue values[] = {
        {false, uint64_t(int64_t(h)), 0}, {false, uint64_t(int64_t(mm)), 0}, {false, uint64_t(int64_t(s)), 0}};
    console::ValueArgs args(values);
    console::CrtSprintfS(ctx, buffer, size, image::kDurationFormatLong.address, args);
  }
  return buffer;
}

// Puts five functions at their guest entries. The player and game lookups are not among them, and
// calls between the functions here are direct C++ calls that do not go through the table.
void RegisterTextIdFunctions(rex::FunctionTable& table) {
  RegisterEntry<&LookupText>(table, image::kLookupTextEntry);
  RegisterEntry<&SetTextRecord>(table, image::kSetTextRecordEntry);
  RegisterEntry<&TextIdNumber>(table, image::kTextIdNumberEntry);
  RegisterEntry<&FormatNumberGrouped>(table, image::kFormatNumberGroupedEntry);
  RegisterEntry<&FormatDurationText>(table, image::kFormatDurationTextEntry);
}

}  // namespace zt::guest::ui
