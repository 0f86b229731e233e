/*
 * Checks the guest statistics code against a recorded platform: writing statistics, converting a
 * page of leaderboard rows, enumerating a leaderboard and reading statistics for listed players.
 * The fixtures lay their tasks and inputs in guest memory and replace the platform calls with
 * lambdas that note the arguments, lay a page where one is due and choose the answer. A task goes
 * through construct, init, staging its inputs, start and a poll or update; rows can be copied out
 * after a poll has taken in the finish. The overlapped block passed in the platform call links the
 * two sides, since completing it is what lets a waiting task finish.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/guest/script/live_session.h"
#include "game/guest/script/stats_tasks.h"
#include "tests/guest/online/online_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace script;
namespace addr = console::addr;

// --- statistics write ------------------------------------------------------------------

class StatsWriteTest : public OnlineTest {
 protected:
  // The task is given room for 3 views and 15 properties, the two limits the capacity test runs
  // into. The session starts out in the started state, so a test that wants a start refused for
  // its session has to change that state itself.
  StatsWriteTest() {
    task = Block(sizeof(StatsWriteTask));
    StatsWriteTaskConstruct(ctx(), task);
    StatsWriteTaskInit(ctx(), task, 3, 15);
    session = Block(sizeof(LiveSession));
    memory().View<LiveSession>(session)->handle = 0x5000;
    memory().View<LiveSession>(session)->state = kSessionStarted;
    // Keeps the five arguments the platform would get. The overlapped block is made pending just
    // when the answer is the pending code; with another answer nothing is in flight. A test that
    // lets the write run finishes it later through `block`.
    Record(addr::kLiveSessionWriteStats, "write", [this](rex::PPCContext& c) {
      sent_session = uint32_t(c.r[3]);
      sent_xuid = c.r[4];
      sent_views = uint32_t(c.r[5]);
      sent_view_records = uint32_t(c.r[6]);
      block = uint32_t(c.r[7]);
      if (answer == kOnlinePending) Pend(block);
      c.r[3] = answer;
    });
  }
  // `count` source records of type code `code`, ids from 0x100.
  uint32_t Sources(uint32_t count, uint32_t code = 0) {
    // A source record is 16 bytes: the id at 0, the type code at 4 and a 64-bit value at 8. The
    // value grows by one per record, so a test can tell from the last byte which record was
    // copied: 0x88 for the first, 0x89 for the second.
    const uint32_t s = Block(count * 16);
    for (uint32_t i = 0; i < count; ++i) {
      memory().Write<uint32_t>(s + 16 * i, 0x100 + i);
      memory().Write<uint32_t>(s + 16 * i + 4, code);
      memory().Write<uint64_t>(s + 16 * i + 8, 0x1122334455667788ull + i);
    }
    return s;
  }
  // Lays fresh source records for the call and returns the task's own answer, 1 for staged and 0
  // for refused.
  uint32_t Build(uint32_t view, uint32_t count, uint32_t code = 0) {
    return StatsWriteTaskBuild(ctx(), task, view, Sources(count, code), count);
  }
  const StatsWriteTask* T() { return memory().View<StatsWriteTask>(task); }

  uint32_t task = 0, session = 0, block = 0;
  uint32_t answer = kOnlinePending;  // the platform's answer to the write
  uint32_t sent_session = 0, sent_views = 0, sent_view_records = 0;
  uint64_t sent_xuid = 0;
};

TEST_F(StatsWriteTest, CapacitiesLimitViewsAndProperties) {
  // 14 of the 15 properties are taken here. Two more would make 16, so the next build is refused
  // and must leave the count alone; one more then fits exactly and gives 15.
  EXPECT_EQ(Build(1, 14), 1u);
  EXPECT_EQ(Build(2, 2), 0u);  // 16 properties
  // Added in 32 bits, 14 + 0xFFFFFFFF comes to 13, which would pass a plain comparison with 15.
  // The call names one laid record, so a task that accepted this count would read far past it.
  EXPECT_EQ(StatsWriteTaskBuild(ctx(), task, 2, Sources(1), 0xFFFFFFFF), 0u);  // no wrap-around
  EXPECT_EQ(Build(2, 1), 1u);
  EXPECT_EQ(T()->propertyCount, 15u);
  StatsWriteTaskClear(ctx(), task);
  // Three views with one property each use 3 of 15 properties, so the refusal of the fourth view
  // can come from the view limit alone.
  EXPECT_EQ(Build(1, 1) + Build(2, 1) + Build(3, 1), 3u);
  EXPECT_EQ(Build(4, 1), 0u);
  EXPECT_EQ(T()->viewCount, 3u);
}

TEST_F(StatsWriteTest, TypeCodesGiveDataTypes) {
  // The stored type is one more than the source code for the codes tried: 2 gives 3 here, 0 gives
  // 1 below, and 1 gives 2 in the start test. The eight value bytes are compared in guest order,
  // highest byte first.
  EXPECT_EQ(Build(7, 1, 2), 1u);
  const StatsWriteProperty* p = memory().View<StatsWriteProperty>(T()->properties);
  EXPECT_EQ(p->type, 3u);
  const uint8_t expected[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  EXPECT_EQ(std::memcmp(p->value, expected, 8), 0);
  // A 32-bit integer copies 4 bytes; the rest stays.
  EXPECT_EQ(Build(8, 1, 0), 1u);
  // Views share one property array. The property of view 8 follows that of view 7, 24 bytes
  // further on.
  EXPECT_EQ(memory().View<StatsWriteProperty>(T()->properties + 24)->type, 1u);
  // Code 5 or more drops everything staged.
  EXPECT_EQ(Build(9, 1, 5), 0u);
  EXPECT_EQ(T()->viewCount, 0u);
  EXPECT_EQ(T()->propertyCount, 0u);
}

TEST_F(StatsWriteTest, StartSendsTheStagedRecordsOnlyInAStartedSession) {
  // Staged once for both starts below. The start refused for the session's state must keep these
  // records, or the second start would have nothing to send.
  Build(0x21, 2, 1);
  memory().View<LiveSession>(session)->state = kSessionCreated;
  const uint32_t xuid = Block(8);
  memory().Write<uint64_t>(xuid, 0xE0000000000000ABull);
  // The state is checked before the platform is called, which the empty log confirms.
  EXPECT_EQ(StatsWriteTaskStart(ctx(), task, xuid, session), 0u);
  EXPECT_EQ(log.count("write"), 0u);
  memory().View<LiveSession>(session)->state = kSessionStarted;
  ASSERT_EQ(StatsWriteTaskStart(ctx(), task, xuid, session), 1u);
  EXPECT_EQ(sent_session, 0x5000u);
  EXPECT_EQ(sent_xuid, 0xE0000000000000ABull);
  EXPECT_EQ(sent_views, 1u);
  // The 12-byte view record and its 24-byte property records.
  std::vector<uint8_t> view(12);
  // Read as raw bytes because the platform gets this layout: view id 0x21, property count 2, then
  // the guest address of the properties, each a big-endian word.
  memory().ReadBytes(sent_view_records, view.data(), 12);
  const uint32_t props = T()->properties;
  EXPECT_EQ(view, (std::vector<uint8_t>{0, 0, 0, 0x21, 0, 0, 0, 2, uint8_t(props >> 24), uint8_t(props >> 16),
                                         uint8_t(props >> 8), uint8_t(props)}));
  std::vector<uint8_t> prop(24);
  // The second property is looked at, to cover the 24-byte step as well: id 0x100 + 1 at offset 0,
  // the type at 8 and the value at 16, ending in 0x89.
  memory().ReadBytes(props + 24, prop.data(), 24);
  EXPECT_EQ(std::vector<uint8_t>(prop.begin(), prop.begin() + 4), (std::vector<uint8_t>{0, 0, 1, 1}));
  EXPECT_EQ(prop[8], 2u);
  EXPECT_EQ(std::vector<uint8_t>(prop.begin() + 16, prop.end()),
            (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x89}));

  // Running: builds refused, the update waits, then clears.
  EXPECT_EQ(Build(0x22, 1), 0u);
  // Room for two outputs: the failed byte at offset 0 and a 64-bit value at offset 4. The update
  // sets that value to all ones after a success and after a failed write alike.
  const uint32_t failed = Block(12);
  EXPECT_EQ(StatsWriteTaskUpdate(ctx(), task, failed, failed + 4), 0u);
  Complete(block, 0);
  EXPECT_EQ(StatsWriteTaskUpdate(ctx(), task, failed, failed + 4), 1u);
  EXPECT_EQ(memory().Read<uint8_t>(failed), 0u);
  EXPECT_EQ(memory().Read<uint64_t>(failed + 4), ~0ull);
  EXPECT_EQ(T()->viewCount, 0u);
  EXPECT_EQ(T()->running, 0u);
}

TEST_F(StatsWriteTest, AWriteThatIsRefusedOrFailsIsReportedAsFailed) {
  const uint32_t xuid = Block(8);
  const uint32_t failed = Block(12);
  // Refused at once: nothing runs, the views stay staged for the caller.
  for (const uint32_t refusal : {0u, 0x80004005u, 998u}) {
    SCOPED_TRACE(refusal);
    // A refused start keeps its view, so without this clear the second round would find two views
    // and four properties instead of one and two.
    StatsWriteTaskClear(ctx(), task);
    ASSERT_EQ(Build(0x21, 2), 1u);
    answer = refusal;
    EXPECT_EQ(StatsWriteTaskStart(ctx(), task, xuid, session), 0u);
    EXPECT_EQ(T()->running, 0u);
    EXPECT_EQ(T()->viewCount, 1u);
    EXPECT_EQ(T()->propertyCount, 2u);
    // Neither 0 nor 1, so the check below passes only if the update really writes the byte.
    memory().Write<uint8_t>(failed, 7);
    EXPECT_EQ(StatsWriteTaskUpdate(ctx(), task, failed, failed + 4), 1u);
    EXPECT_EQ(memory().Read<uint8_t>(failed), 1u);
  }
  // Accepted, then finished with an error: failed, and the task is cleared.
  answer = kOnlinePending;
  // No build is needed first: the view staged in the last refused round is still there and is what
  // this start sends.
  ASSERT_EQ(StatsWriteTaskStart(ctx(), task, xuid, session), 1u);
  Complete(block, 0x80070005u);
  memory().Write<uint8_t>(failed, 7);
  EXPECT_EQ(StatsWriteTaskUpdate(ctx(), task, failed, failed + 4), 1u);
  EXPECT_EQ(memory().Read<uint8_t>(failed), 1u);
  EXPECT_EQ(memory().Read<uint64_t>(failed + 4), ~0ull);
  EXPECT_EQ(T()->running, 0u);
  EXPECT_EQ(T()->viewCount, 0u);
}

// --- rows of a page ------------------------------------------------------------------------

class PageRowsTest : public OnlineTest {};

TEST_F(PageRowsTest, ColumnsAreConvertedAndCapped) {
  // Three rows for three rules. `wide` has 70 columns with ids 1 to 70, of which the first 64 are
  // kept, and a name that is cut to 15 characters.
  PageRow wide{0xE1, 4, -7, "A very long player name", {}};
  for (uint16_t i = 0; i < 70; ++i) wide.columns.push_back({uint16_t(i + 1), 1, uint64_t(i) << 32});
  // Columns are id, type and value. Types 4 and 6 are dropped without leaving a gap, so id 12
  // moves to the first place. Its type 1 becomes 0 and its 32-bit value is taken from the upper
  // half of the 64-bit field, which puts 0x2A in byte 3.
  PageRow mixed{0xE2, 5, 9, "Mix", {{10, 4, 0}, {11, 6, 0}, {12, 1, 0x0000002A00000000ull}}};
  // Types 2, 3, 5 and 7 become 1, 2, 3 and 4, while 0 and 8 are dropped. That leaves four columns,
  // and the slot after them is marked as unused.
  PageRow typed{0xE3, 6, 1, "Typed", {{1, 2, 2}, {2, 3, 3}, {3, 5, 0x3F80000000000000ull}, {4, 7, 4}, {5, 0, 0}, {6, 8, 0}}};
  const std::vector<PageView> page{{7, 99, {wide, mixed, typed}}};
  const uint32_t buffer = Block(PageBytes(page));
  const uint32_t size = LayPage(buffer, page);
  const uint32_t rows = Rows(3), total = Block(4);
  ASSERT_EQ(CopyPageRows(ctx(), buffer, size, 7, rows, 3, total), 3u);
  // The total is the view's own figure, 99, and not the 3 rows this page happens to hold.
  EXPECT_EQ(memory().Read<uint32_t>(total), 99u);
  EXPECT_EQ(uint64_t(Row(rows, 0)->xuid), 0xE1u);
  EXPECT_EQ(Row(rows, 0)->rank, 4u);
  EXPECT_EQ(Row(rows, 0)->rating, -7);
  EXPECT_EQ(std::string(Row(rows, 0)->name), "A very long pla");
  EXPECT_EQ(Row(rows, 0)->columnCount, 64);
  EXPECT_EQ(Row(rows, 0)->columns[63].id, 64u);
  EXPECT_EQ(Row(rows, 1)->columnCount, 1);
  EXPECT_EQ(Row(rows, 1)->columns[0].id, 12u);
  EXPECT_EQ(Row(rows, 1)->columns[0].type, 0u);
  EXPECT_EQ(Row(rows, 1)->columns[0].value[3], 0x2Au);
  ASSERT_EQ(Row(rows, 2)->columnCount, 4);
  const uint32_t types[] = {1, 2, 3, 4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Row(rows, 2)->columns[i].type, types[i]) << i;
  EXPECT_EQ(Row(rows, 2)->columns[4].type, kStatsColumnNone);
}

TEST_F(PageRowsTest, PagesThatLeaveTheirBufferGiveNoRows) {
  const std::vector<PageView> page{{7, 3, {{1, 1, 10, "a", {{1, 1, 0}}}, {2, 2, 20, "b", {{1, 1, 0}}}}}};
  const uint32_t bytes = PageBytes(page);
  // The 64 spare bytes keep an address just past the page inside the allocation, so a refusal has
  // to come from the size passed in and not from unmapped memory.
  const uint32_t buffer = Block(bytes + 64);
  // The page starts with 8 bytes for the view count and the views' address. One view of 16 bytes
  // follows, so the first row begins at 24.
  const uint32_t view = buffer + 8, row0 = buffer + 24;
  struct Corruption {
    const char* what;
    uint32_t at;
    uint32_t word;
  };
  // The counts are chosen for 32-bit products: 0x10000000 views of 16 bytes make 2^32, which wraps
  // to 0 and would seem to fit. The addresses point just past the page, near the top of the
  // address space and in front of the buffer.
  const Corruption cases[] = {
      {"view count", buffer, 0x10000000},      {"views address", buffer + 4, buffer + bytes},
      {"row count", view + 8, 0x40000000},     {"rows address", view + 12, 0xFFFFFFF0},
      {"column count", row0 + 40, 0x0AAAAAAB}, {"columns address", row0 + 44, buffer - 24},
  };
  const uint32_t rows = Rows(2);
  for (const Corruption& c : cases) {
    SCOPED_TRACE(c.what);
    LayPage(buffer, page);
    // The intact page must give its 2 rows first, so the 0 below is due to the one changed word.
    // The total's address may be 0 when the caller doesn't want it.
    ASSERT_EQ(CopyPageRows(ctx(), buffer, bytes, 7, rows, 2, 0), 2u);
    memory().Write<uint32_t>(c.at, c.word);
    EXPECT_EQ(CopyPageRows(ctx(), buffer, bytes, 7, rows, 2, 0), 0u);
  }
  LayPage(buffer, page);
  // One byte short cuts off the end of the page, 4 bytes can't hold the 8-byte header, and view 8
  // isn't in a page that has view 7.
  EXPECT_EQ(CopyPageRows(ctx(), buffer, bytes - 1, 7, rows, 2, 0), 0u);
  EXPECT_EQ(CopyPageRows(ctx(), buffer, 4, 7, rows, 2, 0), 0u);
  EXPECT_EQ(CopyPageRows(ctx(), buffer, bytes, 8, rows, 2, 0), 0u);
}

// --- leaderboard enumeration ----------------------------------------------------------------

class EnumTest : public OnlineTest {
 protected:
  EnumTest() {
    task = Block(sizeof(LeaderboardEnumTask));
    LeaderboardEnumConstruct(ctx(), task);
    LeaderboardEnumInit(ctx(), task);
    // Serves both creators, as they pass their arguments in the same registers: r4 carries the
    // first rank or the player's id. The size is taken from `page` at this moment, so a test has
    // to fill `page` before it starts the task.
    auto create = [this](rex::PPCContext& c) {
      first = c.r[4];
      c.memory->Write<uint32_t>(uint32_t(c.r[8]), PageBytes(page));
      c.memory->Write<uint32_t>(uint32_t(c.r[9]), 0x7777);
      c.r[3] = 0;
    };
    Record(addr::kLiveCreateStatsEnumeratorByRank, "by rank", create);
    Record(addr::kLiveCreateStatsEnumeratorByXuid, "by xuid", create);
    // Lays the page and completes the request within the call, yet still answers pending. The task
    // therefore has to learn of the finish through its poll.
    Record(addr::kSysEnumerate, "enumerate", [this](rex::PPCContext& c) {
      LayPage(uint32_t(c.r[4]), page);
      Complete(uint32_t(c.r[7]), result, 1);
      c.r[3] = kOnlinePending;
    });
    Record(addr::kSysCloseHandle, "close");
  }
  // Returns the failed byte, not the poll's own answer, so 0 means no failure.
  uint32_t Poll() {
    const uint32_t failed = Block(4);
    LeaderboardEnumPoll(ctx(), task, failed);
    return memory().Read<uint8_t>(failed);
  }

  uint32_t task = 0, result = 0;
  uint64_t first = 0;
  std::vector<PageView> page;
};

TEST_F(EnumTest, SpecsAreCheckedAndCut) {
  for (uint32_t i = 0; i < 10; ++i) ASSERT_EQ(LeaderboardEnumAddSpec(ctx(), task, i, ColumnList({}), 0), 1u);
  EXPECT_EQ(LeaderboardEnumAddSpec(ctx(), task, 10, ColumnList({}), 0), 0u);
  // The last argument 1 empties the list before adding, which is why a full list accepts this spec
  // and ends up with one. The column id is cut to 16 bits: 0x12345 is stored as 0x2345.
  EXPECT_EQ(LeaderboardEnumAddSpec(ctx(), task, 10, ColumnList({0x12345}), 1), 1u);
  const LeaderboardEnumTask* t = memory().View<LeaderboardEnumTask>(task);
  EXPECT_EQ(t->specCount, 1u);
  const StatsViewSpec* spec = memory().View<StatsViewSpec>(t->specs);
  EXPECT_EQ(spec->viewId, 10u);
  EXPECT_EQ(spec->columnIds[0], 0x2345u);
  std::vector<uint32_t> ids(64, 1);
  EXPECT_EQ(LeaderboardEnumAddSpec(ctx(), task, 11, ColumnList(ids), 1), 1u);
  EXPECT_EQ(spec->columnCount, 64u);
  ids.push_back(1);
  const uint32_t list65 = ColumnList(ids);
  // Offset 256 lies behind 64 ids of 4 bytes. The word there is set to 65 by hand, one more than
  // the 64 columns accepted just above.
  memory().Write<uint32_t>(list65 + 256, 65);
  EXPECT_EQ(LeaderboardEnumAddSpec(ctx(), task, 12, list65, 0), 0u);
}

TEST_F(EnumTest, PageRowsAfterAStart) {
  page.push_back({7, 40, {}});
  for (uint32_t i = 0; i < 10; ++i) page[0].rows.push_back({0xE0 + i, i + 1, 100 - int64_t(i), "p", {}});
  EXPECT_EQ(LeaderboardEnumStartByRank(ctx(), task, 0, 0, 10), 0u);  // no spec
  LeaderboardEnumAddSpec(ctx(), task, 7, ColumnList({1}), 1);
  EXPECT_EQ(LeaderboardEnumStartByRank(ctx(), task, 0, 0, 0), 0u);  // no rows wanted
  ASSERT_EQ(LeaderboardEnumStartByRank(ctx(), task, 0, 0, 10), 1u);
  EXPECT_EQ(first, 1u);  // rank 0 asks for rank 1
  const uint32_t rows = Rows(3), total = Block(4);
  // The recorded platform has already completed the request, but rows stay withheld until a poll
  // has seen it.
  EXPECT_EQ(LeaderboardEnumCopyRows(ctx(), task, 7, rows, 3, total), 0u);  // still running
  EXPECT_EQ(Poll(), 0u);
  ASSERT_EQ(LeaderboardEnumCopyRows(ctx(), task, 7, rows, 3, total), 3u);
  EXPECT_EQ(memory().Read<uint32_t>(total), 40u);
  EXPECT_EQ(Row(rows, 2)->rank, 3u);
  EXPECT_EQ(LeaderboardEnumCopyRows(ctx(), task, 8, rows, 3, total), 0u);
  // An unknown view also overwrites the total, so the 40 from the call before can't be taken for
  // its answer.
  EXPECT_EQ(memory().Read<uint32_t>(total), 0u);

  // Around a player; a failed enumeration releases the page.
  const uint32_t xuid = Block(8);
  memory().Write<uint64_t>(xuid, 0xE5);
  // Makes the enumeration end with an error. The task still holds the first page at this point,
  // and after the failed poll both page and handle must be 0.
  result = 5;
  ASSERT_EQ(LeaderboardEnumStartByXuid(ctx(), task, 0, xuid, 10), 1u);
  EXPECT_EQ(first, 0xE5u);
  EXPECT_EQ(Poll(), 1u);
  EXPECT_EQ(memory().View<LeaderboardEnumTask>(task)->page, 0u);
  EXPECT_EQ(memory().View<LeaderboardEnumTask>(task)->handle, 0u);
  EXPECT_EQ(LeaderboardEnumCopyRows(ctx(), task, 7, rows, 3, total), 0u);
  EXPECT_GE(log.count("close"), 2u);
}

// --- statistics read -----------------------------------------------------------------------

class StatsReadTest : public OnlineTest {
 protected:
  StatsReadTest() {
    task = Block(sizeof(StatsReadTask));
    StatsReadTaskConstruct(ctx(), task);
    StatsReadTaskInit(ctx(), task);
    page.push_back({7, 1, {{0xE1, 1, 500, "one", {}}}});
    // The platform function is called twice for a read. With no buffer in r9 it reports the size
    // needed, and with one it lays the page and stays pending until the test completes `block`.
    Record(addr::kLiveReadStats, "read", [this](rex::PPCContext& c) {
      if (c.r[9] == 0) {
        log.Add("size query");
        c.memory->Write<uint32_t>(uint32_t(c.r[8]), size_answer);
        c.r[3] = query_answer;
        return;
      }
      LayPage(uint32_t(c.r[9]), page);
      Pend(uint32_t(c.r[10]));
      block = uint32_t(c.r[10]);
      c.r[3] = kOnlinePending;
    });
    RecordCancel();
  }
  uint32_t Xuids(uint32_t count) {
    const uint32_t x = Block(8 * count);
    for (uint32_t i = 0; i < count; ++i) memory().Write<uint64_t>(x + 8 * i, 0xE1 + i);
    return x;
  }
  const StatsReadTask* T() { return memory().View<StatsReadTask>(task); }

  uint32_t task = 0, block = 0;
  // Has to match the page set up in the constructor, since the task allocates this many bytes and
  // the recorded read then lays that page into them.
  uint32_t size_answer = PageBytes({{7, 1, {{0xE1, 1, 500, "one", {}}}}});
  uint32_t query_answer = kOnlineBufferTooSmall;
  std::vector<PageView> page;
};

TEST_F(StatsReadTest, PlayerListsAreTakenWholeOrNotAtAll) {
  EXPECT_EQ(StatsReadTaskSetXuids(ctx(), task, Xuids(101), 101), 1u);
  // 101 players is the limit. A longer list is refused whole, not cut, and the 101 set before
  // stay.
  EXPECT_EQ(StatsReadTaskSetXuids(ctx(), task, Xuids(102), 102), 0u);
  EXPECT_EQ(T()->xuidCount, 101u);
  ASSERT_EQ(StatsReadTaskSetXuids(ctx(), task, Xuids(1), 1), 1u);
  StatsReadTaskAddSpec(ctx(), task, 7, ColumnList({}), 1);
  ASSERT_EQ(StatsReadTaskStart(ctx(), task, 0), 1u);
  // While a read is running its inputs are locked: neither players nor specs are taken, and the
  // count stays at 1.
  EXPECT_EQ(StatsReadTaskSetXuids(ctx(), task, Xuids(2), 2), 0u);
  EXPECT_EQ(StatsReadTaskAddSpec(ctx(), task, 8, ColumnList({}), 0), 0u);
  EXPECT_EQ(T()->xuidCount, 1u);
}

TEST_F(StatsReadTest, StartAsksTheSizeThenReads) {
  StatsReadTaskSetXuids(ctx(), task, Xuids(1), 1);
  StatsReadTaskAddSpec(ctx(), task, 7, ColumnList({}), 1);
  // The size query is expected to fail with "buffer too small". An answer of 0 gives no usable
  // size, so the start is refused and must leave no allocation behind.
  query_answer = 0;
  const uint64_t before = memory().heap().live_bytes();
  EXPECT_EQ(StatsReadTaskStart(ctx(), task, 0), 0u);
  EXPECT_EQ(memory().heap().live_bytes(), before);
  EXPECT_EQ(T()->buffer, 0u);

  query_answer = kOnlineBufferTooSmall;
  ASSERT_EQ(StatsReadTaskStart(ctx(), task, 0), 1u);
  const uint64_t with_one = memory().heap().live_bytes();
  log.Clear();
  ASSERT_EQ(StatsReadTaskStart(ctx(), task, 0), 1u);
  // The old read is cancelled before the new one asks for its size. The unchanged heap figure
  // shows that the first buffer was released and not kept beside the second.
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"cancel", "read", "size query", "read"}));
  EXPECT_EQ(memory().heap().live_bytes(), with_one);

  const uint32_t rows = Rows(2), failed = Block(4);
  Complete(block, 0);
  ASSERT_EQ(StatsReadTaskPoll(ctx(), task, failed), 1u);
  EXPECT_EQ(memory().Read<uint8_t>(failed), 0u);
  EXPECT_EQ(StatsReadTaskCopyRows(ctx(), task, 9, rows, 2), 0u);
  ASSERT_EQ(StatsReadTaskCopyRows(ctx(), task, 7, rows, 2), 1u);
  EXPECT_EQ(Row(rows, 0)->rating, 500);
  EXPECT_EQ(std::string(Row(rows, 0)->name), "one");
}

}  // namespace
}  // namespace zt::guest::testing
