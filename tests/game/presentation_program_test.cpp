// The presentation modules in the running game program on a synthetic copy:
// their flags on the command line, the game's debug log switched off, a
// replacement start-up script next to a copy of the program, and the song
// list reading the track lengths from the charts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/game/synthetic_program.h"
#include "tools/game_copy_writer.h"

#ifdef ZT_ZANTORRA_PROGRAM
namespace zt::testing {
namespace {
namespace fs = std::filesystem;

// Adds nothing of its own: running the program, its output and log, and the temporary folders come
// from the shared fixture.
class PresentationProgramTest : public SyntheticProgramTest {};

TEST_F(PresentationProgramTest, EveryFlagIsTakenFromTheCommandLine) {
  // The list mixes the kinds of value a flag can carry: booleans written as true, false and yes, a
  // fraction, a zero and a negative number.
  const std::vector<std::string> flags = {"--game_debug_log=true",         "--skip_intro=false",
                                          "--visualizer_capture=false",    "--visualizer_include_game=yes",
                                          "--visualizer_sensitivity=2",    "--visualizer_pull_back=3000",
                                          "--visualizer_pull_back_lift=0", "--ui_mods=true",
                                          "--show_song_length=false",      "--song_length_offset=180",
                                          "--song_info_scale=0.9",         "--song_info_drop=-2"};
  std::vector<std::string> args = {"--headless=true", "--headless_frames=20"};
  args.insert(args.end(), flags.begin(), flags.end());
  EXPECT_EQ(Run(args), 0) << ReadFile(output());
  // A complaint may land in the program's output or in its log, so both are searched as one text.
  // The checks below look for missing words, which an empty text would pass too, so the exit code
  // above has to vouch for the run.
  const std::string out = ReadFile(output()) + Log();
  EXPECT_EQ(out.find("unknown flag"), std::string::npos) << out;
  EXPECT_EQ(out.find("refused the value"), std::string::npos) << out;
}

TEST_F(PresentationProgramTest, TheGamesDebugLogOffLogsNoGameLine) {
  EXPECT_EQ(Run({"--headless=true", "--headless_frames=20", "--game_debug_log=false"}), 0) << ReadFile(output());
  const std::string log = Log();
  EXPECT_EQ(log.find("[game] "), std::string::npos) << log;
}

TEST_F(PresentationProgramTest, AReplacementStartUpScriptRunsFromUiScripts) {
  // The stock script comes from the generator of the synthetic copies, so the replacement can be
  // that same script with one line added. An empty text here would mean the script was not found
  // under this name, and the replacement would shrink to the added line alone.
  std::string startup;
  for (const zt::tools::ScriptArchiveFile& f : zt::tools::GameCopyScripts({})) {
    if (f.name == "startup.lua") startup = f.bytes;
  }
  ASSERT_FALSE(startup.empty());
  // The scripts folder has to lie beside the running program. Copying the program keeps that
  // folder in the test's temporary directory and out of the build's.
  const fs::path folder = tmp_.path() / "program";
  fs::create_directories(folder / "ui_scripts");
  const fs::path program = folder / "zantorra";
  fs::copy_file(ZT_ZANTORRA_PROGRAM, program);
  // The added line runs first and leaves a mark in the log, which shows that the replacement was
  // executed and not merely found. The stock text after it lets start-up go on as usual.
  WriteFile(folder / "ui_scripts" / "startup.lua", "gcinfo(\"ztvx.log\", \"replacement ran\")\n" + startup);
  // Starts the copied program instead of the built one and names the game data itself; extra flags
  // follow the common ones.
  auto run = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--headless=true", "--headless_frames=20", "--game_data_root=" + game_.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(program, args, output());
  };
  EXPECT_EQ(run({}), 0) << ReadFile(output());
  std::string log = Log();
  EXPECT_NE(log.find("[ui] loaded startup.lua from ui_scripts"), std::string::npos) << log;
  EXPECT_NE(log.find("[ui] replacement ran"), std::string::npos) << log;

  // The first run logged both lines that the second must lack, so its logs go before the program
  // starts again. The replacement stays in place, which leaves the flag as the sole reason for it
  // not to load.
  fs::remove_all(home() / "zantorra" / "logs");
  EXPECT_EQ(run({"--ui_mods=false"}), 0) << ReadFile(output());
  log = Log();
  EXPECT_EQ(log.find("[ui] loaded startup.lua from ui_scripts"), std::string::npos) << log;
  EXPECT_EQ(log.find("[ui] replacement ran"), std::string::npos) << log;
}

// The song select of a copy whose list names its tracks by catalogue
// position ("TRK<n>"), as the game's song lists do, with each title in the
// text record of that number; the player's keyboard presses Return every 4
// frames from the title on.
TEST_F(PresentationProgramTest, TheSongListFindsTheChartsToReadTrackLengthsFrom) {
  std::string select;
  for (const zt::tools::ScriptArchiveFile& f : zt::tools::GameCopyScripts({})) {
    if (f.name == "screens/song_select.lua") select = f.bytes;
  }
  const std::string record = "local kFirstRecord = 64", key = "text = \"STR\" .. (record + i)";
  // Replacing at a position that was not found would throw std::out_of_range, so a stock script
  // that no longer holds these texts stops the test here with a plain failure.
  ASSERT_NE(select.find(record), std::string::npos);
  ASSERT_NE(select.find(key), std::string::npos);
  // With the first record at 0 and the key built from the list's length, the third name added gets
  // "TRK2".
  select.replace(select.find(record), record.size(), "local kFirstRecord = 0");
  select.replace(select.find(key), key.size(), "text = \"TRK\" .. (#names - 1)");
  zt::tools::GameCopySpec spec;
  spec.title_id = 0x5A540001;
  spec.scripts = {{"screens/song_select.lua", select}};
  std::string error;
  ASSERT_TRUE(zt::tools::WriteSyntheticGameCopy(game_, spec, &error)) << error;
  const fs::path presses = tmp_.path() / "round.keys";
  // The stream is a temporary, closed at the end of this statement, so the script is complete on
  // disk before the program opens it. The presses end by frame 240 and the run lasts 250.
  std::ofstream(presses) << "every 4 from 1 to 240 Return\n";

  // A and Start share the Return key, so the one scripted key serves screens that wait for either
  // button.
  EXPECT_EQ(Run({"--headless=true", "--headless_frames=250", "--mnk_mode=true", "--keybind_a=Return",
                 "--keybind_start=Return", "--input_script=" + presses.string(), "--audio_device=null"}),
            0)
      << ReadFile(output());
  const std::string log = Log();
  EXPECT_NE(log.find("[ui] entering screen screens/song_select.lua"), std::string::npos) << log;
  EXPECT_NE(log.find("[songs] found 1 chart files to read track lengths from"), std::string::npos) << log;
  // The title is left open; the length and tempo must match. 15 seconds at 120 BPM are 30 beats.
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(\[songs\] '[^']*': length 0:15, 120 BPM)"))) << log;
}

}  // namespace
}  // namespace zt::testing
#endif
