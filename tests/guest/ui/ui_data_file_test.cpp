// The data-file helpers: opening, reading from the file and from memory,
// closing, and the little-endian conversions.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/crt/platform_string.h"
#include "console/sys/files.h"
#include "console/sys/system.h"
#include "game/guest/ui/data_file.h"
#include "tests/guest/data_fixture.h"

namespace zt::guest::testing {
namespace {

using ui::DataFile;

// Each test keeps its file record in guest memory and looks at it through a host view, so the
// fields can be compared after every helper call. The tests destroy their records themselves.
class UiDataFileTest : public DataTest {
 protected:
  // With fatal_on_error set, a failed open or read ends in the disc error; without it the caller
  // gets a result or an empty buffer to go by.
  uint32_t NewFile(bool fatal_on_error) {
    uint32_t file = Block(sizeof(DataFile));
    ui::DataFileInit(ctx(), file, fatal_on_error);
    return file;
  }
  DataFile* View(uint32_t file) { return memory().View<DataFile>(file); }
  std::string Path(uint32_t file) { return console::StringRead(memory(), file + offsetof(DataFile, path)); }
  // This asks the kernel's object table and not the record's open flag, so a handle that is really
  // closed can be told from a flag that was merely cleared.
  bool IsOpen(uint32_t handle) { return env().kernel().objects().Get(handle) != nullptr; }
  // The length comes from the caller and not from a terminator, so zero and 0xFF bytes compare
  // like others.
  std::string Bytes(uint32_t at, uint32_t n) {
    std::string out(n, '\0');
    memory().ReadBytes(at, out.data(), n);
    return out;
  }
  void Put(uint32_t at, const std::string& bytes) {
    memory().WriteBytes(at, bytes.data(), uint32_t(bytes.size()));
  }
};

// The path and size are given values before the open, to show that a failed open leaves both alone
// and changes only the handle and the open flag.
TEST_F(UiDataFileTest, AFailedOpenStoresNoHandleAndKeepsSizeAndPath) {
  for (bool fatal : {false, true}) {
    SCOPED_TRACE(fatal ? "fatal" : "not fatal");
    const uint32_t file = NewFile(fatal);
    console::StringAssign(ctx(), file + offsetof(DataFile, path), "game:\\before.txt");
    View(file)->size = 77;
    const uint32_t path = GuestString("game:\\missing.txt");
    if (fatal) {
      ExpectFatalNaming([&] { ui::FileOpenForRead(ctx(), file, path); }, "game:\\missing.txt cannot be opened");
    } else {
      EXPECT_FALSE(ui::FileOpenForRead(ctx(), file, path));
      // The pass without the flag runs first, so the counter must still be 0 here.
      EXPECT_EQ(dirty_disc.load(), 0);
    }
    // These checks run after the fatal pass too: the record must be in the same state whether the
    // failure was returned or raised.
    EXPECT_EQ(View(file)->open, 0);
    EXPECT_EQ(uint32_t(View(file)->handle), console::kInvalidFileHandle);
    EXPECT_EQ(uint32_t(View(file)->size), 77u);
    EXPECT_EQ(Path(file), "game:\\before.txt");
    ui::FileObjectDestroy(ctx(), file);
  }
}

// The two sources differ at the end of the data. A short read from the file succeeds and leaves
// the rest of the destination alone, while a short read from memory fails and fills the missing
// bytes with 0xFF. A count of 0 succeeds on the file and fails in memory.
TEST_F(UiDataFileTest, ReadsFromTheFileAndFromMemory) {
  struct Read {
    uint32_t count;
    bool ok;
    std::string dest;  // the destination's first bytes after the read (it starts as dots)
    uint32_t position;
  };
  struct Case {
    const char* name;
    bool in_memory;
    bool fatal;  // a failing read then ends in the damaged-disc error
    std::vector<Read> reads;
  };
  const std::string ff2 = "\xFF\xFF";
  // The file holds 6 bytes, and the reads of a case follow one another on the same record. Asking
  // for 4 at offset 4 in memory copies "ef", fills two bytes and leaves the position at 6, not 8.
  // With 3 asked at offset 6 just three bytes are filled, and the fourth is still a dot.
  const Case cases[] = {
      {"file: a short read at the end succeeds", false, false,
       {{4, true, "abcd", 4}, {4, true, "ef..", 6}, {4, true, "....", 6}}},
      {"file: a count of 0 succeeds", false, true, {{0, true, "..", 0}, {6, true, "abcdef", 6}}},
      {"memory: the exact rest, then nothing is left", true, false,
       {{2, true, "ab", 2}, {4, true, "cdef", 6}, {3, false, "\xFF\xFF\xFF.", 6}}},
      {"memory: past the end copies the rest and fills", true, false, {{4, true, "abcd", 4}, {4, false, "ef" + ff2, 6}}},
      {"memory: a count of 0 fails", true, false, {{0, false, "..", 0}, {1, true, "a", 1}}},
      {"memory: past the end with the flag is fatal", true, true, {{5, true, "abcde", 5}, {3, false, "f" + ff2, 6}}},
  };
  WriteGameFile("data.bin", "abcdef");
  const uint32_t dest = Block(16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t file = NewFile(c.fatal);
    ASSERT_TRUE(ui::FileOpenForRead(ctx(), file, GuestString("game:\\data.bin")));
    EXPECT_EQ(View(file)->open, 1);
    EXPECT_EQ(uint32_t(View(file)->size), 6u);
    EXPECT_EQ(Path(file), "game:\\data.bin");
    if (c.in_memory) {
      // From here on the reads are served from the buffer, and the position starts at 0 again for
      // them.
      ui::FileReadChunk(ctx(), file);
      EXPECT_EQ(View(file)->inMemory, 1);
      EXPECT_NE(uint32_t(View(file)->buffer), 0u);
      EXPECT_EQ(uint32_t(View(file)->position), 0u);
    }
    for (const Read& r : c.reads) {
      // The dots are laid again before each read, so a byte the read did not touch can be
      // recognised.
      memory().Fill(dest, '.', 16);
      // One read in the table gets here: 5 of the 6 bytes are gone, so of the 3 asked at offset 5
      // just 1 is left.
      if (!r.ok && c.fatal) {
        ExpectFatalNaming([&] { ui::FileRead(ctx(), file, dest, r.count); },
                          "game:\\data.bin is cut short: 3 bytes asked at offset 5, 1 got");
      } else {
        EXPECT_EQ(ui::FileRead(ctx(), file, dest, r.count), r.ok) << r.count;
      }
      // The bytes and the position are compared after a fatal read as well, so the copy, the fill
      // and the move to the end must come before the error is raised.
      EXPECT_EQ(Bytes(dest, uint32_t(r.dest.size())), r.dest);
      EXPECT_EQ(uint32_t(View(file)->position), r.position);
    }
    ui::FileObjectDestroy(ctx(), file);
  }
  // The table has a single fatal failure, and the failures without the flag must not add to the
  // counter.
  EXPECT_EQ(dirty_disc.load(), 1);
}

// A closed record still holds its old handle number, so destruction has to go by the open flag and
// not by the handle.
TEST_F(UiDataFileTest, CloseKeepsTheHandleAndDestroyClosesNothingAfterIt) {
  WriteGameFile("data.bin", "abcdef");
  WriteGameFile("other.bin", "xyz");
  const uint32_t file = NewFile(true);
  ASSERT_TRUE(ui::FileOpenForRead(ctx(), file, GuestString("game:\\data.bin")));
  ui::FileReadChunk(ctx(), file);
  // The handle is kept aside so that the kernel can be asked about it after the close.
  const uint32_t handle = View(file)->handle;
  ui::FileClose(ctx(), file);
  EXPECT_FALSE(IsOpen(handle));
  EXPECT_EQ(uint32_t(View(file)->handle), handle);
  EXPECT_EQ(View(file)->open, 0);
  EXPECT_EQ(View(file)->inMemory, 0);
  EXPECT_EQ(uint32_t(View(file)->buffer), 0u);
  EXPECT_EQ(uint32_t(View(file)->size), 6u);
  EXPECT_EQ(Path(file), "game:\\data.bin");

  // Whatever the closed record's handle now names stays open.
  const uint32_t other = console::SysCreateFile(ctx(), GuestString("game:\\other.bin"), console::kGenericRead, 0, 0,
                                                console::kOpenExisting, 0x80, 0);
  ASSERT_TRUE(IsOpen(other));
  // A live handle is put into the closed record, as if the number had been given out again.
  // Destruction by handle would close a file that belongs to someone else.
  View(file)->handle = other;
  ui::FileObjectDestroy(ctx(), file);
  EXPECT_TRUE(IsOpen(other));
  EXPECT_EQ(Path(file), "");
  console::SysCloseHandle(ctx(), other);

  // An open record is closed by its destruction.
  const uint32_t open = NewFile(true);
  ASSERT_TRUE(ui::FileOpenForRead(ctx(), open, GuestString("game:\\other.bin")));
  const uint32_t open_handle = View(open)->handle;
  ui::FileObjectDestroy(ctx(), open);
  EXPECT_FALSE(IsOpen(open_handle));
  EXPECT_EQ(dirty_disc.load(), 0);
}

// A buffer that could not be filled must not be read as data, so the size drops to 0 and later
// reads find nothing left.
TEST_F(UiDataFileTest, AFailedWholeFileReadLeavesNoBytesToRead) {
  WriteGameFile("data.bin", "abcdef");
  for (bool fatal : {false, true}) {
    SCOPED_TRACE(fatal ? "fatal" : "not fatal");
    const uint32_t file = NewFile(fatal);
    ASSERT_TRUE(ui::FileOpenForRead(ctx(), file, GuestString("game:\\data.bin")));
    // The handle is closed behind the record's back, so the record still counts as open and the
    // failure first shows in the read itself.
    console::SysCloseHandle(ctx(), View(file)->handle);  // the system read now fails
    if (fatal) {
      ExpectFatalNaming([&] { ui::FileReadChunk(ctx(), file); },
                        "game:\\data.bin cannot be read: 6 bytes asked at offset 0, 0 got");
    } else {
      ui::FileReadChunk(ctx(), file);
      EXPECT_EQ(View(file)->inMemory, 1);
      EXPECT_EQ(uint32_t(View(file)->size), 0u);
      const uint32_t dest = Block(4);
      // With a size of 0 both bytes asked for lie past the end, so the read fails and fills them
      // with 0xFF.
      EXPECT_FALSE(ui::FileRead(ctx(), file, dest, 2));
      EXPECT_EQ(Bytes(dest, 2), "\xFF\xFF");
    }
    ui::FileObjectDestroy(ctx(), file);
  }
}

TEST_F(UiDataFileTest, SwapsConvertLittleEndianFieldsInPlace) {
  struct Case {
    const char* name;
    std::optional<std::string> layout;  // none: Swap32InPlace, then Swap16InPlace at +4
    uint32_t count;
    std::string before;
    std::string after;
  };
  // Two records of 8 bytes and one byte more. The last one, 0x21, must stay put, as it would
  // change if the swap ran past the count.
  const std::string two_records("\x01\x02\x03\x04\x05\x06\x07\x08\x11\x12\x13\x14\x15\x16\x17\x18\x21", 17);
  // In "4S1x" the codes take 4, 2, 1 and 1 bytes, so the second record starts at offset 8. In the
  // last case D, L and F each turn 4 bytes round, 2 and W turn 2, and B and 1 pass over one: 12 +
  // 4 + 2 = 18, which leaves the 19th byte alone. The blank, the dash and the question mark move
  // nothing on.
  const Case cases[] = {
      {"the two helpers", std::nullopt, 0, "\x01\x02\x03\x04\x05\x06", "\x04\x03\x02\x01\x06\x05"},
      {"two records of 4, S, 1, x", "4S1x", 2, two_records,
       std::string("\x04\x03\x02\x01\x06\x05\x07\x08\x14\x13\x12\x11\x16\x15\x17\x18\x21", 17)},
      {"a count of 0", "4S1x", 0, two_records, two_records},
      {"every code, unknown ones taking no room", "D L-F 2W?B1", 1,
       "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x13",
       "\x04\x03\x02\x01\x08\x07\x06\x05\x0C\x0B\x0A\x09\x0E\x0D\x10\x0F\x11\x12\x13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t data = Block(uint32_t(c.before.size()));
    Put(data, c.before);
    if (c.layout) {
      ui::SwapRecordsByLayout(ctx(), data, GuestString(*c.layout), c.count);
    } else {
      ui::Swap32InPlace(ctx(), data);
      ui::Swap16InPlace(ctx(), data + 4);
    }
    EXPECT_EQ(Bytes(data, uint32_t(c.after.size())), c.after);
  }
}

}  // namespace
}  // namespace zt::guest::testing
