// The virtual file system's confinement and the file calls over it.
#include <filesystem>

#include "console/sys/files.h"
#include "console/sys/system.h"
#include "console/sys/vfs.h"
#include "tests/console/console_fixture.h"
#include "tests/support/test_support.h"

namespace zt::console::testing {
namespace {

namespace fs = std::filesystem;
using rex::Call;

// A temporary folder holds the mounted game folder and, one level above it, a real secret.txt. A
// path that climbs out would therefore find a file, so a refusal cannot be mistaken for a file
// that is merely missing.
class FilesTest : public ConsoleTest {
 protected:
  FilesTest() {
    fs::create_directories(dir / "game" / "Content" / "Models");
    zt::testing::WriteFile(dir / "game" / "Content" / "Models" / "Rocket.mdl", "0123456789");
    zt::testing::WriteFile(dir / "secret.txt", "outside");
    platform().vfs().Mount("game", dir / "game");
  }
  // Goes through the call's address with the path in console memory, as the game does; the
  // defaults open an existing file for reading.
  uint32_t Open(std::string_view path, uint32_t access = kGenericRead, uint32_t disposition = kOpenExisting) {
    return Call<uint32_t>(ctx, addr::kSysCreateFile, Text(path), access, 1u, 0u, disposition, 0u, 0u);
  }
  zt::testing::TempDir dir;
};

TEST_F(FilesTest, PathsStayInsideTheirRoot) {
  struct Case {
    const char* path;
    const char* host;  // relative to the game folder; null: refused
  };
  // "com1.txt" is a device name in spite of its extension, while "comma.txt" only begins like one.
  // Names ending in a space or a dot are refused because Windows drops those characters, so two
  // spellings would reach one file.
  const Case cases[] = {
      {"game:\\Content\\Models\\Rocket.mdl", "Content/Models/Rocket.mdl"},
      {"GAME:\\content\\models\\ROCKET.MDL", "Content/Models/Rocket.mdl"},  // case as the console ignores it
      {"game:/Content/Models/Rocket.mdl", "Content/Models/Rocket.mdl"},
      {"game:\\Content\\new.bin", "Content/new.bin"},  // need not exist yet
      {"game:\\..\\secret.txt", nullptr},
      {"game:\\Content\\..\\..\\secret.txt", nullptr},
      {"game:\\.\\Content", nullptr},
      {"/etc/passwd", nullptr},                     // absolute host path: no root
      {"C:\\Windows\\win.ini", nullptr},           // a drive is no mounted root
      {"game:\\C:\\Windows", nullptr},              // a drive inside the path
      {"game:\\Content\\a.txt:stream", nullptr},    // a stream name
      {"game:\\Content\\NUL", nullptr},             // a device name
      {"game:\\Content\\com1.txt", nullptr},
      {"game:\\Content\\comma.txt", "Content/comma.txt"},
      {"game:/Content/../../secret.txt", nullptr},    // ".." with either separator
      {"game:\\Content/..\\..\\secret.txt", nullptr},
      {"game:\\\\?\\C:\\secret.txt", nullptr},         // a Windows long-path prefix
      {"game:\\Content\\end ", nullptr},
      {"game:\\Content\\end.", nullptr},
      {"game:\\Content\\a*b", nullptr},
      {"dlc:\\contents.txt", nullptr},              // not mounted
      {"game", nullptr},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a reason left by an earlier refusal cannot satisfy the check that
    // this one gives its own.
    std::string error;
    auto host = platform().vfs().Resolve(c.path, &error);
    if (c.host == nullptr) {
      EXPECT_FALSE(host.has_value()) << c.path;
      EXPECT_FALSE(error.empty()) << c.path;
    } else {
      ASSERT_TRUE(host.has_value()) << c.path << ": " << error;
      // The answer carries the spelling on disk: ROCKET.MDL resolves to Rocket.mdl, which matters
      // on hosts where case counts.
      EXPECT_EQ(*host, dir / "game" / c.host) << c.path;
    }
  }
  // A superscript digit names the device too: the bytes that the host
  // reads as one (UTF-8 on Linux, the code page's byte on Windows).
  for (const std::string name : {"LPT\xC2\xB9", "LPT\xB9"}) {
    // Converting bytes that are not valid in the host's encoding may throw. Such a spelling is no
    // superscript one there, so it is passed over like one that decodes to something else.
    try {
      if (fs::path(name).u32string() != U"LPT\u00B9") continue;
    } catch (const std::exception&) {
      continue;
    }
    EXPECT_FALSE(platform().vfs().Resolve("game:\\Content\\" + name)) << name;
  }
}

TEST_F(FilesTest, LinksOutOfTheRootAreRefused) {
  std::error_code ec;
  // The link leads to the folder above the root, where secret.txt lies. The path has no ".." in
  // it, so only following the link shows that it leaves.
  fs::create_directory_symlink(dir.path(), dir / "game" / "Content" / "out", ec);
  // Creating links can need a privilege, on Windows for one; then there is nothing to test.
  if (ec) GTEST_SKIP() << "no symbolic links here";
  EXPECT_FALSE(platform().vfs().Resolve("game:\\Content\\out\\secret.txt"));
  EXPECT_EQ(Open("game:\\Content\\out\\secret.txt"), kInvalidFileHandle);
}

TEST_F(FilesTest, OpenFailsWithMinusOneExactly) {
  // Written as a number and not as the constant, so a change of the constant would show here.
  EXPECT_EQ(Open("game:\\Content\\missing.bin"), 0xFFFFFFFFu);
  EXPECT_EQ(Open("game:\\..\\secret.txt"), 0xFFFFFFFFu);
  EXPECT_EQ(Open("game:\\Content"), 0xFFFFFFFFu) << "a folder is not a file";
  EXPECT_EQ(Open("game:\\Content\\Models\\Rocket.mdl", kGenericRead, kCreateNew), 0xFFFFFFFFu) << "exists already";
}

// The ten bytes are read as 4, then 6 of the 16 asked for, then 0. The end of the file is a
// success with a count of 0, so callers must look at the count; a result of 0 is kept for real
// failures.
TEST_F(FilesTest, ReadsAreShortAtTheEnd) {
  uint32_t h = Open("game:\\Content\\Models\\Rocket.mdl");
  ASSERT_NE(h, kInvalidFileHandle);
  uint32_t buffer = Block(16), count = Block(4);
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kSysGetFileSize, h, 0u), 10u);
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kSysReadFile, h, buffer, 4u, count, 0u), 1u);
  EXPECT_EQ(memory.Read<uint32_t>(count), 4u);
  EXPECT_EQ(memory.ReadCString(buffer, 4), "0123");
  EXPECT_EQ(SysReadFile(ctx, h, buffer, 16, count, 0), 1u);
  EXPECT_EQ(memory.Read<uint32_t>(count), 6u) << "the rest of the file";
  EXPECT_EQ(SysReadFile(ctx, h, buffer, 16, count, 0), 1u);
  EXPECT_EQ(memory.Read<uint32_t>(count), 0u);
  // The call answers the new position, 8 from the start, which leaves two bytes to read.
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kSysSetFilePointer, h, 8, 0u, 0u), 8u);
  EXPECT_EQ(SysReadFile(ctx, h, buffer, 16, count, 0), 1u);
  // Limited to two characters, because the buffer still holds bytes of the earlier reads behind
  // them.
  EXPECT_EQ(memory.ReadCString(buffer, 2), "89");
  EXPECT_EQ(SysReadFile(ctx, h, 0xFFFFF000u, 16, count, 0), 0u) << "a bad buffer fails the read";
  EXPECT_EQ(SysWriteFile(ctx, h, buffer, 2, count, 0), 0u) << "opened for reading only";
  EXPECT_EQ(SysCloseHandle(ctx, h), 1u);
  EXPECT_EQ(SysReadFile(ctx, h, buffer, 4, count, 0), 0u) << "a closed handle";
}

TEST_F(FilesTest, CreateAlwaysWritesANewFile) {
  uint32_t h = Open("game:\\Content\\save.bin", kGenericWrite, kCreateAlways);
  ASSERT_NE(h, kInvalidFileHandle);
  uint32_t count = Block(4);
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kSysWriteFile, h, Text("abc"), 3u, count, 0u), 1u);
  EXPECT_EQ(memory.Read<uint32_t>(count), 3u);
  // Closed before the host reads the file, so nothing written can still be waiting behind the
  // handle.
  SysCloseHandle(ctx, h);
  EXPECT_EQ(zt::testing::ReadFile(dir / "game" / "Content" / "save.bin"), "abc");
}

}  // namespace
}  // namespace zt::console::testing
