// The C runtime's 16-bit side: the formatter's 16-bit mode and swprintf_s,
// the typed value list for formats from data, the plain text functions,
// pow, and the wide scanner and text-to-number conversion.
#include <string>
#include <vector>

#include "console/crt/format.h"
#include "console/crt/wide_text.h"
#include "runtime/rex/logging.h"
#include "tests/console/console_fixture.h"

namespace zt::console::testing {
namespace {

using rex::Call;

class WideCrtTest : public ConsoleTest {
 protected:
  // A zero-terminated 16-bit text on the guest heap.
  uint32_t Wide(std::u16string_view text) {
    uint32_t a = Block(uint32_t(2 * (text.size() + 1)));
    WriteWideCString(memory, a, text);
    return a;
  }
  std::u16string WideAt(uint32_t address) { return ReadWideCString(memory, address); }
};

TEST_F(WideCrtTest, WideConversions) {
  const uint32_t wide = Wide(u"w\u3042de");  // a unit no 8-bit text holds
  const uint32_t narrow = Text("by\xE9");    // 8-bit text, one unit a byte
  const uint32_t letters = Wide(u"abcd");
  struct Case {
    std::u16string format;
    std::vector<FormatValue> values;
    std::u16string text;
  };
  const Case cases[] = {
      {u"%s|%S|%hs|%ls|%ws",
       {{false, wide}, {false, narrow}, {false, narrow}, {false, wide}, {false, wide}},
       u"w\u3042de|by\u00E9|by\u00E9|w\u3042de|w\u3042de"},
      {u"%c%C%hc%lc.", {{false, 0x3042}, {false, 'b'}, {false, 0x163}, {false, 0x3043}}, u"\u3042bc\u3043."},
      {u"%d %5d|%-5d|%05d %+d",
       {{false, uint64_t(-7)}, {false, 42}, {false, 42}, {false, uint64_t(-42)}, {false, 3}},
       u"-7    42|42   |-0042 +3"},
      {u"%I64u %llu %I64d",
       {{false, 5000000000000ull}, {false, ~0ull}, {false, uint64_t(-5)}},
       u"5000000000000 18446744073709551615 -5"},
      {u"%.2s|%6s|%-6s|%*s|%.*s",
       {{false, letters},
        {false, letters},
        {false, letters},
        {false, 5},
        {false, letters},
        {false, 1},
        {false, letters}},
       u"ab|  abcd|abcd  | abcd|a"},
      {u"%x %X %.2f %u%%",
       {{false, 255}, {false, 255}, {true, 0, 2.5}, {false, 0xFFFFFFFF}},
       u"ff FF 2.50 4294967295%"},
      {u"\u3042%s\u3043", {{false, 0}}, u"\u3042(null)\u3043"},
      {u"%q %", {}, u"%q %"},
  };
  for (const Case& c : cases) {
    ValueArgs args(c.values);
    EXPECT_EQ(FormatWideText(memory, c.format, args), c.text) << std::string(c.format.begin(), c.format.end());
  }
  // The 8-bit mode reads the letters the other way round.
  std::vector<FormatValue> values{{false, narrow}, {false, wide}};
  ValueArgs args(values);
  EXPECT_EQ(FormatText(memory, "%s|%S", args),
            "by\xE9|w\xE3\x81\x82"
            "de");
}

TEST_F(WideCrtTest, SwprintfSLeavesTheBufferEmptyWhenTheResultDoesNotFit) {
  const uint32_t format = Wide(u"%d\u3042");
  const uint32_t buffer = Block(32);
  memory.Fill(buffer, 0x55, 32);
  // Through the table: the values after the format come from the context.
  EXPECT_EQ(Call<int32_t>(ctx, addr::kCrtSwprintfS, buffer, 6u, format, 1234u), 5);
  EXPECT_EQ(WideAt(buffer), u"1234\u3042");
  EXPECT_EQ(memory.Read<uint16_t>(buffer + 10), 0);
  EXPECT_EQ(memory.Read<uint8_t>(buffer + 12), 0x55) << "nothing past the terminator";

  rex::RegisterLogCategory("core");
  rex::LogCapture log;
  memory.Fill(buffer, 0x55, 32);
  EXPECT_EQ(Call<int32_t>(ctx, addr::kCrtSwprintfS, buffer, 6u, format, 12345u),
            -1);  // one unit too long
  EXPECT_EQ(memory.Read<uint16_t>(buffer), 0);
  for (uint32_t b = 2; b < 32; ++b) EXPECT_EQ(memory.Read<uint8_t>(buffer + b), 0x55) << b;
  EXPECT_TRUE(log.Contains("swprintf_s: invalid parameter"));

  std::vector<FormatValue> none;
  ValueArgs args(none);
  EXPECT_EQ(CrtSwprintfS(ctx, buffer, 6, 0, args), -1);
  EXPECT_EQ(CrtSwprintfS(ctx, 0, 6, format, args), -1);
}

TEST_F(WideCrtTest, TypedListPrintsNothingForAMismatchedOrMissingValue) {
  const uint32_t wide = Wide(u"w\u3042");
  const uint32_t narrow = Text("by");
  const TypedValue values[] = {TypedValue::Integer(7),
                               TypedValue::Text(narrow),  // %s wants 16-bit text
                               TypedValue::Text(narrow),
                               TypedValue::Integer(3),  // %f wants a float
                               TypedValue::Integer64(5),
                               TypedValue::Integer(9),  // %I64u wants 64 bits
                               TypedValue::WideText(wide), TypedValue::Float(0.5)};
  TypedArgs args(values);
  EXPECT_EQ(FormatWideText(memory, u"[%d][%s][%S][%f][%I64u][%llu][%ls][%.1f][%d][%5s]", args),
            u"[7][][by][][5][][w\u3042][0.5][][]");
  // The 8-bit mode with the same list: each kind where it belongs.
  const TypedValue narrow_values[] = {TypedValue::Text(narrow), TypedValue::WideText(wide), TypedValue::WideText(wide)};
  TypedArgs narrow_args(narrow_values);
  EXPECT_EQ(FormatText(memory, "%s %S %s|%*d", narrow_args), "by w\xE3\x81\x82 |");
}

}  // namespace
}  // namespace zt::console::testing
