#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "game/guest/image_data_text_ids.h"
#include "game/guest/ui/text_ids.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

class NumberFormatTest : public CoreTest {
 protected:
  NumberFormatTest() {
    // c0 = 0, c1 = -1, minutes and hours of 60.
    LayDouble(image::kDurationC0, 0.0);
    LayDouble(image::kDurationC1, -1.0);
    LayDouble(image::kDurationC2, 1.0 / 60.0);
    LayDouble(image::kDurationC3, 60.0);
    buffer_ = Block(32);
  }
  void LayDouble(const image::Double& d, double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    image::Lay(memory(), d.high, uint32_t(bits >> 32));
    image::Lay(memory(), d.low, uint32_t(bits));
  }
  std::string Grouped(uint64_t v, uint32_t size = 32) {
    EXPECT_EQ(ui::FormatNumberGrouped(ctx(), buffer_, v, size), buffer_);
    return Text(buffer_);
  }
  std::string Duration(double t) {
    EXPECT_EQ(ui::FormatDurationText(ctx(), buffer_, 0, 32, t), buffer_);
    return Text(buffer_);
  }
  uint32_t buffer_ = 0;
};

TEST_F(NumberFormatTest, GroupsOfThreeDigits) {
  struct Case {
    uint64_t v;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {999999, "999,999"},
      {1000000, "1,000,000"},
      {1000000000, "1,000,000,000"},
      {5000000000000ull, "5000,000,000,000"},
      {uint64_t(-1000000000ll), "-1000000000"},  // negative: one group
      {uint64_t(-1), "-1"},
      {1002003004005ull, "1002,003,004,005"},
  };
  for (const Case& c : cases) EXPECT_EQ(Grouped(c.v), c.text) << c.v;
  // A text that does not fit leaves the buffer empty.
  EXPECT_EQ(Grouped(1000, 5), "");
  EXPECT_EQ(Grouped(1000, 6), "1,000");
  // The formats are the image's: synthetic ones take their place.
  image::Lay(memory(), image::kNumberFormat2, "%u.%03u");
  EXPECT_EQ(Grouped(12345), "12.345");
}

TEST_F(NumberFormatTest, DurationsShortAndLong) {
  struct Case {
    double t;
    const char* text;
  } cases[] = {
      {0.0, "0:00"},       {59.999, "0:59"},                        // truncated, no carry into the minutes
      {75.5, "1:15"},      {3599.9, "59:59"}, {3600.0, "1:00:00"},  // H = 1: the long form
      {3725.0, "1:02:05"}, {-75.5, "1:15"},                         // below c0: t x c1
  };
  for (const Case& c : cases) EXPECT_EQ(Duration(c.t), c.text) << c.t;
  // The short form exactly when H equals c0.
  LayDouble(image::kDurationC0, 1.0);
  EXPECT_EQ(Duration(3725.0), "2:05");
  EXPECT_EQ(Duration(75.5), "0:01:15");
}

TEST_F(NumberFormatTest, RemaindersAreFusedAndTruncated) {
  // c2 = 7, c3 = 0.1, t = 2.9: M = 20, H = 140 and m = 20 - 140 x 0.1 with one
  // rounding is just below 6 (5 truncated), where a rounded product would give
  // 6; s = 0.9 truncates to 0.
  LayDouble(image::kDurationC2, 7.0);
  LayDouble(image::kDurationC3, 0.1);
  EXPECT_EQ(Duration(2.9), "140:05:00");
}

}  // namespace
}  // namespace zt::guest::testing
