/*
 * Exercises the handling of DLC packages from a drop onto the launcher to the installed list.
 * Packages are written into a drop folder and inspected, and the resulting entry is what
 * installing and removing work on; listing builds its entries from the installed folder itself.
 * The outcome is checked both in the returned entry or error text and in the files on disk. Status
 * and error texts are compared whole, so a change of wording has to be made here as well. A file
 * fault set by a test stays in force until the hook is cleared, which matters where the test goes
 * on to a copy that must succeed.
 */
#include "launcher/dlc.h"

#include <gtest/gtest.h>

#include <fstream>

#include "launcher_fixture.h"

namespace zt::launcher::test {
namespace {

class Dlc : public LauncherTest {
 protected:
  // A content pack of the game with a couple of files.
  fs::path Pack(const std::string& file_name, const std::string& display_name = "Song Pack",
                uint32_t title_id = GameTitleId(), uint32_t content_type = 2, const std::string& song = "song") {
    const fs::path path = dir / "drop" / file_name;
    fs::create_directories(path.parent_path());
    // With the defaults this is a pack the launcher accepts, so a test changes just the argument
    // it is about. Songs of equal length give packs of equal size with different contents.
    WritePackage(path, {{"contents.txt", "[Pack]"}, {"Content/song.lvl", song}, {"strings.txt", "s"}}, title_id,
                 content_type, display_name);
    return path;
  }
  fs::path launcher() const { return dir / "launcher"; }
};

TEST_F(Dlc, DroppedFoldersKeepOnlyPackages) {
  const fs::path pack = Pack("pack.bin");
  fs::create_directories(dir / "drop" / "nested");
  fs::copy_file(pack, dir / "drop" / "nested" / "pack2");
  // Two near misses: the first begins with a package's magic but is only 3004 bytes long, the
  // second is 5000 bytes long but has no magic.
  testing::WriteFile(dir / "drop" / "small", "LIVE" + std::string(3000, '\0'));
  testing::WriteFile(dir / "drop" / "text.txt", std::string(5000, 't'));
  // The filter applies only to what is found inside a folder. A path named directly is kept as it
  // is, even the small file and the one that does not exist.
  std::vector<fs::path> found = CollectDroppedFiles({dir / "drop", dir / "drop" / "small", dir / "none"});
  // A folder is walked in no fixed order, so the two packages found there are sorted before
  // comparing. The paths named directly follow in the order given.
  std::sort(found.begin(), found.begin() + 2);
  EXPECT_EQ(found,
            (std::vector<fs::path>{dir / "drop" / "nested" / "pack2", pack, dir / "drop" / "small", dir / "none"}));
  // A cancelled task walks no further, so closing the launcher never waits
  // for the walk of a large folder.
  TaskProgress cancelled;
  cancelled.cancel = true;
  // With the cancel already set, even the pack named directly is left out.
  EXPECT_TRUE(CollectDroppedFiles({dir / "drop", pack}, &cancelled).empty());
}

TEST_F(Dlc, InspectionVerdicts) {
  testing::WriteFile(dir / "drop" / "notes.txt", "hello");
  tools::ConsolePackageWriter damaged(
      tools::PackageHeaderSpec{.magic = "LIVE", .content_type = 2, .title_id = GameTitleId()});
  // The entry's name makes the file list count as damaged while the header stays good, so the
  // result is still DLC but not readable.
  damaged.AddEntry(tools::PackageTableEntry{.name = "a:b"});
  ASSERT_TRUE(damaged.Write(dir / "drop" / "damaged.bin"));
  struct Case {
    fs::path path;
    std::string display_name;
    bool is_dlc, prototype, readable;
    std::string status;
  };
  // A pack is a prototype when its display name contains "test" in any letter case or when it
  // carries the prototype's title identifier. An empty display name falls back to the file name,
  // but a file that is no package at all keeps an empty one. A package for another title, or of
  // another content type, still shows its own name.
  const Case cases[] = {
      {Pack("good.bin"), "Song Pack", true, false, true, ""},
      {Pack("test.bin", "Bonus TeSt Songs"), "Bonus TeSt Songs", true, true, true, ""},
      {Pack("proto.bin", "Early", PrototypeTitleId()), "Early", true, true, true, ""},
      {Pack("noname.bin", ""), "noname.bin", true, false, true, ""},
      {dir / "drop" / "damaged.bin", "damaged.bin", true, false, false,
       "Its contents could not be read (its file list is damaged); the game may skip it."},
      {dir / "drop" / "notes.txt", "", false, false, false, "Not a DLC package: too small to be a package."},
      {Pack("other.bin", "Other", 0x12345678), "Other", false, false, false,
       "This package is for another game (title 12345678)."},
      {Pack("game.bin", "Zantorra", GameTitleId(), 0xD0000), "Zantorra", false, false, false,
       "This is the game itself; pick it under Game files."},
      {Pack("save.bin", "Save", GameTitleId(), 1), "Save", false, false, false,
       "This package is not DLC (content type 00000001)."},
  };
  for (const Case& c : cases) {
    const DlcEntry e = InspectDlcPackage(c.path);
    const std::string what = c.path.filename().string();
    // Path, name and size are filled in for refused files too.
    EXPECT_EQ(e.path, c.path) << what;
    EXPECT_EQ(e.file_name, what);
    EXPECT_EQ(e.file_size, int64_t(fs::file_size(c.path))) << what;
    EXPECT_EQ(e.display_name, c.display_name) << what;
    EXPECT_EQ(e.is_dlc, c.is_dlc) << what;
    EXPECT_EQ(e.prototype, c.prototype) << what;
    EXPECT_EQ(e.readable, c.readable) << what;
    EXPECT_EQ(e.status, c.status) << what;
  }
}

TEST_F(Dlc, InstallCopiesSkipsAndOverwrites) {
  const DlcEntry pack = InspectDlcPackage(Pack("pack.bin"));
  std::string error;
  ASSERT_TRUE(InstallDlcPack(pack, launcher(), &error)) << error;
  const fs::path installed = launcher() / kDlcFolder / "pack.bin";
  EXPECT_EQ(testing::ReadFile(installed), testing::ReadFile(pack.path));
  // The installed file itself, chosen again.
  EXPECT_TRUE(InstallDlcPack(InspectDlcPackage(installed), launcher(), &error));

  // A same-named file of the same size counts as installed and stays.
  const std::string same_size(fs::file_size(pack.path), 'x');
  // Only name and size are compared here: the filler bytes differ from the pack's, yet the install
  // reports success and leaves them in place.
  testing::WriteFile(installed, same_size);
  EXPECT_TRUE(InstallDlcPack(pack, launcher(), &error));
  EXPECT_EQ(testing::ReadFile(installed), same_size);
  // One of another size is replaced; a failed copy leaves it as it was.
  testing::WriteFile(installed, "older");
  // The copy is first written under the .part name, so a write that fails there has not touched
  // the installed file.
  FailStep(FileStep::kWrite, "pack.bin.part");
  EXPECT_FALSE(InstallDlcPack(pack, launcher(), &error));
  EXPECT_EQ(error, "could not write pack.bin.part (is the disk full?)");
  EXPECT_EQ(testing::ReadFile(installed), "older");
  // Without clearing the fault the retry would fail in the same way.
  SetFileFaultHook({});
  EXPECT_TRUE(InstallDlcPack(pack, launcher(), &error));
  EXPECT_EQ(testing::ReadFile(installed), testing::ReadFile(pack.path));
  // A single entry in the folder shows that neither the failed copy nor the finished one left a
  // .part file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(launcher() / kDlcFolder), fs::directory_iterator()), 1);
}

TEST_F(Dlc, LongNamesAreCutAtACharacterAndNeverCollideSilently) {
  // The accented letter takes the 42nd and 43rd bytes. A plain cut after 42 would keep half of it,
  // so CutUtf8 goes back to 41.
  const std::string fifty = std::string(41, 'n') + "\xC3\xA9" + "-pack.bin";  // é straddles byte 42
  ASSERT_EQ(CutUtf8(fifty, 42), std::string(41, 'n'));
  EXPECT_EQ(CutUtf8(std::string(50, 'a'), 42), std::string(42, 'a'));
  EXPECT_EQ(CutUtf8("short", 42), "short");

  // Both names have the same first 42 characters and so shorten to the same installed name. The
  // songs are equally long, so the file size cannot tell the packs apart either.
  const DlcEntry first = InspectDlcPackage(Pack(std::string(42, 'p') + "-one.bin", "One", GameTitleId(), 2, "aaaa"));
  const DlcEntry second = InspectDlcPackage(Pack(std::string(42, 'p') + "-two.bin", "Two", GameTitleId(), 2, "bbbb"));
  ASSERT_EQ(first.file_size, second.file_size);
  std::string error;
  ASSERT_TRUE(InstallDlcPack(first, launcher(), &error)) << error;
  const fs::path installed = launcher() / kDlcFolder / std::string(42, 'p');
  EXPECT_EQ(testing::ReadFile(installed), testing::ReadFile(first.path));
  EXPECT_TRUE(InstallDlcPack(first, launcher(), &error));  // the same pack again
  // Counting the second pack as installed, as happens for an equal size under an uncut name, would
  // hide that it never arrived. It is refused, and the first pack stays.
  EXPECT_FALSE(InstallDlcPack(second, launcher(), &error));
  EXPECT_EQ(error,
            "could not install " + second.file_name + ": another pack is already installed as " + std::string(42, 'p'));
  EXPECT_EQ(testing::ReadFile(installed), testing::ReadFile(first.path));

  const DlcEntry accented = InspectDlcPackage(Pack(fifty));
  ASSERT_TRUE(InstallDlcPack(accented, launcher(), &error)) << error;
  // The cut takes the end of the name, so the extension is lost as well.
  EXPECT_TRUE(fs::exists(launcher() / kDlcFolder / std::string(41, 'n')));
}

TEST_F(Dlc, RemoveAndListInstalled) {
  const fs::path folder = launcher() / kDlcFolder;
  fs::create_directories(folder);
  for (const auto& [file, name] : {std::pair{"1.bin", "b"}, {"2.bin", "B"}, {"3.bin", "a"}})
    fs::copy_file(Pack(file, name), folder / file);
  fs::copy_file(Pack("4.bin", "Elsewhere", 0x12345678), folder / "4.bin");
  fs::copy_file(Pack("5.bin", "Test Pack"), folder / "5.bin");
  testing::WriteFile(folder / "readme.txt", "not a pack");
  fs::create_directory(folder / "sub");

  std::vector<DlcEntry> listed = ListInstalledDlc(launcher());
  std::vector<std::string> names;
  for (const DlcEntry& e : listed) names.push_back(e.display_name);
  // Names are sorted by byte value, capitals before small letters: "B" precedes "a". A file that
  // is no package is listed under its file name, and the subfolder is left out.
  EXPECT_EQ(names, (std::vector<std::string>{"B", "Elsewhere", "Test Pack", "a", "b", "readme.txt"}));
  // For a file already in the folder the status says what the game does with it, not which other
  // title it belongs to.
  EXPECT_EQ(listed[1].status, "Not a DLC package for this game: the game ignores it.");
  EXPECT_FALSE(listed[1].is_dlc);
  EXPECT_TRUE(listed[2].is_dlc && listed[2].prototype && listed[2].readable);
  EXPECT_EQ(listed[5].status, "Not a DLC package: the game ignores it.");
  EXPECT_FALSE(listed[5].readable);

  std::string error;
  EXPECT_TRUE(RemoveDlcPack(listed[0], &error));
  EXPECT_FALSE(fs::exists(folder / "2.bin"));
  // The entry still names the file removed just above, so the second attempt finds nothing to
  // remove and reports an error.
  EXPECT_FALSE(RemoveDlcPack(listed[0], &error));
  EXPECT_EQ(error, "could not remove 2.bin");
  EXPECT_EQ(ListInstalledDlc(launcher()).size(), 5u);
  // A folder that does not exist gives an empty list, not a failure.
  EXPECT_TRUE(ListInstalledDlc(dir / "nowhere").empty());
}

#ifdef __linux__
// The bytes this process has read through system calls so far.
uint64_t BytesReadByProcess() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  // The file consists of lines with a key and a number. The rchar count covers bytes served from
  // the page cache too, so it does not depend on what was read before. If the file cannot be
  // opened the result is 0, which the test below takes as a reason to skip.
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

TEST_F(Dlc, ListingReadsOnlyTheHeaderBlockOfALargePack) {
  if (BytesReadByProcess() == 0) GTEST_SKIP() << "the system does not count a process's reads";
  // 16 MiB of song in 4096 chained blocks: following its blocks reads a hash
  // entry for every one of them.
  const fs::path folder = launcher() / kDlcFolder;
  fs::create_directories(folder);
  WritePackage(folder / "big.pkg", {{"contents.txt", "[Pack]"}, {"song.xma", std::string(16 << 20, 'm')}}, GameTitleId(),
               2, "Big Pack");
  // Taken after the pack is written, so that only the listing falls between the two readings.
  const uint64_t before = BytesReadByProcess();
  const std::vector<DlcEntry> listed = ListInstalledDlc(launcher());
  const uint64_t read = BytesReadByProcess() - before;
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].display_name, "Big Pack");
  // So few bytes are read that readable cannot mean here that the song's blocks were looked at.
  EXPECT_TRUE(listed[0].is_dlc && listed[0].readable);
  // The header block, and the one look at the counter.
  EXPECT_LT(read, 16u << 10) << "bytes read to list one pack";
}
#endif

TEST_F(Dlc, APackPutInDlcUnderALongNameIsOneTheGameSkips) {
  const fs::path folder = launcher() / kDlcFolder;
  fs::create_directories(folder);
  // Copied straight into the folder, because InstallDlcPack would shorten the name. 43 characters
  // is one too many and 42 just fits.
  fs::copy_file(Pack("a.bin", "Long"), folder / std::string(43, 'l'));
  fs::copy_file(Pack("b.bin", "Fits"), folder / std::string(42, 'f'));
  const std::vector<DlcEntry> listed = ListInstalledDlc(launcher());
  ASSERT_EQ(listed.size(), 2u);
  // The list is ordered by display name, so "Fits" comes before "Long" although it was copied
  // second.
  EXPECT_FALSE(listed[0].game_skips);  // "Fits"
  EXPECT_EQ(DlcRowStateOf(listed[0], true).text, "Installed");
  EXPECT_TRUE(listed[1].game_skips);
  EXPECT_EQ(listed[1].status, "Its file name is longer than 42 characters; the game skips it until it is renamed.");
  EXPECT_EQ(DlcRowStateOf(listed[1], true).text, "Installed, but the game skips it");
}

}  // namespace
}  // namespace zt::launcher::test
