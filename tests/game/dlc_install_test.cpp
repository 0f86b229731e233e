/*
 * Runs the start-up installation of content packs against real package files in a temporary folder
 * and checks what the content store holds and what is logged afterwards. WritePackage builds
 * packages that need no repair, so the log shows only the decisions of the installer.
 * DlcInstallTest calls InstallDlcPackages with its own store and a program folder three levels
 * deep, from which the search for a DLC folder climbs. The last two tests cover the entry that
 * takes a runtime, and the collecting of package files by itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "game/src/dlc.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/runtime.h"
#include "runtime/rex/system/kernel_state.h"
#include "runtime/rex/system/xam/content_manager.h"
#include "tests/game/dlc_test_support.h"
#include "tools/console_package_writer.h"

namespace ztr::dlc {
namespace {
using rex::system::xam::ContentManager;
using testing::DlcMessages;
using testing::Snapshot;
using zt::testing::TempDir;
using zt::testing::WriteFile;

constexpr uint32_t kTitle = 0x4D530801;

// The defaults describe a package that is accepted; a test changes the one field it wants refused
// or treated differently.
struct PackageSpec {
  std::string magic = "LIVE";
  uint32_t type = 2;
  uint32_t title = kTitle;
};

// A package of a pack that needs no repair: one track, its icon sheet.
void WritePackage(const fs::path& path, PackageSpec spec = {}) {
  zt::tools::PackageHeaderSpec header;
  header.magic = spec.magic;
  header.content_type = spec.type;
  header.title_id = spec.title;
  zt::tools::ConsolePackageWriter w(header);
  // The catalogue has both size keys and all six coordinate keys, and a sheet comes with it. With
  // any of them absent the repair would add notes, and the exact count of log lines below would no
  // longer hold.
  w.AddFile("contents.txt", testing::Crlf("[Pack]\nUnlockFireworkUSize = 0.125\nUnlockFireworkVSize = 0.25\n"
                                          "[Track_1]\nFilename = song.xma\n"
                                          "UnlockFireworkUCoord_Easy = 0\nUnlockFireworkVCoord_Easy = 0\n"
                                          "UnlockFireworkUCoord_Medium = 0\nUnlockFireworkVCoord_Medium = 0\n"
                                          "UnlockFireworkUCoord_Hard = 0\nUnlockFireworkVCoord_Hard = 0\n"));
  w.AddFile("song.xma", "music");
  w.AddFile("Unlock_firework_Icons.tga", "sheet");
  fs::create_directories(path.parent_path());
  // A failed ASSERT here only leaves this helper; the calling test runs on.
  ASSERT_TRUE(w.Write(path));
}

class DlcInstallTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::UseCoreLogger(); }
  // The setting and the folder override belong to the process, not to the fixture, so they are put
  // back for the tests that follow.
  void TearDown() override {
    rex::cvar::SetFlagByName("dlc_path", "");
    rex::cvar::internal::ResetSource("dlc_path");
    rex::filesystem::SetExecutableFolderOverride(std::nullopt);
  }
  fs::path program() const { return dir_ / "top" / "mid" / "bin"; }
  fs::path packs() const { return store_.TypeFolder(kTitle, 2); }
  std::vector<std::string> Installed() const {
    std::vector<std::string> names;
    for (const auto& r : store_.ListContent(1, 0, 2, kTitle)) names.push_back(rex::system::xam::ContentFileName(r));
    return names;
  }
  void Run() { InstallDlcPackages(store_, kTitle, program()); }
  // Installs packs directly, as an earlier start would have.
  void Preinstall(const std::vector<std::string>& names) {
    // The packages are written to "old", which the search does not look into, so a later Run()
    // finds the packs installed but no package for them.
    for (const std::string& name : names) {
      WritePackage(dir_ / "old" / name);
      ASSERT_EQ(store_.InstallContent(dir_ / "old" / name), 0u);
    }
  }

  // Must stay above store_, whose folder is built from it. Members are destroyed in reverse order,
  // so the store also goes before its folder is removed.
  TempDir dir_;
  ContentManager store_{dir_ / "user", [] { return kTitle; }};
};

TEST_F(DlcInstallTest, AcceptsOnlyPacksOfThisGameAndASecondStartChangesNothing) {
  // Forty-two characters is the longest name accepted, so the names of 42 and 43 letters stand on
  // either side of the limit. The prototype's title is accepted too and its pack is listed under
  // kTitle. The package in "sub" is not looked at and gets no message.
  const fs::path dlc = program() / "DLC";
  WritePackage(dlc / "live_pack");
  WritePackage(dlc / "pirs_prototype", {"PIRS", 2, PrototypeTitleId()});
  WritePackage(dlc / std::string(42, 'n'));
  WritePackage(dlc / (std::string(43, 'l')));
  WritePackage(dlc / "type_one", {"LIVE", 1, kTitle});
  WritePackage(dlc / "foreign", {"LIVE", 2, 0x41560817});
  WritePackage(dlc / "signed", {"CON ", 2, kTitle});
  WritePackage(dlc / "sub" / "nested");
  WritePackage(dlc / "short");
  fs::resize_file(dlc / "short", 867);
  // A header of this game over a broken body.
  WritePackage(dlc / "broken");
  // Long enough to keep the header, so the package passes the checks on kind and title and fails
  // only when the store reads its file list.
  fs::resize_file(dlc / "broken", 4096);

  rex::LogCapture capture;
  Run();
  std::vector<std::string> expected = {"live_pack", std::string(42, 'n'), "pirs_prototype"};
  EXPECT_EQ(Installed(), expected);
  std::vector<std::string> log = DlcMessages(capture);
  for (const std::string& name : expected) {
    EXPECT_NE(std::find(log.begin(), log.end(), "[dlc] installed " + name), log.end()) << name;
  }
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "[dlc] skipping '" + std::string(43, 'l') + "': rename it to 42 characters or fewer"),
            log.end());
  // Every package left out is named once, with its reason.
  const std::vector<std::string> left_out = {
      "[dlc] content packs from " + dlc.string(),
      "[dlc] could not install broken (error 0x570)",
      "[dlc] leaving out foreign: it is for another game (title 41560817)",
      "[dlc] leaving out short: too small to be a package",
      "[dlc] leaving out signed: it is a \"CON \" package; content packs are LIVE or PIRS",
      "[dlc] leaving out type_one: it is not downloadable content (content type 00000001)",
      "[dlc] skipping '" + std::string(43, 'l') + "': rename it to 42 characters or fewer"};
  for (const std::string& line : left_out) {
    EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << line;
  }
  // Three installed packs and seven other lines make 10, so an unexpected message, such as one
  // about the nested package, fails here.
  EXPECT_EQ(log.size(), expected.size() + left_out.size());
  // The store says why it refused the package.
  const std::vector<rex::LoggedLine> lines = capture.lines();
  // This line carries the store's own "[rex]" prefix, so it is searched for in the full capture
  // and not among the "[dlc]" messages.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const rex::LoggedLine& line) {
    return line.message == "[rex] content: could not install broken: its file list could not be read";
  }));
  EXPECT_EQ(zt::testing::ReadFile(packs() / "live_pack" / "song.xma"), "music");

  const auto before = Snapshot(dir_ / "user");
  capture.Clear();
  Run();
  EXPECT_EQ(Snapshot(dir_ / "user"), before);
  log = DlcMessages(capture);
  // Refused packages are tried and reported again on each start; only the installed ones change
  // their message. Both lists are sorted because the order of the lines does not matter here.
  std::vector<std::string> again = left_out;
  for (const std::string& name : expected) again.push_back("[dlc] " + name + " is already installed");
  std::sort(log.begin(), log.end());
  std::sort(again.begin(), again.end());
  EXPECT_EQ(log, again);
}

TEST_F(DlcInstallTest, TheSearchGoesUpwardsPastLinksToTheFirstDlcFolder) {
  WritePackage(dir_ / "top" / "DLC" / "far_pack");
  WritePackage(dir_ / "elsewhere" / "linked_pack");
  // The link needs its parent folder to exist, and the packages above created only "top" and
  // "elsewhere".
  fs::create_directories(program());
  fs::create_directory_symlink(dir_ / "elsewhere", program() / "DLC");
  Run();
  EXPECT_EQ(Installed(), std::vector<std::string>{"far_pack"});
}

TEST_F(DlcInstallTest, RemovalFollowsTheChosenSourceOnly) {
  // Without a `message` the run must log no "[dlc]" line at all.
  struct Case {
    const char* what;
    std::function<void()> source;
    std::vector<std::string> remaining;
    std::optional<std::string> message;
    spdlog::level::level_enum level = spdlog::level::info;
  };
  // Packs are removed only when a source was found and lacks them. An empty folder is such a
  // source and clears everything; no folder at all, or a dlc_path that names nothing, leaves both
  // packs in place.
  const Case cases[] = {
      {"no DLC folder anywhere", [] {}, {"keep_a", "keep_b"}, std::nullopt},
      {"an empty DLC folder", [&] { fs::create_directories(program() / "DLC"); }, {},
       "[dlc] removed keep_a (its package is no longer in the DLC folder)"},
      {"dlc_path naming one package",
       [&] {
         WritePackage(dir_ / "one" / "keep_b");
         rex::cvar::SetFlagByName("dlc_path", (dir_ / "one" / "keep_b").string());
       },
       {"keep_b"}, "[dlc] removed keep_a (its package is no longer in the DLC folder)"},
      {"dlc_path naming an empty folder",
       [&] {
         fs::create_directories(dir_ / "empty");
         rex::cvar::SetFlagByName("dlc_path", (dir_ / "empty").string());
       },
       {}, "[dlc] removed keep_b (its package is no longer in the DLC folder)"},
      {"dlc_path naming nothing",
       [&] { rex::cvar::SetFlagByName("dlc_path", (dir_ / "typo").string()); },
       {"keep_a", "keep_b"},
       "[dlc] dlc_path '" + (dir_ / "typo").string() + "' names no package file or folder; no pack is "
                                                      "installed or removed",
       spdlog::level::warn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one store and one temporary folder, so the last case's DLC folder, setting
    // and packs have to go before the next begins. Installed() returns its own list, which makes
    // deleting packs during the loop harmless.
    fs::remove_all(dir_ / "top");
    rex::cvar::SetFlagByName("dlc_path", "");
    for (const std::string& name : Installed()) {
      ASSERT_EQ(store_.DeleteContent(0, rex::system::xam::MakeContentRecord(1, 2, kTitle, name)), 0u);
    }
    Preinstall({"keep_a", "keep_b"});
    c.source();
    // Started after the setup, so that messages from Preinstall are not taken for those of the
    // run.
    rex::LogCapture capture;
    Run();
    EXPECT_EQ(Installed(), c.remaining);
    if (c.message) {
      bool found = false;
      for (const rex::LoggedLine& line : capture.lines()) {
        if (line.message == *c.message) {
          found = true;
          EXPECT_EQ(line.level, c.level);
        }
      }
      EXPECT_TRUE(found) << *c.message;
    } else {
      EXPECT_TRUE(DlcMessages(capture).empty());
    }
  }
}

TEST_F(DlcInstallTest, TheRuntimeEntryNeedsAStoreAndARunningTitle) {
  ztr::InstallDlcPackages(nullptr);  // nothing to do, nothing to crash
  WritePackage(program() / "DLC" / "runtime_pack");
  // The runtime entry takes no program folder, so the override tells it where to begin its search.
  rex::filesystem::SetExecutableFolderOverride(program());
  rex::PathConfig paths;
  paths.user_data_root = dir_ / "runtime_user";
  rex::Runtime runtime(paths);
  const fs::path folder = dir_ / "runtime_user" / "0000000000000000" / "4D530801" / "00000002" / "runtime_pack";
  ztr::InstallDlcPackages(runtime);  // no title is running yet
  EXPECT_FALSE(fs::exists(folder));
  // The title is the only thing that changes between the two calls, so it alone accounts for the
  // pack appearing.
  runtime.kernel_state().set_title_id(kTitle);
  ztr::InstallDlcPackages(runtime);
  EXPECT_TRUE(fs::exists(folder / "contents.txt"));
  // A runtime without a user data folder has no store.
  rex::Runtime bare{rex::PathConfig{}};
  // With the title set and the DLC folder still there, the store is the one thing this runtime
  // lacks.
  bare.kernel_state().set_title_id(kTitle);
  ztr::InstallDlcPackages(&bare);
}

TEST(DlcCollect, TakesRegularFilesOneLevelDeep) {
  TempDir dir;
  WriteFile(dir / "f" / "a", "x");
  WriteFile(dir / "f" / "sub" / "b", "x");
  fs::create_symlink(dir / "f" / "a", dir / "f" / "link");
  std::vector<fs::path> list;
  EXPECT_TRUE(CollectPackageFiles(dir / "f", list));
  EXPECT_EQ(list, std::vector<fs::path>{dir / "f" / "a"});
  // CollectPackageFiles adds to the list it is given. The next three calls share one list: the
  // file is added, while the link and the missing path add nothing and still return true.
  list.clear();
  EXPECT_TRUE(CollectPackageFiles(dir / "f" / "a", list));
  EXPECT_TRUE(CollectPackageFiles(dir / "f" / "link", list));
  EXPECT_TRUE(CollectPackageFiles(dir / "none", list));
  EXPECT_EQ(list, std::vector<fs::path>{dir / "f" / "a"});
}

}  // namespace
}  // namespace ztr::dlc
