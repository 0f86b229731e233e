#pragma once
// The registry's entries for the text records and the text ids: the text
// lookup's functions by address, its result buffer, the id prefixes,
// sub-keys and suffixes, the keys of pooled texts, the constant texts, the
// formats of the lookup and of the number and duration formatters, and the
// label and mark tables. The rules of image_data.h hold; places another
// part already holds are references to its entry.
#include <cstdint>

#include "game/guest/image_data.h"
#include "game/guest/image_data_ui.h"

namespace zt::guest::image {

// --- Functions by address ---------------------------------------------------------------
// kLookupTextEntry and kTextRecordAtEntry are the script header's.
inline constexpr Address kSetTextRecordEntry{"SetTextRecord", 0x8208CA38, 4};
inline constexpr Address kTextIdNumberEntry{"TextIdNumber", 0x8208C948, 4};
inline constexpr Address kFormatNumberGroupedEntry{"FormatNumberGrouped", 0x8208C638, 4};
inline constexpr Address kFormatDurationTextEntry{"FormatDurationText", 0x8208C840, 4};

// --- Records ----------------------------------------------------------------------------
// The lookup's result: 256 units of 16-bit text between kTextRecords and the Font.
inline constexpr Address kLookupTextBuffer{"LookupTextBuffer", 0x821DC8C8, 512};
inline constexpr uint32_t kLookupTextUnits = 256;
// The lookup's 8-bit scratch text (numbers and times before their format; chosen).
inline constexpr uint32_t kTextIdGlobals = kChosenBase + 0x6A000 + 0x1000;
inline constexpr Address kTextLookupScratch{"text lookup scratch", kTextIdGlobals, 32};

// --- Id prefixes and kinds --------------------------------------------------------------
// The player kind: the prefix and one digit, the sub-key from the fifth character.
inline constexpr String kTextIdPlayerPrefix{"text id prefix: player", 0x82004538, 8, "PLR"};
// The game kind: the first four characters, the sub-key after them.
inline constexpr String kTextIdGamePrefix{"text id prefix: game", 0x82004530, 8, "GAM_"};
// The record kind ("STR" and a record number).
inline constexpr String kTextIdRecordPrefix{"text id prefix: record", 0x8200452C, 4, "STR"};
inline constexpr String kTextIdPackPrefix{"text id prefix: pack", 0x82004528, 4, "PAK"};
// The track kind ("TRK" and a catalogue position, then a suffix).
inline constexpr String kTextIdTrackPrefix{"text id prefix: track", 0x82004520, 4, "TRK"};
// The whole id that names the song in play.
inline constexpr String kTextIdCurrentSong{"text id: current song", 0x82004514, 12, "TRKCURRENT"};

// --- Constant texts (16-bit) ------------------------------------------------------------
// A pack or track id without its number: the effect slots' label text.
inline constexpr const WideString& kTextIdMissingNumber = kSlotTextParamLabel;  // 0x82004524
inline constexpr WideString kTextNoSuchTrack{"text: no such track", 0x820044F4, 32, "No such track"};
inline constexpr WideString kTextUnknownUserText{"text: unknown user text", 0x8200431C, 32, "Unknown user"};
inline constexpr WideString kTextUnknownPlayerText{"text: unknown player text", 0x82004248, 24, "Unknown id"};

// --- Track suffixes ---------------------------------------------------------------------
inline constexpr String kTrackSuffixGrade0{"track suffix: grade 0", 0x820044E4, 16, "_GRADE0"};
inline constexpr String kTrackSuffixGrade1{"track suffix: grade 1", 0x820044D4, 16, "_GRADE1"};
inline constexpr String kTrackSuffixMark0{"track suffix: mark 0", 0x820044C4, 16, "_MARK0"};
inline constexpr String kTrackSuffixMark1{"track suffix: mark 1", 0x820044B0, 20, "_MARK1"};
inline constexpr String kTrackSuffixMark2{"track suffix: mark 2", 0x820044A0, 16, "_MARK2"};
inline constexpr String kTrackSuffixTime0{"track suffix: best time 0", 0x82004494, 12, "_TIME0"};
inline constexpr String kTrackSuffixTime1{"track suffix: best time 1", 0x82004484, 16, "_TIME1"};
inline constexpr String kTrackSuffixTime2{"track suffix: best time 2", 0x82004478, 12, "_TIME2"};
// The pooled text shown for a grade or best time never recorded.
inline constexpr String kTextNoValueKey{"text key: no value", 0x82004468, 16, "NO_VALUE"};

// --- Game sub-keys and their pooled texts -----------------------------------------------
inline constexpr String kGameSubMillion{"game sub-key: one million", 0x82004460, 8, "MILLION"};
// The user's name (game, player and user sub-key alike).
inline constexpr String kTextSubName{"text sub-key: name", 0x820043D8, 8, "NAME"};
inline constexpr String kGameSubWinner{"game sub-key: winner", 0x82004454, 12, "WINNER"};
inline constexpr String kGameWinnerNoneKey{"text key: no winner", 0x82004444, 16, "WINNER_NONE"};
// The pitch text: its sub-key is the enumeration key at the same place.
inline constexpr const String& kGameSubPitch = kUiEnum3Key6;  // 0x82003FB4
inline constexpr String kGamePitchKey{"text key: pitch", 0x82004434, 16, "PITCH_TEXT"};
inline constexpr String kGameSubLoopPass{"game sub-key: loop pass", 0x8200442C, 8, "LOOPS"};
inline constexpr String kGameLoopPassKey{"text key: loop pass", 0x8200441C, 16, "LOOPS_TEXT"};
inline constexpr String kGameSubLevel{"game sub-key: level", 0x82004410, 12, "LEVEL"};
inline constexpr String kGameLevel0Key{"text key: level 0", 0x820043E8, 12, "LEVEL_EASY"};
inline constexpr String kGameLevel1Key{"text key: level 1", 0x820043F4, 12, "LEVEL_NORM"};
inline constexpr String kGameLevel2Key{"text key: level 2", 0x82004400, 16, "LEVEL_HARD"};
// The game object's song string read by the name sub-key.
inline constexpr uint32_t kGameSongNameOffset = 65716;

// --- Player sub-keys and their pooled texts ---------------------------------------------
// The user part: four characters, then the rest selects the text.
inline constexpr String kPlayerSubUser{"player sub-key: user", 0x820043E0, 8, "USER"};
inline constexpr String kUserRest1{"user text 1", 0x820043C0, 16, "WELCOME"};
inline constexpr String kUserKey1{"text key: user text 1", 0x820043AC, 20, "USER_WELCOME"};
inline constexpr String kUserRest2{"user text 2", 0x8200439C, 16, "SIGNED_IN"};
inline constexpr String kUserKey2{"text key: user text 2", 0x82004388, 20, "USER_SIGNED_IN"};
inline constexpr String kUserRest3{"user text 3", 0x82004378, 16, "SAVING"};
inline constexpr String kUserKey3{"text key: user text 3", 0x82004364, 20, "USER_SAVING"};
inline constexpr String kUserRest4{"user text 4", 0x82004354, 16, "LOADING"};
inline constexpr String kUserKey4{"text key: user text 4", 0x8200433C, 24, "USER_LOADING"};
inline constexpr String kPlayerSubScore{"player sub-key: score", 0x82004314, 8, "SCORE"};
inline constexpr String kPlayerSubSpeed{"player sub-key: speed", 0x82004308, 12, "SPEED"};
inline constexpr String kPlayerSubPlays{"player sub-key: plays", 0x820042F4, 12, "PLAYS"};
inline constexpr String kPlayerSubPlaysWord{"player sub-key: plays word", 0x820042E8, 12, "PLAYS_WORD"};
inline constexpr String kPlayerPlaysOneKey{"text key: one play", 0x820042E0, 8, "PLAY_1"};
inline constexpr String kPlayerPlaysManyKey{"text key: plays", 0x820042D4, 12, "PLAY_N"};
inline constexpr String kPlayerSubPasses{"player sub-key: loop passes", 0x820042C8, 12, "PASSES"};
inline constexpr String kPlayerSubRunTime{"player sub-key: run time", 0x820042BC, 12, "RUNTIME"};
inline constexpr String kPlayerSubAccuracy{"player sub-key: accuracy", 0x820042B4, 8, "ACC"};
inline constexpr String kPlayerSubCount{"player sub-key: play count", 0x820042AC, 8, "COUNT"};
inline constexpr String kPlayerSubHitPercent{"player sub-key: hit percentage", 0x820042A0, 12, "HITPCT"};
inline constexpr String kPlayerSubTempo{"player sub-key: tempo", 0x82004288, 12, "TEMPO"};
inline constexpr String kPlayerSubStreak{"player sub-key: streak", 0x8200427C, 12, "STREAK"};
// The rating's label: its sub-key is the note-hit event name at the same place.
inline constexpr const String& kPlayerSubRating = kNoteHitEvent;  // 0x82000A90
inline constexpr String kPlayerSubBonus{"player sub-key: bonus", 0x82004260, 20, "BONUS"};
// The accuracy's scale, the bonus factor.
inline constexpr const Float& kPlayerAccuracyScale = kHitPercentScale;  // 0x82002534
inline constexpr const Float& kPlayerBonusFactor = kOptionBonusFactor;  // 0x821A0540
// The pitch text: v = floor(scale x base ^ pitch).
inline constexpr const Double& kGamePitchBase = kPlayPitchBase;  // 0x820006F0
inline constexpr const Float& kGamePitchScale = kChartTempo;     // 0x821A0570

// --- Formats of the lookup (16-bit) -----------------------------------------------------
// One 8-bit text, one 16-bit text, a percentage and a speed of 8-bit text.
inline constexpr WideString kTextFormatNarrow{"text format: 8-bit text", 0x82004274, 8, "%S"};
inline constexpr WideString kTextFormatWide{"text format: 16-bit text", 0x820043D0, 8, "%s"};
inline constexpr WideString kTextFormatPercent{"text format: percentage", 0x82004294, 12, "%S%%"};
inline constexpr WideString kTextFormatSpeed{"text format: speed", 0x82004300, 8, "%Sx"};

// --- Label and mark tables --------------------------------------------------------------
// Nine grade labels and three mark texts; each word holds the address of
// its text in our name block.
inline constexpr uint32_t kTextLabelTable = 0x821A0AE8;
inline constexpr uint32_t kTextLabelCount = 9;
inline constexpr uint32_t kTextMarkTable = 0x821A0AD8;
inline constexpr uint32_t kTextMarkCount = 3;
inline constexpr uint32_t kTextIdNameBlock = kUiNameBlock + 0xE00;
inline constexpr uint32_t kTextIdNameSize = 8;
#define ZT_TEXT_TABLE_NAME(kind, table, slot, i, text)                                                       \
  inline constexpr Word kText##kind##Word##i{"text " #kind " word " #i, table + 4 * (i),                     \
                                             kTextIdNameBlock + kTextIdNameSize * (slot)};                  \
  inline constexpr String kText##kind##i{"text " #kind " " #i, kTextIdNameBlock + kTextIdNameSize * (slot), \
                                         kTextIdNameSize, text};
