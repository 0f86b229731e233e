/*
 * Describes, as compile-time data, where the rhythm gameplay's constants, texts, globals,
 * functions and class tables lie in guest memory. An entry with a default carries an address and a
 * value, while an Address entry gives a place and its size in bytes. Nothing runs here:
 * kGameplayValues gathers pointers to the entries so that other code can walk them as one list.
 * The header leans on names declared earlier, among them Float, String, Word, Address, kChosenBase
 * and kRingJitterCentre, so it has to follow their headers. In turn the end-of-play entries use
 * Double and kGameplayFunctions, and the frame passes use kChartTempo.
 */
#pragma once
// The registry's entries for the rhythm gameplay: its image constants and
// texts, the console globals of play, the functions the host overrides,
// and the chosen places of its class tables and table functions. Included
// by image_data.h; the rules there hold. The values are our own defaults;
// the player's game image supplies the real ones.
#include <cstdint>

namespace zt::guest::image {

// A double of the image, as its two words (high word first).
struct Double {
  // Bits 63 to 32 of the IEEE 754 double: sign, exponent and upper fraction. It sits at the lower
  // address. Example: high 0x401C0000 with low 0 has exponent 0x401, so 2 squared, times 1.75,
  // which makes 7.0.
  Word high;
  // Bits 31 to 0, four bytes after the high word. Each half is an entry in its own right, so a
  // Double has to appear in the value list twice, once per word; listing one half would leave the
  // other out of the registry.
  Word low;
};

// --- Gameplay: image constants ---------------------------------------------
// 0x820006D8 and 0x820006E8 are the core's kUnitFloat (one) and
// kClearedFieldFloat (the rest value); 0x820008A8 is kFlashDecayFactor.
inline constexpr Float kPlayK06E0{"play constant K06E0 (speed factor)", 0x820006E0, 1.5f};
// A copy of the fireworks entry rather than a reference, so it has an object address of its own.
// It is left out of kGameplayValues because kFireworksList already lists that guest address;
// adding it here would register 0x820006E4 twice. It also makes image_data_fireworks.h a
// prerequisite of this header.
inline constexpr Float kPlayHalf = kRingJitterCentre;  // one entry at 0x820006E4
// The same number as kPlayPitchBase and kCircleRadiusFactor, but held at its own address. Changing
// one of the three leaves the others as they were.
inline constexpr Float kPlayK06EC{"play constant K06EC (two)", 0x820006EC, 2.0f};
// 0x40000000 with a zero low word is the double 2.0. The end-of-play entries refer to this address
// too and do not declare it again, so a change here reaches both halves of play.
inline constexpr Double kPlayPitchBase{{"pitch base double, high word", 0x820006F0, 0x40000000},
                                       {"pitch base double, low word", 0x820006F4, 0}};
inline constexpr Float kPlayK071C{"play constant K071C (speed threshold)", 0x8200071C, 0.25f};
inline constexpr Float kPlayK0724{"play constant K0724 (corrected up)", 0x82000724, 0.99f};
inline constexpr Float kPickRateFactor{"unlock pick rate factor", 0x82000848, 10.0f};
// Shared with the end-of-play code, whose header names this address as an entry kept here. Do not
// add a second entry for it there.
inline constexpr Float kPlayK085C{"play constant K085C", 0x8200085C, 0.6f};
// The text takes 20 characters and a terminator, 21 bytes of the 24 reserved. The reservation ends
// at 0x820008A8, where kFlashDecayFactor begins, so a longer text than 23 characters would run
// into that constant.
inline constexpr String kVolumeRangeText{"debug text: volume out of range", 0x82000890, 24, "volume out of range\n"};
// Also read by the end-of-play code through this one entry, like 0x8200085C.
inline constexpr Float kPlayK08AC{"play constant K08AC", 0x820008AC, 0.8f};
inline constexpr Float kPlayK08B0{"play constant K08B0", 0x820008B0, 0.95f};
inline constexpr Float kPlayK08B4{"play constant K08B4", 0x820008B4, 1.0f};
inline constexpr Float kPlayK08B8{"play constant K08B8", 0x820008B8, 0.75f};
// The image holds the pair in the reverse order of the fields: the value for +8 comes first, at
// 0x820008BC, and the value for +4 follows at 0x820008C0. Reading them in address order as +4 and
// +8 would swap 0.1 and 0.25.
inline constexpr Float kFaderInitB{"fader construction value +8", 0x820008BC, 0.25f};
inline constexpr Float kFaderInitA{"fader construction value +4", 0x820008C0, 0.1f};
// These two words are the double nearest to 0.01. The low word is not zero because 0.01 has no
// exact binary form; dropping it would change the value slightly.
inline constexpr Double kFaderFollowBase{{"fader follow base, high word", 0x820008C8, 0x3F847AE1},
                                         {"fader follow base, low word", 0x820008CC, 0x47AE147B}};
// Together the words make the double nearest to 0.2. The final A in the low word, instead of a 9,
// is the rounding of the endless 9s of the binary fraction.
inline constexpr Double kFaderRelaxBase{{"fader relax base, high word", 0x820008D0, 0x3FC99999},
                                        {"fader relax base, low word", 0x820008D4, 0x9999999A}};
inline constexpr Float kFaderLevelFraction{"fader level fraction", 0x820008D8, 0.95f};
// The launch sentinel of a row without a launch beat, and the far end of
// the windows that stay open.
inline constexpr Float kPlayFarTime{"play constant K0914 (far time)", 0x82000914, 100000.0f};
inline constexpr Float kPlayUpY{"play constant K0944 (up y)", 0x82000944, 1.0f};
inline constexpr Float kPlayK0998{"play constant K0998", 0x82000998, 3.0f};
inline constexpr Float kPlayK099C{"play constant K099C", 0x8200099C, 4.0f};
inline constexpr String kMissLaneEvent{"event: miss lane", 0x820009A0, 20, "NoteMissedLane"};
// Button numbers run 0, 2, 4, 6, yet these four events lie in the order 0, 4, 2, 6, 20 bytes
// apart. Choosing an event by its position, for instance base + 20 x (button / 2), would swap
// buttons 2 and 4.
inline constexpr String kMissEvent0{"event: miss button 0", 0x820009B4, 20, "NoteMissed0"};
inline constexpr String kMissEvent4{"event: miss button 4", 0x820009C8, 20, "NoteMissed4"};
inline constexpr String kMissEvent2{"event: miss button 2", 0x820009DC, 20, "NoteMissed2"};
inline constexpr String kMissEvent6{"event: miss button 6", 0x820009F0, 20, "NoteMissed6"};
// The bit pattern of the float 1.0, kept as a Word so that it is moved as raw bits. Converted as
// an integer it would become 1065353216.
inline constexpr Word kRocketRawWord{"scheduled rocket raw word", 0x82000A30, 0x3F800000};
inline constexpr String kRocketKindRefused{"debug text: rocket kind refused", 0x82000A5C, 24, "bad rocket effect kind\n"};
// Note chart tokens (column 3: flags, then effect kinds in search order).
inline constexpr String kTokenSpecial{"chart token: special", 0x82000A9C, 8, "Spec"};
inline constexpr String kTokenUnlock{"chart token: unlock", 0x82000AA4, 12, "Unlock"};
inline constexpr String kTokenSound{"chart token: sound", 0x82000AB0, 8, "Bang"};
inline constexpr String kTokenLevel{"chart token: level", 0x82000AB8, 8, "Lvl"};
// The effect kinds start here, after the four flags. Their order is the search order, not a
// numeric one: 11 to 17, then 2, 9, 3, 3, 4, 5, 7, 6, 8, 10 and 18. A kind's number therefore
// cannot be worked out from the position of its token, and sorting the entries by number would
// lose the search order.
inline constexpr String kTokenKind11{"chart token: kind 11", 0x82000AC0, 12, "Willow"};
inline constexpr String kTokenKind12{"chart token: kind 12", 0x82000ACC, 12, "Peony"};
inline constexpr String kTokenKind13{"chart token: kind 13", 0x82000AD8, 12, "Comet"};
inline constexpr String kTokenKind14{"chart token: kind 14", 0x82000AE4, 16, "Crossette"};
inline constexpr String kTokenKind15{"chart token: kind 15", 0x82000AF4, 12, "Palm"};
inline constexpr String kTokenKind16{"chart token: kind 16", 0x82000B00, 12, "Strobe"};
inline constexpr String kTokenKind17{"chart token: kind 17", 0x82000B0C, 12, "Spider"};
inline constexpr String kTokenKind2{"chart token: kind 2", 0x82000B18, 8, "Ring"};
inline constexpr String kTokenKind9{"chart token: kind 9", 0x82000B20, 8, "Mine"};
inline constexpr String kTokenKind3a{"chart token: kind 3", 0x82000B28, 8, "Orb"};
// A second word for kind 3, so "Orb" and "Globe" lead to the same effect. With this pair, 18
// tokens cover the 17 kinds from 2 to 18.
inline constexpr String kTokenKind3b{"chart token: kind 3, second", 0x82000B30, 8, "Globe"};
inline constexpr String kTokenKind4{"chart token: kind 4", 0x82000B38, 8, "Halo"};
inline constexpr String kTokenKind5{"chart token: kind 5", 0x82000B40, 8, "Tail"};
inline constexpr String kTokenKind7{"chart token: kind 7", 0x82000B48, 8, "Wave"};
inline constexpr String kTokenKind6{"chart token: kind 6", 0x82000B50, 12, "Spiral"};
inline constexpr String kTokenKind8{"chart token: kind 8", 0x82000B5C, 8, "Burst"};
inline constexpr String kTokenKind10{"chart token: kind 10", 0x82000B64, 8, "Flash"};
inline constexpr String kTokenKind18{"chart token: kind 18", 0x82000B6C, 8, "Heart"};
// Button and burst tokens (columns 4 and 5).
inline constexpr String kTokenButton0{"chart token: button 0", 0x82000B74, 8, "A"};
// Button codes are even numbers, 0, 2, 4 and 6 for A, B, X and Y, and the burst codes carry on
// from 8. This slot has four bytes where its neighbours have eight: room for three characters and
// the terminator before kTokenButton4 at 0x82000B80.
inline constexpr String kTokenButton2{"chart token: button 2", 0x82000B7C, 4, "B"};
inline constexpr String kTokenButton4{"chart token: button 4", 0x82000B80, 8, "X"};
inline constexpr String kTokenButton6{"chart token: button 6", 0x82000B88, 8, "Y"};
inline constexpr String kTokenBurst8{"chart token: burst 8", 0x82000B90, 8, "Ctr"};
inline constexpr String kTokenBurst9{"chart token: burst 9", 0x82000B98, 8, "Big"};
// One constant with two uses: the presence code of the end of play takes it as its time threshold
// as well. It also lies between two burst tokens, so the tokens from 0x82000B90 on cannot be
// walked as an unbroken array.
inline constexpr Float kMinutesToSeconds{"minutes to seconds", 0x82000BA0, 60.0f};
inline constexpr String kTokenBurst10{"chart token: burst 10", 0x82000BA4, 8, "All"};
inline constexpr Float kUpLimit{"ground frame up limit", 0x82000BAC, 0.99f};
inline constexpr Float kUpCorrection{"ground frame correction term", 0x82000BB0, 0.98f};
// The words make the double 7.0. It is a double while kCircleRadiusFactor beside it is a float, so
// the two are eight and four bytes wide.
inline constexpr Double kCircleRadiusPeriod{{"circle radius period, high word", 0x82000BB8, 0x401C0000},
                                            {"circle radius period, low word", 0x82000BBC, 0}};
inline constexpr Float kCircleRadiusFactor{"circle radius factor", 0x82000BC0, 2.0f};
// The double nearest to 2 pi, 6.283185307179586, which is one full turn in radians: angles that
// differ by this amount point the same way.
inline constexpr Double kCircleAnglePeriod{{"circle angle period, high word", 0x82000BC8, 0x401921FB},
                                           {"circle angle period, low word", 0x82000BCC, 0x54442D18}};
inline constexpr String kDebugGroundFrame{"debug text: ground frame corrected", 0x82000BD0, 24, "StartSong: frame fixed\n"};
// The three path texts lie in reverse, third, second, first, each 40 bytes after the last. The
// single %s in each takes one string argument, so a replacement text has to keep exactly that
// conversion.
inline constexpr String kFatalThirdPath{"fatal text: third song path", 0x82000BE8, 40, "cannot load the launch path %s"};
inline constexpr String kFatalSecondPath{"fatal text: second song path", 0x82000C10, 40, "cannot load the target path %s"};
inline constexpr String kFatalFirstPath{"fatal text: first song path", 0x82000C38, 40, "cannot load the camera path %s"};
// The chart header keys (compared over 11, 10, 10 and 7 characters).
inline constexpr String kKeyFlightTime{"chart key: flight time", 0x82000C60, 12, "FlightDelay"};
// Ten characters and a terminator take 11 of the 12 bytes. The compared length excludes the
// terminator, so a match looks at the first ten characters and not at what follows them in the
// chart.
inline constexpr String kKeyTimeOffset{"chart key: time offset", 0x82000C6C, 12, "TimeOffset"};
inline constexpr String kKeySongLength{"chart key: song length", 0x82000C78, 12, "SongLength"};
// Seven characters and the terminator fill the eight bytes exactly, so this key has no room to
// grow: the next text starts at 0x82000C8C.
inline constexpr String kKeyTempo{"chart key: tempo", 0x82000C84, 8, "SongBPM"};
inline constexpr String kDebugChartNotLoaded{"debug text: chart not loaded", 0x82000C8C, 40, "StartSong: cannot read %s\n"};
// The text reports an unlocked firework, in spite of the entry's name, and takes one string
// argument.
inline constexpr String kDebugSongLoaded{"debug text: firework unlocked", 0x82002208, 40, "UnlockSongFirework: %s\n"};
inline constexpr String kDebugNegativeStep{"debug text: negative song step", 0x820022D4, 40, "UpdateSongTiming: step %f\n"};
inline constexpr String kTempoEvent{"event: tempo changed", 0x820022FC, 16, "TempoChanged"};
// The inverse of kMinutesToSeconds, but a separate entry, so the two do not follow each other when
// one is changed. With the default tempo of 120 beats per minute it gives 120 x 1/60 = 2 beats per
// second.
inline constexpr Float kBeatsPerSecondFactor{"beat pulse rate factor", 0x8200230C, 1.0f / 60.0f};
// The %d here takes an integer and the %s of the next text takes a string. These conversions must
// agree with the arguments passed, so exchanging the two texts would make a print read an integer
// as a pointer.
inline constexpr String kDebugView{"debug text: leaderboard view", 0x82002310, 36, "SongLeaderboardView: %d\n"};
inline constexpr String kDebugNoTrack{"debug text: no track", 0x82002334, 40, "SongLeaderboardView: no track %s\n"};
inline constexpr Float kPitchFloor{"pitch curve floor", 0x82002368, -4.0f};
// The high word 0xC0100000 has the sign bit set and makes the double -4.0, the same number as the
// float kPitchFloor. They are stored apart and in different widths, so changing one does not move
// the other.
inline constexpr Double kPitchThresholdPower{{"pitch threshold power, high word", 0x82002370, 0xC0100000},
                                             {"pitch threshold power, low word", 0x82002374, 0}};
inline constexpr String kDebugOverallView{"debug text: overall view", 0x820023D8, 40, "WriteScores: overall view\n"};
// Two zero words are the double 0.0. Both halves still need their entries so that the whole eight
// bytes are covered.
inline constexpr Double kPackStatValue{{"pack view statistic, high word", 0x82002400, 0},
                                       {"pack view statistic, low word", 0x82002404, 0}};
inline constexpr String kDebugBestBlocked{"debug text: best score not kept", 0x8200241C, 60, "UpdateBestScore: option set\n"};
inline constexpr String kDebugPackLocked{"debug text: pack level not open", 0x82002458, 60, "UpdateBestScore: level closed\n"};
inline constexpr String kDebugNotBest{"debug text: not a new best", 0x820024B4, 52, "UpdateBestScore: no new best\n"};
// The %lld takes a 64-bit argument, here the old score; passing a 32-bit value would make the
// print read the wrong data.
inline constexpr String kDebugNewBest{"debug text: new best", 0x820024E8, 48, "UpdateBestScore: new best (old %lld)\n"};

// --- Gameplay: console globals ---------------------------------------------
// 0x821A01B0 (rocket set-up word), 0x821BE9C8 (newest song time) and
// 0x821BE9D4 (launch counter) are the core's entries kRocketConstructionGlobal,
// kNewestSongTimeGlobal and kLaunchCounterGlobal; 0x821A0574 is the core's
// kSongHeaderValueB (the chart's song length).
inline constexpr Float kSoundVolumeFactor{"options: sound volume factor", 0x821A047C, 1.0f};
inline constexpr Float kEffectVolume{"options: effect volume", 0x821A0488, 1.0f};
// A single byte, as the size of 1 says. A four-byte access here would take in the three
// neighbouring option bytes too. Bytes B and C lie at separate addresses, so the three cannot be
// read as one block.
inline constexpr Address kBestBlockByteA{"options: best-score block byte A", 0x821A0440, 1};
inline constexpr Address kBestBlockByteB{"options: best-score block byte B", 0x821A0459, 1};
// An integer word: 3 is stored as 0x00000003, whereas the float 3.0 would be 0x40400000.
// kPickRateFactor is a float, so the two need a conversion before they meet in one calculation.
inline constexpr Word kPickRate{"options: unlock pick rate", 0x821A0498, 3};
inline constexpr Address kFixedModelByte{"options: fixed model byte", 0x821A049C, 1};
inline constexpr Word kFixedModelIndex{"options: fixed model index", 0x821A04A0, 0};
inline constexpr Address kBestBlockByteC{"options: best-score block byte C", 0x821A04B4, 1};
inline constexpr Float kUnlockAverageThreshold{"options: unlock average threshold", 0x821A04B8, 0.5f};
inline constexpr Float kLoopCopyMargin{"options: loop copy margin", 0x821A04D8, 0.5f};
inline constexpr Float kSeekLead{"options: seek lead", 0x821A0508, 2.0f};
inline constexpr Float kSeekLeadPitchTerm{"options: seek lead pitch term", 0x821A050C, 0.5f};
// Flight time, time offset and tempo correspond to the chart header keys kKeyFlightTime,
// kKeyTimeOffset and kKeyTempo. They are not one array: kScoreActionWord, which is an integer
// word, lies between the first and the second at 0x821A0568.
inline constexpr Float kFlightTime{"FlightTime", 0x821A0564, 2.0f};
inline constexpr Word kScoreActionWord{"score action word", 0x821A0568, 0};
inline constexpr Float kChartTimeOffset{"ChartTimeOffset", 0x821A056C, 0.0f};
// The frame passes refer to this very entry under the name kChartBeatRate, so the tempo used in
// play and the rate of the scene pass's colour phase stay the same number. Because that name is a
// reference, this header must come before image_data_frame_passes.h.
inline constexpr Float kChartTempo{"ChartTempo", 0x821A0570, 120.0f};
inline constexpr Float kPauseFadeTime{"pause fade time", 0x821A0760, 0.5f};
// The end of the window comes before its start in memory, at 0x821BE9CC and 0x821BE9D0. Code that
// reads the two words in one go gets the end first.
inline constexpr Address kPressWindowEnd{"PressWindowEnd", 0x821BE9CC, 4};
inline constexpr Address kPressWindowStart{"PressWindowStart", 0x821BE9D0, 4};
inline constexpr Address kCurrentPlayHolder{"CurrentPlayHolder", 0x821C0520, 4};
inline constexpr Address kFrameStepSet{"frame step set word", 0x821D4334, 4};

// --- Gameplay: functions at the game's known addresses ----------------------
inline constexpr Address kUpdatePlayFrame{"UpdatePlayFrame", 0x82064978, 4};
// The addresses in this group are fixed by the game's own code and cannot be moved, unlike the
// chosen places below, which follow from kChosenBase.
inline constexpr Address kUpdateScheduledRocket{"UpdateScheduledRocket", 0x82064C50, 4};
inline constexpr Address kScheduledRocketConstruct{"ScheduledRocketConstruct", 0x82065958, 4};
inline constexpr Address kCreateScheduledRocket{"CreateScheduledRocket", 0x82065E70, 4};
inline constexpr Address kJudgeHit{"JudgeHit", 0x82066700, 4};
inline constexpr Address kIsFireworkUnlocked{"IsFireworkUnlocked", 0x8207A6E0, 4};

// --- Gameplay: chosen places -------------------------------------------------
// Table functions from kChosenBase + 0x40000, class tables from + 0x48000.
inline constexpr uint32_t kGameplayFunctions = kChosenBase + 0x40000;
// Lies 0x8000 bytes above the function places, which is the room the functions have before they
// would reach the class tables.
inline constexpr uint32_t kGameplayClassTables = kChosenBase + 0x48000;

// Offsets from kGameplayFunctions must stay unique and below 0x800, because
// image_data_end_of_play.h places its own functions from + 0x800. The highest one used here is +
// 0x184, ending at + 0x188.
inline constexpr Address kScheduledRocketDestroy{"ScheduledRocket deleting destructor", kGameplayFunctions + 0x00, 4};
inline constexpr Address kScheduledRocketReset{"ScheduledRocket Reset", kGameplayFunctions + 0x04, 4};
inline constexpr Address kCatchPress{"CatchPress", kGameplayFunctions + 0x08, 4};
inline constexpr Address kPlayNodeDestroy{"play node deleting destructor", kGameplayFunctions + 0x0C, 4};
inline constexpr Address kGroupNodeDestroy{"window node deleting destructor", kGameplayFunctions + 0x10, 4};
// GetType of each of the eleven node classes.
inline constexpr Address kNodeGetTypes{"node GetType functions", kGameplayFunctions + 0x20, 11 * 4};
// Entry points of the neighbours that play calls through the table.
inline constexpr Address kSpawnFlyingRocketEntry{"SpawnFlyingRocket", kGameplayFunctions + 0x100, 4};
// One four-byte place per function, in an unbroken run from + 0x100 to + 0x144. Giving two entries
// the same offset would make calls through the table reach the wrong function.
inline constexpr Address kStepCountdownSlotsEntry{"StepCountdownSlots", kGameplayFunctions + 0x104, 4};
inline constexpr Address kUpdatePlayerSpeedEntry{"UpdatePlayerSpeed", kGameplayFunctions + 0x108, 4};
inline constexpr Address kClearPlayListEntry{"ClearPlayList", kGameplayFunctions + 0x10C, 4};
inline constexpr Address kMusicStreamInLoopEntry{"MusicStreamInLoop", kGameplayFunctions + 0x110, 4};
inline constexpr Address kMusicStreamUpdatePositionEntry{"MusicStreamUpdatePosition", kGameplayFunctions + 0x114, 4};
inline constexpr Address kSongPositionSecondsEntry{"SongPositionSeconds", kGameplayFunctions + 0x118, 4};
inline constexpr Address kSongTimeSecondsEntry{"SongTimeSeconds", kGameplayFunctions + 0x11C, 4};
inline constexpr Address kMusicStreamGetLengthEntry{"MusicStreamGetLength", kGameplayFunctions + 0x120, 4};
inline constexpr Address kMusicStreamSetPitchEntry{"MusicStreamSetPitch", kGameplayFunctions + 0x124, 4};
inline constexpr Address kMusicStreamSetEffectParameterEntry{"MusicStreamSetEffectParameter", kGameplayFunctions + 0x128, 4};
inline constexpr Address kMusicStreamPauseEntry{"MusicStreamPause", kGameplayFunctions + 0x12C, 4};
inline constexpr Address kMusicStreamResumeEntry{"MusicStreamResume", kGameplayFunctions + 0x130, 4};
inline constexpr Address kSoundCueCreateEntry{"SoundCueCreate", kGameplayFunctions + 0x134, 4};
inline constexpr Address kPlaySoundCueEntry{"PlaySoundCue", kGameplayFunctions + 0x138, 4};
inline constexpr Address kStatsWriteTaskClearEntry{"StatsWriteTaskClear", kGameplayFunctions + 0x13C, 4};
inline constexpr Address kStatsWriteTaskBuildEntry{"StatsWriteTaskBuild", kGameplayFunctions + 0x140, 4};
inline constexpr Address kStatsWriteTaskStartEntry{"StatsWriteTaskStart", kGameplayFunctions + 0x144, 4};
// The lane geometry of song start, in the table so that a test can stand
// its own points in its place.
inline constexpr Address kNoteWorldPointEntry{"NoteWorldPoint", kGameplayFunctions + 0x150, 4};
// What the script bindings reach of play, sounds and scores.
inline constexpr Address kPauseMusicAndSetStateEntry{"PauseMusicAndSetState", kGameplayFunctions + 0x160, 4};
inline constexpr Address kResumeMusicForScriptEntry{"ResumeMusicForScript", kGameplayFunctions + 0x164, 4};
inline constexpr Address kPlayProfileSoundEntry{"PlayProfileSound", kGameplayFunctions + 0x168, 4};
inline constexpr Address kPlayScriptSoundEntry{"PlayScriptSound", kGameplayFunctions + 0x16C, 4};
inline constexpr Address kClearPlayFaderEntry{"ClearPlayFader", kGameplayFunctions + 0x170, 4};
inline constexpr Address kUpdateBestScoreEntry{"UpdateBestScore", kGameplayFunctions + 0x174, 4};
inline constexpr Address kCurrentSongRecordWordEntry{"CurrentSongRecordWord", kGameplayFunctions + 0x178, 4};
inline constexpr Address kCurrentLeaderboardViewEntry{"CurrentLeaderboardView", kGameplayFunctions + 0x17C, 4};
inline constexpr Address kSongLeaderboardViewEntry{"SongLeaderboardView", kGameplayFunctions + 0x180, 4};
inline constexpr Address kWriteScoresEntry{"WriteScores", kGameplayFunctions + 0x184, 4};

// Five slots of four bytes end at + 0x014, and the node tables start at + 0x020. Node table i lies
// at + 0x020 + 8i with its GetType slot four bytes further: for i = 10, the last, that is + 0x070
// and + 0x074. The matching function place is kNodeGetTypes + 4i, here + 40.
inline constexpr Address kScheduledRocketClassTable{"ScheduledRocket class table", kGameplayClassTables + 0x000, 5 * 4};
// Eleven node class tables of two slots (destructor, GetType), in the
// order of kNodeGetTypes.
inline constexpr Address kNodeClassTables{"node class tables", kGameplayClassTables + 0x020, 11 * 8};

// Entries have to be added by hand: one that is declared above but missing here still compiles,
// yet a walk of this list does not find it. Doubles go in as their high and low words. The two
// base addresses are plain integers and not entries, and kPlayHalf is covered by the fireworks
// list. The array's length follows from its contents, so no count needs to be changed.
inline constexpr const Value* kGameplayValues[] = {
    &kPlayK06E0, &kPlayK06EC, &kPlayPitchBase.high, &kPlayPitchBase.low, &kPlayK071C, &kPlayK0724,
    &kPickRateFactor, &kPlayK085C, &kVolumeRangeText, &kPlayK08AC, &kPlayK08B0, &kPlayK08B4, &kPlayK08B8,
    &kFaderInitB, &kFaderInitA, &kFaderFollowBase.high, &kFaderFollowBase.low, &kFaderRelaxBase.high,
    &kFaderRelaxBase.low, &kFaderLevelFraction, &kPlayFarTime, &kPlayUpY, &kPlayK0998, &kPlayK099C,
    &kMissLaneEvent, &kMissEvent0, &kMissEvent4, &kMissEvent2, &kMissEvent6, &kRocketRawWord,
    &kRocketKindRefused, &kTokenSpecial, &kTokenUnlock, &kTokenSound, &kTokenLevel, &kTokenKind11,
    &kTokenKind12, &kTokenKind13, &kTokenKind14, &kTokenKind15, &kTokenKind16, &kTokenKind17, &kTokenKind2,
    &kTokenKind9, &kTokenKind3a, &kTokenKind3b, &kTokenKind4, &kTokenKind5, &kTokenKind7, &kTokenKind6,
    &kTokenKind8, &kTokenKind10, &kTokenKind18, &kTokenButton0, &kTokenButton2, &kTokenButton4,
    &kTokenButton6, &kTokenBurst8, &kTokenBurst9, &kMinutesToSeconds, &kTokenBurst10, &kUpLimit,
    &kUpCorrection, &kCircleRadiusPeriod.high, &kCircleRadiusPeriod.low, &kCircleRadiusFactor,
    &kCircleAnglePeriod.high, &kCircleAnglePeriod.low, &kDebugGroundFrame, &kFatalThirdPath,
    &kFatalSecondPath, &kFatalFirstPath, &kKeyFlightTime, &kKeyTimeOffset, &kKeySongLength, &kKeyTempo,
    &kDebugChartNotLoaded, &kDebugSongLoaded, &kDebugNegativeStep, &kTempoEvent, &kBeatsPerSecondFactor,
    &kDebugView, &kDebugNoTrack, &kPitchFloor, &kPitchThresholdPower.high, &kPitchThresholdPower.low,
    &kDebugOverallView, &kPackStatValue.high, &kPackStatValue.low, &kDebugBestBlocked, &kDebugPackLocked,
    &kDebugNotBest, &kDebugNewBest, &kSoundVolumeFactor, &kEffectVolume, &kBestBlockByteA,
    &kBestBlockByteB, &kPickRate, &kFixedModelByte, &kFixedModelIndex, &kBestBlockByteC,
    &kUnlockAverageThreshold, &kLoopCopyMargin, &kSeekLead, &kSeekLeadPitchTerm, &kFlightTime,
    &kScoreActionWord, &kChartTimeOffset, &kChartTempo, &kPauseFadeTime, &kPressWindowEnd,
    &kPressWindowStart, &kCurrentPlayHolder, &kFrameStepSet, &kUpdatePlayFrame, &kUpdateScheduledRocket,
    &kScheduledRocketConstruct, &kCreateScheduledRocket, &kJudgeHit, &kIsFireworkUnlocked,
    &kScheduledRocketDestroy, &kScheduledRocketReset, &kCatchPress, &kPlayNodeDestroy, &kGroupNodeDestroy,
    &kNodeGetTypes, &kSpawnFlyingRocketEntry, &kStepCountdownSlotsEntry, &kUpdatePlayerSpeedEntry,
    &kClearPlayListEntry, &kMusicStreamInLoopEntry, &kMusicStreamUpdatePositionEntry,
    &kSongPositionSecondsEntry, &kSongTimeSecondsEntry, &kMusicStreamGetLengthEntry,
    &kMusicStreamSetPitchEntry, &kMusicStreamSetEffectParameterEntry, &kMusicStreamPauseEntry,
    &kMusicStreamResumeEntry, &kSoundCueCreateEntry, &kPlaySoundCueEntry, &kStatsWriteTaskClearEntry,
    &kStatsWriteTaskBuildEntry, &kStatsWriteTaskStartEntry, &kNoteWorldPointEntry,
    &kPauseMusicAndSetStateEntry, &kResumeMusicForScriptEntry, &kPlayProfileSoundEntry, &kPlayScriptSoundEntry, &kClearPlayFaderEntry, &kUpdateBestScoreEntry, &kCurrentSongRecordWordEntry, &kCurrentLeaderboardViewEntry, &kSongLeaderboardViewEntry, &kWriteScoresEntry,
    &kScheduledRocketClassTable, &kNodeClassTables,
};

}  // namespace zt::guest::image
