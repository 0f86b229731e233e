#include "runtime/rex/memory/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/memory/guest_ptr.h"
#include "runtime/rex/memory/heap.h"

namespace rex {
namespace {

// A record laid out as the console lays it: natural alignment, explicit
// padding, big-endian fields.
struct SampleRecord {
  GuestPtr<uint32_t> class_table;  // +0
  uint8_t launched;                // +4
  uint8_t pad5[3];
  be<float> launch_time;           // +8
  be<int16_t> button;              // +12
  be<uint16_t> mask;               // +14
  be<double> due;                  // +16
  be<uint64_t> score;              // +24
};
static_assert(sizeof(SampleRecord) == 32);
static_assert(offsetof(SampleRecord, launch_time) == 8);
static_assert(offsetof(SampleRecord, button) == 12);
static_assert(offsetof(SampleRecord, due) == 16);
static_assert(offsetof(SampleRecord, score) == 24);

constexpr uint32_t kData = 0x82000000;

TEST(Memory, RecordFieldsAreBigEndianAtTheirOffsets) {
  Memory mem;
  ASSERT_TRUE(mem.Commit(kData, 0x1000));
  auto* rec = mem.View<SampleRecord>(kData);
  rec->class_table = 0x82001234;
  rec->launched = 1;
  rec->launch_time = 1.5f;
  rec->button = -2;
  rec->mask = 0x0102;
  rec->due = 2.0;
  rec->score = 0x0102030405060708ull;

  const uint8_t* raw = mem.Translate(kData, sizeof(SampleRecord));
  const std::vector<uint8_t> head(raw, raw + 16);
  EXPECT_EQ(head, (std::vector<uint8_t>{0x82, 0x00, 0x12, 0x34, 1, 0, 0, 0, 0x3F, 0xC0, 0, 0, 0xFF, 0xFE, 0x01, 0x02}));
  EXPECT_EQ(raw[16], 0x40);  // 2.0 = 0x4000000000000000
  EXPECT_EQ(raw[24], 0x01);
  EXPECT_EQ(raw[31], 0x08);

  // The same values through the plain accessors.
  EXPECT_EQ(mem.Read<uint32_t>(kData), 0x82001234u);
  EXPECT_EQ(mem.Read<float>(kData + 8), 1.5f);
  EXPECT_EQ(mem.Read<int16_t>(kData + 12), -2);
  EXPECT_EQ(mem.Read<uint64_t>(kData + 24), 0x0102030405060708ull);
  mem.Write<float>(kData + 8, -0.25f);
  EXPECT_EQ(float(rec->launch_time), -0.25f);
  EXPECT_EQ(rec->class_table.addr(), 0x82001234u);
}

TEST(Memory, BadAddressesAreReportedErrors) {
  Memory mem;
  ASSERT_TRUE(mem.Commit(kData, 0x2000));
  EXPECT_THROW(mem.Read<uint32_t>(0), GuestAccessError);                 // never committed
  EXPECT_THROW(mem.Read<uint32_t>(kData + 0x1FFE), GuestAccessError);    // runs off the end
  EXPECT_THROW(mem.Translate(0xFFFFFFFE, 4), GuestAccessError);          // past 4 GiB
  EXPECT_THROW(mem.View<SampleRecord>(kData + 4), GuestAccessError);     // misaligned record
  EXPECT_THROW(mem.AtomicLoad32(kData + 2), GuestAccessError);           // misaligned word
  mem.Decommit(kData + 0x1000, 0x1000);
  EXPECT_THROW(mem.Write<uint32_t>(kData + 0x1000, 1), GuestAccessError);
  EXPECT_NO_THROW(mem.Write<uint32_t>(kData + 0xFFC, 1));
  try {
    mem.Read<uint32_t>(0x1234);
    FAIL();
  } catch (const GuestAccessError& e) {
    EXPECT_EQ(e.address(), 0x1234u);
    EXPECT_NE(std::string(e.what()).find("0x00001234"), std::string::npos);
  }
}

TEST(Memory, HighRegionLandsOnePageFurtherOn) {
  Memory mem;
  ASSERT_TRUE(mem.Commit(0xDFFFF000, 0x2000));
  EXPECT_EQ(mem.Translate(0xDFFFF000), mem.base() + 0xDFFFF000ull);
  EXPECT_EQ(mem.Translate(0xE0000000), mem.base() + 0xE0001000ull);
  EXPECT_EQ(HostAddress(mem.base(), 0xE0000010), mem.base() + 0xE0001010ull);
  EXPECT_EQ(mem.GuestAddress(mem.base() + 0xE0001010ull), 0xE0000010u);
  EXPECT_THROW(mem.Translate(0xDFFFFFFC, 8), GuestAccessError);  // would be split in two
  // The very top of the space is reachable too.
  ASSERT_TRUE(mem.Commit(0xFFFFF000, 0x1000));
  mem.Write<uint32_t>(0xFFFFFFFC, 7);
  EXPECT_EQ(mem.Read<uint32_t>(0xFFFFFFFC), 7u);
  // A range that wraps past 4 GiB onto committed page 0 is still refused.
  ASSERT_TRUE(mem.Commit(0, 0x1000));
  EXPECT_THROW(mem.Translate(0xFFFFFFFE, 4), GuestAccessError);
  EXPECT_THROW(mem.Translate(0xFFFFF000, 0xFFFFFFFF), GuestAccessError);
  EXPECT_EQ(mem.Translate(0xFFFFFFFF, 0), mem.base() + 0xFFFFFFFFull + 0x1000);  // size 0 counts as 1
}

TEST(Memory, CommitKeepsContentsAndTextsStopAtTheirBounds) {
  Memory mem;
  ASSERT_TRUE(mem.Commit(kData, 0x1000));
  mem.WriteCString(kData + 0xFF0, "fireworks");
  ASSERT_TRUE(mem.Commit(kData, 0x3000));  // recommitting keeps what is there
  EXPECT_EQ(mem.ReadCString(kData + 0xFF0), "fireworks");
  EXPECT_EQ(mem.ReadCString(kData + 0xFF0, 4), "fire");
  mem.Fill(kData + 0x2FF8, 'x', 8);  // no terminator before uncommitted memory
  EXPECT_THROW(mem.ReadCString(kData + 0x2FF8), GuestAccessError);
  EXPECT_FALSE(mem.Commit(0xFFFFF000, 0x2000));  // wraps past 4 GiB
}

// Ranges over many pages: one page missing anywhere, or at either end of
// a run of whole words of the page map, makes the range uncommitted.
TEST(Memory, LongRangesAreCommittedOnlyWhenEveryPageIs) {
  constexpr uint32_t kPages = 200;
  for (uint32_t missing : {0u, 1u, 63u, 64u, 65u, 127u, 128u, 199u, kPages}) {
    Memory mem;
    ASSERT_TRUE(mem.Commit(kData, missing * 0x1000));
    if (missing + 1 < kPages) {
      ASSERT_TRUE(mem.Commit(kData + (missing + 1) * 0x1000, (kPages - missing - 1) * 0x1000));
    }
    const bool all = missing == kPages;
    EXPECT_EQ(mem.IsCommitted(kData, kPages * 0x1000), all) << missing;
    // Pages 1 to 198, starting and ending inside a page.
    EXPECT_EQ(mem.IsCommitted(kData + 0x1800, (kPages - 3) * 0x1000), all || missing == 0 || missing == kPages - 1)
        << missing;
  }
}

TEST(Memory, SharedWordUpdatesAreAtomic) {
  Memory mem;
  ASSERT_TRUE(mem.Commit(kData, 0x1000));
  constexpr uint32_t kSeed = kData + 0x10;
  constexpr uint32_t kCounter = kData + 0x20;
  mem.Write<uint32_t>(kSeed, 12345);
  auto draw = [](uint32_t x) { return (x + 99923u) * 72649u; };
  constexpr int kDraws = 20000;
  auto worker = [&] {
    for (int i = 0; i < kDraws; ++i) {
      mem.AtomicUpdate32(kSeed, draw);
      mem.AtomicAdd32(kCounter, 1);
    }
  };
  std::thread a(worker), b(worker);
  a.join();
  b.join();
  // Every draw applied the same step, so no lost update means the sequential result.
  uint32_t expected = 12345;
  for (int i = 0; i < 2 * kDraws; ++i) expected = draw(expected);
  EXPECT_EQ(mem.Read<uint32_t>(kSeed), expected);
  EXPECT_EQ(mem.AtomicLoad32(kCounter), uint32_t(2 * kDraws));
  uint32_t old = 5;
  EXPECT_FALSE(mem.AtomicCompareExchange32(kCounter, old, 9));
  EXPECT_EQ(old, uint32_t(2 * kDraws));
}

TEST(GuestHeap, BlocksAreAlignedDisjointAndReused) {
  Memory mem;
  GuestHeap& heap = mem.heap();
  std::vector<std::pair<uint32_t, uint32_t>> blocks;
  for (uint32_t size : {1u, 15u, 16u, 17u, 100u, 256u, 257u, 1000u, 4096u, 30000u, 40000u, 200000u}) {
    for (int copy = 0; copy < 3; ++copy) {
      uint32_t a = heap.Allocate(size);
      ASSERT_NE(a, 0u) << size;
      EXPECT_EQ(a % 16, 0u) << size;
      EXPECT_GE(heap.SizeOf(a), size);
      mem.Fill(a, uint8_t(blocks.size()), size);
      blocks.push_back({a, size});
    }
  }
  std::vector<std::pair<uint32_t, uint32_t>> sorted = blocks;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 1; i < sorted.size(); ++i) {
    EXPECT_GE(sorted[i].first, sorted[i - 1].first + sorted[i - 1].second);
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    auto [a, size] = blocks[i];
    EXPECT_EQ(mem.Read<uint8_t>(a), uint8_t(i));
    EXPECT_EQ(mem.Read<uint8_t>(a + size - 1), uint8_t(i));
  }
  uint64_t live = heap.live_blocks();
  heap.Free(blocks[0].first);
  EXPECT_EQ(heap.Allocate(blocks[0].second), blocks[0].first);  // a freed block serves the next
  EXPECT_EQ(heap.live_blocks(), live);
  for (auto [a, size] : blocks) heap.Free(a);
  EXPECT_EQ(heap.live_blocks(), 0u);
  EXPECT_EQ(heap.live_bytes(), 0u);
  EXPECT_THROW(mem.Read<uint8_t>(blocks.back().first), GuestAccessError);  // a large block gives its pages back
}

TEST(GuestHeap, BadFreesChangeNothing) {
  Memory mem;
  GuestHeap& heap = mem.heap();
  uint32_t a = heap.Allocate(48);
  uint32_t big = heap.Allocate(100000);
  for (uint32_t bad : {a + 16, a + 48, big + 16, kData, layout::kHeapBase + 0x1000000u}) heap.Free(bad);
  EXPECT_EQ(heap.live_blocks(), 2u);
  heap.Free(a);
  heap.Free(a);  // twice
  EXPECT_EQ(heap.live_blocks(), 1u);
  heap.Free(0);
  EXPECT_EQ(heap.Reallocate(a, 64), 0u);  // resizing a freed block
  EXPECT_EQ(heap.live_blocks(), 1u);
}

TEST(GuestHeap, CountedArraysAndResizing) {
  Memory mem;
  GuestHeap& heap = mem.heap();
  uint32_t array = heap.AllocateArray(10, 12);
  ASSERT_NE(array, 0u);
  EXPECT_EQ(array % 16, 0u);
  EXPECT_EQ(heap.ArrayCount(array), 10u);
  EXPECT_EQ(mem.Read<uint32_t>(array - 4), 10u);  // the count word before the first element
  mem.Fill(array, 0xAB, 120);
  EXPECT_EQ(heap.ArrayCount(array), 10u);
  heap.FreeArray(array);
  EXPECT_EQ(heap.live_blocks(), 0u);
  EXPECT_EQ(heap.AllocateArray(0x40000000, 16), 0u);  // too large: no block, no wrap-around

  uint32_t a = heap.Allocate(20);
  mem.WriteCString(a, "a small text");
  uint32_t b = heap.Reallocate(a, 5000);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(mem.ReadCString(b), "a small text");
  EXPECT_EQ(heap.Reallocate(b, 4000), b);  // shrinking a little keeps the block
  EXPECT_EQ(heap.Reallocate(b, 0), 0u);
  EXPECT_EQ(heap.live_blocks(), 0u);
}

TEST(PhysicalAndStacks, PageRangesWithGuards) {
  Memory mem;
  uint32_t p = mem.physical().Allocate(100, 0x10000);
  ASSERT_NE(p, 0u);
  EXPECT_EQ(p % 0x10000, 0u);
  EXPECT_GE(p, layout::kPhysicalBase);
  EXPECT_EQ(mem.Read<uint32_t>(p + 0xFFC), 0u);  // whole pages, zeroed
  mem.Write<uint32_t>(p, 1);
  EXPECT_TRUE(mem.physical().Free(p));
  EXPECT_FALSE(mem.physical().Free(p));
  EXPECT_EQ(mem.physical().Allocate(100, 0x10000), p);
  EXPECT_EQ(mem.Read<uint32_t>(p), 0u);  // fresh again

  GuestStackRange s = mem.stacks().Allocate(0);
  ASSERT_NE(s.low, 0u);
  EXPECT_EQ(s.high - s.low, StackAllocator::kDefaultSize);
  EXPECT_NO_THROW(mem.Write<uint32_t>(s.low, 1));
  EXPECT_THROW(mem.Write<uint32_t>(s.low - 4, 1), GuestAccessError);  // the guard page
  mem.stacks().Free(s);
  EXPECT_THROW(mem.Write<uint32_t>(s.low, 1), GuestAccessError);

  // Sizes the game passes that no stack can have are refused, never wrapped.
  for (uint32_t size : {0xFFFFFFFFu, 0xFFFFF001u, 0xFFFFF000u, layout::kStackSize}) {
    GuestStackRange bad = mem.stacks().Allocate(size);
    EXPECT_EQ(bad.low, 0u) << std::hex << size;
    EXPECT_EQ(bad.high, 0u) << std::hex << size;
  }
}

}  // namespace
}  // namespace rex