ZT_TEXT_TABLE_NAME(Label, kTextLabelTable, 0, 0, "E")
ZT_TEXT_TABLE_NAME(Label, kTextLabelTable, 1, 1, "D")
ZT_TEXT_TABLE_NAME(Label, kTextLabelTable, 2, 2, "C")
ZT_TEXT_TABLE_NAME(Label, kTextLabelTable, 3, 3, "B")
ZT_TEXT_TABLE_NAME(Label, kTextLabelTable, 4, 4, "A")
ZT_TEXT_TABLE_NAME(Label, kTextLabelTable, 5, 5, "AA")
ZT_TEXT_TABLE_NAME(Label, kTextLabelTable, 6, 6, "AAA")
ZT_TEXT_TABLE_NAME(Label, kTextLabelTable, 7, 7, "S")
ZT_TEXT_TABLE_NAME(Label, kTextLabelTable, 8, 8, "SS")
ZT_TEXT_TABLE_NAME(Mark, kTextMarkTable, 9, 0, "Clear")
ZT_TEXT_TABLE_NAME(Mark, kTextMarkTable, 10, 1, "Full")
ZT_TEXT_TABLE_NAME(Mark, kTextMarkTable, 11, 2, "Perfect")
#undef ZT_TEXT_TABLE_NAME

