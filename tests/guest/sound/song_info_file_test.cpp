// The shape-file reader: keyword lines, rows with the two factors, and the
// texts it must not read or write past.
#include "game/guest/sound/song_info_file.h"

#include "game/guest/core/catalogue.h"
#include "tests/guest/sound/sound_fixture.h"

namespace zt::guest::testing {
namespace {

// Checks the reader that turns a text file into rows of three floats plus up to three keyword
// values in a record. The fixture lays down the factors 2 and 3, so that expected rows can be
// worked out by hand, and reserves two adjacent records because one call can fill both. Parse
// writes the text, runs the reader on the first record and copies its rows out; Key reads a
// keyword value from the same record afterwards.
class SongInfoFileTest : public SoundTest {
 protected:
  SongInfoFileTest() {
    image::Lay(memory(), image::kShapeRowFactor1, 2.0f);
    image::Lay(memory(), image::kShapeRowFactor2, 3.0f);
    records_ = Block(2 * sizeof(core::ModelShape));
    // The keyword values sit at offsets 4, 8 and 12; -7 marks the ones a text leaves alone.
    for (uint32_t k = 1; k <= 3; ++k) memory().Write<float>(records_ + 4 * k, -7.0f);
  }
  // Parses `text` into the first record; its rows as floats.
  std::vector<float> Parse(const std::string& text) {
    WriteGameFile("shape.txt", text);
    EXPECT_EQ(sound::ParseSongInfoFile(ctx(), records_, GuestString("game:\\shape.txt"), 0), 1u);
    const auto* shape = memory().View<core::ModelShape>(records_);
    std::vector<float> rows;
    // The count is in rows, so three floats are read for each.
    for (uint32_t i = 0; i < 3 * shape->count; ++i) rows.push_back(memory().Read<float>(shape->numbers + 4 * i));
    return rows;
  }
  float Key(uint32_t k) const { return memory().Read<float>(records_ + 4 * k); }
  uint32_t records_ = 0;
};

TEST_F(SongInfoFileTest, RowsAndKeywordsAsTheTextGivesThem) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<float> rows;
    float keys[3];
  };
  const float u = -7.0f;  // a key the text does not give stays
  // The first two numbers of a row are doubled and the third is tripled: "1 2 3" becomes 2, 4, 9.
  // A missing or empty number counts as 0, and a keyword line also yields a row, of zeros.
  const Case cases[] = {
      {"two lines", "1 2 3\n4 5\n", {2, 4, 9, 8, 10, 0}, {u, u, u}},
      {"two spaces give an empty token", "1  2\n", {2, 0, 6}, {u, u, u}},
      {"a fourth number is dropped", "1 2 3 4\n", {2, 4, 9}, {u, u, u}},
      {"CR LF ends a line like LF", "1\t2 3\r\n", {2, 4, 9}, {u, u, u}},
      {"a last line without LF has no row", "1 2 3\n4 5 6", {2, 4, 9}, {u, u, u}},
      {"keyword lines, read again as rows", "Explosion1.5\r\nScale4\r\n7 8 9\n", {0, 0, 0, 0, 0, 0, 14, 16, 27}, {1.5f, u, 4}},
      {"keyword 2 alone at the start", "SparkletLen2.5\r\n", {0, 0, 0}, {u, 2.5f, u}},
      {"a keyword value without a carriage return runs to the end", "Explosion3", {}, {3, u, u}},
      {"an empty file", "", {}, {u, u, u}},
  };
  for (const Case& c : cases) {
    // The record is reused, so the previous case's values have to be wiped.
    for (uint32_t k = 1; k <= 3; ++k) memory().Write<float>(records_ + 4 * k, u);
    EXPECT_EQ(Parse(c.text), c.rows) << c.what;
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(Key(k + 1), c.keys[k]) << c.what << " key " << k + 1;
  }
}

TEST_F(SongInfoFileTest, AValueTooLongForItsBufferReadsAsZero) {
  // The 300 digits give 0, not infinity, and the row goes on: 1 is still the second number and
  // becomes 2.
  EXPECT_EQ(Parse(std::string(300, '7') + " 1\n"), (std::vector<float>{0, 2, 0}));
}

TEST_F(SongInfoFileTest, TheSecondPathFillsTheSecondRecordAndAMissingFileIsTheDamagedDiscError) {
  WriteGameFile("a.txt", "1\n");
  WriteGameFile("b.txt", "1\n2\n");
  EXPECT_EQ(sound::ParseSongInfoFile(ctx(), records_, GuestString("game:\\a.txt"), GuestString("game:\\b.txt")), 1u);
  EXPECT_EQ(memory().View<core::ModelShape>(records_)->count, 1u);
  EXPECT_EQ(memory().View<core::ModelShape>(records_ + sizeof(core::ModelShape))->count, 2u);
  // Leaving out both paths is allowed and succeeds; only a path that names a missing file is
  // fatal.
  EXPECT_EQ(sound::ParseSongInfoFile(ctx(), records_, 0, 0), 1u);
  ExpectFatal([&] { sound::ParseSongInfoFile(ctx(), records_, GuestString("game:\\none.txt"), 0); });
}

}  // namespace
}  // namespace zt::guest::testing
