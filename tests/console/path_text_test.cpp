// The checked 16-bit text copy and the path splitter.
#include "console/crt/path_text.h"
#include "tests/console/console_fixture.h"

namespace zt::console::testing {
namespace {

using PathTextTest = ConsoleTest;

TEST_F(PathTextTest, WideCopyRefusesATextThatDoesNotFit) {
  const uint32_t source = Block(128), dest = Block(128);
  // 39 letters run through the alphabet again after 26, so the last one, index 38, is 'a' + 12.
  for (uint32_t i = 0; i < 39; ++i) memory.Write<uint16_t>(source + 2 * i, uint16_t('a' + i % 26));
  memory.Write<uint16_t>(source + 78, 0);
  memory.Write<uint16_t>(dest, 'z');
  EXPECT_EQ(CrtWcscpyS(ctx, dest, 40, source), 0);  // 39 units and the terminator
  EXPECT_EQ(memory.Read<uint16_t>(dest + 76), uint16_t('a' + 38 % 26));
  EXPECT_EQ(memory.Read<uint16_t>(dest + 78), 0);
  // The old terminator becomes a fortieth letter and the end moves to byte 80, making 41 units for
  // a room of 40.
  memory.Write<uint16_t>(source + 78, 'x');
  memory.Write<uint16_t>(source + 80, 0);
  EXPECT_EQ(CrtWcscpyS(ctx, dest, 40, source), kCrtErange);
  // The destination still held the earlier copy; a refused text empties it instead of leaving the
  // old or a cut one.
  EXPECT_EQ(memory.Read<uint16_t>(dest), 0);
  EXPECT_EQ(CrtWcscpyS(ctx, dest, 40, 0), kCrtEinval);
  EXPECT_EQ(CrtWcscpyS(ctx, 0, 40, source), kCrtEinval);
}

TEST_F(PathTextTest, SplitPathGivesEachPart) {
  struct Case {
    const char* path;
    const char *drive, *dir, *name, *ext;
  };
  // Only a single letter before the colon counts as a drive, so "game:" goes to the directory.
  // Both kinds of slash end a directory, and the last dot starts the extension: "x.y.z" gives
  // "x.y" and ".z", and ".hidden" is all extension.
  for (const Case& c : {Case{"game:\\a\\b.xma", "", "game:\\a\\", "b", ".xma"},
                        Case{"C:\\music/x.y.z", "C:", "\\music/", "x.y", ".z"}, Case{"plain", "", "", "plain", ""},
                        Case{"", "", "", "", ""}, Case{"dir\\.hidden", "", "dir\\", "", ".hidden"}}) {
    const uint32_t path = Block(64);
    memory.WriteCString(path, c.path);
    uint32_t parts[4];
    for (auto& p : parts) p = Block(kCrtMaxPath);
    CrtSplitPath(ctx, path, parts[0], parts[1], parts[2], parts[3]);
    EXPECT_EQ(memory.ReadCString(parts[0]), c.drive) << c.path;
    EXPECT_EQ(memory.ReadCString(parts[1]), c.dir) << c.path;
    EXPECT_EQ(memory.ReadCString(parts[2]), c.name) << c.path;
    EXPECT_EQ(memory.ReadCString(parts[3]), c.ext) << c.path;
  }
  // A part longer than its buffer is cut to fit.
  const uint32_t path = Block(600);
  memory.WriteCString(path, std::string(500, 'n'));
  const uint32_t name = Block(600);
  memory.Fill(name, 0x55, 600);
  // An address of 0 skips that part, so the name alone is written.
  CrtSplitPath(ctx, path, 0, 0, name, 0);
  EXPECT_EQ(memory.ReadCString(name).size(), kCrtMaxPath - 1);
  // The terminator takes the last byte of the room, so the first byte after it must keep its fill.
  EXPECT_EQ(memory.Read<uint8_t>(name + kCrtMaxPath), 0x55);
}

}  // namespace
}  // namespace zt::console::testing