// --- Number and duration formatting (8-bit) ---------------------------------------------
inline constexpr String kNumberFormat1{"number format: one group", 0x8200421C, 4, "%d"};
inline constexpr String kNumberFormat2{"number format: two groups", 0x82004214, 8, "%u,%03u"};
inline constexpr String kNumberFormat3{"number format: three groups", 0x82004204, 16, "%u,%03u,%03u"};
inline constexpr String kNumberFormat4{"number format: four groups", 0x820041F0, 20, "%llu,%03u,%03u,%03u"};
inline constexpr String kDurationFormatShort{"duration format: short", 0x82004220, 8, "%d:%02d"};
inline constexpr String kDurationFormatLong{"duration format: long", 0x82004228, 16, "%d:%02d:%02d"};
// c0 (also the unrecorded best time) and c1 are play's doubles at their places.
inline constexpr const Double& kDurationC0 = kPlayDebugValue;  // 0x82001168
inline constexpr const Double& kDurationC1 = kPackStatValue;   // 0x82002400
inline constexpr Double kDurationC2{{"duration c2, high word", 0x82004240, 0x3F911111},
                                    {"duration c2, low word", 0x82004244, 0x11111111}};
inline constexpr Double kDurationC3{{"duration c3, high word", 0x82004238, 0x404E0000},
                                    {"duration c3, low word", 0x8200423C, 0}};

