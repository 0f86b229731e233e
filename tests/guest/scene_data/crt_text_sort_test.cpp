// The console C runtime's sort, bounded compare, character classes and
// bounded formatter.
#include <vector>

#include "console/crt/format.h"
#include "console/crt/text_sort_math.h"
#include "console/sys/memory_status.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/ppc/function_table.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

class CrtTest : public CoreTest {
 protected:
  uint32_t Words(const std::vector<uint32_t>& v) {
    const uint32_t a = Block(uint32_t(4 * v.size() + 4));
    for (size_t i = 0; i < v.size(); ++i) memory().Write<uint32_t>(a + uint32_t(4 * i), v[i]);
    return a;
  }
  std::vector<uint32_t> Read(uint32_t a, size_t n) {
    std::vector<uint32_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = memory().Read<uint32_t>(a + uint32_t(4 * i));
    return v;
  }
  uint32_t Str(std::string_view s) {
    const uint32_t a = Block(uint32_t(s.size() + 1));
    memory().WriteCString(a, s);
    return a;
  }
};

TEST_F(CrtTest, QsortOrdersThroughTheTablesComparatorAndKeepsEqualElementsInOrder) {
  // Compares the high half-words only; the low half tells equal keys apart.
  constexpr uint32_t kComparator = image::kChosenBase + 0xFFF00;
  int calls = 0;
  Record(kComparator, "compare", [&](rex::PPCContext& c) {
    ++calls;
    const int32_t a = int32_t(memory().Read<uint32_t>(uint32_t(c.r[3])) >> 16);
    const int32_t b = int32_t(memory().Read<uint32_t>(uint32_t(c.r[4])) >> 16);
    c.r[3] = uint64_t(int64_t(a - b));
  });
  const uint32_t a = Words({0x30001, 0x10001, 0x30002, 0x20001, 0x10002, 0x30003});
  console::CrtQsort(ctx(), a, 6, 4, kComparator);
  EXPECT_EQ(Read(a, 6), (std::vector<uint32_t>{0x10001, 0x10002, 0x20001, 0x30001, 0x30002, 0x30003}));
  EXPECT_GT(calls, 0);
  calls = 0;
  console::CrtQsort(ctx(), a, 1, 4, kComparator);
  EXPECT_EQ(calls, 0);
}

TEST_F(CrtTest, BoundedCompareFoldsCaseAndStopsAtTheCountOrTheEnd) {
  const uint32_t lamp = Str("LAMP"), lamppost = Str("lamppost_3"), lam = Str("lam"), lump = Str("lump");
  EXPECT_EQ(console::CrtCompareNoCaseN(ctx(), lamppost, lamp, 4), 0);
  EXPECT_NE(console::CrtCompareNoCaseN(ctx(), lam, lamp, 4), 0);  // a strict prefix does not match
  EXPECT_LT(console::CrtCompareNoCaseN(ctx(), lamp, lump, 4), 0);
  EXPECT_EQ(console::CrtCompareNoCaseN(ctx(), lamp, lump, 1), 0);
  EXPECT_EQ(console::CrtCompareNoCaseN(ctx(), lamp, lump, 0), 0);
}

TEST_F(CrtTest, CharacterClassesAndUpperCase) {
  constexpr uint32_t kWord = 0x107;
  for (char c : std::string("azAZ09")) EXPECT_NE(console::CrtWideCharClass(ctx(), uint8_t(c), kWord), 0u) << c;
  for (char c : std::string(" ._-/\t")) EXPECT_EQ(console::CrtWideCharClass(ctx(), uint8_t(c), kWord), 0u) << c;
  EXPECT_EQ(console::CrtWideCharClass(ctx(), 0xE9, kWord), 0u);
  EXPECT_EQ(console::CrtWideCharClass(ctx(), 'q', console::kCharUpper), 0u);
  EXPECT_EQ(console::CrtToupper(ctx(), 'q'), 'Q');
  EXPECT_EQ(console::CrtToupper(ctx(), '_'), '_');
  EXPECT_EQ(console::CrtFloor(ctx(), -1.5), -2.0);
  EXPECT_EQ(console::CrtSqrt(ctx(), 16.0), 4.0);
}

TEST_F(CrtTest, BoundedFormatterCutsToTheBufferAndAlwaysTerminates) {
  const uint32_t buffer = Block(16), format = Str("%s"), name = Str("a_long_texture_name");
  const console::FormatValue value{false, name, 0};
  console::ValueArgs args(std::span(&value, 1));
  EXPECT_EQ(console::CrtFormatWithEngineB(ctx(), buffer, 8, 0xFFFFFFFF, format, args), -1);
  EXPECT_EQ(Text(buffer), "a_long_");
  console::ValueArgs again(std::span(&value, 1));
  EXPECT_EQ(console::CrtFormatWithEngineB(ctx(), buffer, 16, 3, format, again), -1);
  EXPECT_EQ(Text(buffer), "a_l");
  const uint32_t shorter = Str("sky");
  const console::FormatValue sky{false, shorter, 0};
  console::ValueArgs fits(std::span(&sky, 1));
  EXPECT_EQ(console::CrtFormatWithEngineB(ctx(), buffer, 16, 0xFFFFFFFF, format, fits), 3);
  EXPECT_EQ(Text(buffer), "sky");
}

TEST_F(CrtTest, MemoryStatusReportsTheConsolesMemoryLessTheHeapInUse) {
  const uint32_t status = Block(sizeof(console::SysMemoryStatus));
  Block(1 << 20);
  console::SysGlobalMemoryStatus(ctx(), status);
  const auto* s = memory().View<console::SysMemoryStatus>(status);
  EXPECT_EQ(s->length, 32u);
  EXPECT_EQ(s->totalPhysical, console::kConsolePhysicalBytes);
  EXPECT_EQ(uint64_t(s->availablePhysical), console::kConsolePhysicalBytes - memory().heap().live_bytes());
}

}  // namespace
}  // namespace zt::guest::testing
