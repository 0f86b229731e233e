/*
 * Checks the verdict CheckGameCopy gives on an unpacked folder, a program file or a console
 * package. The fixture writes a small complete copy and a manifest made from the same files; the
 * tests then alter the copy, the manifest or the package and compare the title, warnings and
 * problems word for word. Warnings leave a copy installable, problems do not. One test hands a
 * refused result on to InstallGameFiles to show that nothing is copied. The last tests cover a
 * generated copy and the helpers that format sizes, file lists and paths.
 */
#include "launcher/game_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "formats/program_header.h"
#include "launcher/install.h"
#include "launcher_fixture.h"
#include "tools/game_copy_writer.h"

namespace zt::launcher::test {
namespace {

using ::testing::ElementsAre;
using Strings = std::vector<std::string>;

// What a refusal of another title adds while this build's title identifiers
// are placeholders, not the release's.
std::string NoReleaseData() {
  // The text begins with a full stop because it continues the refusal's sentence. It has none at
  // its end: the package cases add theirs after it, and the program case ends without one.
  if (TitleIdsSupplied()) return "";
  return ". This build has no release data yet: it does not know the game's own title identifier, so it cannot "
         "recognise a player's own copy, and such a copy does not start until a maintainer supplies the release "
         "data (release/README.md in the source)";
}

// The version is written in parts: 0x20004101 has 2 and 0 in its top two hex digits, then 0x0041 =
// 65, then 1. The tested program's 0x20004100 would read 2.0.65.0.
const std::string kUntestedWarning =
    "This default.xex (version 2.0.65.1) is not the one the port was made from. It may not work: the port is "
    "tested with the retail downloadable release.";

// Fixture with an intact copy that matches the manifest exactly, so whatever a test finds comes
// from its own change.
class GameCheck : public LauncherTest {
 protected:
  // Also called directly, once for each case, by VerdictsOfAnUnpackedCopy, so it must be able to
  // run repeatedly within one test.
  void SetUp() override {
    files = TestedFiles();
    UseManifest(files);
    copy = dir / "copy";
    WriteFiles(copy, files);
  }
  // The count is fixed at 8 and has to follow if TestedFiles gains or loses a file.
  std::string Verified(uint64_t bytes) { return "Zantorra, verified (8 files, " + FormatByteSize(bytes) + ")"; }

