// The sort key array: growth, reserve, and the radix sort's passes,
// stability and unsigned order; a scratch that cannot grow leaves the
// records where they are.
#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "game/guest/render/sort_keys.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using render::RadixSortScratch;
using render::SortKeyArray;
using render::SortKeyRecord;

class SortKeysTest : public CoreTest {
 protected:
  SortKeysTest() {
    array = Block(sizeof(SortKeyArray));
    scratch = Block(sizeof(RadixSortScratch));
    record = Block(sizeof(SortKeyRecord));
    render::SortKeyArrayInit(ctx(), array, 0);
  }
  SortKeyArray& A() { return *memory().View<SortKeyArray>(array); }
  RadixSortScratch& S() { return *memory().View<RadixSortScratch>(scratch); }
  void Push(uint32_t value, uint32_t key) {
    *memory().View<SortKeyRecord>(record) = SortKeyRecord{value, key};
    render::SortKeyArrayPush(ctx(), array, record);
  }
  std::vector<std::pair<uint32_t, uint32_t>> Records() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    const SortKeyRecord* r = memory().View<SortKeyRecord>(A().data);
    for (int32_t i = 0; i < A().count; ++i) out.emplace_back(r[i].value, r[i].key);
    return out;
  }
  void Sort() { render::SortKeyArrayRadixSort(ctx(), scratch, array); }

  uint32_t array = 0, scratch = 0, record = 0;
};

TEST_F(SortKeysTest, PushGrowsToTwiceTheCountPlusOne) {
  std::vector<int32_t> capacities;
  for (uint32_t i = 0; i < 8; ++i) {
    Push(i, 100 - i);
    capacities.push_back(A().capacity);
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{1, 3, 3, 7, 7, 7, 7, 15}));
  EXPECT_EQ(A().count, 8);
  EXPECT_EQ(Records()[7], (std::pair<uint32_t, uint32_t>{7, 93}));
  // A record that lies in the array's own storage is read before it moves.
  while (A().count < A().capacity) Push(0, 0);
  render::SortKeyArrayPush(ctx(), array, A().data + 8 * 2);
  EXPECT_EQ(A().capacity, 31);
  EXPECT_EQ(Records().back(), (std::pair<uint32_t, uint32_t>{2, 98}));
}

TEST_F(SortKeysTest, ReserveGrowsOnlyAndKeepsWhatItIsTold) {
  for (uint32_t i = 0; i < 3; ++i) Push(i, i);
  const uint32_t data = A().data;
  for (int32_t n : {3, 2, 1}) {
    EXPECT_EQ(render::SortKeyArrayReserve(ctx(), array, n, 3), 1u) << n;
    EXPECT_EQ(A().data, data);
    EXPECT_EQ(A().capacity, 3);
  }
  EXPECT_EQ(render::SortKeyArrayReserve(ctx(), array, 10, 2), 1u);
  EXPECT_EQ(A().capacity, 10);
  EXPECT_EQ(A().count, 3) << "Reserve never changes the count";
  EXPECT_EQ(Records()[1], (std::pair<uint32_t, uint32_t>{1, 1}));
  // Beyond 32-bit sizes, and a size the heap cannot give: refused, nothing changes.
  const uint32_t grown = A().data;
  for (int32_t n : {0x20000000, 0x1FFFFFFF}) {
    EXPECT_EQ(render::SortKeyArrayReserve(ctx(), array, n, 3), 0u) << n;
    EXPECT_EQ(A().data, grown);
    EXPECT_EQ(A().capacity, 10);
    EXPECT_EQ(A().count, 3);
  }
  // Nothing or less: the storage goes.
  A().count = 0;
  EXPECT_EQ(render::SortKeyArrayReserve(ctx(), array, 0, 0), 1u);
  EXPECT_EQ(A().data, 0u);
  EXPECT_EQ(A().capacity, 0);
}

TEST_F(SortKeysTest, AnEmptyArrayIsLeftUntouched) {
  memory().Fill(scratch, 0xAB, sizeof(RadixSortScratch));
  Sort();
  EXPECT_EQ(uint32_t(S().counters[0][0]), 0xABABABABu) << "the counters are not even cleared";
  EXPECT_EQ(S().buffer.data, 0xABABABABu);
}

