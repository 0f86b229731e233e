// The launcher and the game agree on content packs: for each kind of pack,
// the launcher's row before Install (the whole pack looked into) and after
// it (the installed list reads each header block alone, as the game's
// start-up step does before it installs), and what the game's start-up step
// logs for it, the lines that name it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/src/dlc.h"
#include "launcher/dlc.h"
#include "launcher/title_ids.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/system/xam/content_manager.h"
#include "tests/support/test_support.h"
#include "tools/console_package_writer.h"

namespace {
namespace fs = std::filesystem;
using zt::launcher::DlcEntry;
using zt::launcher::DlcRowStateOf;
using zt::launcher::DlcRowTone;
using zt::testing::TempDir;

// A catalogue the repair leaves as it is, so that a good pack logs one line.
const char kCatalogue[] =
    "[Pack]\r\nUnlockFireworkUSize = 0.125\r\nUnlockFireworkVSize = 0.25\r\n[Track_1]\r\nFilename = song.xma\r\n"
    "UnlockFireworkUCoord_Easy = 0\r\nUnlockFireworkVCoord_Easy = 0\r\nUnlockFireworkUCoord_Medium = 0\r\n"
    "UnlockFireworkVCoord_Medium = 0\r\nUnlockFireworkUCoord_Hard = 0\r\nUnlockFireworkVCoord_Hard = 0\r\n";

// Describes one pack to write. The defaults give a good pack, so a case names just the field in
// which it differs, such as .type = 1 for save_game.
struct Pack {
  std::string magic = "LIVE";
  uint32_t type = 2;
  uint32_t title = zt::launcher::GameTitleId();
  bool catalogue = true;
  // Runs before the package is written, so it can add entries to the writer; damage runs after, on
  // the finished file, and may patch or replace its bytes.
  std::function<void(zt::tools::ConsolePackageWriter&)> extra = {};
  std::function<void(const fs::path&, zt::tools::ConsolePackageWriter&)> damage = {};
};

// Writes the pack under the case's name, which is also its display name. A failed ASSERT_TRUE
// leaves this function alone, before damage runs; the calling test goes on.
void WritePack(const fs::path& path, const Pack& spec) {
  zt::tools::PackageHeaderSpec header;
  header.magic = spec.magic;
  header.content_type = spec.type;
  header.title_id = spec.title;
  header.display_name = path.filename().string();
  zt::tools::ConsolePackageWriter writer(header);
  if (spec.catalogue) writer.AddFile("contents.txt", kCatalogue);
  // The order of the files counts: with a catalogue, contents.txt is entry 0 and song.xma entry 1,
  // the index that the cut_short case patches. The song's 3 * 4096 bytes fill three blocks.
  writer.AddFile("song.xma", std::string(3 * 4096, 'm'), zt::tools::BlockLayout::kChained);
  writer.AddFile("Unlock_firework_Icons.tga", "sheet");
  // Comes after the three usual files, so an added entry does not shift their places in the table.
  if (spec.extra) spec.extra(writer);
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(writer.Write(path));
  if (spec.damage) spec.damage(path, writer);
}

struct Row {
  std::string state;
  DlcRowTone tone;
  std::string status;
};

// The state and tone depend on the installed flag, the status on the entry alone. The same good
// pack reads "Ready to install" with false and "Installed" with true.
Row RowOf(const DlcEntry& entry, bool installed) {
  const zt::launcher::DlcRowState state = DlcRowStateOf(entry, installed);
  return {state.text, state.tone, entry.status};
}

// The tones are compared as ints, so a mismatch prints two numbers; the text passed in what names
// the pack and the stage.
void ExpectRow(const Row& got, const Row& want, const std::string& what) {
  EXPECT_EQ(got.state, want.state) << what;
  EXPECT_EQ(int(got.tone), int(want.tone)) << what;
  EXPECT_EQ(got.status, want.status) << what;
}

// Works in three passes: write, inspect and place each pack, then read the launcher's installed
// list, then let the game's step loose on the same folder. All the packs lie there together, so
// one bad pack must not disturb its neighbours.
TEST(PackVerdict, TheLaunchersRowSaysWhatTheGameDoesWithEachKindOfPack) {
  rex::RegisterLogCategory("core");
  const std::string may_skip = "; the game may skip it.";
  const std::string no_list =
      "It holds no contents.txt, so the game will not be able to read its list of songs and leaves it out.";
  // The name is the file name, the key for finding the pack in the list and the word searched for
  // in the log. No name may begin with another case's name, or the longer one's lines would count
  // for both.
  struct Case {
    std::string name;
    Pack pack;
    Row before, after;
    // Compared as a whole and in log order, so a missing, extra or swapped line fails the case.
    std::vector<std::string> game_lines;  // the lines of the game's log that name the pack
  };
  const Case cases[] = {
      {"good", {}, {"Ready to install", DlcRowTone::kReady, ""}, {"Installed", DlcRowTone::kInstalled, ""},
       {"[dlc] installed good"}},
      {"signed",
       {.magic = "CON "},
       {"Ready to install, but the game will skip it", DlcRowTone::kSkipped,
        "The game takes content packs only as LIVE or PIRS packages; this one is a CON package."},
       {"Installed, but the game skips it", DlcRowTone::kSkipped,
        "The game takes content packs only as LIVE or PIRS packages; this one is a CON package."},
       {"[dlc] leaving out signed: it is a \"CON \" package; content packs are LIVE or PIRS"}},
      {"damaged_list",
       {.extra = [](auto& w) { w.AddEntry(zt::tools::PackageTableEntry{.name = "a?b"}); }},
       {"Ready to install, but the game will skip it", DlcRowTone::kSkipped,
        "Its contents could not be read (its file list is damaged)" + may_skip},
       {"Installed", DlcRowTone::kInstalled, ""},
       {"[rex] content: could not install damaged_list: its file list is damaged", "[dlc] could not install damaged_list (error 0x570)"}},
      {"cut_short",
       {.damage = [](const fs::path& p, auto& w) {
         // song.xma's first block lies past the end of the package.
         const uint8_t beyond[3] = {0x88, 0x13, 0x00};
         // Only the table entry changes; the header stays as written. That is why the row after
         // Install, read from the header alone, still says "Installed" while the row before it and
         // the game's log both report the song as cut short.
         zt::tools::PatchFileBytes(p, w.TableEntryOffset(1) + 0x2F, beyond);
       }},
       {"Ready to install, but the game will skip it", DlcRowTone::kSkipped,
        "Its contents could not be read (song.xma is cut short in the package)" + may_skip},
       {"Installed", DlcRowTone::kInstalled, ""},
       {"[rex] content: could not install cut_short: song.xma is cut short in the package", "[dlc] could not install cut_short (error 0x570)"}},
      {"no_list",
       {.catalogue = false},
       {"Ready to install, but the game will skip it", DlcRowTone::kSkipped, no_list},
       {"Installed", DlcRowTone::kInstalled, ""},
       {"[dlc] installed no_list", "[dlc] no_list: the pack has no contents.txt; the game will not be able to read it"}},
      {"save_game",
       {.type = 1},
       {"", DlcRowTone::kRefused, "This package is not DLC (content type 00000001)."},
       {"", DlcRowTone::kRefused, "Not a DLC package for this game: the game ignores it."},
       {"[dlc] leaving out save_game: it is not downloadable content (content type 00000001)"}},
      {"foreign",
       {.title = 0x41560817},
       {"", DlcRowTone::kRefused, "This package is for another game (title 41560817)."},
       {"", DlcRowTone::kRefused, "Not a DLC package for this game: the game ignores it."},
       {"[dlc] leaving out foreign: it is for another game (title 41560817)"}},
      {"notes.txt",
       {.damage = [](const fs::path& p, auto&) { zt::testing::WriteFile(p, "hello"); }},
       {"", DlcRowTone::kRefused, "Not a DLC package: too small to be a package."},
       {"", DlcRowTone::kRefused, "Not a DLC package: the game ignores it."},
       {"[dlc] leaving out notes.txt: too small to be a package"}},
  };

  TempDir dir;
  const fs::path launcher = dir.path() / "launcher";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dropped = dir.path() / "drop" / c.name;
    WritePack(dropped, c.pack);
    const DlcEntry candidate = zt::launcher::InspectDlcPackage(dropped);
    ExpectRow(RowOf(candidate, false), c.before, c.name + ", before");
    std::string error;
    // Both branches leave the file in launcher/DLC under the case's name, which the count and the
    // search by name further down rely on.
    if (candidate.is_dlc) {
      ASSERT_TRUE(zt::launcher::InstallDlcPack(candidate, launcher, &error)) << error;
    } else {
      // The launcher does not install it; a player might put it there.
      fs::create_directories(launcher / "DLC");
      // copy_file throws if the target exists, so the case names must differ.
      fs::copy_file(dropped, launcher / "DLC" / c.name);
    }
  }
  const std::vector<DlcEntry> listed = zt::launcher::ListInstalledDlc(launcher);
  // Equal counts mean that the refused files are listed too, not dropped, and that nothing else
  // got into the folder.
  ASSERT_EQ(listed.size(), std::size(cases));
  for (const Case& c : cases) {
    // Looks the pack up by file name, so the order of the list does not matter here.
    auto it = std::find_if(listed.begin(), listed.end(), [&](const DlcEntry& e) { return e.file_name == c.name; });
    ASSERT_NE(it, listed.end()) << c.name;
    ExpectRow(RowOf(*it, true), c.after, c.name + ", after");
  }

