#include "game/src/game_data_folder.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/test_support.h"

namespace ztr {
namespace {
namespace fs = std::filesystem;

TEST(GameDataFolder, AssetsFirstThenGameFilesLookingUpwards) {
  struct Case {
    const char* name;
    fs::path start;               // under the root: the program's folder
    std::vector<fs::path> games;  // folders under the root that get a default.xex
    fs::path expected;            // under the root; empty: none found
  };
  const fs::path bin = fs::path("a") / "b" / "bin";
  // A name outside ASCII on the way, as a player's folder may have.
  const fs::path wide = fs::path(u8"Spiele \u00E9t\u00E9") / "bin";
  const Case cases[] = {
      {"both beside the program", bin, {bin / "Game Files", bin / "assets"}, bin / "assets"},
      {"two folders up", bin, {fs::path("a") / "Game Files"}, fs::path("a") / "Game Files"},
      {"the nearer folder wins", bin, {"assets", bin / "Game Files"}, bin / "Game Files"},
      {"a bare default.xex is not taken", bin, {bin}, {}},
      {"under a wide name", wide, {wide / "Game Files"}, wide / "Game Files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zt::testing::TempDir root;
    fs::create_directories(root.path() / c.start);
    for (const fs::path& g : c.games) zt::testing::WriteFile(root.path() / g / "default.xex", "x");
    EXPECT_EQ(FindGameDataFolder(root.path() / c.start), c.expected.empty() ? fs::path() : root.path() / c.expected);
  }
}

}  // namespace
}  // namespace ztr
