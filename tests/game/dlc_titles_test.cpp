/*
 * Checks how music files get their titles and how placeholder lines in a pack's string files are
 * replaced. The table test calls the two naming functions directly; the fixture tests write
 * UTF-16LE files into a temporary folder, run the rewrite through Name() and compare both the log
 * lines and the bytes on disk. The files must be written before Name() runs, and since it changes
 * them in place, a second call sees the result of the first.
 */
#include <gtest/gtest.h>

#include "game/src/dlc.h"
#include "tests/game/dlc_test_support.h"

namespace ztr::dlc {
namespace {
using testing::DlcMessages;
using testing::Snapshot;
using testing::Utf16File;
using zt::testing::ReadFile;
using zt::testing::TempDir;
using zt::testing::WriteFile;

TEST(DlcTitles, TitlesFromTheTableOrTheFileName) {
  struct Case {
    const char* file;
    const char* title;
  } cases[] = {
      {"moonlight_sonata_2.xma", "Moonlight Sonata II"},
      {"Night_Flight.xma", "Night Flight"},
      {"Night_Flight_2.xma", "Night Flight II"},
      {"a.b.xma", "a.b"},
      {"BEETHOVENS_FIFTH.XMA", "Fifth Symphony"},
      {"dvorak_9th_2.xma", "New World Symphony II"},
      {"valkyries.xma", "Ride Of The Valkyries"},
      {"ride_of_the_valkyries.xma", "Ride Of The Valkyries"},
      {"overture_1812", "1812 Overture"},
      {"x_2.xma", "x II"},
      {"_2.xma", " 2"},  // too short to be a sequel
  };
  for (const Case& c : cases) EXPECT_EQ(TitleForMusic(c.file), c.title) << c.file;

  // A prefix needs at least one digit with an underscore straight after it; otherwise the result
  // is empty. Keeping that underscore stops pack 3 from matching the ids of pack 30.
  struct Prefix {
    const char* id;
    const char* prefix;
  } prefixes[] = {{"IDS_DLC_PACK_3_NAME", "IDS_DLC_PACK_3_"}, {"IDS_DLC_PACK_12_", "IDS_DLC_PACK_12_"},
                  {"IDS_DLC_PACK__X", ""},                   {"IDS_DLC_PACK_3", ""},
                  {"IDS_DLC_PACK_3x_", ""},                  {"ids_dlc_pack_3_x", ""}};
  for (const Prefix& p : prefixes) EXPECT_EQ(PackIdPrefix(p.id), p.prefix) << p.id;
}

class DlcStringsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::UseCoreLogger(); }
  // The capture has to exist before the rewrite starts, or the lines logged by it would be missed.
  std::vector<std::string> Name() {
    rex::LogCapture capture;
    NamePlaceholderTitles(dir_.path(), sections_, "pack");
    return DlcMessages(capture);
  }
  TempDir dir_;
  // [Other] has both a song id and a music file, yet its id stays a placeholder in the test below:
  // a title needs a Track section.
  const std::vector<PackSection> sections_ = ParseSections(
      "[Pack]\nIdsPackname = IDS_DLC_PACK_3_NAME\n"
      "[Track_1]\nIdsSongname = IDS_DLC_PACK_3_SONG1\nFilename = moonlight_sonata_2.xma\n"
      "[Track_2]\nIdsSongname = IDS_DLC_PACK_3_SONG2\n"  // no music: no title
      "[Other]\nIdsSongname = IDS_DLC_PACK_3_SONG3\nFilename = flower_duet.xma\n");
};

