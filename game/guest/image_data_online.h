/*
 * Compile-time constants lay out the online part of the guest image: each pairs a label with an
 * address or a default value, and no code runs here. Class tables and function entries take their
 * addresses from two bases derived from kChosenBase, while the word and the texts carry their
 * default contents. One array at the end gathers pointers to all these entries through their
 * common Value type, so a walk over it reaches each of them. kChosenBase and the entry types must
 * be declared before this point, because the header includes nothing that supplies them.
 */
#pragma once
// The registry's entries for the online services: the task objects' class
// tables and operations reached by address, the name formats and guest
// texts of the sign-in records, the row copy's string format, the debug
// texts, and the listener's initial user count. Included by image_data.h;
// the rules there hold. The texts are our own defaults.
#include <array>

namespace zt::guest::image {

// Chosen: functions from kChosenBase + 0xD0000, class tables from + 0xD8000.
inline constexpr uint32_t kOnlineFunctions = kChosenBase + 0xD0000;
// The two bases lie 0x8000 bytes apart, room for 8192 function entries of 4 bytes. The entries
// below end at +0x8C, far short of that; an entry at +0x8000 would land on the first class table.
inline constexpr uint32_t kOnlineClassTables = kChosenBase + 0xD8000;

// --- Class tables (slot 0: the deleting destructor) --------------------------
inline constexpr Address kLiveOverlappedClassTable{"LiveOverlapped class table", kOnlineClassTables + 0x00, 16};
// Tables are spaced by their own size of 16 bytes, which is four 4-byte slots. Table n therefore
// starts at n * 0x10, and a larger table would run into its neighbour unless the later offsets
// move too.
inline constexpr Address kStatsReadTaskClassTable{"StatsReadTask class table", kOnlineClassTables + 0x10, 16};
inline constexpr Address kLeaderboardEnumClassTable{"LeaderboardEnumTask class table", kOnlineClassTables + 0x20,
                                                    16};
inline constexpr Address kFriendsTaskClassTable{"FriendsTask class table", kOnlineClassTables + 0x30, 16};
inline constexpr Address kStatsWriteTaskClassTable{"StatsWriteTask class table", kOnlineClassTables + 0x40, 16};
inline constexpr Address kLiveSessionClassTable{"LiveSession class table", kOnlineClassTables + 0x50, 16};
inline constexpr Address kSessionOpClassTable{"SessionOp class table", kOnlineClassTables + 0x60, 16};
inline constexpr Address kScoreReadTaskClassTable{"ScoreReadTask class table", kOnlineClassTables + 0x70, 16};
// The ninth table, index 8, starts at 8 * 0x10 = 0x80 and ends at +0x90, the next free offset for
// another class.
inline constexpr Address kNotifyListenerClassTable{"NotifyListener class table", kOnlineClassTables + 0x80, 16};

// --- Operations reached by address --------------------------------------------
inline constexpr Address kLiveOverlappedDeletingDtorEntry{"LiveOverlappedDeletingDtor", kOnlineFunctions + 0x00, 4};
// Function entries are 4 bytes apart and grouped by class, with the deleting destructor first in
// each group. The offset divided by 4 is the entry's index: 0x04 is index 1. Two entries with one
// offset would give two operations the same address.
inline constexpr Address kStatsReadTaskDeletingDtorEntry{"StatsReadTaskDeletingDtor", kOnlineFunctions + 0x04, 4};
inline constexpr Address kStatsReadTaskSetXuidsEntry{"StatsReadTaskSetXuids", kOnlineFunctions + 0x08, 4};
inline constexpr Address kStatsReadTaskAddSpecEntry{"StatsReadTaskAddSpec", kOnlineFunctions + 0x0C, 4};
inline constexpr Address kStatsReadTaskStartEntry{"StatsReadTaskStart", kOnlineFunctions + 0x10, 4};
inline constexpr Address kStatsReadTaskPollEntry{"StatsReadTaskPoll", kOnlineFunctions + 0x14, 4};
inline constexpr Address kStatsReadTaskCopyRowsEntry{"StatsReadTaskCopyRows", kOnlineFunctions + 0x18, 4};
inline constexpr Address kStatsReadTaskAbortEntry{"StatsReadTaskAbort", kOnlineFunctions + 0x1C, 4};
// The enumeration's group has seven entries like the stats read's, but not in matching positions:
// it has two ways to start, by rank and by xuid, and no entry for setting xuids. An offset within
// one group can't be reused for the other.
inline constexpr Address kLeaderboardEnumDeletingDtorEntry{"LeaderboardEnumDeletingDtor", kOnlineFunctions + 0x20,
                                                           4};
inline constexpr Address kLeaderboardEnumAddSpecEntry{"LeaderboardEnumAddSpec", kOnlineFunctions + 0x24, 4};
inline constexpr Address kLeaderboardEnumStartByRankEntry{"LeaderboardEnumStartByRank", kOnlineFunctions + 0x28, 4};
inline constexpr Address kLeaderboardEnumStartByXuidEntry{"LeaderboardEnumStartByXuid", kOnlineFunctions + 0x2C, 4};
inline constexpr Address kLeaderboardEnumPollEntry{"LeaderboardEnumPoll", kOnlineFunctions + 0x30, 4};
inline constexpr Address kLeaderboardEnumCopyRowsEntry{"LeaderboardEnumCopyRows", kOnlineFunctions + 0x34, 4};
inline constexpr Address kLeaderboardEnumAbortEntry{"LeaderboardEnumAbort", kOnlineFunctions + 0x38, 4};
inline constexpr Address kFriendsTaskDeletingDtorEntry{"FriendsTaskDeletingDtor", kOnlineFunctions + 0x3C, 4};
inline constexpr Address kFriendsTaskUpdateEntry{"FriendsTaskUpdate", kOnlineFunctions + 0x40, 4};
inline constexpr Address kFriendsTaskPollEntry{"FriendsTaskPoll", kOnlineFunctions + 0x44, 4};
inline constexpr Address kFriendsTaskGetXuidsEntry{"FriendsTaskGetXuids", kOnlineFunctions + 0x48, 4};
inline constexpr Address kFriendsTaskAbortEntry{"FriendsTaskAbort", kOnlineFunctions + 0x4C, 4};
inline constexpr Address kStatsWriteTaskDeletingDtorEntry{"StatsWriteTaskDeletingDtor", kOnlineFunctions + 0x50, 4};
inline constexpr Address kLiveSessionDeletingDtorEntry{"LiveSessionDeletingDtor", kOnlineFunctions + 0x54, 4};
// The four lettered requests fill +0x58 to +0x64 in order, and the unlettered one follows at +0x68
// as an entry of its own.
inline constexpr Address kLiveSessionRequestAEntry{"LiveSessionRequestA", kOnlineFunctions + 0x58, 4};
inline constexpr Address kLiveSessionRequestBEntry{"LiveSessionRequestB", kOnlineFunctions + 0x5C, 4};
inline constexpr Address kLiveSessionRequestCEntry{"LiveSessionRequestC", kOnlineFunctions + 0x60, 4};
inline constexpr Address kLiveSessionRequestDEntry{"LiveSessionRequestD", kOnlineFunctions + 0x64, 4};
inline constexpr Address kLiveSessionRequestEntry{"LiveSessionRequest", kOnlineFunctions + 0x68, 4};
inline constexpr Address kSessionOpDeletingDtorEntry{"SessionOpDeletingDtor", kOnlineFunctions + 0x6C, 4};
inline constexpr Address kScoreReadTaskDeletingDtorEntry{"ScoreReadTaskDeletingDtor", kOnlineFunctions + 0x70, 4};
inline constexpr Address kReadScoresStartEntry{"ReadScoresStart", kOnlineFunctions + 0x74, 4};
inline constexpr Address kNotifyListenerDeletingDtorEntry{"NotifyListenerDeletingDtor", kOnlineFunctions + 0x78, 4};
inline constexpr Address kCopyNotifyUserRecordEntry{"CopyNotifyUserRecord", kOnlineFunctions + 0x7C, 4};
inline constexpr Address kOnlineRecordUpdateEntry{"OnlineRecordUpdate", kOnlineFunctions + 0x80, 4};
inline constexpr Address kStatsRowConstructEntry{"StatsRowConstruct", kOnlineFunctions + 0x84, 4};
// The last entry is index 0x88 / 4 = 34, so a new function goes at +0x8C. Appending keeps the
// addresses above unchanged.
inline constexpr Address kStatsColumnConstructEntry{"StatsColumnConstruct", kOnlineFunctions + 0x88, 4};

// --- Data ------------------------------------------------------------------------
inline constexpr Word kNotifyInitialUserCount{"notification listener initial user count", 0, 4};
// The sign-in record's name from the platform's 8-bit name, the guest
// players' names (argument: the user number from 1, then the text), and
// the row copy's plain string format.
inline constexpr String kUserNameFormat{"user name format", 0, 8, "%s"};
// The number must be passed before the text: 2 and "Guest" give "2 Guest". In the other order a
// printf-style formatter would read a number as a string pointer.
inline constexpr String kGuestNameWithText{"guest name with text", 0, 32, "%d %s"};
// Only the number is consumed, so 2 gives "Guest 2". The 32 bytes hold the format itself, not the
// finished name, whose buffer needs its own room for the digits.
inline constexpr String kGuestNameWithoutText{"guest name without text", 0, 32, "Guest %d"};
// Same text as the user name format, but a separate entry, so either can change alone. Passing the
// name as an argument to "%s" also keeps a percent sign in it from being read as a conversion.
inline constexpr String kRowNameFormat{"row name format", 0, 8, "%s"};
// Debug texts.
inline constexpr String kDebugSessionFailed{"debug text: session step failed", 0, 48, "LiveSession: step failed (%d)\n"};
// This text and the seven session texts after it have no conversions and take no arguments; only
// the step failure above expects a number.
inline constexpr String kDebugSessionCreated{"debug text: session created", 0, 48, "LiveSession: created\n"};
inline constexpr String kDebugSessionJoined{"debug text: session player added", 0, 48, "LiveSession: player added\n"};
inline constexpr String kDebugSessionStarted{"debug text: session started", 0, 48, "LiveSession: started\n"};
inline constexpr String kDebugSessionEnded{"debug text: session ended", 0, 48, "LiveSession: ended\n"};
inline constexpr String kDebugSessionAddRefused{"debug text: session add refused", 0, 48,
                                                "LiveSession: add player refused\n"};
// The longest debug text here: 38 characters with the newline, 39 bytes with the terminator, which
// leaves nine of the 48 free.
inline constexpr String kDebugSessionNoRecord{"debug text: session out of records", 0, 48,
                                              "LiveSession: no free operation record\n"};
inline constexpr String kDebugSessionAddQueued{"debug text: session add queued", 0, 48,
                                               "LiveSession: add player queued\n"};
inline constexpr String kDebugReadScores{"debug text: score read", 0, 48, "ReadScores: pack %d level %d\n"};
// The first argument is a string pointer and the second a number, unlike the score texts on either
// side, which take two numbers.
inline constexpr String kDebugReadScoresTrack{"debug text: score read track", 0, 48, "ReadScores: %s view %d\n"};
// Takes pack and level in the same order as the first score text, so the two lines can be matched:
// pack 2, level 5 ends as "ReadScores: pack 2 level 5 read".
inline constexpr String kDebugReadScoresDone{"debug text: score read done", 0, 48,
                                             "ReadScores: pack %d level %d read\n"};

// The array lists the constants in declaration order, and its length is deduced, so a new entry
// needs no count changed. It does have to be added by hand: a constant left out still compiles and
// can be used by name, but a walk over this array misses it. Storing addresses is valid at compile
// time because namespace-scope inline constants have static storage. The two base addresses are
// plain integers, not Value objects, and so are not listed.
inline constexpr auto kOnlineValues = std::to_array<const Value*>({
    &kLiveOverlappedClassTable, &kStatsReadTaskClassTable, &kLeaderboardEnumClassTable, &kFriendsTaskClassTable,
    &kStatsWriteTaskClassTable, &kLiveSessionClassTable, &kSessionOpClassTable, &kScoreReadTaskClassTable,
    &kNotifyListenerClassTable, &kLiveOverlappedDeletingDtorEntry, &kStatsReadTaskDeletingDtorEntry,
    &kStatsReadTaskSetXuidsEntry, &kStatsReadTaskAddSpecEntry, &kStatsReadTaskStartEntry, &kStatsReadTaskPollEntry,
    &kStatsReadTaskCopyRowsEntry, &kStatsReadTaskAbortEntry, &kLeaderboardEnumDeletingDtorEntry,
    &kLeaderboardEnumAddSpecEntry, &kLeaderboardEnumStartByRankEntry, &kLeaderboardEnumStartByXuidEntry,
    &kLeaderboardEnumPollEntry, &kLeaderboardEnumCopyRowsEntry, &kLeaderboardEnumAbortEntry,
    &kFriendsTaskDeletingDtorEntry, &kFriendsTaskUpdateEntry, &kFriendsTaskPollEntry, &kFriendsTaskGetXuidsEntry,
    &kFriendsTaskAbortEntry, &kStatsWriteTaskDeletingDtorEntry, &kLiveSessionDeletingDtorEntry,
    &kLiveSessionRequestAEntry, &kLiveSessionRequestBEntry, &kLiveSessionRequestCEntry, &kLiveSessionRequestDEntry,
    &kLiveSessionRequestEntry, &kSessionOpDeletingDtorEntry, &kScoreReadTaskDeletingDtorEntry,
    &kReadScoresStartEntry, &kNotifyListenerDeletingDtorEntry, &kCopyNotifyUserRecordEntry,
    &kOnlineRecordUpdateEntry, &kStatsRowConstructEntry, &kStatsColumnConstructEntry, &kNotifyInitialUserCount,
    &kUserNameFormat, &kGuestNameWithText, &kGuestNameWithoutText, &kRowNameFormat, &kDebugSessionFailed,
    &kDebugSessionCreated, &kDebugSessionJoined, &kDebugSessionStarted, &kDebugSessionEnded,
    &kDebugSessionAddRefused, &kDebugSessionNoRecord, &kDebugSessionAddQueued, &kDebugReadScores,
    &kDebugReadScoresTrack, &kDebugReadScoresDone,
});

}  // namespace zt::guest::image
