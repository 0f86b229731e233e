// The runtime's "game:" paths follow the one confinement rule the console's
// file system uses: a path stays inside the game data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "runtime/rex/confined_path.h"
#include "runtime/rex/runtime.h"
#include "tests/support/test_support.h"

namespace rex {
namespace {

TEST(GamePath, ConfinedToTheGameDataFolder) {
  zt::testing::TempDir dir;
  std::filesystem::create_directories(dir / "data");
  zt::testing::WriteFile(dir / "data" / "Song.bin", "x");
  zt::testing::TempDir outside;
  std::error_code no_links;
  std::filesystem::create_directory_symlink(outside.path(), dir / "out", no_links);

  PathConfig paths;
  paths.game_data_root = dir.path();
  Runtime runtime(paths);
  struct Case {
    const char* path;
    std::filesystem::path expected;  // empty: refused
  };
  std::vector<Case> cases = {
      {"game:\\default.xex", dir / "default.xex"},
      {"GAME:\\DATA\\song.bin", dir / "data" / "Song.bin"},
      {"game:\\data/Song.bin", dir / "data" / "Song.bin"},
      {"game:\\..\\secret", {}},
      {"game:\\data\\..\\..\\secret", {}},
      {"game:\\.\\default.xex", {}},
      {"game:\\C:\\secret", {}},
      {"game:\\default.xex::$DATA", {}},
      {"game:\\nul", {}},
      {"update:\\default.xex", {}},
      {"default.xex", {}},
  };
  if (!no_links) cases.push_back({"game:\\out\\secret", {}});  // a link that leads out (where links can be made)
  for (const Case& c : cases) {
    EXPECT_EQ(runtime.ResolveGamePath(c.path), c.expected) << c.path;
  }
  std::string error;
  EXPECT_FALSE(ResolveConfinedPath(dir.path(), "\\..\\x", &error));
  EXPECT_EQ(error, "the path holds a \".\" or \"..\" part");
  EXPECT_FALSE(ResolveConfinedPath({}, "x", &error));
}

}  // namespace
}  // namespace rex