TEST_F(DlcStringsTest, PlaceholdersGetTitlesAndOtherPackNumbersMoveOntoThisOne) {
  const std::string euro = "\xAC\x20";  // U+20AC in UTF-16LE
  const std::string lf("\n\0", 2);
  const std::string odd_end("\n\0x", 3);  // a last line of one odd byte
  // substr(2) drops the byte-order mark of the later pieces, so the joined file has a single mark
  // at its start. The euro sign is added as raw bytes because Utf16File only takes characters
  // below 256.
  const std::string input = Utf16File(
                                "IDS_DLC_PACK_3_NAME = [NO TRANSLATE]\r\n"
                                "IDS_DLC_PACK_7_SONG1=[NO TRANSLATE] old\n"
                                "IDS_DLC_PACK_7_OTHER = [NO TRANSLATE]\r\n"
                                "IDS_DLC_PACK_3_SONG2 = [NO TRANSLATE]\n"
                                "IDS_DLC_PACK_3_SONG3 = [NO TRANSLATE]\n"
                                "IDS_KEEP = Real text\n"
                                "[NO TRANSLATE] without an equals sign\n") +
                            Utf16File("IDS_DLC_PACK_9_X = [NO TRANSLATE] ").substr(2) + euro + lf +
                            Utf16File("IDS_FR = caf\xE9 ").substr(2) + euro + odd_end;
  // Four lines change: NAME and SONG1 get titles, while OTHER and X only move to pack 3 and keep
  // their placeholder. A changed line ends in CR LF even if it had LF, and its euro sign becomes a
  // question mark. Other lines keep their bytes, so the euro in IDS_FR and the odd last byte
  // survive.
  const std::string expected = Utf16File(
                                   "IDS_DLC_PACK_3_NAME = Prototype Pack\r\n"
                                   "IDS_DLC_PACK_3_SONG1 = Moonlight Sonata II\r\n"
                                   "IDS_DLC_PACK_3_OTHER = [NO TRANSLATE]\r\n"
                                   "IDS_DLC_PACK_3_SONG2 = [NO TRANSLATE]\n"
                                   "IDS_DLC_PACK_3_SONG3 = [NO TRANSLATE]\n"
                                   "IDS_KEEP = Real text\n"
                                   "[NO TRANSLATE] without an equals sign\n"
                                   "IDS_DLC_PACK_3_X = [NO TRANSLATE] ?\r\n") +
                               Utf16File("IDS_FR = caf\xE9 ").substr(2) + euro + odd_end;
  WriteFile(dir_ / "strings.ini", input);
  const std::string plain = Utf16File("IDS_A = A\n");
  WriteFile(dir_ / "plain.ini", plain);
  const std::string placeholder = Utf16File("IDS_DLC_PACK_3_NAME = [NO TRANSLATE]\n");
  // This file and the next two hold the same placeholder yet must stay as they are: one lacks the
  // byte-order mark, one is not an .ini file and one lies in a subfolder.
  WriteFile(dir_ / "nomark.ini", placeholder.substr(2));
  WriteFile(dir_ / "notes.txt", placeholder);
  WriteFile(dir_ / "sub" / "deep.ini", placeholder);
  const auto untouched = [&] {
    auto files = Snapshot(dir_.path());
    files.erase("strings.ini");
    files.erase("strings.ini.orig");
    return files;
  }();

  // The count is of changed lines, so it includes the two that only got a new pack number.
  EXPECT_EQ(Name(), std::vector<std::string>{"[dlc] pack: gave 4 placeholder text(s) in strings.ini real titles"});
  EXPECT_EQ(ReadFile(dir_ / "strings.ini"), expected);
  EXPECT_EQ(ReadFile(dir_ / "strings.ini.orig"), input);
  auto files = Snapshot(dir_.path());
  files.erase("strings.ini");
  files.erase("strings.ini.orig");
  EXPECT_EQ(files, untouched);  // no backup, no change for files without placeholders

  // A second run has nothing to do: the placeholders left already carry this pack's number and
  // have no title to take.
  EXPECT_EQ(Name(), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(dir_ / "strings.ini"), expected);
}

TEST_F(DlcStringsTest, AFailedRewriteLeavesTheStringFileAsItWas) {
  const std::string input = Utf16File("IDS_DLC_PACK_3_NAME = [NO TRANSLATE]\n");
  WriteFile(dir_ / "strings.ini", input);
  // A folder takes the temporary file's name, so that file cannot be opened and the rewrite fails.
  WriteFile(dir_ / "strings.ini.tmp" / "x", "");
  EXPECT_EQ(Name(), std::vector<std::string>{"[dlc] pack: could not rewrite strings.ini; it is left as it was"});
  EXPECT_EQ(ReadFile(dir_ / "strings.ini"), input);
  // The backup is made before the new text is written, so it is there even after the failure.
  EXPECT_EQ(ReadFile(dir_ / "strings.ini.orig"), input);
}

}  // namespace
}  // namespace ztr::dlc
