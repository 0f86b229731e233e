/*
 * Checks where the runtime finds the program's folder and the user's folder, and how it replaces a
 * file's contents. The folder overrides and environment variables apply to the whole process, so
 * the tests that change them also limit how long the change lasts. Files are written only under
 * temporary folders.
 */
#include "runtime/rex/filesystem.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace rex::filesystem {
namespace {

using zt::testing::ScopedEnv;
using zt::testing::TempDir;
using zt::testing::WriteFile;

namespace fs = std::filesystem;

TEST(FilesystemTest, ExecutableFolderHoldsTheTestProgram) {
  fs::path folder = GetExecutableFolder();
  EXPECT_TRUE(fs::is_directory(folder));
#ifdef _WIN32
  // The name must match the test program's build target.
  EXPECT_TRUE(fs::exists(folder / "runtime_tests.exe"));
#else
  EXPECT_TRUE(fs::exists(folder / "runtime_tests"));
#endif
}

// Names outside ASCII and a path longer than the old 260-character limit.
TEST(FilesystemTest, FilesAreReplacedUnderWideAndLongPaths) {
  TempDir dir;
  fs::path folder = dir.path() / fs::path(u8"Zantorra \u00DCberspiel \u82B1\u706B");
  while (folder.native().size() < 300) folder /= fs::path(u8"Ordner-\u00DF-0123456789");
  fs::create_directories(folder);
  const fs::path file = folder / fs::path(u8"einstellungen-\u00E9.ini");
  ASSERT_TRUE(ReplaceFileContents(file, "a=1"));
  // The second write goes over an existing file, which is the replacing case; the first only
  // creates it.
  ASSERT_TRUE(ReplaceFileContents(file, "a=2"));
  EXPECT_EQ(zt::testing::ReadFile(file), "a=2");
  // The ".tmp" file beside the target must be gone after a successful replace.
  EXPECT_FALSE(fs::exists(fs::path(file) += ".tmp"));
  // A folder that cannot be made leaves nothing behind and says so.
  EXPECT_FALSE(ReplaceFileContents(folder / "missing" / "x.ini", "a=3"));
}

TEST(FilesystemTest, OverridesWinUntilCleared) {
  TempDir a, b;
  SetExecutableFolderOverride(a.path());
  SetUserFolderOverride(b.path());
  EXPECT_EQ(GetExecutableFolder(), a.path());
  EXPECT_EQ(GetUserFolder(), b.path());
  // Without this, later tests would be sent to temporary folders that no longer exist.
  SetExecutableFolderOverride(std::nullopt);
  SetUserFolderOverride(std::nullopt);
  EXPECT_NE(GetExecutableFolder(), a.path());
  EXPECT_NE(GetUserFolder(), b.path());
}

#ifdef _WIN32
TEST(FilesystemTest, UserFolderIsTheDocumentsFolder) {
  const fs::path documents = GetUserFolder();
  EXPECT_TRUE(documents.is_absolute()) << documents;
  EXPECT_TRUE(fs::is_directory(documents)) << documents;
  EXPECT_EQ(documents.filename(), "Documents");
}
#else
TEST(FilesystemTest, UserFolderIsXdgDocumentsWhenItExistsElseHome) {
  TempDir home;
  // All three variables are controlled here so that the machine's own settings cannot decide the
  // result.
  ScopedEnv h("HOME", home.path().c_str());
  ScopedEnv xdg_docs("XDG_DOCUMENTS_DIR", nullptr);
  ScopedEnv xdg_config("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(GetUserFolder(), home.path());  // no user-dirs file

  WriteFile(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  // The file already names Docs, but the folder is not there yet, so the home folder is still the
  // answer.
  EXPECT_EQ(GetUserFolder(), home.path());  // named but missing
  std::filesystem::create_directories(home / "Docs");
  EXPECT_EQ(GetUserFolder(), home / "Docs");
}
#endif

}  // namespace
}  // namespace rex::filesystem