  // The contents as first written. Changes on disk do not reach this map, so its total remains
  // that of the intact copy.
  Files files;
  fs::path copy;
};

TEST_F(GameCheck, TestedCopyIsVerified) {
  // A file the manifest does not list causes no warning and is not counted in the total when the
  // copy is a tested one.
  testing::WriteFile(copy / "extra.txt", "not listed");
  // The folder and the program inside it lead to the same verdict. Only source_path keeps what was
  // chosen; source_folder is the copy's folder both times.
  for (const fs::path& chosen : {copy, copy / "default.xex"}) {
    TaskProgress progress;
    const GameCheckResult r = CheckGameCopy(chosen, &progress);
    EXPECT_EQ(r.title, Verified(TotalSize(files)));
    EXPECT_TRUE(r.installable && r.tested);
    EXPECT_TRUE(r.warnings.empty() && r.problems.empty());
    EXPECT_EQ(r.source_kind, kSourceProgram);
    EXPECT_EQ(r.source_path, chosen);
    EXPECT_EQ(r.source_folder, copy);
    EXPECT_EQ(r.version, 0x20004100u);
    EXPECT_EQ(r.total_bytes, TotalSize(files));
    // Progress is counted in bytes and must end exactly at its total, which covers the listed
    // files and not the extra one.
    EXPECT_EQ(progress.done.load(), progress.total.load());
    EXPECT_EQ(progress.total.load(), int64_t(TotalSize(files)));
    EXPECT_EQ(GetProgressStep(progress), "Checking the game files");
  }
}

TEST_F(GameCheck, VerdictsOfAnUnpackedCopy) {
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* chosen;  // under the copy
    bool installable;
    std::string title;
    Strings warnings;
    Strings problems;
  };
  // The titles expect the size of the intact files, even in the case where two files change their
  // size.
  const uint64_t total = TotalSize(files);
  // Each change runs later, in the loop below, on a freshly written copy. A content file that
  // exists but cannot be read is reported as missing, while one with other bytes only gives a
  // warning. A wrong or damaged program is reported alone, without remarks on the other files.
  const Case cases[] = {
      {"program under another name",
       [&] { fs::rename(copy / "default.xex", copy / "Game.XEX"); },
       "Game.XEX",
       true,
       "Zantorra (" + FormatByteSize(total) + "), with warnings",
       {"The program is usually called default.xex; this one is Game.XEX. It is installed as default.xex."},
       {}},
      {"a file changed, same size",
       [&] { testing::WriteFile(copy / "Content/a.lvl", "level A"); },
       "",
       true,
       "Zantorra (" + FormatByteSize(total) + "), with warnings",
       {"1 file(s) differ from the tested copy (modified or damaged?): Content/a.lvl"},
       {}},
      {"files of another size",
       [&] {
         // Changed in the opposite order to the one expected in the warning, which lists Sounds
         // before UI.
         testing::WriteFile(copy / "UI/g.txt", "gg");
         testing::WriteFile(copy / "Sounds/e.xma", "ee");
       },
       "",
       true,
       "Zantorra (" + FormatByteSize(total) + "), with warnings",
       {"2 file(s) differ from the tested copy (modified or damaged?): Sounds/e.xma, UI/g.txt"},
       {}},
      {"seven files missing",
       [&] {
         // Removing everything but the program leaves seven files missing. The message names the
         // first five and counts the other two.
         for (const auto& [path, bytes] : files)
           if (path != "default.xex") fs::remove(copy / path);
       },
       "",
       false,
       "Can't be installed",
       {},
       {"7 of the game's files are missing: Content/a.lvl, Content/Levels/b.lvl, Fireworks/c.fw, Models/d.mdl, "
        "Sounds/e.xma and 2 more. Pick the default.xex inside the complete game folder."}},
      {"a folder in place of a file",
       [&] {
         // The path still exists, but a folder there does not stand in for the file, so it counts
         // as missing.
         fs::remove(copy / "UI/g.txt");
         fs::create_directory(copy / "UI/g.txt");
       },
       "",
       false,
       "Can't be installed",
       {},
       {"1 of the game's files are missing: UI/g.txt. Pick the default.xex inside the complete game folder."}},
      {"program of another title",
       [&] { testing::WriteFile(copy / "default.xex", ProgramBytes(0x12345678)); },
       "",
       false,
       "Not Zantorra",
       {},
       {"This isn't Zantorra: default.xex belongs to title 12345678 (Zantorra is " +
        formats::FormatTitleId(GameTitleId()) + ")" + NoReleaseData()}},
      {"damaged program header",
       [&] { testing::WriteFile(copy / "default.xex", "XEX2 and little else"); },
       "",
       false,
       "Not Zantorra",
       {},
       {"default.xex: not a console program (no XEX2 header)"}},
      {"folder without default.xex",
       [&] { fs::remove(copy / "default.xex"); },
       "",
       false,
       "Not found",
       {},
       {"Nothing to read at " + copy.string() + "."}},
      {"three bytes",
       [&] { testing::WriteFile(copy / "default.xex", "XEX"); },
       "",
       false,
       "Not a game file",
       {},
       {"This file is neither default.xex nor a console game package. Pick default.xex in the unpacked game folder, "
        "or the game's package file as it came from the console."}},
      {"empty file",
       [&] { testing::WriteFile(copy / "default.xex", ""); },
       "",
       false,
       "Not a game file",
       {},
       {"This file is neither default.xex nor a console game package. Pick default.xex in the unpacked game folder, "
        "or the game's package file as it came from the console."}},
      {"unreadable content file",
       [&] { FailStep(FileStep::kRead, "f.tex"); },
       "",
       false,
       "Can't be installed",
       {},
       {"1 of the game's files are missing: Textures/f.tex. Pick the default.xex inside the complete game folder."}},
  };
  for (const Case& c : cases) {
    // Writes the copy anew, because the previous case deleted it.
    SetUp();
    c.change();
    // An empty string chooses the copy's folder itself.
    const GameCheckResult r = CheckGameCopy(c.chosen[0] ? copy / c.chosen : copy, nullptr);
    EXPECT_EQ(r.title, c.title) << c.what;
    EXPECT_EQ(r.installable, c.installable) << c.what;
    EXPECT_EQ(r.warnings, c.warnings) << c.what;
    EXPECT_EQ(r.problems, c.problems) << c.what;
    // Clears the read fault set by the unreadable-file case, which would otherwise carry over into
    // later checks.
    SetFileFaultHook({});
    // Deleting the whole tree matters because SetUp only writes files. A renamed Game.XEX or the
    // folder named UI/g.txt would survive and disturb the next case.
    fs::remove_all(copy);
  }
}

TEST_F(GameCheck, UntestedVersionIsCheckedForPresenceOnly) {
  // One step above the tested version, which is enough for the contents to go uncompared: the
  // changed Content/a.lvl below draws no warning of its own.
  testing::WriteFile(copy / "default.xex", ProgramBytes(GameTitleId(), 0x20004101));
  testing::WriteFile(copy / "Content/a.lvl", "changed, and longer");
  testing::WriteFile(copy / "More/extra.bin", "12345");
  GameCheckResult r = CheckGameCopy(copy, nullptr);
  EXPECT_TRUE(r.installable);
  EXPECT_FALSE(r.tested);
  EXPECT_EQ(r.version, 0x20004101u);
  EXPECT_THAT(r.warnings, ElementsAre(kUntestedWarning));
  // For an untested version the total is every file in the folder, including More/extra.bin,
  // whereas a tested copy counts only the listed files.
  uint64_t tree = 0;
  for (const auto& entry : fs::recursive_directory_iterator(copy))
    if (entry.is_regular_file()) tree += entry.file_size();
  EXPECT_EQ(r.total_bytes, tree);
  EXPECT_EQ(r.title, "Zantorra (" + FormatByteSize(tree) + "), with warnings");

  fs::remove(copy / "Sounds/e.xma");
  // The manifest still says which files must be there, so a missing one blocks the install even
  // though contents are not compared.
  r = CheckGameCopy(copy, nullptr);
  EXPECT_FALSE(r.installable);
  EXPECT_THAT(r.problems, ElementsAre("1 of the game's files are missing: Sounds/e.xma. Pick the default.xex inside "
                                      "the complete game folder."));

  // With no program row in the manifest nothing counts as tested.
  UseManifest({{"Content/a.lvl", "x"}});
  // The copy now holds a changed program and lacks a sound file, so it is rebuilt from the intact
  // contents. What remains different is the manifest alone.
  fs::remove_all(copy);
  WriteFiles(copy, files);
  r = CheckGameCopy(copy, nullptr);
  EXPECT_FALSE(r.tested);
  EXPECT_TRUE(r.installable);
}

TEST_F(GameCheck, AnUntestedCopyInAFolderWithoutTheGamesFoldersIsRefused) {
  // A program file saved into a downloads folder: installing it would copy
  // everything there.
  UseManifest({});
  const fs::path downloads = dir / "Downloads";
  testing::WriteFile(downloads / "default.xex", ProgramBytes());
  testing::WriteFile(downloads / "holiday.mp4", "film");
  testing::WriteFile(downloads / "Photos" / "a.jpg", "photo");
  // Must not pass for the Content folder: neither a similar name nor a plain file counts.
  testing::WriteFile(downloads / "content.txt", "a file named like a game folder");
  GameCheckResult r = CheckGameCopy(downloads / "default.xex", nullptr);
  EXPECT_FALSE(r.installable);
  EXPECT_EQ(r.title, "Can't be installed");
  EXPECT_THAT(r.problems,
              ElementsAre("The folder Downloads holds none of the game's folders (Content, Fireworks, Media, sound, "
                          "Strings, ui), so it is not an unpacked copy of the game. A copy that cannot be checked file "
                          "by file is installed with everything in its folder, so the launcher does not install this "
                          "one: pick the default.xex inside the unpacked game folder."));
  std::string error;
  // The refusal holds at the install step as well: it returns false and does not even create the
  // target folder.
  EXPECT_FALSE(InstallGameFiles(r, dir / "launcher", nullptr, &error));
  EXPECT_FALSE(fs::exists(dir / "launcher" / "Game Files"));

  // One of the game's folders, in any letter case, makes it a game folder.
  for (const char* folder : {"MEDIA", "ui", "Content"}) {
    SCOPED_TRACE(folder);
    fs::create_directories(downloads / folder);
    r = CheckGameCopy(downloads, nullptr);
    EXPECT_TRUE(r.installable);
    EXPECT_TRUE(r.problems.empty());
    // Removed again so that each pass depends on its own folder alone.
    fs::remove_all(downloads / folder);
  }
}

TEST_F(GameCheck, CancelDuringHashingReportsOnlyTheCancel) {
  fs::remove(copy / "UI/g.txt");  // missing, but not reported
  TaskProgress progress;
  // Raises the cancel from inside the check, when it comes to read this file, so the hashing has
  // already begun.
  FailStep(FileStep::kRead, "d.mdl", [&] { progress.cancel = true; });
  const GameCheckResult r = CheckGameCopy(copy, &progress);
  // What was found before the cancel is dropped: the missing UI/g.txt would otherwise appear among
  // the problems as if the check had been completed.
  EXPECT_EQ(r.title, "Cancelled");
  EXPECT_FALSE(r.installable);
  EXPECT_THAT(r.problems, ElementsAre("The check was cancelled."));
}

TEST_F(GameCheck, VerdictsOfAPackage) {
  struct Case {
    const char* what;
    Files files;
    uint32_t title_id, content_type;
    std::string display_name;
    std::string title;
    Strings problems;
  };
  // These are trimmed copies of the map. The manifest set up by the fixture still lists all eight
  // files, so the second package is one short of it.
  Files without_program = files;
  without_program.erase("default.xex");
  Files missing_one = files;
  missing_one.erase("Textures/f.tex");
  const std::string id = formats::FormatTitleId(GameTitleId());
  // The title and content type decide before the files do: the DLC case holds the complete game
  // and is refused all the same. A display name is quoted in the message only when there is one.
  const Case cases[] = {
      {"the game", files, GameTitleId(), 0xD0000, "Zantorra", Verified(TotalSize(files)), {}},
      {"another title",
       files,
       0x12345678,
       0xD0000,
       "Other",
       "Not Zantorra",
       {"This isn't Zantorra: the package belongs to title 12345678 (\"Other\")" + NoReleaseData() + "."}},
      {"another title, no name",
       files,
       0x12345678,
       0xD0000,
       "",
       "Not Zantorra",
       {"This isn't Zantorra: the package belongs to title 12345678" + NoReleaseData() + "."}},
      {"a DLC pack",
       files,
       GameTitleId(),
       2,
       "Song Pack",
       "This is DLC, not the game",
       {"This is a DLC pack (\"Song Pack\"), not the game. Add it under DLC below, and pick the game itself here."}},
      {"other content",
       files,
       GameTitleId(),
       1,
       "",
       "Not the game package",
       {"This package is not the downloadable game (content type 00000001)."}},
      {"no default.xex",
       without_program,
       GameTitleId(),
       0xD0000,
       "",
       "Damaged package",
       {"The package has no readable default.xex."}},
      {"a file missing",
       missing_one,
       GameTitleId(),
       0xD0000,
       "",
       "Can't be installed",
       {"1 of the game's files are missing: Textures/f.tex. Pick the default.xex inside the complete game folder."}},
  };
  for (const Case& c : cases) {
    const fs::path package = dir / "game.pkg";
    WritePackage(package, c.files, c.title_id, c.content_type, c.display_name);
    TaskProgress progress;
    const GameCheckResult r = CheckGameCopy(package, &progress);
    EXPECT_EQ(r.source_kind, kSourcePackage) << c.what;
    EXPECT_EQ(r.title, c.title) << c.what;
    EXPECT_EQ(r.problems, c.problems) << c.what;
    // No case here expects a mere warning, so a package is installable exactly when it has no
    // problems.
    EXPECT_EQ(r.installable, c.problems.empty()) << c.what;
    if (c.problems.empty()) {
      EXPECT_TRUE(r.tested && r.warnings.empty());
      EXPECT_EQ(r.total_bytes, TotalSize(files));
      EXPECT_EQ(progress.done.load(), int64_t(TotalSize(files)));
    }
  }

  // A package whose table is damaged.
  const fs::path package = dir / "damaged.pkg";
  tools::ConsolePackageWriter writer(tools::PackageHeaderSpec{.title_id = GameTitleId()});
  // The title identifier is the game's own, so the refusal comes from this entry's name and not
  // from the header.
  writer.AddEntry(tools::PackageTableEntry{.name = "..", .folder = true});
  ASSERT_TRUE(writer.Write(package));
  const GameCheckResult r = CheckGameCopy(package, nullptr);
  EXPECT_EQ(r.title, "Could not read the package");
  EXPECT_THAT(r.problems, ElementsAre("Could not read the package: its file list is damaged."));
}

// The copy the README has a user make (the tool's default spec) is one the
// launcher takes.
TEST_F(LauncherTest, TheSyntheticGameCopyIsInstallable) {
  // Uses the plain fixture, not GameCheck with its manifest of small files. Only the absence of
  // problems is asked for; warnings are not checked.
  std::string error;
  ASSERT_TRUE(tools::WriteSyntheticGameCopy(dir.path() / "copy", tools::GameCopySpec{}, &error)) << error;
  const GameCheckResult r = CheckGameCopy(dir.path() / "copy" / "default.xex", nullptr);
  EXPECT_TRUE(r.installable);
  EXPECT_TRUE(r.problems.empty()) << ::testing::PrintToString(r.problems);
}

TEST(GameCheckTexts, ByteSizesAndFileLists) {
  // The unit is chosen before rounding, so 1048575 bytes, one short of a megabyte, shows as 1024
  // KB. Larger units keep one decimal: 80958914 / 1048576 = 77.208 becomes 77.2 MB.
  const std::pair<uint64_t, const char*> sizes[] = {
      {0, "0 bytes"},      {1023, "1023 bytes"},  {1024, "1 KB"},         {1048575, "1024 KB"},
      {1048576, "1.0 MB"}, {80958914, "77.2 MB"}, {1073741824, "1.0 GB"}, {5000000000ull, "4.7 GB"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(FormatByteSize(bytes), text) << bytes;
  EXPECT_EQ(JoinFileList({}), "");
  // Five names are written out in full; from the sixth on the rest is only counted.
  EXPECT_EQ(JoinFileList({"a", "b", "c", "d", "e"}), "a, b, c, d, e");
  EXPECT_EQ(JoinFileList({"a", "b", "c", "d", "e", "f"}), "a, b, c, d, e and 1 more");
  EXPECT_EQ(Utf8ToPath("Content/\xC3\xA9.lvl"), fs::path(u8"Content/\u00e9.lvl"));
  // A lone 0xE9 opens a longer UTF-8 sequence that never follows, so the conversion throws instead
  // of producing a wrong name.
  EXPECT_THROW(Utf8ToPath("caf\xE9"), std::system_error);
}

}  // namespace
}  // namespace zt::launcher::test
