#include "runtime/rex/filesystem.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace rex::filesystem {
namespace {

using zt::testing::ScopedEnv;
using zt::testing::TempDir;
using zt::testing::WriteFile;

TEST(FilesystemTest, ExecutableFolderHoldsTheTestProgram) {
  std::filesystem::path folder = GetExecutableFolder();
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::exists(folder / "runtime_tests"));
}

TEST(FilesystemTest, OverridesWinUntilCleared) {
  TempDir a, b;
  SetExecutableFolderOverride(a.path());
  SetUserFolderOverride(b.path());
  EXPECT_EQ(GetExecutableFolder(), a.path());
  EXPECT_EQ(GetUserFolder(), b.path());
  SetExecutableFolderOverride(std::nullopt);
  SetUserFolderOverride(std::nullopt);
  EXPECT_NE(GetExecutableFolder(), a.path());
  EXPECT_NE(GetUserFolder(), b.path());
}

TEST(FilesystemTest, UserFolderIsXdgDocumentsWhenItExistsElseHome) {
  TempDir home;
  ScopedEnv h("HOME", home.path().c_str());
  ScopedEnv xdg_docs("XDG_DOCUMENTS_DIR", nullptr);
  ScopedEnv xdg_config("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(GetUserFolder(), home.path());  // no user-dirs file

  WriteFile(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  EXPECT_EQ(GetUserFolder(), home.path());  // named but missing
  std::filesystem::create_directories(home / "Docs");
  EXPECT_EQ(GetUserFolder(), home / "Docs");
}

}  // namespace
}  // namespace rex::filesystem