  // The game, started next to the launcher, installs from its DLC folder.
  const uint32_t title = zt::launcher::GameTitleId();
  // The store lies in a fresh folder, so what it lists at the end was installed by this run.
  rex::system::xam::ContentManager store(dir.path() / "user", [title] { return title; });
  // Must exist before the install step, since the lines checked below are those it collects while
  // that step runs.
  rex::LogCapture capture;
  ztr::dlc::InstallDlcPackages(store, title, launcher);
  std::vector<std::string> lines;
  for (const rex::LoggedLine& line : capture.lines()) lines.push_back(line.message);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[dlc] content packs from " + (launcher / "DLC").string()),
            lines.end());
  for (const Case& c : cases) {
    std::vector<std::string> naming;
    for (const std::string& line : lines) {
      // The space in front keeps the name from matching inside a longer word: " good" is found in
      // "[dlc] installed good". The heading line is passed over because it holds a temporary path,
      // not a verdict on a pack.
      if (line.find(" " + c.name) != std::string::npos && !line.starts_with("[dlc] content packs from")) {
        naming.push_back(line);
      }
    }
    EXPECT_EQ(naming, c.game_lines) << c.name;
  }
  std::vector<std::string> installed;
  // Two of the eight packs reach the store. no_list is one of them: the lack of contents.txt is
  // logged after its install and does not undo it.
  for (const auto& r : store.ListContent(1, 0, 2, title)) installed.push_back(rex::system::xam::ContentFileName(r));
  EXPECT_EQ(installed, (std::vector<std::string>{"good", "no_list"}));
}

}  // namespace