inline constexpr const Value* kTextIdsValues[] = {
    &kSetTextRecordEntry, &kTextIdNumberEntry, &kFormatNumberGroupedEntry, &kFormatDurationTextEntry,
    &kLookupTextBuffer, &kTextLookupScratch, &kTextIdPlayerPrefix, &kTextIdGamePrefix, &kTextIdRecordPrefix, &kTextIdPackPrefix,
    &kTextIdTrackPrefix, &kTextIdCurrentSong, &kTextNoSuchTrack, &kTextUnknownUserText, &kTextUnknownPlayerText,
    &kTrackSuffixGrade0, &kTrackSuffixGrade1, &kTrackSuffixMark0, &kTrackSuffixMark1, &kTrackSuffixMark2,
    &kTrackSuffixTime0, &kTrackSuffixTime1, &kTrackSuffixTime2, &kTextNoValueKey, &kGameSubMillion, &kTextSubName,
    &kGameSubWinner, &kGameWinnerNoneKey, &kGamePitchKey, &kGameSubLoopPass, &kGameLoopPassKey, &kGameSubLevel,
    &kGameLevel0Key, &kGameLevel1Key, &kGameLevel2Key, &kPlayerSubUser, &kUserRest1, &kUserKey1, &kUserRest2,
    &kUserKey2, &kUserRest3, &kUserKey3, &kUserRest4, &kUserKey4, &kPlayerSubScore, &kPlayerSubSpeed,
    &kPlayerSubPlays, &kPlayerSubPlaysWord, &kPlayerPlaysOneKey, &kPlayerPlaysManyKey, &kPlayerSubPasses,
    &kPlayerSubRunTime, &kPlayerSubAccuracy, &kPlayerSubCount, &kPlayerSubHitPercent, &kPlayerSubTempo,
    &kPlayerSubStreak, &kPlayerSubBonus, &kTextFormatNarrow, &kTextFormatWide, &kTextFormatPercent,
    &kTextFormatSpeed, &kTextLabelWord0, &kTextLabelWord1, &kTextLabelWord2, &kTextLabelWord3, &kTextLabelWord4,
    &kTextLabelWord5, &kTextLabelWord6, &kTextLabelWord7, &kTextLabelWord8, &kTextLabel0, &kTextLabel1,
    &kTextLabel2, &kTextLabel3, &kTextLabel4, &kTextLabel5, &kTextLabel6, &kTextLabel7, &kTextLabel8,
    &kTextMarkWord0, &kTextMarkWord1, &kTextMarkWord2, &kTextMark0, &kTextMark1, &kTextMark2, &kNumberFormat1,
    &kNumberFormat2, &kNumberFormat3, &kNumberFormat4, &kDurationFormatShort, &kDurationFormatLong,
    &kDurationC2.high, &kDurationC2.low, &kDurationC3.high, &kDurationC3.low,
};

}  // namespace zt::guest::image