TEST_F(SortKeysTest, PassesOnSharedBytesAreSkipped) {
  // One key for all: every pass skipped, the array keeps its own storage.
  for (uint32_t i = 0; i < 5; ++i) Push(i, 0x12345678);
  uint32_t data = A().data;
  Sort();
  EXPECT_EQ(A().data, data);
  EXPECT_EQ(Records()[4], (std::pair<uint32_t, uint32_t>{4, 0x12345678}));
  // Keys that differ only in the top byte: one pass, one exchange.
  render::SortKeyArrayInit(ctx(), array, 0);
  Push(0, 0x03000000), Push(1, 0x01000000), Push(2, 0x02000000);
  data = A().data;
  Sort();
  EXPECT_NE(A().data, data);
  EXPECT_EQ(S().buffer.data, data) << "the scratch keeps the former storage";
  EXPECT_EQ(Records(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0x01000000}, {2, 0x02000000}, {0, 0x03000000}}));
}

TEST_F(SortKeysTest, SortIsStableAndUnsigned) {
  std::mt19937 rng(7);
  std::vector<std::pair<uint32_t, uint32_t>> expected;
  const uint32_t special[] = {0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0, 0x80000000};
  for (uint32_t i = 0; i < 600; ++i) {
    const uint32_t key = i < 5 ? special[i] : (rng() % 4 == 0 ? 0x00010203u : rng());
    expected.emplace_back(i, key);
    Push(i, key);
  }
  std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.second < b.second; });
  Sort();
  EXPECT_EQ(Records(), expected);
  // The scratch serves the next sort as well.
  Push(1000, 1);
  expected.emplace_back(1000, 1);
  std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.second < b.second; });
  Sort();
  EXPECT_EQ(Records(), expected);
}

// What a sort leaves in the scratch: the four byte tables, the cursors of
// the last executed pass (each byte value's end in the output) and, in the
// other buffer, the output of the pass before it. Keys here differ in
// bytes 0 and 2 only: passes 0 and 2 run, and after two exchanges the
// array is back in its own storage.
TEST_F(SortKeysTest, TheScratchKeepsTheCountsCursorsAndThePassBefore) {
  std::mt19937 rng(3);
  std::vector<std::pair<uint32_t, uint32_t>> records;
  for (uint32_t i = 0; i < 300; ++i) {
    const uint32_t key = 0x12003400u | (rng() % 7) << 16 | (rng() % 200);
    records.emplace_back(i, key);
    Push(i, key);
  }
  const uint32_t own = A().data;
  Sort();
  auto by_byte = [&](int p) {
    auto out = records;
    std::stable_sort(out.begin(), out.end(), [p](auto& a, auto& b) {
      return (a.second >> (8 * p) & 0xFF) < (b.second >> (8 * p) & 0xFF);
    });
    return out;
  };
  std::vector<std::pair<uint32_t, uint32_t>> sorted = by_byte(0);
  std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return (a.second >> 16 & 0xFF) < (b.second >> 16 & 0xFF); });
  EXPECT_EQ(Records(), sorted);
  EXPECT_EQ(A().data, own);
  const std::vector<std::pair<uint32_t, uint32_t>> first_pass = by_byte(0);
  const SortKeyRecord* other = memory().View<SortKeyRecord>(S().buffer.data);
  EXPECT_EQ(S().buffer.count, 300);
  for (uint32_t i = 0; i < 300; ++i) {
    ASSERT_EQ(std::make_pair(uint32_t(other[i].value), uint32_t(other[i].key)), first_pass[i]) << i;
  }
  uint32_t end = 0;
  for (uint32_t v = 0; v < 256; ++v) {
    uint32_t tally[4] = {};
    for (const auto& r : records) {
      for (int p = 0; p < 4; ++p) tally[p] += (r.second >> (8 * p) & 0xFF) == v ? 1 : 0;
    }
    for (int p = 0; p < 4; ++p) ASSERT_EQ(uint32_t(S().counters[p][v]), tally[p]) << p << " " << v;
    end += tally[2];
    ASSERT_EQ(uint32_t(S().cursors[v]), own + 8 * end) << v;
  }
}

TEST_F(SortKeysTest, AScratchThatCannotGrowLeavesTheRecordsInPlace) {
  for (uint32_t i = 0; i < 40; ++i) Push(i, 40 - i);
  const auto before = Records();
  // Take every block the heap has left.
  std::vector<uint32_t> taken;
  for (uint32_t size = 0x10000000; size >= 16;) {
    const uint32_t block = memory().heap().Allocate(size);
    if (block != 0) {
      taken.push_back(block);
    } else {
      size /= 2;
    }
  }
  Sort();
  for (uint32_t block : taken) memory().heap().Free(block);
  EXPECT_EQ(Records(), before);
  EXPECT_LE(S().buffer.count, S().buffer.capacity);
  // With room again the same scratch sorts.
  Sort();
  EXPECT_EQ(Records().front(), (std::pair<uint32_t, uint32_t>{39, 1}));
}

}  // namespace
}  // namespace zt::guest::testing
