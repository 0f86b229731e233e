/*
 * Runs InstallGameFiles, CopyFileWithProgress and ReadInstallState on small made-up game copies
 * inside a temporary folder. A test usually passes a source through CheckGameCopy, hands the
 * resulting GameCheckResult to InstallGameFiles, and then compares the installed folder with the
 * expected one as a map from path to bytes. The manifest override has to be in place before the
 * check, because it decides which copies count as tested. Failures are forced through the file
 * fault hook, and after them the earlier install must still be there byte for byte.
 */
#include "launcher/install.h"

#include <gtest/gtest.h>

#include "launcher_fixture.h"

namespace zt::launcher::test {
namespace {

// The relative paths and contents of every file under a folder.
Files Tree(const fs::path& folder) {
  Files tree;
  // A missing folder gives an empty map, because the iterator below would throw on it. A
  // comparison with expected files then fails with a readable difference.
  if (!fs::exists(folder)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      tree[entry.path().lexically_relative(folder).generic_string()] = testing::ReadFile(entry.path());
  return tree;
}

// Holds a tested copy in `copy` and a launcher folder with an older install in it. `files` is both
// the content of the copy and the source of the manifest, so an unchanged copy is a tested one.
class Install : public LauncherTest {
 protected:
  // Also called by hand from EveryFailingStepLeavesTheOldInstall after it empties the folder, so
  // it has to build everything it needs from nothing.
  void SetUp() override {
    files = TestedFiles();
    UseManifest(files);
    launcher = dir / "launcher";
    copy = dir / "copy";
    WriteFiles(copy, files);
    // An earlier install, which every failure must leave as it was.
    old_install = {{"default.xex", ProgramBytes(GameTitleId(), 0x20004000)}, {"Content/old.lvl", "old"}};
    WriteFiles(launcher / kGameFilesFolder, old_install);
  }

  // Uses EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
  // a value. The test goes on with the result even when the check refused the copy.
  GameCheckResult Checked(const fs::path& chosen) {
    GameCheckResult r = CheckGameCopy(chosen, nullptr);
    EXPECT_TRUE(r.installable) << r.title;
    return r;
  }

  // Matching contents are not enough: the folder for the set-aside install must be gone as well,
  // so an install that was moved away has to be moved back.
  void ExpectOldInstallWhole() {
    EXPECT_EQ(Tree(launcher / kGameFilesFolder), old_install);
    EXPECT_FALSE(fs::exists(launcher / kOldGameFilesFolder));
  }

  Files files, old_install;
  fs::path launcher, copy;
};

TEST_F(Install, TestedCopyInstallsOnlyTheManifestFiles) {
  testing::WriteFile(copy / "extra.txt", "left behind");
  TaskProgress progress;
  std::string error;
  ASSERT_TRUE(InstallGameFiles(Checked(copy), launcher, &progress, &error)) << error;
  EXPECT_EQ(Tree(launcher / kGameFilesFolder), files);
  EXPECT_FALSE(fs::exists(launcher / kStagingFolder));
  EXPECT_FALSE(fs::exists(launcher / kOldGameFilesFolder));
  // The totals count the manifest files alone. Were extra.txt included, both would be 11 bytes too
  // high.
  EXPECT_EQ(progress.done.load(), int64_t(TotalSize(files)));
  EXPECT_EQ(progress.total.load(), int64_t(TotalSize(files)));
  EXPECT_EQ(ReadInstallState(launcher).message, "Installed");
}

// The version 0x20004101 is not the one in the manifest, so the copy is accepted as untested. The
// chosen program must end up under its own name and also as default.xex, with the same bytes in
// both.
TEST_F(Install, UntestedProgramUnderAnotherNameIsInstalledTwice) {
  const std::string program = ProgramBytes(GameTitleId(), 0x20004101);
  fs::remove(copy / "default.xex");
  testing::WriteFile(copy / "zantorra.xex", program);
  std::string error;
  ASSERT_TRUE(InstallGameFiles(Checked(copy / "zantorra.xex"), launcher, nullptr, &error)) << error;
  Files expected = files;
  expected["default.xex"] = program;
  expected["zantorra.xex"] = program;
  EXPECT_EQ(Tree(launcher / kGameFilesFolder), expected);
  EXPECT_EQ(ReadInstallState(launcher).message, "Installed (a version the port was not tested with)");
}

TEST_F(Install, PackageIsExtracted) {
  WritePackage(dir / "game.pkg", files);
  std::string error;
  ASSERT_TRUE(InstallGameFiles(Checked(dir / "game.pkg"), launcher, nullptr, &error)) << error;
  EXPECT_EQ(Tree(launcher / kGameFilesFolder), files);
  EXPECT_TRUE(fs::is_directory(launcher / kGameFilesFolder / "Content" / "Levels"));
}

TEST_F(Install, ShortCutsAndRefusals) {
  // The installed copy chosen again: nothing to do.
  WriteFiles(launcher / kGameFilesFolder, files);
  // Taken from disk and not from `files`, because SetUp's Content/old.lvl is still there: eight
  // tested files plus that one. A real install would drop it, so finding it afterwards proves that
  // nothing was replaced.
  const Files installed = Tree(launcher / kGameFilesFolder);
  TaskProgress progress;
  // A marker value: an install that reset or advanced the counter would change the 7.
  progress.done = 7;
  std::string error;
  EXPECT_TRUE(InstallGameFiles(Checked(launcher / kGameFilesFolder / "default.xex"), launcher, &progress, &error));
  EXPECT_EQ(Tree(launcher / kGameFilesFolder), installed);
  EXPECT_EQ(progress.done.load(), 7);

  // A good result is altered by hand, one field at a time, so each refusal is reached without the
  // other. The null progress also shows that a caller need not supply one.
  GameCheckResult r = Checked(copy);
  r.installable = false;
  EXPECT_FALSE(InstallGameFiles(r, launcher, nullptr, &error));
  EXPECT_EQ(error, "the game files have not been checked");
  r.installable = true;
  r.source_kind = kSourceNothing;
  EXPECT_FALSE(InstallGameFiles(r, launcher, nullptr, &error));
  EXPECT_EQ(error, "nothing to install");
  EXPECT_EQ(Tree(launcher / kGameFilesFolder), installed);
}

TEST_F(Install, UntestedCopyBesideTheLauncherSkipsTheLaunchersFolders) {
  // The player's copy lies in the launcher's own folder, next to an earlier
  // install and a leftover staging folder.
  fs::remove_all(launcher);
  // The launcher folder had to be removed first, since a directory cannot be renamed onto one that
  // has files in it.
  fs::rename(copy, launcher);
  // Makes the copy untested, so the files come from walking the source folder and not from the
  // manifest. That walk meets the launcher's own folders, as source and target share a parent
  // here.
  testing::WriteFile(launcher / "default.xex", ProgramBytes(GameTitleId(), 0x20004101));
  WriteFiles(launcher / kGameFilesFolder, old_install);
  testing::WriteFile(launcher / kOldGameFilesFolder / "stale", "x");
  std::string error;
  ASSERT_TRUE(InstallGameFiles(Checked(launcher), launcher, nullptr, &error)) << error;
  const Files installed = Tree(launcher / kGameFilesFolder);
  for (const auto& [path, bytes] : installed) EXPECT_EQ(path.find("Game Files"), std::string::npos) << path;
  // Keeps the loop above from passing on an empty install, where it would have nothing to look at.
  EXPECT_EQ(installed.count("Content/a.lvl"), 1u);
}

TEST_F(Install, EveryFailingStepLeavesTheOldInstall) {
  // `file` is compared with the last part of the path, so "a.lvl" stands for Content/a.lvl and a
  // folder name for the folder itself. `error` is a std::string because one message is put
  // together at run time from the system's own text.
  struct Case {
    const char* what;
    bool tested;  // else an untested copy, installed folder and all
    FileStep step;
    const char* file;
    std::string error;
    bool staging_left = false;
  };
  // The walk case needs an untested copy, as a tested one is copied from the manifest's list. In
  // the last case the staging folder stays behind, since by then it holds a finished copy that
  // merely could not be moved.
  const Case cases[] = {
      {"source cannot be opened", true, FileStep::kOpenRead, "a.lvl", "could not copy a.lvl"},
      {"read error mid-file", true, FileStep::kRead, "d.mdl", "could not read d.mdl"},
      {"target cannot be created", true, FileStep::kOpenWrite, "b.lvl", "could not copy b.lvl"},
      {"write fails", true, FileStep::kWrite, "d.mdl", "could not write d.mdl (is the disk full?)"},
      {"walk fails", false, FileStep::kWalk, "Models", "could not read Models"},
      {"read error in an untested copy", false, FileStep::kRead, "d.mdl", "could not read d.mdl"},
      {"installed folder held", true, FileStep::kRename, kGameFilesFolder,
       "could not replace the old Game Files folder (is the game running?)"},
      {"staging cannot be moved in", true, FileStep::kRename, kStagingFolder,
       "could not finish the install: " + std::make_error_code(std::errc::permission_denied).message(), true},
  };
  for (const Case& c : cases) {
    // Builds the folders anew for each case. On the first pass this repeats what gtest has already
    // done and writes the same files again.
    SetUp();
    if (!c.tested) testing::WriteFile(copy / "default.xex", ProgramBytes(GameTitleId(), 0x20004101));
    const GameCheckResult check = Checked(copy);
    ASSERT_EQ(check.tested, c.tested) << c.what;
    // Set after the check, so the fault can hit nothing but the install.
    FailStep(c.step, c.file);
    std::string error;
    EXPECT_FALSE(InstallGameFiles(check, launcher, nullptr, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    ExpectOldInstallWhole();
    EXPECT_EQ(fs::exists(launcher / kStagingFolder), c.staging_left) << c.what;
    // The hook must be cleared before the next pass, whose check would otherwise run with this
    // case's fault still set.
    SetFileFaultHook({});
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
  }
}

TEST_F(Install, PackageFailuresAndCancelLeaveTheOldInstall) {
  // Uses the writer directly and not WritePackage, because the index that AddFile returns for
  // Models/d.mdl is needed later to find its table entry.
  tools::ConsolePackageWriter writer(tools::PackageHeaderSpec{.title_id = GameTitleId()});
  uint16_t model = 0;
  for (const auto& [name, bytes] : files) {
    const uint16_t index = writer.AddFile(name, std::string_view(bytes));
    if (name == "Models/d.mdl") model = index;
  }
  ASSERT_TRUE(writer.Write(dir / "game.pkg"));
  const GameCheckResult check = Checked(dir / "game.pkg");
  std::string error;

  FailStep(FileStep::kOpenWrite, "b.lvl");
  EXPECT_FALSE(InstallGameFiles(check, launcher, nullptr, &error));
  EXPECT_EQ(error, "could not write b.lvl (is the disk full?)");
  ExpectOldInstallWhole();
  EXPECT_FALSE(fs::exists(launcher / kStagingFolder));

  // A package damaged after the check: an entry's data lies past the end.
  SetFileFaultHook({});
  const uint8_t far_block[3] = {0xF0, 0xFF, 0xFF};
  ASSERT_TRUE(tools::PatchFileBytes(dir / "game.pkg", writer.TableEntryOffset(model) + 0x2F, far_block));
  // Reuses the check made before the damage, so the install has to notice the bad entry itself and
  // cannot rely on the earlier result.
  EXPECT_FALSE(InstallGameFiles(check, launcher, nullptr, &error));
  EXPECT_EQ(error, "Models/d.mdl is cut short in the package");
  ExpectOldInstallWhole();

  // Cancel during a copy of an unpacked copy.
  TaskProgress progress;
  // With a callback, FailStep lets the read succeed, so progress.cancel is the one reason to stop.
  // The hook is already set while Checked runs, but Checked passes a null progress and so cannot
  // be cancelled by the flag.
  FailStep(FileStep::kRead, "d.mdl", [&] { progress.cancel = true; });
  EXPECT_FALSE(InstallGameFiles(Checked(copy), launcher, &progress, &error));
  EXPECT_EQ(error, "cancelled");
  ExpectOldInstallWhole();
  EXPECT_FALSE(fs::exists(launcher / kStagingFolder));
}

TEST_F(Install, CopyFileWithProgress) {
  testing::WriteFile(dir / "empty", "");
  std::string error;
  // The folder "out" does not exist yet, so the copy has to create it. An empty source has no
  // bytes to write, yet its target file must still appear.
  EXPECT_TRUE(CopyFileWithProgress(dir / "empty", dir / "out/empty", nullptr, &error));
  EXPECT_TRUE(fs::is_regular_file(dir / "out/empty"));
  EXPECT_EQ(fs::file_size(dir / "out/empty"), 0u);
  EXPECT_FALSE(CopyFileWithProgress(dir / "none", dir / "out/none", nullptr, &error));
  EXPECT_EQ(error, "could not copy none");
  EXPECT_FALSE(fs::exists(dir / "out/none"));
}

TEST_F(Install, InstallStates) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    bool installed, complete, tested;
    const char* message;
  };
  // `tested` follows default.xex alone, and `complete` asks whether files are present, not what
  // they contain: a changed UI/g.txt still counts as complete, a removed one does not. For an
  // untested program a missing file is not held against the install, so `complete` stays true.
  const Case cases[] = {
      {"nothing", [](const fs::path& g) { fs::remove_all(g); }, false, false, false, "Not installed yet"},
      {"another game", [](const fs::path& g) { testing::WriteFile(g / "default.xex", ProgramBytes(0x12345678)); },
       false, false, false, "The Game Files folder holds another game"},
      {"not a program", [](const fs::path& g) { testing::WriteFile(g / "default.xex", "text"); }, false, false, false,
       "The Game Files folder holds another game"},
      {"complete", [](const fs::path&) {}, true, true, true, "Installed"},
      {"a file changed", [](const fs::path& g) { testing::WriteFile(g / "UI/g.txt", "changed"); }, true, true, true,
       "Installed"},
      {"a file missing", [](const fs::path& g) { fs::remove(g / "UI/g.txt"); }, true, false, true,
       "Installed, but files are missing: install again"},
      {"untested, files missing",
       [](const fs::path& g) {
         testing::WriteFile(g / "default.xex", ProgramBytes(GameTitleId(), 1));
         fs::remove(g / "UI/g.txt");
       },
       true, true, false, "Installed (a version the port was not tested with)"},
  };
  for (const Case& c : cases) {
    const fs::path game = launcher / kGameFilesFolder;
    // Clears SetUp's older install and the previous case's change, so each case alters a full
    // tested install in exactly one way.
    fs::remove_all(game);
    WriteFiles(game, files);
    c.change(game);
    const InstallState s = ReadInstallState(launcher);
    EXPECT_EQ(s.message, c.message) << c.what;
    EXPECT_EQ(s.installed, c.installed) << c.what;
    EXPECT_EQ(s.complete, c.complete) << c.what;
    EXPECT_EQ(s.tested, c.tested) << c.what;
  }
}

}  // namespace
}  // namespace zt::launcher::test
