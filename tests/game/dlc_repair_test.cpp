/*
 * Checks how an installed pack's contents.txt is parsed, edited and repaired. The first test
 * covers the section and key functions that the repair is built from. DlcRepairTest then runs
 * RepairPack on a pack folder in a temporary directory and compares the notes it logs, the
 * rewritten catalogue, the contents.txt.orig backup and the icon sheet. Most inputs already name
 * an unlock coordinate and come with a sheet, which keeps the drawing of icons out of tests about
 * other rules.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "game/src/dlc.h"
#include "tests/game/dlc_test_support.h"

namespace ztr::dlc {
namespace {
using testing::Crlf;
using testing::DlcMessages;
using testing::Snapshot;
using zt::testing::ReadFile;
using zt::testing::TempDir;
using zt::testing::WriteFile;

// A header is trimmed to its name, while other lines keep their blanks. "[]" and "[x" are no
// headers and stay as lines of the section they are in.
TEST(DlcCatalogue, SectionsKeepTheirLinesAndKeysMatchWithoutCase) {
  const std::vector<PackSection> sections =
      ParseSections("lead\r\n  [ Pack ]  \r\n a = 1 \r\n[]\r\n[x\r\n\r\nlast\r");
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].name, "");
  EXPECT_EQ(sections[0].lines, std::vector<std::string>{"lead"});
  EXPECT_EQ(sections[1].name, "Pack");
  EXPECT_EQ(sections[1].lines, (std::vector<std::string>{" a = 1 ", "[]", "[x", "", "last"}));
  // Writing back is not byte for byte: the header loses its blanks, and the last line gains a full
  // line end. The unnamed first section is written without a header.
  EXPECT_EQ(SectionsText(sections), "lead\r\n[Pack]\r\n a = 1 \r\n[]\r\n[x\r\n\r\nlast\r\n");
  // The section for lines before the first header is there even for empty text, so the first named
  // section is number 1.
  EXPECT_EQ(ParseSections("").size(), 1u);

  PackSection s{"Track_1", {"  # Filename = no", "", "FILENAME=  a.xma  ", "other", "=empty key", "   ", ""}};
  struct Case {
    const char* key;
    int line;
    const char* value;
  } cases[] = {{"filename", 2, "a.xma"}, {"", 4, "empty key"}, {"other", -1, ""}, {"# Filename", -1, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(FindKeyLine(s, c.key), c.line) << c.key;
    EXPECT_EQ(GetKey(s, c.key), c.value) << c.key;
  }
  // An existing key is replaced on its own line, with the spelling passed in. A new one goes after
  // the last line that is not blank, here "=empty key", so the blank lines still separate the
  // sections.
  SetKey(s, "Filename", "b.xma");
  SetKey(s, "New", "1");
  EXPECT_EQ(s.lines, (std::vector<std::string>{"  # Filename = no", "", "Filename = b.xma", "other", "=empty key",
                                               "New = 1", "   ", ""}));
  PackSection blank{"X", {"", "  "}};
  // With nothing but blank lines the key goes to the front.
  SetKey(blank, "K", "v");
  EXPECT_EQ(blank.lines, (std::vector<std::string>{"K = v", "", "  "}));

  TempDir dir;
  WriteFile(dir / "Song.XMA", "");
  // The whole name has to match, extension included, but its case does not.
  EXPECT_TRUE(FolderHasFile(dir.path(), "song.xma"));
  EXPECT_FALSE(FolderHasFile(dir.path(), ""));
  EXPECT_FALSE(FolderHasFile(dir.path(), "song"));
}

class DlcRepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::UseCoreLogger();
    fs::create_directories(pack());
  }
  fs::path packs() const { return dir_ / "00000002"; }
  fs::path pack() const { return packs() / "pack"; }
  fs::path catalogue() const { return pack() / "contents.txt"; }
  // The notes of one repair, without the "[dlc] pack: " in front.
  std::vector<std::string> Repair() {
    rex::LogCapture capture;
    RepairPack(pack(), packs(), "pack");
    std::vector<std::string> notes;
    for (const std::string& m : DlcMessages(capture)) notes.push_back(m.substr(std::string("[dlc] pack: ").size()));
    return notes;
  }
  TempDir dir_;
};

// All six unlock coordinate keys, as a pack that has them carries them.
constexpr const char* kCoords =
    "UnlockFireworkUCoord_Easy = 0\nUnlockFireworkVCoord_Easy = 0\nUnlockFireworkUCoord_Medium = 0\n"
    "UnlockFireworkVCoord_Medium = 0\nUnlockFireworkUCoord_Hard = 0\nUnlockFireworkVCoord_Hard = 0\n";

TEST_F(DlcRepairTest, EveryRuleAndASecondRunChangesNothing) {
  // "nosheet" in `files` is a marker and not a file name: it stops the loop below from writing the
  // icon sheet.
  struct Case {
    const char* what;
    std::vector<std::string> files;  // besides the catalogue; an icon sheet unless said
    std::string input;
    std::optional<std::string> output;  // none: the catalogue stays byte for byte
    std::vector<std::string> notes;
  };
  const std::string c = kCoords;
  // In the first case the track is renumbered from 7 to 1, while the notes keep its old name. In
  // the second, the commented #UnlockFireworkUCoord is enough to keep the sheet from being drawn.
  // In the third, Zed.xma is the only spare, as present.xma is in use, so gone1.xma gets it and
  // GONE2.xma is dropped with its model. Model_3 lacks its shape file and goes too; Model_4 names
  // none, stays and becomes Model_2.
  const Case cases[] = {
      {"missing keys are added after the last line that is not blank",
       {"song.xma"},
       "# a pack\n[Pack]\nIdsPackname = IDS_DLC_PACK_3_NAME\n\n[Track_7]\nFilename = song.xma\n"
       "UnlockFireworkUCoord_Easy = 0.5\n\n[Notes]\nfree text\n",
       Crlf("# a pack\n[Pack]\nIdsPackname = IDS_DLC_PACK_3_NAME\nUnlockFireworkUSize = 0.125\n"
            "UnlockFireworkVSize = 0.25\n\n[Track_1]\nFilename = song.xma\nUnlockFireworkUCoord_Easy = 0.5\n"
            "UnlockFireworkVCoord_Easy = 0.0\nUnlockFireworkUCoord_Medium = 0.0\n"
            "UnlockFireworkVCoord_Medium = 0.0\nUnlockFireworkUCoord_Hard = 0.0\nUnlockFireworkVCoord_Hard = 0.0\n"
            "\n[Notes]\nfree text\n"),
       {"added UnlockFireworkUSize", "added UnlockFireworkVSize", "added UnlockFireworkVCoord_Easy to Track_7",
        "added UnlockFireworkUCoord_Medium to Track_7", "added UnlockFireworkVCoord_Medium to Track_7",
        "added UnlockFireworkUCoord_Hard to Track_7", "added UnlockFireworkVCoord_Hard to Track_7"}},
      {"each of two Pack sections gets the size keys",
       {},
       "[Pack]\nA = 1\n[Pack]\nB = 2\nUnlockFireworkVSize = 0.5\n#UnlockFireworkUCoord\n",
       Crlf("[Pack]\nA = 1\nUnlockFireworkUSize = 0.125\nUnlockFireworkVSize = 0.25\n[Pack]\nB = 2\n"
            "UnlockFireworkVSize = 0.5\n#UnlockFireworkUCoord\nUnlockFireworkUSize = 0.125\n"),
       {"added UnlockFireworkUSize", "added UnlockFireworkVSize", "added UnlockFireworkUSize"}},
      {"missing music takes a spare or drops the track and its fireworks",
       {"present.xma", "Zed.xma", "shape1.txt"},
       "[Track_1]\nFilename = gone1.xma\n" + c + "[Track_2]\nFilename = present.xma\n" + c +
           "[Track_3]\nFilename = GONE2.xma\n" + c + "[Track_4]\n" + c +
           "[Model_1]\nHiddenInTrack = Gone1.xma\nFilename = shape1.txt\n"
           "[Model_2]\nHiddenInTrack = gone2.xma\nFilename = shape2.txt\n"
           "[Model_3]\nHiddenInTrack = present.xma\nFilename = missing.shape\n"
           "[Model_4]\nHiddenInTrack = present.xma\n",
       Crlf("[Track_1]\nFilename = Zed.xma\n" + c + "[Track_2]\nFilename = present.xma\n" + c +
            "[Model_1]\nHiddenInTrack = Zed.xma\nFilename = shape1.txt\n"
            "[Model_2]\nHiddenInTrack = present.xma\n"),
       {"track gone1.xma is not in the pack, using Zed.xma", "dropped track GONE2.xma (not in the pack)",
        "dropped track  (not in the pack)", "dropped model shape2.txt", "dropped model missing.shape"}},
      {"spares go in byte order, and a name the game could not read back is no spare",
       {"b.xma", "A.xma", "a b.xma"},
       "[Track_1]\nFilename = x.xma\n" + c + "[Track_2]\nFilename = y.xma\n" + c,
       Crlf("[Track_1]\nFilename = A.xma\n" + c + "[Track_2]\nFilename = b.xma\n" + c),
       {"track x.xma is not in the pack, using A.xma", "track y.xma is not in the pack, using b.xma"}},
      {"a new icon sheet alone keeps the catalogue byte for byte",
       {"nosheet", "song.xma"},
       "[Pack]\nUnlockFireworkUSize = 0.125\nUnlockFireworkVSize = 0.25\n",
       std::nullopt,
       {"drew Unlock_firework_Icons.tga from the pack's 0 shapes"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fs::remove_all(pack());
    bool sheet = true;
    for (const std::string& f : k.files) {
      if (f == "nosheet") {
        sheet = false;
      } else {
        WriteFile(pack() / f, "data");
      }
    }
    if (sheet) WriteFile(pack() / kIconSheetName, "sheet");
    WriteFile(catalogue(), k.input);

    EXPECT_EQ(Repair(), k.notes);
    EXPECT_EQ(ReadFile(catalogue()), k.output.value_or(k.input));
    // A backup appears only when the catalogue is rewritten; a new icon sheet alone makes none.
    EXPECT_EQ(fs::exists(pack() / "contents.txt.orig"), k.output.has_value());
    if (k.output) {
      EXPECT_EQ(ReadFile(pack() / "contents.txt.orig"), k.input);
    }

    // The repair must recognise its own result: renumbered tracks, added keys and a drawn sheet
    // may not set off another change.
    const auto first = Snapshot(pack());
    EXPECT_EQ(Repair(), std::vector<std::string>{});
    EXPECT_EQ(Snapshot(pack()), first);
  }
}

TEST_F(DlcRepairTest, AFileNameWithoutANarrowFormIsPassedByAndTheRestRepaired) {
  // On Windows a name outside the code page has no narrow form.
  internal::SetNarrowNameFault([](const fs::path& p) { return p.filename() == "b.xma" || p.filename() == "x.txt"; });
  WriteFile(pack() / "b.xma", "data");
  WriteFile(pack() / "c.xma", "data");
  WriteFile(pack() / "x.txt", "shape");
  WriteFile(pack() / kIconSheetName, "sheet");
  const std::string c = kCoords;
  WriteFile(catalogue(), "[Track_1]\nFilename = gone.xma\n" + c + "[Model_1]\nHiddenInTrack = gone.xma\nFilename = x.txt\n");
  // Without the fault b.xma would be the first spare in byte order; passing it by leaves c.xma.
  // The shape x.txt is on disk but cannot be matched to its name, so its model is dropped like one
  // whose file is missing.
  const std::vector<std::string> notes = Repair();
  // The fault applies to the whole process, so it is cleared before the first check.
  internal::SetNarrowNameFault({});
  EXPECT_EQ(notes, (std::vector<std::string>{"track gone.xma is not in the pack, using c.xma", "dropped model x.txt"}));
  EXPECT_EQ(ReadFile(catalogue()), Crlf("[Track_1]\nFilename = c.xma\n" + c));
  EXPECT_EQ(NarrowFileName(pack() / "c.xma"), "c.xma");
}

TEST_F(DlcRepairTest, APackWithoutCatalogueIsOnlyWarnedAbout) {
  WriteFile(pack() / "song.xma", "data");
  EXPECT_EQ(Repair(), std::vector<std::string>{"the pack has no contents.txt; the game will not be able to read it"});
  // The song is still the only file: neither a catalogue nor an icon sheet is created.
  EXPECT_EQ(Snapshot(pack()).size(), 1u);
  // Run again with a capture of its own, because Repair() returns the texts without their level.
  // All lines are counted here, not only those marked "[dlc]".
  rex::LogCapture capture;
  RepairPack(pack(), packs(), "pack");
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].level, spdlog::level::warn);
}

TEST_F(DlcRepairTest, ACatalogueThatCannotBeReadIsWarnedAbout) {
  fs::create_directories(pack() / "contents.txt");  // a folder in its place
  // Taken as an empty catalogue (the repair goes on, and does not throw),
  // with the warning first.
  const std::vector<std::string> notes = Repair();
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[0], "its contents.txt cannot be read; the game will not be able to read it");
  // The repair goes on with an empty catalogue, but nothing it does may replace the folder.
  EXPECT_TRUE(fs::is_directory(pack() / "contents.txt"));
}

TEST_F(DlcRepairTest, TheBackupIsMadeOnceAndDecidesTheIconSheetPath) {
  const std::string original = "[Track_1]\nFilename = song.xma\n";
  WriteFile(pack() / "song.xma", "data");
  WriteFile(catalogue(), original);
  // There is no [Pack] section, so no size keys are among the seven.
  ASSERT_EQ(Repair().size(), 7u);  // six coordinate keys and the drawn sheet
  // The rewritten catalogue names coordinates now, the backup does not: a
  // lost sheet is drawn again, not replaced by a blank one.
  fs::remove(pack() / kIconSheetName);
  EXPECT_EQ(Repair(), std::vector<std::string>{"drew Unlock_firework_Icons.tga from the pack's 0 shapes"});
  // A later rewrite keeps the first backup.
  WriteFile(catalogue(), "[Track_1]\nFilename = song.xma\nExtra = 1\n");
  // The six keys are missing again, but the sheet drawn before still matches, so there is no
  // seventh note.
  EXPECT_EQ(Repair().size(), 6u);
  EXPECT_EQ(ReadFile(pack() / "contents.txt.orig"), original);
}

TEST_F(DlcRepairTest, AFailedRewriteLeavesTheCatalogueAsItWas) {
  // The two cases show the order of a rewrite: the backup comes first, through a temporary name of
  // its own, and only then the new catalogue. A failure at the second step therefore leaves a
  // backup behind, while one at the first stops before the catalogue is touched.
  struct Case {
    const char* what;
    const char* blocked;  // a folder where the repair needs a file
    bool backup;
  } cases[] = {{"the new catalogue cannot be written", "contents.txt.tmp", true},
               {"the backup cannot be made", "contents.txt.orig.tmp", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(pack());
    WriteFile(pack() / "song.xma", "data");
    WriteFile(pack() / kIconSheetName, "sheet");
    // The file inside keeps the folder from being empty, so a plain remove cannot clear it out of
    // the way.
    WriteFile(pack() / c.blocked / "x", "");
    // The size keys are missing, which forces a rewrite, and the coordinate keeps the icon sheet
    // as it is.
    const std::string input = "[Pack]\nUnlockFireworkUCoord = 1\n";
    WriteFile(catalogue(), input);
    const std::vector<std::string> notes = Repair();
    ASSERT_FALSE(notes.empty());
    // Checked as the last note because the keys added in memory are reported before the writing
    // fails.
    EXPECT_EQ(notes.back(), "could not rewrite contents.txt; it is left as it was");
    EXPECT_EQ(ReadFile(catalogue()), input);
    EXPECT_EQ(fs::exists(pack() / "contents.txt.orig"), c.backup);
    if (c.backup) {
      EXPECT_EQ(ReadFile(pack() / "contents.txt.orig"), input);
    }
  }
}

}  // namespace
}  // namespace ztr::dlc
