// The file helpers on bare handles, the colour table and the texture holder.
#include <filesystem>
#include <string>
#include <vector>

#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "console/sys/files.h"
#include "game/guest/core/file_helpers.h"
#include "tests/guest/data_fixture.h"

namespace zt::guest::testing {
namespace {

using core::ColourTable;
using core::kNoFile;

// The helpers take the guest address of a cell that holds a file handle, not the handle itself, so
// that an open can replace the old handle in place.
class FileHelpersTest : public DataTest {
 protected:
  // The cell starts at kNoFile, so the first open finds no handle to close.
  FileHelpersTest() : handle(Block(4)) { memory().Write<uint32_t>(handle, kNoFile); }
  uint32_t Handle() { return memory().Read<uint32_t>(handle); }
  // The kernel's object table no longer knows a closed handle, so a null look-up means closed.
  bool IsOpen(uint32_t h) { return env().kernel().objects().Get(h) != nullptr; }

  uint32_t handle;
};

TEST_F(FileHelpersTest, OpenClosesTheHandleItHoldsAndReadsReportShortReads) {
  WriteGameFile("a.bin", "0123456789");
  WriteGameFile("b.bin", "abc");
  ASSERT_TRUE(core::OpenFileOrFail(ctx(), handle, GuestString("game:\\a.bin"), false));
  uint32_t first = Handle();
  ASSERT_TRUE(IsOpen(first));
  ASSERT_TRUE(core::OpenFileOrFail(ctx(), handle, GuestString("game:\\b.bin"), false));
  EXPECT_FALSE(IsOpen(first));
  EXPECT_NE(Handle(), first);

  uint32_t buffer = Block(16);
  EXPECT_TRUE(core::ReadFileOrFail(ctx(), handle, buffer, 2));
  // Only two bytes were read; the text ends there because the rest of the block is zero.
  EXPECT_EQ(Text(buffer), "ab");
  EXPECT_FALSE(core::ReadFileOrFail(ctx(), handle, buffer, 5));  // one byte left: short

  // Writing makes a new file.
  ASSERT_TRUE(core::OpenFileOrFail(ctx(), handle, GuestString("game:\\new.bin"), true));
  EXPECT_TRUE(std::filesystem::exists(game_folder / "new.bin"));
  // A short read is reported by the result alone and does not raise the damaged-disc error.
  EXPECT_EQ(dirty_disc.load(), 0);
}

// The two failures differ: a read with no file open just returns false, while opening a missing
// file for reading is fatal and leaves the cell at kNoFile.
TEST_F(FileHelpersTest, NoFileReadsNothingAndAMissingFileIsFatal) {
  EXPECT_FALSE(core::ReadFileOrFail(ctx(), handle, Block(4), 4));
  EXPECT_EQ(dirty_disc.load(), 0);
  ExpectFatal([&] { core::OpenFileOrFail(ctx(), handle, GuestString("game:\\missing.bin"), false); });
  EXPECT_EQ(Handle(), kNoFile);
}

TEST_F(FileHelpersTest, ColourTableTakesThreeBytesPerColourAndBlackWhereTheFileEnds) {
  // The image holds the full guest path, but WriteGameFile wants the part below "game:\", which is
  // six characters long.
  const std::string path = image::Read(memory(), image::kColourTableDataFile).substr(6);  // after "game:\"
  struct Case {
    size_t file_size;
    uint32_t colours_from_file;
  };
  // 80 colours need 240 bytes. With 300 the surplus is ignored. With 100 there are 33 whole
  // colours, and the one byte left over is dropped, so colour 33 is black. An empty file gives
  // black throughout.
  for (Case c : {Case{240, 80}, Case{300, 80}, Case{100, 33}, Case{0, 0}}) {
    SCOPED_TRACE(c.file_size);
    std::string bytes;
    // Neighbouring bytes differ, so swapped channels or a wrong offset would show. Bytes 0 to 2
    // are 1, 8 and 15, which makes colour 0 hold 0x01080F in its lower 24 bits.
    for (size_t i = 0; i < c.file_size; ++i) bytes.push_back(char(i * 7 + 1));
    WriteGameFile(path, bytes);
    uint32_t table = Block(sizeof(ColourTable));
    ASSERT_EQ(core::BlockFileLoad(ctx(), table, 0, 16, 5), table);
    const ColourTable* t = memory().View<ColourTable>(table);
    ASSERT_EQ(t->rowCount, 16);
    ASSERT_EQ(t->columnCount, 5);
    for (uint32_t k = 0; k < 80; ++k) {
      // `rows` points to an array of row addresses, and each row holds five colours. Colour 33 is
      // in row 6, column 3.
      uint32_t row = memory().Read<uint32_t>(t->rows + 4 * (k / 5));
      uint32_t colour = memory().Read<uint32_t>(row + 4 * (k % 5));
      uint32_t expected = core::kOpaqueBlack;
      if (k < c.colours_from_file) {
        expected |= uint32_t(uint8_t(3 * k * 7 + 1)) << 16 | uint32_t(uint8_t((3 * k + 1) * 7 + 1)) << 8 |
                    uint8_t((3 * k + 2) * 7 + 1);
      }
      ASSERT_EQ(colour, expected) << "colour " << k;
    }
    uint64_t live = memory().heap().live_blocks();
    core::BlockFileFree(ctx(), table);
    EXPECT_EQ(memory().View<ColourTable>(table)->rows, 0u);
    // The table record belongs to the caller and is not freed, so the count falls by 1 + 16 and no
    // more.
    EXPECT_EQ(memory().heap().live_blocks(), live - 17);  // the row array and its 16 rows
  }
  // A table without rows frees nothing.
  uint32_t empty = Block(sizeof(ColourTable));
  core::BlockFileFree(ctx(), empty);
  EXPECT_EQ(memory().View<ColourTable>(empty)->rows, 0u);
  EXPECT_EQ(dirty_disc.load(), 0);
}

TEST_F(FileHelpersTest, TextureHolderLoadsBothTexturesWithTheirFormats) {
  WriteGameTexture(image::Read(memory(), image::kTextureHolderFirstFile).substr(6));
  WriteGameTexture(image::Read(memory(), image::kTextureHolderSecondFile).substr(6));
  uint32_t holder = Block(sizeof(core::TextureHolder));
  // A value set before the load, to show that the load leaves the float at offset 8 alone.
  memory().Write<float>(holder + 8, 3.0f);
  // Drops earlier graphics calls, so that Take returns only those of the load.
  console::platform().gfx().Clear();
  EXPECT_EQ(core::TextureHolderLoad(ctx(), holder), holder);
  auto calls = console::platform().gfx().Take();
  ASSERT_EQ(calls.size(), 2u);
  // The formats follow the order of the files, and each texture goes into the slot of the same
  // index: offset 0, then offset 4.
  const uint64_t formats[2] = {0x1A200154, 0x18280186};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(calls[i].name, "TexLoadFromFileEx");
    EXPECT_EQ(calls[i].ints[6], formats[i]);  // format
    EXPECT_EQ(calls[i].ints[7], 1u);          // pool
    EXPECT_EQ(calls[i].ints[8], 0xFFFFFFFFu);  // filters
    EXPECT_EQ(calls[i].ints[9], 0xFFFFFFFFu);
    EXPECT_NE(memory().Read<uint32_t>(holder + 4 * i), 0u);
  }
  EXPECT_EQ(memory().Read<float>(holder + 8), 3.0f);  // not set by the load
  core::StoreFloatAt8(ctx(), holder, 0.25f);
  EXPECT_EQ(memory().Read<float>(holder + 8), 0.25f);
}

// Only the first file exists. The recorder still counts two calls, because the second load is
// tried before the error is raised; the first slot keeps its texture and the second stays 0.
TEST_F(FileHelpersTest, ATextureThatDoesNotLoadIsFatalAfterTheOnesBefore) {
  WriteGameTexture(image::Read(memory(), image::kTextureHolderFirstFile).substr(6));
  uint32_t holder = Block(sizeof(core::TextureHolder));
  console::platform().gfx().Clear();
  ExpectFatal([&] { core::TextureHolderLoad(ctx(), holder); });
  EXPECT_NE(memory().Read<uint32_t>(holder), 0u);
  EXPECT_EQ(memory().Read<uint32_t>(holder + 4), 0u);
  EXPECT_EQ(console::platform().gfx().calls().size(), 2u);
}

}  // namespace
}  // namespace zt::guest::testing
