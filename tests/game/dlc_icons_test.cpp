/*
 * Pins down how the icon sheet for a pack's fireworks is drawn and when it is put into the pack's
 * folder. The first tests call the drawing, distance and parsing functions directly and look at
 * single pixels or numbers. The later ones go through DlcIconSheetTest, which hands parsed
 * catalogue sections, and the catalogue text from before any repair, to RepairIconSheet and then
 * checks the notes, the keys and the file on disk. The sections are changed in place, so a second
 * call on the same vector sees what the first one left.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "game/src/dlc.h"
#include "tests/game/dlc_test_support.h"

namespace ztr::dlc {
namespace {
using zt::testing::ReadFile;
using zt::testing::TempDir;
using zt::testing::WriteFile;

// The alpha of the sheet pixel at (x, y), y counted from the top.
int Alpha(const std::vector<uint8_t>& sheet, int x, int y) {
  // Rows are stored bottom first, so y is flipped: of the 256 rows, y = 0 reads stored row 255. A
  // pixel takes four bytes after the 18-byte header, with alpha last. The index is not checked, so
  // x and y must lie inside the sheet.
  return sheet[18 + (size_t(kSheetHeight - 1 - y) * kSheetWidth + size_t(x)) * 4 + 3];
}

// An uncompressed true-colour TGA header. 0x00, 0x02 is the width 512 and 0x00, 0x01 the height
// 256, low byte first, at 32 bits a pixel. The last byte declares 8 alpha bits and leaves the
// top-down flag clear, which is why Alpha() flips y.
const std::vector<uint8_t> kHeader = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x02, 0x00, 0x01, 32, 0x08};

TEST(DlcIcons, CellsPenAndSheets) {
  struct Cell {
    int cell;
    const char* u;
    const char* v;
  } cells[] = {{0, "0", "0"}, {9, "0.125", "0.25"}, {31, "0.875", "0.75"}, {12, "0.5", "0.25"}};
  // The cells lie eight to a row in four rows. Cell 9 is column 1 of row 1, so u = 1/8 and v =
  // 1/4; cell 31 is column 7 of row 3, so u = 7/8 and v = 3/4. The text is compared, not the
  // number: "0.0" would fail for cell 0.
  for (const Cell& c : cells) {
    EXPECT_EQ(CellCoordinates(c.cell), (std::array<std::string, 2>{c.u, c.v})) << c.cell;
  }
  EXPECT_DOUBLE_EQ(PenRadius(0), 1.7);
  EXPECT_DOUBLE_EQ(PenRadius(30), 2.25);
  EXPECT_DOUBLE_EQ(PenRadius(48.4), 2.8);

  const std::vector<uint8_t> blank = BlankIconSheet();
  // 512 * 256 pixels of four bytes are 524288.
  ASSERT_EQ(blank.size(), 18u + 524288u);
  EXPECT_EQ(std::vector<uint8_t>(blank.begin(), blank.begin() + 18), kHeader);
  EXPECT_TRUE(std::all_of(blank.begin() + 18, blank.end(), [](uint8_t b) { return b == 0; }));

  const std::vector<uint8_t> empty = DrawIconSheet({});
  ASSERT_EQ(empty.size(), kSheetBytes);
  EXPECT_EQ(std::vector<uint8_t>(empty.begin(), empty.begin() + 18), kHeader);
  // A drawn sheet without shapes is as transparent as the blank one but not the same bytes: its
  // pixels are white with alpha 0, where the blank sheet holds zeros.
  for (size_t i = 18; i < empty.size(); i += 4) {
    ASSERT_EQ(std::vector<uint8_t>(empty.begin() + i, empty.begin() + i + 4), (std::vector<uint8_t>{255, 255, 255, 0}));
  }
}

TEST(DlcIcons, ShapesAreDrawnIntoTheirCellsWithTheirPen) {
  // Cell 0: a flat line, drawn with the thinnest pen (1.7 px) through the
  // cell's middle row. Cell 1: a tall line, with the thickest (2.8 px).
  // Cell 9: three points whose last gap is far above the median nearest
  // distance, so it stays open.
  const std::vector<std::vector<ShapePoint>> shapes = {
      {{0, 0}, {10, 0}},
      {{5, 0}, {5, 10}},
      {{7, 7}},  // one point draws nothing, but keeps its cell
      {}, {}, {}, {}, {}, {},
      {{0, 0}, {1, 0}, {10, 0}},
  };
  // A shape's index is its cell, so the six empty shapes are there to move the last one to cell 9,
  // whose top left corner is pixel (64, 64).
  const std::vector<uint8_t> sheet = DrawIconSheet(shapes);
  struct Pixel {
    const char* what;
    int x;
    int y;
    int alpha;
  } pixels[] = {
      {"on the flat line", 32, 32, 255},
      {"flat line, one pixel off: three of four sample rows", 32, 33, 191},
      {"flat line, two pixels off", 32, 34, 0},
      {"flat line beyond its end", 60, 32, 0},
      {"on the tall line", 64 + 32, 32, 255},
      {"tall line, two pixels off: within 2.8 px", 64 + 34, 32, 255},
      {"tall line, three pixels off", 64 + 35, 32, 0},
      {"the lone point's cell", 128 + 32, 32, 0},
      {"cell 9: the joined pair", 64 + 10, 64 + 32, 255},
      {"cell 9: the open gap", 64 + 30, 64 + 32, 0},
      {"cell 9: the far point", 64 + 56, 64 + 32, 255},
  };
  // The value 191 is three quarters of 255, cut to a whole number. It fits sample rows 1, 1.25,
  // 1.5 and 1.75 px from the line, of which the last lies outside the 1.7 px pen.
  for (const Pixel& p : pixels) EXPECT_EQ(Alpha(sheet, p.x, p.y), p.alpha) << p.what;
  // Drawing must give the same bytes each time, or a repair that compares sheets would find a
  // difference on every run.
  EXPECT_EQ(DrawIconSheet(shapes), sheet);

  // A shape file's "1e999" reads as infinity: such a shape draws nothing.
  const double inf = std::numeric_limits<double>::infinity();
  // One infinite coordinate drops the whole shape: the second one still has two finite points, yet
  // nothing of it is drawn.
  EXPECT_EQ(DrawIconSheet({{{0, 0}, {inf, 1}}, {{0, -inf}, {1, 1}, {2, 2}}}), DrawIconSheet({}));
}

// Every point against every other, as the nearest distances are defined.
std::vector<double> AllPairsNearest(const std::vector<ShapePoint>& points) {
  // A point with no other point to measure against keeps infinity as its distance.
  std::vector<double> nearest(points.size(), INFINITY);
  for (size_t i = 0; i < points.size(); ++i) {
    for (size_t j = 0; j < points.size(); ++j) {
      if (j != i) {
        // The argument order matters: std::min keeps its first argument when the second is NaN, so
        // a NaN distance never replaces a real one.
        nearest[i] = std::min(nearest[i], std::hypot(points[i].x - points[j].x, points[i].y - points[j].y));
      }
    }
  }
  return nearest;
}

// Shapes of n points laid out as a pack's files could lay them.
std::vector<std::pair<const char*, std::vector<ShapePoint>>> Layouts(size_t n) {
  std::vector<std::pair<const char*, std::vector<ShapePoint>>> out;
  // Calls place(i) in rising order of i, which the layouts that use draw() need to come out the
  // same on every run.
  auto add = [&](const char* what, auto place) {
    std::vector<ShapePoint> p(n);
    for (size_t i = 0; i < n; ++i) p[i] = place(i);
    out.emplace_back(what, std::move(p));
  };
  const double t = 6.283185307179586 / double(n);
  uint32_t seed = 7;
  // A small generator with a fixed seed, giving values from 0 up to but not including 1: the shift
  // leaves 24 bits, divided by 2^24. The unsigned product wraps by definition. The seed is shared,
  // so moving or adding a layout that draws changes the points of those after it.
  auto draw = [&] { return double((seed = seed * 1664525u + 1013904223u) >> 8) / double(1u << 24); };
  add("one vertical line", [](size_t i) { return ShapePoint{3, double(i)}; });
  add("one horizontal line", [](size_t i) { return ShapePoint{double(i) * 0.001, -2}; });
  add("all at one place", [](size_t) { return ShapePoint{1.5, 1.5}; });
  add("a grid", [](size_t i) { return ShapePoint{double(i % 100), double(i / 100)}; });
  add("a circle", [&](size_t i) { return ShapePoint{std::cos(t * double(i)), std::sin(t * double(i))}; });
  add("a tight cluster and far points",
      [&](size_t i) { return i % 10 == 0 ? ShapePoint{1e6 * draw(), 1e6 * draw()} : ShapePoint{draw(), draw()}; });
  add("scattered", [&](size_t) { return ShapePoint{draw(), draw()}; });
  // Integer division puts points 2k and 2k + 1 at the same place, so their nearest distance is 0
  // while the pairs themselves are spread out.
  add("pairs", [](size_t i) { return ShapePoint{double(i / 2), double(i / 2) * 1e-9}; });
  return out;
}

TEST(DlcIcons, NearestDistancesAreThoseOfEveryPairAgainstEveryOther) {
  for (auto& [what, points] : Layouts(300)) {
    SCOPED_TRACE(what);
    // Compared exactly, with no tolerance: the fast search may skip pairs, but the distances it
    // returns must be the very doubles of the full search.
    EXPECT_EQ(NearestPointDistances(points), AllPairsNearest(points));
  }
  // Points that are not finite are at no finite distance from any other.
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // In the first list (0,0) is 5 from (3,4), and (3,4) is 0.5 from (3,4.5); the other three points
  // get infinity. The later lists leave a finite point with only a NaN neighbour, a point alone,
  // and no points at all.
  const std::vector<std::vector<ShapePoint>> odd = {
      {{0, 0}, {inf, 0}, {3, 4}, {nan, 1}, {3, 4.5}, {-inf, nan}},
      {{0, 0}, {nan, nan}},
      {{2, 2}},
      {},
  };
  for (const auto& points : odd) {
    SCOPED_TRACE(points.size());
    EXPECT_EQ(NearestPointDistances(points), AllPairsNearest(points));
  }
}

TEST(DlcIcons, NearestDistancesOfManyPointsTakeStepsNotPointsSquared) {
  // 20,000 points took 3.6 s against every other: each layout here stays
  // within a few dozen steps a point.
  constexpr size_t kPoints = 20000;
  for (auto& [what, points] : Layouts(kPoints)) {
    SCOPED_TRACE(what);
    uint64_t steps = 0;
    const std::vector<double> nearest = NearestPointDistances(points, &steps);
    ASSERT_EQ(nearest.size(), kPoints);
    // The limit is 1,280,000 steps, where every pair would take about 400 million. Counting steps
    // instead of time keeps the result independent of the machine's speed.
    EXPECT_LE(steps, 64 * kPoints);
  }
}

TEST(DlcIcons, ShapeFilesTakeEveryLineWithTwoNumbers) {
  TempDir dir;
  WriteFile(dir / "s.txt", "1 2\nheader\n3.5 -4 extra\n5\n  6e1 7\n");
  // "header" and "5" lack two numbers and are passed over; text after the second number, leading
  // blanks and exponents are accepted.
  const std::vector<ShapePoint> points = ReadShapePoints(dir / "s.txt");
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[1].x, 3.5);
  EXPECT_EQ(points[1].y, -4);
  EXPECT_EQ(points[2].x, 60);
  EXPECT_TRUE(ReadShapePoints(dir / "none").empty());
}

class DlcIconSheetTest : public ::testing::Test {
 protected:
  fs::path packs() const { return dir_ / "00000002"; }
  fs::path pack() const { return packs() / "pack"; }
  fs::path sheet() const { return pack() / kIconSheetName; }
  // Changes `sections` in place. `unrepaired` decides the path taken: a text without unlock
  // coordinates gets a drawn sheet, one that names them only has a missing sheet filled in.
  std::vector<std::string> Repair(std::vector<PackSection>& sections, const std::string& unrepaired) {
    std::vector<std::string> notes;
    RepairIconSheet(sections, pack(), packs(), unrepaired, notes);
    return notes;
  }
  TempDir dir_;
};

TEST_F(DlcIconSheetTest, OwnIconsGiveCellsToTheFirst32FireworksAndPointTheirTracks) {
  WriteFile(pack() / "Shape.TXT", "0 0\n1 1\n");
  std::string text =
      "[Track_1]\nFilename = a.xma\n"
      "[Track_2]\nFilename = B.xma\n[Track_3]\nFilename = filler.xma\n"
      "[Model_0]\nHiddenInTrack = a.xma\nFilename = shape.txt\n";  // no difficulty: no cell
  // Each call adds one firework, and the order of calls decides its cell. Difficulties 0, 1 and 2
  // end up in the Easy, Medium and Hard keys; 3 has no key, so such a firework takes a cell
  // without pointing a track at it.
  auto model = [&](const char* track, int difficulty) {
    text += "[Model_x]\nHiddenInTrack = " + std::string(track) + "\nDifficulty = " + std::to_string(difficulty) +
            "\nFilename = shape.txt\n";
  };
  model("a.xma", 0);  // cell 0
  for (int i = 1; i <= 8; ++i) model("filler.xma", 3);  // cells 1 to 8: drawn, pointed at by none
  model("b.xma", 1);  // cell 9
  for (int i = 10; i <= 30; ++i) model("filler.xma", 3);
  model("b.xma", 2);  // cell 31
  model("b.xma", 0);  // the 33rd: no cell
  std::vector<PackSection> sections = ParseSections(text);
  // As the catalogue repair adds them; "0.0" is not the shortest text of 0.
  SetKey(sections[1], "UnlockFireworkUCoord_Easy", "0.0");
  SetKey(sections[1], "UnlockFireworkVCoord_Easy", "0.0");

  // An unlock is counted once for its U and V keys together: a.xma Easy, b.xma Medium and b.xma
  // Hard make 3.
  EXPECT_EQ(Repair(sections, text), (std::vector<std::string>{"pointed 3 unlock(s) at the pack's own icons",
                                                              "drew Unlock_firework_Icons.tga from the pack's 32 shapes"}));
  struct Key {
    size_t section;
    const char* key;
    const char* value;
  } keys[] = {{1, "UnlockFireworkUCoord_Easy", "0"},       {1, "UnlockFireworkVCoord_Easy", "0"},
              {2, "UnlockFireworkUCoord_Medium", "0.125"}, {2, "UnlockFireworkVCoord_Medium", "0.25"},
              {2, "UnlockFireworkUCoord_Hard", "0.875"},   {2, "UnlockFireworkVCoord_Hard", "0.75"},
              {2, "UnlockFireworkUCoord_Easy", ""},        {3, "UnlockFireworkUCoord_Easy", ""}};
  // ParseSections puts the lines before the first header in section 0, so [Track_1] is section 1.
  // Track_2 has no Easy key because its Easy firework was the 33rd.
  for (const Key& k : keys) EXPECT_EQ(GetKey(sections[k.section], k.key), k.value) << k.key;
  EXPECT_EQ(ReadFile(sheet()).size(), kSheetBytes);

  // A second run finds everything in place and writes nothing.
  fs::last_write_time(sheet(), fs::file_time_type{});
  EXPECT_EQ(Repair(sections, text), std::vector<std::string>{});
  EXPECT_EQ(fs::last_write_time(sheet()), fs::file_time_type{});
}

TEST_F(DlcIconSheetTest, TwoFireworksOfOneDifficultyRepointTheTrackOnEveryRun) {
  WriteFile(pack() / "s.txt", "0 0\n1 1\n");
  const std::string text =
      "[Track_1]\nFilename = a.xma\n"
      "[Model_1]\nHiddenInTrack = a.xma\nDifficulty = 0\nFilename = s.txt\n"
      "[Model_2]\nHiddenInTrack = A.XMA\nDifficulty = 0\nFilename = s.txt\n";
  std::vector<PackSection> sections = ParseSections(text);
  // The fireworks get cells 0 and 1 but share one key. Each run writes "0" for the first and
  // "0.125" for the second, so the count stays 2 and the last one wins.
  for (int run = 0; run < 2; ++run) {
    const std::vector<std::string> notes = Repair(sections, text);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front(), "pointed 2 unlock(s) at the pack's own icons");
    EXPECT_EQ(GetKey(sections[1], "UnlockFireworkUCoord_Easy"), "0.125");
  }
}

TEST_F(DlcIconSheetTest, PacksNamingCoordinatesGetACopiedOrBlankSheetOnlyWhenTheyHaveNone) {
  const std::string text = "[Track_1]\nunlockFireworkUCoord_Easy = 0\n";
  std::vector<PackSection> sections = ParseSections(text);
  fs::create_directories(pack());
  WriteFile(packs() / "plain" / "contents.txt", "");

  // The neighbour "plain" has no sheet to copy, so a blank one is made. This has to come before
  // the donor pack exists.
  EXPECT_EQ(Repair(sections, text), std::vector<std::string>{"created a blank Unlock_firework_Icons.tga"});
  EXPECT_EQ(ReadFile(sheet()), [] {
    const std::vector<uint8_t> b = BlankIconSheet();
    return std::string(b.begin(), b.end());
  }());
  EXPECT_EQ(Repair(sections, text), std::vector<std::string>{});  // it has one now

  fs::remove(sheet());
  WriteFile(packs() / "donor" / kIconSheetName, "donor's sheet");
  // The donor's bytes are taken as they are; they need not be a readable image.
  EXPECT_EQ(Repair(sections, text), std::vector<std::string>{"copied Unlock_firework_Icons.tga from another pack"});
  EXPECT_EQ(ReadFile(sheet()), "donor's sheet");
}

TEST_F(DlcIconSheetTest, WithoutUsableFireworksATransparentSheetReplacesAnother) {
  WriteFile(sheet(), "an old sheet");
  const std::string text = "[Track_1]\nFilename = a.xma\n[Model_1]\nHiddenInTrack = a.xma\nDifficulty = 1\n"
                           "Filename = missing.txt\n";
  std::vector<PackSection> sections = ParseSections(text);
  // The missing shape file leaves no firework to point at, so the "pointed" note is absent, but
  // the old sheet is still replaced by the drawn empty one.
  EXPECT_EQ(Repair(sections, text), std::vector<std::string>{"drew Unlock_firework_Icons.tga from the pack's 0 shapes"});
  const std::vector<uint8_t> empty = DrawIconSheet({});
  EXPECT_EQ(ReadFile(sheet()), std::string(empty.begin(), empty.end()));
}

}  // namespace
}  // namespace ztr::dlc
