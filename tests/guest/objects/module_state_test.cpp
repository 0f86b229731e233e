// The state table's checked accessors, the listing text's appends and the
// number text.
#include "game/guest/objects/module_state.h"

#include <bit>
#include <cmath>
#include <limits>

#include "game/guest/objects/module_context.h"
#include "runtime/rex/ppc/stack.h"
#include "tests/guest/objects/object_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace objects;

// Tests three layers by their results in guest memory: bounds-checked reads of state words,
// appends to a context's fixed-size text, and the conversion of a number to text. The two helpers
// build their arguments in temporary guest stack frames, which last only until the helper returns.
// Bytes of 0xEE mark memory that must stay untouched, so a write past the end shows up. Failed
// checks don't stop a call; they are counted through Reports(), which the sinks installed in SetUp
// make possible.
class ObjectModuleState : public ObjectModuleTest {
 protected:
  void SetUp() override { InstallSinks(); }

  void Append(uint32_t context, const std::string& text) {
    // Holds the text, its terminator and the format "%s" with its own: for "abc", bytes 0 to 3 and
    // 4 to 6 of an 11-byte frame. Passing the text as an argument keeps any percent sign in it
    // from being read as a format.
    rex::StackScope frame(ctx(), uint32_t(text.size()) + 8);
    memory().WriteCString(frame.address(), text);
    memory().WriteCString(frame.address() + uint32_t(text.size()) + 1, "%s");
    const console::FormatValue values[] = {{false, frame.address(), 0}};
    console::ValueArgs args(values);
    ModuleTextAppendV(ctx(), context, frame.address() + uint32_t(text.size()) + 1, args);
  }

  std::string Number(double value) {
    rex::StackScope text(ctx(), 64);
    memory().Fill(text.address(), 0xEE, 64);
    ModuleNumberToText(ctx(), text.address(), value);
    // Nothing past the text's terminator.
    const std::string t = memory().ReadCString(text.address(), 64);
    for (uint32_t i = uint32_t(t.size()) + 1; i < 64; ++i) EXPECT_EQ(memory().Read<uint8_t>(text.address() + i), 0xEE);
    return t;
  }
};

TEST_F(ObjectModuleState, AccessorsCheckTheirIndexesAndAnswerZeroOutsideTheArrays) {
  const uint32_t table = Block(sizeof(ModuleStateTable));
  const uint32_t values = Block(4 * 20);
  const uint32_t attributes = Block(2 * sizeof(ModuleAttribute));
  // Each word is 100 plus its index, so an answer tells which word was read.
  for (uint32_t i = 0; i < 20; ++i) memory().Write<uint32_t>(values + 4 * i, 100 + i);
  memory().Write<float>(values + 4 * 5, 2.5f);
  *memory().View<ModuleAttribute>(attributes) = {10, 3, 4};
  *memory().View<ModuleAttribute>(attributes + 12) = {15, 3, 4};  // its element 3 lies past the values
  *memory().View<ModuleStateTable>(table) = {values, 20, 2, attributes};
  // The word after the values, which no answer may show.
  Block(16);

  struct Case {
    const char* what;
    uint32_t answer;
    size_t reports;
  };
  // The calls run in this order while the array is being built, before any expectation; that is
  // why only the total of the reports is compared afterwards.
  const Case cases[] = {
      {"value 19", ModuleValueWord(ctx(), table, 19), 0},
      {"value 20", ModuleValueWord(ctx(), table, 20), 1},
      {"value -1", ModuleValueWord(ctx(), table, 0xFFFFFFFF), 1},
      {"element 2", ModuleElementWord(ctx(), table, 0, 2), 0},
      {"element 4", ModuleElementWord(ctx(), table, 0, 4), 1},
      {"attribute 2", ModuleElementWord(ctx(), table, 2, 0), 1},
      {"element past the values", ModuleElementWord(ctx(), table, 1, 3), 1},
      {"null table", ModuleValueWord(ctx(), 0, 0), 1},
      {"null table element", ModuleElementWord(ctx(), 0, 0, 0), 1},
  };
  // An attribute gives a first value, a step and a count. Element 2 of {10, 3, 4} is value 10 + 2
  // * 3 = 16, hence 116; element 3 of {15, 3, 4} would be value 24 of 20, hence 0 and a report.
  const uint32_t expected[] = {119, 0, 0, 116, 0, 0, 0, 0, 0};
  size_t reports = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].answer, expected[i]) << cases[i].what;
    reports += cases[i].reports;
  }
  EXPECT_EQ(Reports().size(), reports);
  EXPECT_EQ(ModuleValueFloat(ctx(), table, 5), 2.5f);
  // The word 110 is reinterpreted as a float, not converted to 110.0.
  EXPECT_EQ(ModuleElementFloat(ctx(), table, 0, 0), std::bit_cast<float>(110u));
}

