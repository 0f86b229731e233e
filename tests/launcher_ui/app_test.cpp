// The App's worker task, the hand-over of finished results and their merge
// rules, and what a drop on the window turns into.
#include <future>

#include "tests/launcher_ui/launcher_ui_fixture.h"

namespace zt::launcher::test {
namespace {

// Fills in an entry by hand without touching the disk, so the path need not exist and the size can
// be any number a merge test needs.
DlcEntry Entry(const fs::path& path, int64_t size, bool is_dlc = true) {
  DlcEntry e;
  e.path = path;
  e.file_name = path.filename().string();
  e.display_name = e.file_name;
  e.file_size = size;
  e.is_dlc = is_dlc;
  return e;
}

// Keeps the order of the entries and gives full paths, so two packs with one file name stay
// distinct in a comparison.
std::vector<std::string> Names(const std::vector<DlcEntry>& entries) {
  std::vector<std::string> names;
  for (const DlcEntry& e : entries) names.push_back(e.path.string());
  return names;
}

using AppTest = LauncherUiTest;

TEST_F(AppTest, OneTaskAtATimeWithProgressResetAndAWakeAtTheEnd) {
  Start();
  // Holds the first task open until set_value, so that the busy check and the second RunTask
  // surely happen while it is still running.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Leaves the state of an earlier, cancelled task behind. RunTask has to clear it before the new
  // task starts, or that task would see the old cancel at once.
  app.progress.cancel.exchange(true);
  app.progress.done.exchange(5);
  SetProgressStep(app.progress, "old");
  // A plain int shared with the worker, so it may be read here only after the task has finished.
  int ran = 0;
  app.RunTask([&] {
    EXPECT_FALSE(app.progress.cancel.load());
    EXPECT_EQ(app.progress.done.load(), 0);
    EXPECT_EQ(GetProgressStep(app.progress), "");
    ++ran;
    released.wait();
  });
  EXPECT_TRUE(app.busy.load());
  app.RunTask([&] { ++ran; });  // dropped: a task runs
  release.set_value();
  Finish();
  EXPECT_EQ(ran, 1);
  // The dropped call is neither queued nor announced: one task ran, so there is one wake.
  EXPECT_EQ(window.wakes.load(), 1);

  app.RunTask([&] { ++ran; });  // joins the finished worker and runs
  Finish();
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(window.wakes.load(), 2);
}

TEST_F(AppTest, AFailureInsideATaskDoesNotEndTheLauncher) {
  Start();
  // An exception that escapes a thread's function ends the whole program, so RunTask has to catch
  // it. It must also still clear `busy` and wake the window, or no later task could start.
  app.RunTask([] { throw std::runtime_error("unforeseen"); });
  Finish();
  EXPECT_FALSE(app.busy.load());
  EXPECT_EQ(window.wakes.load(), 1);
}

TEST_F(AppTest, NewPacksAreMergedWithoutDuplicatesOrInstalledOnes) {
  Start();
  app.installedDlc = {Entry(launcher() / "DLC" / "installed.pkg", 5000)};
  app.dlcCandidates = {Entry(dir / "a.pkg", 100)};
  // An installed pack is recognised by file name and size, wherever the new file lies:
  // other/installed.pkg is dropped at 5000 bytes, while more/installed.pkg stays at 4999. Existing
  // candidates keep their place and new ones follow in the order found.
  app.pendingDlc = std::vector<DlcEntry>{
      Entry(dir / "a.pkg", 100),            // already a candidate
      Entry(dir / "other" / "installed.pkg", 5000),  // same name and size as an installed pack
      Entry(dir / "more" / "installed.pkg", 4999),   // same name, another size
      Entry(dir / "b.pkg", 7, false),       // listed even though it is no pack
      Entry(dir / "b.pkg", 7, false),       // twice in one result: once
  };
  app.TakeResults();
  EXPECT_EQ(Names(app.dlcCandidates),
            (std::vector<std::string>{(dir / "a.pkg").string(), (dir / "more" / "installed.pkg").string(),
                                      (dir / "b.pkg").string()}));
  // The result must be used up, or the next TakeResults would merge it again.
  EXPECT_FALSE(app.pendingDlc.has_value());
}

TEST_F(AppTest, InstalledPacksAreListedOffTheUiThreadAndTheLastAskWins) {
  Start();
  EXPECT_TRUE(app.installedDlc.empty());
  WriteDlc(launcher() / "DLC" / "a.pkg", "A");
  app.RefreshInstallState();
  // The list comes through the hand-over, never from the refresh itself.
  EXPECT_TRUE(app.installedDlc.empty());
  EXPECT_TRUE(app.Working());
  WriteDlc(launcher() / "DLC" / "b.pkg", "B");
  // The first listing may have run before b.pkg was written and so hold a.pkg alone. The final
  // list must come from this second request, whichever listing ends first.
  app.RefreshInstallState();  // while the first listing may still run
  Finish();
  EXPECT_EQ(Names(app.installedDlc), (std::vector<std::string>{(launcher() / "DLC" / "a.pkg").string(),
                                                               (launcher() / "DLC" / "b.pkg").string()}));
  EXPECT_FALSE(app.Working());
}

TEST_F(AppTest, InstallOutcomesSetTheStatusAndRefreshTheState) {
  Start();
  GameCheckResult check;
  check.installable = true;
  app.checkResult = check;
  app.dlcCandidates = {Entry(dir / "a.pkg", 1), Entry(dir / "b.txt", 1, false)};

  // A failed install keeps the check result and both candidates, so the user can try again without
  // choosing the files anew.
  app.pendingInstall = "cancelled";
  app.TakeResults();
  EXPECT_EQ(app.statusText, "The install did not finish: cancelled.");
  EXPECT_EQ(app.statusColour, kRed);
  EXPECT_TRUE(app.checkResult.has_value());
  EXPECT_EQ(app.dlcCandidates.size(), 2u);

  // The game is put in place without the App's knowledge, so installState can turn to installed
  // only if TakeResults reads the folder again.
  InstallGame();
  app.pendingInstall = "";
  app.TakeResults();
  EXPECT_EQ(app.statusText, "Installed. Press Play to start the game.");
  EXPECT_EQ(app.statusColour, kGreen);
  EXPECT_FALSE(app.checkResult.has_value());
  EXPECT_TRUE(app.dlcCandidates.empty());
  EXPECT_TRUE(app.installState.installed);  // read again
  EXPECT_FALSE(app.pendingInstall.has_value());
}

TEST_F(AppTest, ASecondCheckReplacesTheFirstAndClearsTheStatus) {
  Start();
  const fs::path copy = WriteGameCopy(dir / "copy");
  app.CheckGame(dir / "nowhere");
  Finish();
  // A path that does not exist still yields a result with a title to show, not an empty one.
  EXPECT_EQ(app.checkResult->title, "Not found");

  app.statusText = "old status";
  app.CheckGame(copy);
  EXPECT_FALSE(app.checkResult.has_value());  // emptied while the check runs
  EXPECT_TRUE(app.statusText.empty());
  Finish();
  ASSERT_TRUE(app.checkResult.has_value());
  EXPECT_TRUE(app.checkResult->installable);
  EXPECT_EQ(app.checkResult->source_path, copy);

  // A choice that arrives while a task runs is dropped and clears nothing.
  std::promise<void> release;
  // The shared_future is copied into the lambda, so the lambda itself stays copyable, which it
  // would not be with a plain future.
  app.RunTask([f = release.get_future().share()] { f.wait(); });
  app.statusText = "kept";
  app.CheckGame(dir / "nowhere");
  // Both checks must return before touching any state. If CheckGame cleared the old result first
  // and was then refused, the user would lose a good check and get nothing in its place.
  app.CheckDlcFiles({dir / "nowhere.pkg"});
  release.set_value();
  Finish();
  ASSERT_TRUE(app.checkResult.has_value());
  EXPECT_EQ(app.checkResult->source_path, copy);
  EXPECT_EQ(app.statusText, "kept");
  EXPECT_TRUE(app.dlcCandidates.empty());
}

TEST_F(AppTest, InstallingOnlyPacksIntoAnInstalledGame) {
  InstallGame();
  Start();
  app.CheckDlcFiles({WriteDlc(dir / "night.pkg"), WriteDlc(dir / "night.pkg")});
  Finish();
  ASSERT_EQ(app.dlcCandidates.size(), 1u);  // the same file twice is listed once
  EXPECT_TRUE(app.dlcCandidates[0].is_dlc);

  // No game has been checked here, so Install has packs alone to work on and must not treat the
  // missing check as a failure.
  app.Install();
  Finish();
  EXPECT_EQ(app.statusText, "Installed. Press Play to start the game.");
  EXPECT_TRUE(fs::exists(launcher() / "DLC" / "night.pkg"));
  ASSERT_EQ(app.installedDlc.size(), 1u);

  // The installed pack is not offered again.
  app.CheckDlcFiles({dir / "night.pkg"});
  Finish();
  EXPECT_TRUE(app.dlcCandidates.empty());
}

// Both packs are offered because their paths and sizes differ, but they would land on the same
// name in the DLC folder. The first is installed and stays; the second is refused with a message,
// and the batch is reported as unfinished.
TEST_F(AppTest, TwoPacksOfOneBatchOnOneNameAreReportedNotOverwritten) {
  InstallGame();
  Start();
  app.CheckDlcFiles({WriteDlc(dir / "a" / "night.pkg", "First"), WriteDlc(dir / "b" / "night.pkg", "Second pack")});
  Finish();
  ASSERT_EQ(app.dlcCandidates.size(), 2u);
  app.Install();
  Finish();
  EXPECT_EQ(app.statusText,
            "The install did not finish: could not install night.pkg: another pack is already installed as "
            "night.pkg.");
  ASSERT_EQ(app.installedDlc.size(), 1u);
  // Compares the bytes, as the name alone could not tell which of the two packs was kept.
  EXPECT_EQ(zt::testing::ReadFile(launcher() / "DLC" / "night.pkg"), zt::testing::ReadFile(dir / "a" / "night.pkg"));
}

TEST_F(AppTest, AFailedGameInstallInstallsNoPack) {
  Start();
  const fs::path copy = WriteGameCopy(dir / "copy");
  app.CheckGame(copy);
  Finish();
  app.CheckDlcFiles({WriteDlc(dir / "night.pkg")});
  Finish();
  // Set after both checks have finished, so it is the install's copy of Content/a.lvl that fails.
  FailStep(FileStep::kOpenRead, "a.lvl");
  app.Install();
  Finish();
  EXPECT_EQ(app.statusText, "The install did not finish: could not copy a.lvl.");
  // The game goes first and its failure ends the install, so not even the DLC folder is created.
  EXPECT_FALSE(fs::exists(launcher() / "DLC"));
  EXPECT_TRUE(app.checkResult.has_value());  // kept, so Install can be pressed again
  EXPECT_EQ(app.dlcCandidates.size(), 1u);
}

TEST_F(AppTest, DropsAreSortedOnTheWorkerAndIgnoredWhileATaskRuns) {
  Start();
  const fs::path folder = dir / "game";
  WriteGameCopy(folder);
  WriteDlc(folder / "extra.pkg");
  app.statusText = "old";
  app.DropFiles({folder});
  // Cleared by DropFiles itself, before the worker has sorted anything.
  EXPECT_TRUE(app.statusText.empty());
  Finish();
  ASSERT_TRUE(app.checkResult.has_value());
  EXPECT_EQ(app.checkResult->source_path, folder / "default.xex");
  // The folder holds a game, so it is taken as a game copy and the pack inside it is not offered.
  EXPECT_TRUE(app.dlcCandidates.empty());

  std::promise<void> release;
  app.RunTask([f = release.get_future().share()] { f.wait(); });
  // The drop is ignored, but the argument still writes night.pkg to disk, and the next drop relies
  // on that file.
  app.DropFiles({WriteDlc(dir / "night.pkg")});
  release.set_value();
  Finish();
  EXPECT_TRUE(app.dlcCandidates.empty());

  app.DropFiles({dir / "night.pkg", dir / "missing.pkg"});
  Finish();
  EXPECT_EQ(app.dlcCandidates.size(), 2u);
  EXPECT_TRUE(app.dlcCandidates[0].is_dlc);
  // A missing file is listed and marked as no pack, so the user sees what became of it.
  EXPECT_FALSE(app.dlcCandidates[1].is_dlc);
}

TEST_F(AppTest, DropClassification) {
  const fs::path folder = dir / "folder";
  WriteGameCopy(folder);
  const fs::path inFolder = WriteDlc(folder / "in_folder.pkg");
  fs::path gamePackage = dir / "game.pkg";
  WritePackage(gamePackage, {{"default.xex", ProgramBytes()}});
  const fs::path a = WriteDlc(dir / "a.pkg"), b = WriteDlc(dir / "b.pkg");
  const fs::path text = dir / "notes.txt";
  testing::WriteFile(text, "just text");
  const fs::path packs = dir / "packs";
  const fs::path c = WriteDlc(packs / "c.pkg");
  testing::WriteFile(packs / "LIVE.small", "LIVE but under 4096 bytes");
  const fs::path xex = folder / "default.xex";

  // `game` is the copy to check, and `candidates` are the files to check as packs. A game anywhere
  // in the drop leaves no candidates, and a program file wins over a game package even when it
  // comes later. Files dropped singly are passed on whatever they contain, such as notes.txt,
  // while a folder is searched for packs, which leaves out LIVE.small for being under 4096 bytes.
  struct Case {
    const char* name;
    std::vector<fs::path> dropped;
    std::optional<fs::path> game;
    std::vector<fs::path> candidates;
  } cases[] = {
      {"folder with default.xex and a pack", {folder}, xex, {}},
      {"game package with two packs", {a, gamePackage, b}, gamePackage, {}},
      {"two packs and a text file", {a, b, text}, std::nullopt, {a, b, text}},
      {"a program file itself", {xex}, xex, {}},
      {"a program file after the game package", {gamePackage, xex}, xex, {}},
      {"a folder of packs", {packs}, std::nullopt, {c}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const DropPlan plan = ClassifyDroppedFiles(test.dropped);
    EXPECT_EQ(plan.gameCopy, test.game);
    EXPECT_EQ(plan.dlcCandidates, test.candidates);
  }
  (void)inFolder;
}

}  // namespace
}  // namespace zt::launcher::test
