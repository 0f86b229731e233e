// The game's debug print reaching the program's log from a real call site:
// song start with a chart that cannot be read (a file larger than the
// console heap holds) prints the registry's text "StartSong: cannot read
// %s", which the debug-log module turns into a "[game]" line when
// game_debug_log is on, and into nothing when it is off.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/guest/gameplay/song_start.h"
#include "game/src/game_log.h"
#include "game/src/guest_overrides.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/logging.h"
#include "tests/guest/gameplay/play_fixture.h"

namespace zt::guest::testing {
namespace {

class GameDebugLogSongStart : public PlayTest {
 protected:
  GameDebugLogSongStart() {
    rex::RegisterLogCategory("core");
    // Links the module, whose override registers itself.
    [[maybe_unused]] auto* volatile format = &ztr::FormatGameDebugPrint;
    for (const ztr::GuestOverride& o : ztr::GuestOverrides()) {
      if (o.address == image::Read(image::kGameDebugPrint)) {
        env().functions().Override(o.address, o.function);
        installed = true;
      }
    }
  }
  ~GameDebugLogSongStart() override { rex::cvar::internal::ResetSource("game_debug_log"); }

  bool installed = false;
};

TEST_F(GameDebugLogSongStart, AnUnreadableChartIsLoggedThroughTheGamesOwnPrint) {
  ASSERT_TRUE(installed);
  // A sparse file: its size is read, its bytes never are.
  WriteGameFile("huge.lvl", "");
  std::filesystem::resize_file(game_folder.path() / "huge.lvl", 0xF0000000u);
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    ASSERT_TRUE(rex::cvar::SetFlagByName("game_debug_log", on ? "true" : "false"));
    rex::LogCapture capture;
    gameplay::StartSong(ctx(), holder, GuestString("game:\\huge.lvl"));
    EXPECT_EQ(capture.Contains("[game] StartSong: cannot read game:\\huge.lvl"), on);
    EXPECT_EQ(capture.Contains("[game] "), on);
    EXPECT_TRUE(capture.Contains("[play] the chart game:\\huge.lvl (4026531840 bytes) is larger than the console heap "
                                 "can hold"));
  }
}

}  // namespace
}  // namespace zt::guest::testing
