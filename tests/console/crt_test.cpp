// The console C runtime: heap operators, the platform's string and list,
// rand, text to number, comparisons, bounded formatting and the exit list.
#include <cmath>
#include <thread>
#include <vector>

#include "console/crt/format.h"
#include "console/crt/platform_list.h"
#include "console/crt/platform_string.h"
#include "console/crt/runtime_library.h"
#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/ui/message_box.h"
#include "tests/console/console_fixture.h"

namespace zt::console::testing {
namespace {

using rex::Call;

using CrtTest = ConsoleTest;

// Sizes on both sides of 16 check that an odd size does not cost the alignment, and size 0 must
// still give a real block. The counted array then shows what deleting relies on: its count is read
// back from memory, not passed in.
TEST_F(CrtTest, HeapBlocksAreAlignedAndCountedArraysKeepTheirCount) {
  for (uint32_t size : {0u, 1u, 15u, 16u, 17u, 4096u, 100000u}) {
    uint32_t block = Call<uint32_t>(ctx, addr::kOperatorNew, size);
    EXPECT_NE(block, 0u) << size;
    EXPECT_EQ(block % 16, 0u) << size;
    Call(ctx, addr::kOperatorDelete, block);
  }
  uint32_t raw = Call<uint32_t>(ctx, addr::kOperatorNewArray, 512u);
  EXPECT_EQ(raw % 16, 0u);
  Call(ctx, addr::kOperatorDeleteArray, raw);
  // The elements stay on a 16-byte boundary with the count 4 bytes in front of them, so they
  // cannot simply follow a count placed at an aligned block start; padding has to lie before it.
  uint32_t array = NewCountedArray(ctx, 7, 28);
  EXPECT_EQ(array % 16, 0u);
  EXPECT_EQ(CountedArrayCount(ctx, array), 7u);
  EXPECT_EQ(memory.Read<uint32_t>(array - 4), 7u) << "the count lies just before the first element";
  // Sampled while the array is live, so the drop by exactly one shows that deleting finds the
  // block from the element address.
  uint64_t live = memory.heap().live_blocks();
  DeleteCountedArray(ctx, array);
  EXPECT_EQ(memory.heap().live_blocks(), live - 1);
  OperatorDelete(ctx, 0);  // ignored
}

TEST_F(CrtTest, AnExhaustedHeapEndsTheGameInsteadOfAnsweringNull) {
  std::vector<uint32_t> asked;
  platform().set_out_of_memory_handler([&](uint32_t size) { asked.push_back(size); });
  // With the handler (tests), the asking thread ends; without it the process does.
  EXPECT_THROW(OperatorNew(ctx, 0xFFFFFF00u), rex::kernel::ThreadExit);
  // 0x10000000 elements of 64 bytes are 2^34 bytes, which wraps to 0 in 32 bits. The size has to
  // saturate to 0xFFFFFFFF, as the recorded list shows, or a tiny block would pass for a huge
  // array.
  EXPECT_THROW(NewCountedArray(ctx, 0x10000000u, 64), rex::kernel::ThreadExit);
  EXPECT_EQ(asked, (std::vector<uint32_t>{0xFFFFFF00u, 0xFFFFFFFFu}));
  // The statement runs in a child process, so dropping the handler there leaves this process's
  // handlers as they are. The message box handler answers at once, since a real box would wait for
  // a click.
  EXPECT_EXIT(
      {
        platform().set_out_of_memory_handler(nullptr);
        rex::ui::SetMessageBoxHandler([](const rex::ui::MessageBoxRequest&) { return rex::ui::MessageBoxAnswer::kOk; });
        OperatorNew(ctx, 0xFFFFFF00u);
      },
      ::testing::ExitedWithCode(1), "");
}

// Layout checked here: text or its address at +4, length at +20, capacity at +24. Fifteen
// characters and the terminator fill the 16 bytes from +4 to +19; one more forces the heap, and a
// capacity above 15 marks that state.
TEST_F(CrtTest, StringMovesToTheHeapPastFifteenCharacters) {
  uint32_t s = Block(sizeof(PlatformString));
  uint32_t part = Block(sizeof(PlatformString));
  StringInit(ctx, s);
  EXPECT_EQ(memory.Read<uint32_t>(s + 24), 15u);
  EXPECT_EQ(StringRead(memory, s), "");
  const std::string fifteen(15, 'a'), sixteen(16, 'b');

  StringAssign(ctx, s, fifteen);
  EXPECT_EQ(memory.Read<uint32_t>(s + 24), 15u);
  EXPECT_EQ(memory.Read<uint32_t>(s + 20), 15u);
  EXPECT_EQ(StringText(memory, s), s + 4) << "fifteen characters stay in place";
  EXPECT_EQ(memory.ReadCString(s + 4, 16), fifteen);

  // Taken while the text is still in place, so the later comparisons count just the heap text.
  uint64_t live = memory.heap().live_blocks();
  StringAssign(ctx, s, sixteen);
  EXPECT_GT(memory.Read<uint32_t>(s + 24), 15u);
  EXPECT_EQ(memory.Read<uint32_t>(s + 20), 16u);
  uint32_t text = memory.Read<uint32_t>(s + 4);
  EXPECT_EQ(StringText(memory, s), text) << "sixteen go to the heap, its address at +4";
  EXPECT_EQ(memory.ReadCString(text, 17), sixteen);
  EXPECT_EQ(memory.heap().live_blocks(), live + 1);

  StringAppend(ctx, s, "-tail");
  EXPECT_EQ(StringRead(memory, s), sixteen + "-tail");
  // Sixteen b's take indexes 0 to 15 and the dash 16, so "tail" begins at 17. Taking two
  // characters from there gives "ta".
  EXPECT_EQ(StringFind(memory, s, "tail"), 17u);
  EXPECT_EQ(StringFind(memory, s, "none"), kStringNpos);
  StringInit(ctx, part);
  StringAssignPart(ctx, part, s, 17, 2);
  EXPECT_EQ(StringRead(memory, part), "ta");
  EXPECT_EQ(StringCompare(memory, part, "ta"), 0);
  EXPECT_LT(StringCompare(memory, part, "tb"), 0);

  StringDestroy(ctx, s);
  EXPECT_EQ(memory.heap().live_blocks(), live) << "the heap text is freed";
  // Destroying puts the capacity back to the in-place value, so the record reads as an empty
  // string and not through a freed address.
  EXPECT_EQ(memory.Read<uint32_t>(s + 24), 15u);
  EXPECT_EQ(StringRead(memory, s), "");
}

TEST_F(CrtTest, ListKeepsOrderAndFreesItsNodes) {
  uint32_t list = Block(sizeof(PlatformList));
  // Taken before ListInit, so the last comparison covers whatever the list allocates from its
  // set-up on.
  uint64_t live = memory.heap().live_blocks();
  ListInit(ctx, list);
  ListPushBack(ctx, list, 2);
  ListPushBack(ctx, list, 3);
  uint32_t one = ListPushFront(ctx, list, 1);
  CrtListInsertNode(ctx, list, ListNext(memory, one), 9);  // before the 2
  EXPECT_EQ(ListValues(memory, list), (std::vector<uint32_t>{1, 9, 2, 3}));
  EXPECT_EQ(ListSize(memory, list), 4u);
  // Erasing answers the node that followed: the 9 goes, and the answer is the 2.
  uint32_t after = CrtListErase(ctx, list, ListNext(memory, one));
  EXPECT_EQ(ListValue(memory, after), 2u);
  EXPECT_EQ(ListValues(memory, list), (std::vector<uint32_t>{1, 2, 3}));
  // The back link is read straight from memory, because an insert or erase could leave the forward
  // order right and this link wrong.
  uint32_t head = memory.Read<uint32_t>(list + 4);
  EXPECT_EQ(ListValue(memory, memory.Read<uint32_t>(head + 4)), 3u) << "the head's prev is the last node";
  // The list is now 1, 2, 3, 2, so erasing every 2 has to take one from the middle and one from
  // the very end.
  ListPushBack(ctx, list, 2);
  ListEraseAll(ctx, list, 2);
  EXPECT_EQ(ListValues(memory, list), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(ListSize(memory, list), 2u);
  ListDestroy(ctx, list);
  EXPECT_EQ(memory.Read<uint32_t>(list + 4), 0u);
  EXPECT_EQ(memory.heap().live_blocks(), live);
}

TEST_F(CrtTest, RandIsThePlatformSequencePerThread) {
  const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  std::vector<int32_t> other;
  // Joined before this thread draws, so the two never use ctx at once. If they shared one state,
  // the first value below would be 26500, the fourth, and not 41.
  std::thread t([&] {
    for (int i = 0; i < 3; ++i) other.push_back(CrtRand(ctx));
  });
  t.join();
  for (int32_t e : expected) EXPECT_EQ(Call<int32_t>(ctx, addr::kCrtRand), e);
  EXPECT_EQ(other, (std::vector<int32_t>{41, 18467, 6334})) << "each thread has its own sequence";
  // Seed 1 restarts the sequence at 41, the value an unseeded thread also begins with.
  CrtSrand(ctx, 1);
  EXPECT_EQ(CrtRand(ctx), 41);
}

TEST_F(CrtTest, TextToNumber) {
  struct Case {
    const char* text;
    int32_t integer;
    double real;
  };
  // Parsing skips blanks, takes one sign and stops at the first character that does not fit:
  // "3.75e2x" is 3 as an integer but 375 as a real, and a second sign gives 0. Integers too large
  // clamp to the highest value. The lowest is written as a subtraction because 2147483648 alone
  // does not fit an int.
  const Case cases[] = {
      {"42", 42, 42.0},
      {"  -17abc", -17, -17.0},
      {"\t+8", 8, 8.0},
      {"abc", 0, 0.0},
      {"", 0, 0.0},
      {"3.75e2x", 3, 375.0},
      {".5", 0, 0.5},
      {"--1", 0, 0.0},
      {"99999999999", 2147483647, 99999999999.0},
      {"-2147483648", -2147483647 - 1, -2147483648.0},
  };
  for (const Case& c : cases) {
    uint32_t text = Text(c.text);
    EXPECT_EQ(Call<int32_t>(ctx, addr::kCrtAtoi, text), c.integer) << c.text;
    EXPECT_DOUBLE_EQ(Call<double>(ctx, addr::kCrtAtof, text), c.real) << c.text;
  }
}

TEST_F(CrtTest, Comparisons) {
  EXPECT_EQ(CrtStrncmp(ctx, Text("Track_1"), Text("Track_2"), 6), 0);
  EXPECT_LT(CrtStrncmp(ctx, Text("Track_1"), Text("Track_2"), 7), 0);
  // 0xE9 is 233 unsigned, above 'a' at 97; as a signed char it would be -23 and turn the order
  // round.
  EXPECT_GT(CrtStrncmp(ctx, Text("\xE9"), Text("a"), 1), 0) << "bytes compare unsigned";
  EXPECT_EQ(CrtStrncmp(ctx, Text("ab"), Text("ab"), 10), 0) << "stops at the terminator";
  auto wide = [&](std::u16string_view s) {
    // The two extra bytes are for the terminator, which the loop does not write: the helper counts
    // on Block giving zeroed memory.
    uint32_t a = Block(uint32_t(2 * s.size() + 2));
    for (size_t i = 0; i < s.size(); ++i) memory.Write<uint16_t>(a + uint32_t(2 * i), s[i]);
    return a;
  };
  EXPECT_EQ(Call<int32_t>(ctx, addr::kCrtWcscmp, wide(u"Pack"), wide(u"Pack")), 0);
  EXPECT_LT(CrtWcscmp(ctx, wide(u"Pack"), wide(u"Packs")), 0);
  // 0x0100 against 0x7A: a comparison of the low bytes alone would see 0 and answer the opposite.
  EXPECT_GT(CrtWcscmp(ctx, wide(u"\u0100"), wide(u"z")), 0);
}

TEST_F(CrtTest, SnprintfBounds) {
  struct Case {
    uint32_t count;
    int32_t result;
    const char* buffer;  // what the buffer holds afterwards (16 bytes of 'X' before)
  };
  const Case cases[] = {
      {16, 5, "ab-12"},             // fits with its terminator
      {6, 5, "ab-12"},
      {5, 5, "ab-12XXXXXXXXXXX"},  // exactly fits: no terminator
      {3, -1, "ab-XXXXXXXXXXXXX"}, // cut
      {0, -1, "XXXXXXXXXXXXXXXX"},
  };
  uint32_t format = Text("%s-%d");
  for (const Case& c : cases) {
    // Sixteen bytes are filled and the seventeenth stays 0, so the read back ends there even when
    // no terminator was written.
    uint32_t buffer = Block(17);
    memory.Fill(buffer, 'X', 16);
    int32_t r = Call<int32_t>(ctx, addr::kCrtSnprintf, buffer, c.count, format, Text("ab"), 12u);
    EXPECT_EQ(r, c.result) << c.count;
    EXPECT_EQ(memory.ReadCString(buffer, 17), c.buffer) << c.count;
  }
  uint32_t buffer = Block(8);
  // Seven digits and the terminator fill the 8 bytes exactly. Eight digits leave no room for it,
  // and unlike the call above this one then empties the buffer, which still held the earlier text.
  EXPECT_EQ(Call<int32_t>(ctx, addr::kCrtSprintfS, buffer, 8u, Text("%d"), 1234567u), 7);
  EXPECT_EQ(memory.ReadCString(buffer), "1234567");
  EXPECT_EQ(Call<int32_t>(ctx, addr::kCrtSprintfS, buffer, 8u, Text("%d"), 12345678u), -1);
  EXPECT_EQ(memory.ReadCString(buffer), "") << "a text that does not fit leaves the buffer empty";
}

TEST_F(CrtTest, FormatConversions) {
  struct Case {
    const char* format;
    // Each value is a flag for real or integer, then the integer bits, then the double.
    std::vector<FormatValue> values;
    const char* text;
  };
  uint32_t name = Text("rocket");
  uint32_t wide = Block(8);
  memory.Write<uint16_t>(wide, u'\u00e9');
  // Short sizes keep the low bits: 0x18000 as %hd is 0x8000, so -32768, and 0x1FF as %hhu is 255.
  // A star takes its width or precision from the values, ahead of the value it shapes. %n adds no
  // text, and an unknown conversion is copied as written.
  const Case cases[] = {
      {"%5d|%-5d|%05d", {{false, 42}, {false, 42}, {false, uint64_t(-42)}}, "   42|42   |-0042"},
      {"%u %x %X %o", {{false, 0xFFFFFFFF}, {false, 255}, {false, 255}, {false, 8}}, "4294967295 ff FF 10"},
      {"%lld %I64x", {{false, uint64_t(-5)}, {false, 0x123456789ull}}, "-5 123456789"},
      {"%hd %hhu", {{false, 0x18000}, {false, 0x1FF}}, "-32768 255"},
      {"%.2f %e %g", {{true, 0, 3.14159}, {true, 0, 1500.0}, {true, 0, 0.0001}}, "3.14 1.500000e+03 0.0001"},
      {"%*d|%.*s", {{false, 4}, {false, 7}, {false, 3}, {false, name}}, "   7|roc"},
      {"%s %ls %p", {{false, name}, {false, wide}, {false, 0x82001000}}, "rocket \xC3\xA9 82001000"},
      {"%s", {{false, 0}}, "(null)"},
      {"100%% %c%n!", {{false, 'A'}, {false, 0x40000000}}, "100% A!"},
      {"%q", {}, "%q"},
  };
  for (const Case& c : cases) {
    ValueArgs args(c.values);
    EXPECT_EQ(FormatText(memory, c.format, args), c.text) << c.format;
  }
}

TEST_F(CrtTest, VariadicEntriesReadFloatsAndStackSlots) {
  // Eight integers fill r4..r10 and one stack slot; the float comes from f1.
  uint32_t buffer = Block(64);
  // The double stands between integers, so taking it from an integer slot would also shift the 6
  // and 7 behind it. The text is 5 + 1 + 3 + 1 + 2 = 12 characters.
  int32_t r = Call<int32_t>(ctx, addr::kCrtSnprintf, buffer, 64u, Text("%d%d%d%d%d %.1f %d%d"), 1u, 2u, 3u, 4u, 5u,
                            2.5, 6u, 7u);
  EXPECT_EQ(memory.ReadCString(buffer), "12345 2.5 67");
  EXPECT_EQ(r, 12);
}

// Globals, because the exit functions are plain functions called by address and cannot capture a
// test's locals.
uint32_t g_exit_order[3];
int g_exit_count = 0;
void ExitA(rex::PPCContext&, uint8_t*) { g_exit_order[g_exit_count++] = 1; }
void ExitB(rex::PPCContext&, uint8_t*) { g_exit_order[g_exit_count++] = 2; }
void ExitC(rex::PPCContext& c, uint8_t*) {
  g_exit_order[g_exit_count++] = 3;
  CrtAtexit(c, 0x82100200);  // added while the list runs: runs next
}

// B and then C are registered. C runs first and adds A, which is then the newest and runs before
// B: 3, 1, 2. A walk over a copy of the list taken at the start would miss A.
TEST_F(CrtTest, ExitListRunsLastFirst) {
  functions.Register(0x82100200, &ExitA);
  functions.Register(0x82100210, &ExitB);
  functions.Register(0x82100220, &ExitC);
  g_exit_count = 0;
  EXPECT_EQ(Call<int32_t>(ctx, addr::kCrtAtexit, 0x82100210u), 0);
  EXPECT_EQ(Call<int32_t>(ctx, addr::kCrtAtexit, 0x82100220u), 0);
  RunExitList(ctx);
  ASSERT_EQ(g_exit_count, 3);
  EXPECT_EQ(g_exit_order[0], 3u);
  EXPECT_EQ(g_exit_order[1], 1u);
  EXPECT_EQ(g_exit_order[2], 2u);
  // Entries leave the list as they run, so a second run would call nothing.
  EXPECT_EQ(platform().exit_function_count(), 0u);
}

TEST_F(CrtTest, MemoryFunctionsAnswerTheirDestination) {
  uint32_t a = Text("abcdef");
  // Four bytes move up by one inside the same text. A plain forward byte copy would read what it
  // had just written and give "aaaaaf".
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kCrtMemcpy, a + 1, a, 4u), a + 1);
  EXPECT_EQ(memory.ReadCString(a), "aabcdf") << "an overlapping copy keeps the source's bytes";
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kCrtMemset, a, int32_t('z'), 2u), a);
  EXPECT_EQ(memory.ReadCString(a), "zzbcdf");
}

}  // namespace
}  // namespace zt::console::testing
