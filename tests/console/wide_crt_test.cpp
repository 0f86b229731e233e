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

TEST_F(WideCrtTest, PlainTextFunctionsThroughTheTable) {
  const uint32_t source = Wide(u"ab\u3042");
  const uint32_t dest = Block(16);
  memory.Fill(dest, 0x55, 16);
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kCrtWcslen, source), 3u);
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kCrtWcslen, Wide(u"")), 0u);
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kCrtWcscpy, dest, source), dest);
  EXPECT_EQ(WideAt(dest), u"ab\u3042");
  EXPECT_EQ(memory.Read<uint16_t>(dest + 6), 0);
  EXPECT_EQ(memory.Read<uint8_t>(dest + 8), 0x55) << "the terminator is the last unit written";
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kCrtStrlen, Text("rocket")), 6u);

  // strncpy pads a shorter text with zeros and leaves a text that fills the
  // count without a terminator.
  const uint32_t name = Text("rocket");
  const uint32_t bytes = Block(12);
  memory.Fill(bytes, 'X', 12);
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kCrtStrncpy, bytes, name, 8u), bytes);
  EXPECT_EQ(memory.ReadCString(bytes), "rocket");
  EXPECT_EQ(memory.Read<uint16_t>(bytes + 6), 0);
  EXPECT_EQ(memory.Read<uint8_t>(bytes + 8), 'X');
  memory.Fill(bytes, 'X', 12);
  Call<uint32_t>(ctx, addr::kCrtStrncpy, bytes, name, 6u);
  EXPECT_EQ(memory.ReadCString(bytes, 12), "rocketXXXXXX");
  Call<uint32_t>(ctx, addr::kCrtStrncpy, bytes, name, 3u);
  EXPECT_EQ(memory.ReadCString(bytes, 12), "rocketXXXXXX") << "three bytes, no terminator";

  EXPECT_EQ(Call<double>(ctx, addr::kCrtPow, 2.0, 10.0), 1024.0);
  EXPECT_EQ(Call<double>(ctx, addr::kCrtPow, 4.0, 0.5), 2.0);
  EXPECT_EQ(Call<double>(ctx, addr::kCrtPow, 1.0594630943592953, 0.0), 1.0);
}

TEST_F(WideCrtTest, ScannerReadsAColourCodeAndTextToLongReadsDigits) {
  const uint32_t colour = Block(8);
  const uint32_t hex = Wide(u"%x");
  // The eight units of a colour code, as the layout hands them over.
  EXPECT_EQ(Call<int32_t>(ctx, addr::kCrtScanWithEngineB, Wide(u"FF8040c0"), hex, colour), 1);
  EXPECT_EQ(memory.Read<uint32_t>(colour), 0xFF8040C0u);
  memory.Write<uint32_t>(colour, 0);
  EXPECT_EQ(Call<int32_t>(ctx, addr::kCrtScanWithEngineB, Wide(u"zz8040c0"), hex, colour), 0);
  EXPECT_EQ(memory.Read<uint32_t>(colour), 0u) << "units that do not parse store nothing";
  EXPECT_EQ(Call<int32_t>(ctx, addr::kCrtScanWithEngineB, Wide(u""), hex, colour), -1);

  struct Case {
    std::u16string text, format;
    int32_t stored;
    std::vector<uint32_t> values;
  };
  const Case cases[] = {
      {u"FF8040C0AB", u"%8x%x", 2, {0xFF8040C0u, 0xABu}},  // a width ends a field
      {u" 12, -7 0x1F", u"%d ,%i %i", 3, {12u, uint32_t(-7), 0x1Fu}},
      {u"a=5 b", u"a=%u b=%u", 1, {5u, 0u}},   // the text ends at the second
      {u"10 20", u"%*d %d%n", 1, {20u, 5u}},  // skipped, stored, the units read
      {u"7", u"%f", 0, {0u}},                 // not a conversion it reads
  };
  for (const Case& c : cases) {
    const uint32_t out = Block(16);
    std::vector<FormatValue> targets;
    for (uint32_t i = 0; i < c.values.size(); ++i) targets.push_back({false, out + 4 * i});
    ValueArgs args(targets);
    EXPECT_EQ(CrtScanWithEngineB(ctx, Wide(c.text), Wide(c.format), args), c.stored)
        << std::string(c.format.begin(), c.format.end());
    for (uint32_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(memory.Read<uint32_t>(out + 4 * i), c.values[i]) << i;
  }

  EXPECT_EQ(Call<int32_t>(ctx, addr::kCrtTextToLongB, Wide(u"100")), 100);
  EXPECT_EQ(Call<int32_t>(ctx, addr::kCrtTextToLongB, Wide(u" -42x")), -42);
  EXPECT_EQ(Call<int32_t>(ctx, addr::kCrtTextToLongB, Wide(u"\uFF11")), 0) << "only ASCII digits";
  EXPECT_EQ(Call<int32_t>(ctx, addr::kCrtTextToLongB, Wide(u"99999999999")), 2147483647);
}

}  // namespace
}  // namespace zt::console::testing
