/*
 * Checks how the game's debug prints travel from guest registers and memory to a "[game] " log
 * line. The fixture puts an empty function at the print's address, installs the overrides over it
 * and turns the flag on; a print then dispatches the guest call and collects the lines. The
 * counter in the empty function shows that the call still reaches it, whether or not a line is
 * logged. The last test calls the formatter directly, without dispatch or flag.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "game/guest/image_data.h"
#include "game/src/game_log.h"
#include "game/src/guest_overrides.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "tests/support/guest_env.h"

namespace ztr {
namespace {
namespace image = zt::guest::image;

constexpr uint32_t kFormat = 0x82001000;    // in the image's constant data
constexpr uint32_t kText = 0x82002000;      // a string argument in the image
constexpr uint32_t kWide = 0x82003000;      // a wide string argument
constexpr uint32_t kLateData = 0x82060000;  // past the constant data
constexpr uint32_t kHeap = 0x40000000;      // a string in the user range

int g_empty_calls = 0;
void EmptyPrint(rex::PPCContext&, uint8_t*) { ++g_empty_calls; }

class GameDebugLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::RegisterLogCategory("core");
    env_.CommitImage(0x00080000);
    ASSERT_TRUE(env_.memory().Commit(kHeap, 0x1000));
    g_empty_calls = 0;
    // The empty function goes in before the overrides, because the override passes each call on to
    // the function it replaces.
    env_.functions().Register(image::Read(image::kGameDebugPrint), &EmptyPrint);
    InstallGuestOverrides(env_.functions());
    ASSERT_TRUE(rex::cvar::SetFlagByName("game_debug_log", "true"));
  }
  // The flag belongs to the whole process, so it is turned off again for the tests that follow.
  void TearDown() override { rex::cvar::SetFlagByName("game_debug_log", "false"); }

  // The "[game] " lines that a print at `format` logs with `args` in r4 on.
  std::vector<std::string> PrintAt(uint32_t format, const std::vector<uint64_t>& args = {}) {
    rex::PPCContext& ctx = env_.ctx();
    ctx.r[3] = format;
    // Seven registers, r4 to r10, carry arguments. Those not given are zeroed, so no value is left
    // over from an earlier print.
    for (size_t i = 0; i < 7; ++i) ctx.r[4 + i] = i < args.size() ? args[i] : 0;
    rex::LogCapture capture;
    rex::Dispatch(ctx, image::Read(image::kGameDebugPrint));
    std::vector<std::string> lines;
    for (const rex::LoggedLine& l : capture.lines()) {
      if (l.message.rfind("[game] ", 0) == 0) lines.push_back(l.message.substr(7));
    }
    return lines;
  }
  std::vector<std::string> PrintText(const std::string& format, const std::vector<uint64_t>& args = {}) {
    env_.memory().WriteCString(kFormat, format);
    return PrintAt(kFormat, args);
  }

  zt::testing::GuestEnv env_;
};

TEST_F(GameDebugLogTest, FormatsTheReducedConversions) {
  env_.memory().WriteCString(kText, "ten");
  env_.memory().WriteCString(kHeap, std::string(250, 'a'));
  const uint8_t wide[] = {0, 'H', 0, 'i', 0, 0x09, 0x12, 'x', 0, 0};
  env_.memory().WriteBytes(kWide, wide, sizeof(wide));
  const uint64_t pi = std::bit_cast<uint64_t>(3.14159265);
  struct Case {
    std::string format;
    std::vector<uint64_t> args;
    std::string line;  // empty: no line
  };
  // Flags, width and precision are skipped, so %08.3f prints 3.1416. Integers use the low 32 bits:
  // 0x1234567890 with %x gives 34567890. An unknown conversion still uses up its argument, which
  // is why the %d after %q shows 2. Past the seventh argument values read as 0, which %s reports
  // as a bad pointer. Wide text is big-endian: its units 0x0009 and 0x1278 become question marks.
  // Line breaks in a format turn into spaces, but a tab or the byte 0x80 drops the whole line, as
  // does a format of two characters.
  const std::vector<Case> cases = {
      {"Score %d of %s", {12, kText}, "Score 12 of ten"},
      {"value %08.3f", {pi}, "value 3.1416"},
      {"100%%", {}, "100%"},
      {"odd %q then %d", {1, 2}, "odd %? then 2"},
      {"ends with %", {}, "ends with %?"},
      {"%d %d %d %d %d %d %d %d", {1, 2, 3, 4, 5, 6, 7}, "1 2 3 4 5 6 7 0"},
      {"%d%d%d%d%d%d%d [%s]", {1, 2, 3, 4, 5, 6, 7}, "1234567 [(bad pointer)]"},
      {"low %s", {0x1000}, "low (bad pointer)"},
      {"high %s", {0x90000000}, "high (bad pointer)"},
      {"unread %s", {0x30000000}, "unread (bad pointer)"},
      {"neg %d, %u, %X, %x, %p",
       {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFull, 0xAB12, 0x1234567890ull, 0},
       "neg -1, 4294967295, AB12, 34567890, 0"},
      {"char %c%c%c", {'A', 0x07, 0xC1}, "char A??"},
      {"wide %S", {kWide}, "wide Hi??"},
      {"line\nbreak\rhere", {}, "line break here"},
      {"tab\there", {}, ""},
      {"high \x80 byte", {}, ""},
      {"ok", {}, ""},
      {"okay", {}, "okay"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<std::string> lines = PrintText(c.format, c.args);
    if (c.line.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], c.line);
    }
  }
  // One call for each case, including those that log no line.
  EXPECT_EQ(g_empty_calls, int(cases.size()));

  // A string argument is cut at 200 characters and a whole line at 400; the 205 characters
  // expected here stay under the second limit.
  std::vector<std::string> cut = PrintText("long %s", {kHeap});
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0], "long " + std::string(200, 'a'));
  std::vector<std::string> over = PrintText(std::string(450, 'b'));
  ASSERT_EQ(over.size(), 1u);
  EXPECT_EQ(over[0], std::string(400, 'b'));
}

TEST_F(GameDebugLogTest, LogsOnlyConstantDataFormatsWithTheFlagOn) {
  env_.memory().WriteCString(kLateData, "late format text");
  env_.memory().WriteCString(kFormat, "early format text");
  // Both addresses are outside the range for formats: kLateData is committed and readable but
  // starts where the constant data ends, and 0x81FFFFF0 lies 16 bytes below 0x82000000.
  EXPECT_TRUE(PrintAt(kLateData).empty());
  EXPECT_TRUE(PrintAt(0x81FFFFF0u).empty());
  EXPECT_EQ(PrintAt(kFormat), std::vector<std::string>{"early format text"});
  ASSERT_TRUE(rex::cvar::SetFlagByName("game_debug_log", "false"));
  EXPECT_TRUE(PrintAt(kFormat).empty());
  // Two refused formats, one logged and one with the flag off: all four prints reached the empty
  // function.
  EXPECT_EQ(g_empty_calls, 4);
}

TEST_F(GameDebugLogTest, AFormatRunningIntoUnreadableMemoryEndsThere) {
  // The image is committed up to 0x82080000; a format at the end of the constant data.
  const uint32_t at = 0x8205FFF8;
  ASSERT_TRUE(env_.memory().IsCommitted(at, 8));
  // The letters fill 0x8205FFF8 to 0x8205FFFF with no closing zero, so the text can end only at
  // the page decommitted below.
  env_.memory().WriteBytes(at, "abcdefgh", 8);
  // The first entry is the format's address, as in r3; the other seven, for the arguments, are
  // zero.
  std::array<uint64_t, 8> regs{at};
  env_.memory().Decommit(0x82060000, 0x1000);
  std::optional<std::string> text = FormatGameDebugPrint(env_.memory(), regs);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "abcdefgh");
}

}  // namespace
}  // namespace ztr
