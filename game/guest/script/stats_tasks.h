/*
 * Lays out three task records as they lie in guest memory and declares the functions that work on
 * them. A task is passed as a 32-bit guest address beside the context, so its state lives in the
 * record and not in host objects. The three records open alike, with a class table word, two flag
 * bytes and two bytes of padding, and differ from offset 8 on. Multi-byte fields are big-endian
 * through `be`, and the assertions hold the layouts in place.
 */
#pragma once
// The statistics tasks: the leaderboard enumeration (a page from a rank or
// around a player), the statistics read of a list of players, and the
// statistics write of a song's views through the online session. Each is
// started once and polled every frame (see online_tasks.h).
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
// The forward declaration is enough here, because RegisterStatsTasks takes the table by reference.
class FunctionTable;
}

namespace zt::guest::script {

using rex::be;

inline constexpr uint32_t kEnumSpecCapacity = 10;
inline constexpr uint32_t kReadSpecCapacity = 10;
inline constexpr uint32_t kReadXuidCapacity = 101;

struct LeaderboardEnumTask {
  be<uint32_t> classTable;    // +0
  uint8_t initialised;        // +4
  uint8_t running;            // +5
  uint8_t pad6[2];
  be<uint32_t> specCapacity;  // +8
  be<uint32_t> specCount;     // +12
  be<uint32_t> specs;         // +16
  be<uint32_t> overlapped;    // +20
  be<uint32_t> page;          // +24
  // Two values mean no handle, and the field is unsigned, so -1 reads as 0xFFFFFFFF. A test for an
  // open handle has to rule out both.
  be<uint32_t> handle;        // +28: 0 or -1 = none
};
// 4 bytes of class table, 4 of flags and padding and six words of 4 make 32.
static_assert(sizeof(LeaderboardEnumTask) == 32);

// The words after the flags don't line up with LeaderboardEnumTask: offset 12 is specCount there
// but xuidCapacity here, so code can't treat the two records alike past offset 8.
struct StatsReadTask {
  be<uint32_t> classTable;    // +0
  uint8_t initialised;        // +4
  uint8_t running;            // +5
  uint8_t pad6[2];
  be<uint32_t> specCapacity;  // +8
  be<uint32_t> xuidCapacity;  // +12
  be<uint32_t> xuidCount;     // +16
  be<uint32_t> specCount;     // +20
  be<uint32_t> xuids;         // +24
  be<uint32_t> specs;         // +28
  be<uint32_t> overlapped;    // +32
  be<uint32_t> buffer;        // +36
};
static_assert(sizeof(StatsReadTask) == 40);
// The size check alone would still pass if two words changed places; these offsets catch some of
// those moves.
static_assert(offsetof(StatsReadTask, xuidCount) == 16 && offsetof(StatsReadTask, buffer) == 36);

// The write's 12-byte view records and 24-byte property records (the
// platform's write reads them), and the 16-byte source records the score
// submission stages.
struct StatsWriteView {
  be<uint32_t> viewId;         // +0
  be<uint32_t> propertyCount;  // +4
  be<uint32_t> properties;     // +8
};
static_assert(sizeof(StatsWriteView) == 12);
struct StatsWriteProperty {
  be<uint32_t> id;     // +0
  be<uint32_t> pad4;   // +4: not written
  // These codes aren't the source record's codes plus a constant. Source 0, 1 and 2 become 1, 2
  // and 3, but 3 becomes 5 and 4 becomes 7, so a conversion must map each case.
  uint8_t type;        // +8: 1 int32, 2 int64, 3 double, 5 float, 7 date-time
  uint8_t pad9[7];     // +9: not written
  // Starts at 8 + 1 + 7 = 16, which keeps an 8-byte value aligned within the record.
  uint8_t value[8];    // +16
};
static_assert(sizeof(StatsWriteProperty) == 24 && offsetof(StatsWriteProperty, value) == 16);
struct StatsSourceProperty {
  be<uint32_t> id;        // +0
  be<uint32_t> typeCode;  // +4: 0 int32, 1 int64, 2 double, 3 float, 4 date-time
  uint8_t value[8];       // +8
};
static_assert(sizeof(StatsSourceProperty) == 16);

// Views and properties are counted separately, each against its own capacity. At the asserted
// record sizes, 2 views and 5 properties take 2 * 12 = 24 and 5 * 24 = 120 bytes.
struct StatsWriteTask {
  be<uint32_t> classTable;        // +0
  uint8_t initialised;            // +4
  uint8_t running;                // +5
  uint8_t pad6[2];
  be<uint32_t> viewCapacity;      // +8
  be<uint32_t> propertyCapacity;  // +12
  be<uint32_t> viewCount;         // +16
  be<uint32_t> propertyCount;     // +20
  be<uint32_t> views;             // +24
  be<uint32_t> properties;        // +28
  be<uint32_t> overlapped;        // +32
};
static_assert(sizeof(StatsWriteTask) == 36);

// --- leaderboard enumeration ---------------------------------------------------------
void LeaderboardEnumConstruct(rex::PPCContext& ctx, uint32_t task);
uint32_t LeaderboardEnumInit(rex::PPCContext& ctx, uint32_t task);
uint32_t LeaderboardEnumAddSpec(rex::PPCContext& ctx, uint32_t task, uint32_t view_id, uint32_t list, uint32_t clear);
uint32_t LeaderboardEnumStartByRank(rex::PPCContext& ctx, uint32_t task, uint32_t title, uint32_t first_rank,
                                    uint32_t rows_wanted);
// The XUID has 64 bits and is passed by guest address, while the start by rank takes its rank as a
// plain value.
uint32_t LeaderboardEnumStartByXuid(rex::PPCContext& ctx, uint32_t task, uint32_t title, uint32_t xuid_address,
                                    uint32_t rows_wanted);
uint32_t LeaderboardEnumPoll(rex::PPCContext& ctx, uint32_t task, uint32_t failed_out);
uint32_t LeaderboardEnumCopyRows(rex::PPCContext& ctx, uint32_t task, uint32_t view_id, uint32_t rows_out,
                                 uint32_t max_rows, uint32_t total_out);
void LeaderboardEnumAbort(rex::PPCContext& ctx, uint32_t task);
void LeaderboardEnumDestroy(rex::PPCContext& ctx, uint32_t task);
uint32_t LeaderboardEnumDeletingDtor(rex::PPCContext& ctx, uint32_t task, uint32_t flags);

// --- statistics read -------------------------------------------------------------------
void StatsReadTaskConstruct(rex::PPCContext& ctx, uint32_t task);
uint32_t StatsReadTaskInit(rex::PPCContext& ctx, uint32_t task);
uint32_t StatsReadTaskSetXuids(rex::PPCContext& ctx, uint32_t task, uint32_t xuids, uint32_t count);
uint32_t StatsReadTaskAddSpec(rex::PPCContext& ctx, uint32_t task, uint32_t view_id, uint32_t list, uint32_t clear);
uint32_t StatsReadTaskStart(rex::PPCContext& ctx, uint32_t task, uint32_t title);
uint32_t StatsReadTaskPoll(rex::PPCContext& ctx, uint32_t task, uint32_t failed_out);
uint32_t StatsReadTaskCopyRows(rex::PPCContext& ctx, uint32_t task, uint32_t view_id, uint32_t rows_out,
                               uint32_t max_rows);
void StatsReadTaskAbort(rex::PPCContext& ctx, uint32_t task);
void StatsReadTaskCleanup(rex::PPCContext& ctx, uint32_t task);
void StatsReadTaskReset(rex::PPCContext& ctx, uint32_t task);
uint32_t StatsReadTaskDeletingDtor(rex::PPCContext& ctx, uint32_t task, uint32_t flags);

// --- statistics write ---------------------------------------------------------------------
void StatsWriteTaskConstruct(rex::PPCContext& ctx, uint32_t task);
// The caller picks both capacities here; the other two Init functions take none.
uint32_t StatsWriteTaskInit(rex::PPCContext& ctx, uint32_t task, uint32_t view_capacity, uint32_t property_capacity);
uint32_t StatsWriteTaskClear(rex::PPCContext& ctx, uint32_t task);
uint32_t StatsWriteTaskBuild(rex::PPCContext& ctx, uint32_t task, uint32_t view_id, uint32_t records, uint32_t count);
// `xuid_address`: the player's 64-bit XUID (a captured sign-in record
// starts with it).
uint32_t StatsWriteTaskStart(rex::PPCContext& ctx, uint32_t task, uint32_t xuid_address, uint32_t session);
uint32_t StatsWriteTaskUpdate(rex::PPCContext& ctx, uint32_t task, uint32_t failed_out, uint32_t word_out);
void StatsWriteTaskCleanup(rex::PPCContext& ctx, uint32_t task);
uint32_t StatsWriteTaskDeletingDtor(rex::PPCContext& ctx, uint32_t task, uint32_t flags);

void RegisterStatsTasks(rex::FunctionTable& table);

}  // namespace zt::guest::script