TEST_F(ObjectModuleState, AppendsWriteThePrefixAndTheTextAndCountEveryCall) {
  const uint32_t context = NewContext();
  Append(context, "abc");
  const ModuleContext* c = memory().View<ModuleContext>(context);
  EXPECT_EQ(c->textLength, 3u);
  EXPECT_EQ(c->textAppends, 1u);
  EXPECT_EQ(Listing(context), "abc");

  // The first append added no prefix, so the text held 3 characters. With this one the next append
  // adds 2 + 2 more, which puts the terminator at offset 7.
  memory().WriteCString(image::Read(image::kModuleLinePrefixCopy), "> ");
  Append(context, "de");
  EXPECT_EQ(Listing(context), "abc> de");
  EXPECT_EQ(memory().Read<uint8_t>(c->text + 7), 0);  // still terminated
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ObjectModuleState, AFullTextIsReportedOnEveryAppendAndNeverWrittenPast) {
  const uint32_t context = NewContext();
  const uint32_t text = memory().View<ModuleContext>(context)->text;
  const uint32_t after = Block(16);
  memory().Fill(after, 0xEE, 16);
  // Leaves room for 40 of the 100 characters. The text is filled to its very last byte, so a full
  // text has no terminator within its size.
  memory().View<ModuleContext>(context)->textLength = kModuleTextSize - 40;
  Append(context, std::string(100, 'z'));
  EXPECT_EQ(memory().View<ModuleContext>(context)->textLength, kModuleTextSize);
  EXPECT_EQ(memory().Read<uint8_t>(text + kModuleTextSize - 1), 'z');
  EXPECT_EQ(Reports().size(), 1u);
  for (int i = 0; i < 2; ++i) Append(context, "more");
  EXPECT_EQ(memory().View<ModuleContext>(context)->textLength, kModuleTextSize);
  // Appends are counted even when nothing fits: one that was cut short and two that added nothing.
  EXPECT_EQ(memory().View<ModuleContext>(context)->textAppends, 3u);
  EXPECT_EQ(Reports().size(), 3u);
  EXPECT_EQ(memory().Read<uint8_t>(after), 0xEE);
}

// The digits expected are the routine's own, not the exact decimals: 123.456 ends in 455999994.
// Zero takes a plus sign.
TEST_F(ObjectModuleState, NumberTextTakesSingleFloatSteps) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {-2.5, "-2.500000000"},      {0.1, "+0.100000000"}, {3.14159, "+3.141589999"},
      {123.456, "+123.455999994"}, {0.0, "+0.000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(Number(c.value), c.text) << c.value;
}

TEST_F(ObjectModuleState, NumberTextOutOfRangeNeverPassesNineDigits) {
  // Starts just above 2^24, where a single float can no longer hold a half, and goes on to 2^31,
  // the first whole number past the signed 32-bit range.
  const double values[] = {16777216.0 + 0.5, 3e7, 2147483648.0, 1e30, -1e30, std::numeric_limits<double>::infinity(),
                           std::nan("")};
  for (double v : values) {
    const std::string t = Number(v);
    const size_t point = t.find('.');
    ASSERT_NE(point, std::string::npos) << v;
    EXPECT_EQ(t.size() - point - 1, 9u) << v << " " << t;
  }
  EXPECT_EQ(Number(1e30).substr(0, 12), "+2147483647.");
  // The whole part saturates at 2147483647 for large values, but NaN becomes the lowest 32-bit
  // integer. As NaN is not below zero, the plus sign is written first and the integer brings its
  // own minus.
  EXPECT_EQ(Number(std::nan("")).substr(0, 13), "+-2147483648.");
}

}  // namespace
}  // namespace zt::guest::testing
