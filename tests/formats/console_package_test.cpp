/*
 * Checks the package reader against packages made on the spot, either bare 1280-byte headers or
 * whole files from ConsolePackageWriter, whose own block arithmetic serves as a second opinion.
 * The calls build on one another: OpenConsolePackage reads the header into a PackageReader,
 * LoadPackageFileList fills its file list, and entries are then found in that list and read. The
 * damage cases spoil a package through the writer or by patching bytes on disk, and compare the
 * exact message. Tests that need files make them in a TempDir of their own, so no state passes
 * between tests.
 */
#include "formats/console_package.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "formats/file_range.h"
#include "tests/support/test_support.h"
#include "tools/console_package_writer.h"

namespace zt::formats {
namespace {

using testing::TempDir;
using testing::WriteFile;
using tools::BlockLayout;
using tools::ConsolePackageWriter;
using tools::PackageHeaderSpec;
using tools::PackageTableEntry;

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Adds a byte-vector overload beside the text one from the test support; the call inside picks the
// text overload because it passes a string_view.
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Data whose every 4096-byte block differs, so that a block read from the
// wrong place shows.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> data(size);
  // i * 7 alone repeats every 256 bytes and would make all blocks alike, so 13 is added per block.
  // With seed 1, blocks 0, 1 and 2 start with 1, 14 and 27. The bytes wrap at 256, so the first
  // 256 blocks differ from one another.
  for (size_t i = 0; i < size; ++i) data[i] = uint8_t(seed + i * 7 + i / 4096 * 13);
  return data;
}

// A raw header of `size` bytes for the header-only cases.
std::vector<uint8_t> RawHeader(size_t size, const char* magic = "LIVE") {
  // Everything after the four magic bytes is zero, so a test sets just the fields it is about.
  // `size` must be at least 4 for the copy below.
  std::vector<uint8_t> b(size, 0);
  std::memcpy(b.data(), magic, 4);
  return b;
}

// Writes the highest byte first: 0xAFFF becomes 00 00 AF FF. There is no bounds check, so at + 3
// must lie inside the vector.
void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// A limit of 0 means the whole file, and a limit beyond the end, 99 for ten bytes, is no error.
TEST(ReadFileRange, ReadsWholeOrFirstBytesAndNamesTheFileOnFailure) {
  TempDir dir;
  WriteFile(dir / "ten.bin", "0123456789");
  WriteFile(dir / "empty.bin", "");
  struct Case {
    const char* file;
    uint64_t limit;
    bool ok;
    std::string bytes;
  } cases[] = {
      {"ten.bin", 0, true, "0123456789"}, {"ten.bin", 4, true, "0123"},  {"ten.bin", 99, true, "0123456789"},
      {"empty.bin", 0, true, ""},         {"missing.bin", 0, false, ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand to show that old contents are replaced, and that a failed read leaves the
    // vector empty as well.
    std::vector<uint8_t> out{1, 2, 3};
    std::string error;
    EXPECT_EQ(ReadFileRange(dir / c.file, out, &error, c.limit), c.ok) << c.file;
    EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.file;
    // The message holds the file's name without its directory, which changes with the temporary
    // folder.
    EXPECT_EQ(error, c.ok ? "" : "could not open missing.bin");
  }
}

TEST(ConsolePackage, HeaderNeedsSizeAndMagic) {
  TempDir dir;
  // One byte below the smallest size taken. The magic is good, so only the size can be the reason
  // for refusal.
  WriteFile(dir / "short", RawHeader(1279));
  WriteFile(dir / "bad_magic", RawHeader(1280, "CON\0"));  // not "nul": a device on Windows
  std::vector<uint8_t> good = RawHeader(1280);
  // Header fields are big-endian: header size at 0x340, content type at 0x344, title id at 0x360.
  PutBe32(good, 0x340, 0xAFFF);
  PutBe32(good, 0x344, 2);
  PutBe32(good, 0x360, 0x58410912);
  WriteFile(dir / "good", good);

  PackageReader reader;
  std::string error;
  EXPECT_FALSE(OpenConsolePackage(reader, dir / "short", &error));
  EXPECT_EQ(error, "too small to be a package");
  EXPECT_FALSE(OpenConsolePackage(reader, dir / "bad_magic", &error));
  EXPECT_EQ(error, "not a console package");
  EXPECT_FALSE(OpenConsolePackage(reader, dir / "none", &error));
  EXPECT_EQ(error, "could not open none");
  ASSERT_TRUE(OpenConsolePackage(reader, dir / "good", &error));
  EXPECT_EQ(reader.magic, "LIVE");
  EXPECT_EQ(reader.header_size, 0xAFFFu);
  EXPECT_EQ(reader.content_type, 2u);
  EXPECT_EQ(reader.title_id, 0x58410912u);
  // Opening reads the header alone; the list stays empty until LoadPackageFileList is called.
  EXPECT_TRUE(reader.files.empty());
}

// The data starts at the header size rounded up to a multiple of 4096: 0x971A gives 0xA000, while
// 0x1000 is already a multiple and stays. The shift decides whether a hash table takes one block
// (0) or two (1). With clear flags 0xB000 gives 0 and 0xA000 gives 1; setting the lowest flag bit
// turns the latter into 0.
TEST(ConsolePackage, DataStartAndTableShift) {
  struct Case {
    uint32_t header_size;
    uint8_t flags;
    uint32_t data_start;
    uint32_t shift;
  } cases[] = {{0xAFFF, 0, 0xB000, 0}, {0x971A, 0, 0xA000, 1}, {0x971A, 1, 0xA000, 0}, {0x1000, 3, 0x1000, 0}};
  TempDir dir;
  for (const Case& c : cases) {
    std::vector<uint8_t> b = RawHeader(1280);
    PutBe32(b, 0x340, c.header_size);
    b[0x37B] = c.flags;
    WriteFile(dir / "p", b);
    PackageReader reader;
    // A null error pointer is allowed for callers that need no message.
    ASSERT_TRUE(OpenConsolePackage(reader, dir / "p", nullptr));
    EXPECT_EQ(reader.data_start, c.data_start) << std::hex << c.header_size;
    EXPECT_EQ(reader.table_shift, c.shift) << std::hex << c.header_size;
  }
}

// The name field holds 64 big-endian 16-bit units from 0x411, so it ends just before 0x411 + 128 =
// 0x491. Decoding gives UTF-8, and the blanks and zeros at the end are dropped. Surrogates without
// a partner are not refused but become three-byte forms of their own, such as 0xDC00 to ED B0 80.
TEST(ConsolePackage, DisplayNameDecoding) {
  struct Case {
    const char* what;
    std::vector<uint16_t> units;
    std::string name;
  };
  std::vector<uint16_t> full(64, 'A');
  std::vector<uint16_t> split(63, 'B');
  split.push_back(0xD83C);  // a high surrogate in the last unit has no partner inside the field
  const Case cases[] = {
      {"letters, spaces, zeros", {'T', 'e', 's', 't', ' ', ' ', 0, 0}, "Test"},
      {"64 units, no terminator", full, std::string(64, 'A')},
      {"two- and three-byte forms", {0xE9, 0x20AC}, "\xC3\xA9\xE2\x82\xAC"},
      {"surrogate pair", {0xD83C, 0xDF86, 'x'}, "\xF0\x9F\x8E\x86x"},
      {"unpaired low surrogate", {0xDC00, 'y'}, "\xED\xB0\x80y"},
      {"pair cut by the field's end", split, std::string(63, 'B') + "\xED\xA0\xBC"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::vector<uint8_t> b = RawHeader(1280);
    for (size_t i = 0; i < c.units.size(); ++i) {
      b[0x411 + 2 * i] = uint8_t(c.units[i] >> 8);
      b[0x412 + 2 * i] = uint8_t(c.units[i]);
    }
    // This would be the high byte of a 65th unit. A reader that ran past a full field would add a
    // character to the name, or take it for the partner of the split surrogate.
    b[0x491] = 'Z';  // just past the field
    WriteFile(dir / "p", b);
    PackageReader reader;
    ASSERT_TRUE(OpenConsolePackage(reader, dir / "p", nullptr));
    EXPECT_EQ(reader.display_name, c.name) << c.what;
  }
}

// A hash table covers 170 blocks with 24-byte entries and lies before them. With shift 0, block 0
// therefore follows one table block at 0xB000. Block 170 has three table blocks before it, namely
// its own group's, the first group's and one of the second level: 0xA000 + 173 * 4096 = 0xB7000.
// With shift 1 those three take two blocks each, which gives 0xA000 + 176 * 4096 = 0xBA000.
TEST(ConsolePackage, BlockAndHashEntryOffsets) {
  PackageReader r;
  r.data_start = 0xA000;
  struct Case {
    uint32_t shift, block;
    uint64_t block_offset;
    uint64_t hash_offset;  // 0: not checked
  } cases[] = {
      {0, 0, 0xB000, 0xA000},     {0, 169, 0xB4000, 0xA000 + 169 * 24},
      {0, 170, 0xB7000, 0xB6000}, {0, 28900, 0xA000 + 29074ull * 4096, 0},
      {1, 0, 0xC000, 0xA000},     {1, 170, 0xBA000, 0xB8000},
  };
  for (const Case& c : cases) {
    r.table_shift = c.shift;
    EXPECT_EQ(PackageBlockOffset(r, c.block), c.block_offset) << c.shift << "/" << c.block;
    if (c.hash_offset) {
      EXPECT_EQ(PackageHashEntryOffset(r, c.block), c.hash_offset) << c.shift << "/" << c.block;
    }
  }
  // Offsets beyond 4 GiB do not wrap.
  r.table_shift = 1;
  // The product is about 64 GiB, so the cast has to come before the multiplication, or the
  // expected value itself would wrap in 32 bits.
  EXPECT_GT(PackageBlockOffset(r, 0xFFFFFF), uint64_t(0xFFFFFF) * 4096);

  // The writer lays slots out one by one; the formulas must agree with it
  // for every block of three levels of tables.
  for (uint32_t header : {0xAFFFu, 0x971Au}) {
    // This writer never writes a file; it only supplies its layout. The two header sizes give
    // table shifts 0 and 1.
    ConsolePackageWriter writer(PackageHeaderSpec{.header_size = header});
    r.data_start = writer.data_start();
    r.table_shift = writer.table_shift();
    // A second-level table covers 170 * 170 = 28900 blocks, so 60000 goes past two of them and
    // into a third.
    for (uint32_t n = 0; n < 60000; ++n) {
      // ASSERT stops at the first wrong block; one mistake in the formula would otherwise print
      // thousands of failures.
      ASSERT_EQ(PackageBlockOffset(r, n), writer.BlockOffset(n)) << header << "/" << n;
      ASSERT_EQ(PackageHashEntryOffset(r, n), writer.HashEntryOffset(n)) << header << "/" << n;
    }
  }
}

// The parameter is the header size, from which the table shift follows, so the whole round trip
// runs once for each shift.
class PackageRoundTrip : public ::testing::TestWithParam<uint32_t> {};

TEST_P(PackageRoundTrip, ListsAndReadsEveryLayout) {
  TempDir dir;
  ConsolePackageWriter writer(
      PackageHeaderSpec{.header_size = GetParam(), .title_id = 0x12345678, .display_name = "Pack"});
  const auto small = Bytes("tiny file");
  // 100 bytes beyond three blocks, so the last block is only partly used and the read has to stop
  // at the file's size.
  const auto chained = Pattern(3 * 4096 + 100, 1);
  const auto across = Pattern(2 * 4096 + 5, 2);  // blocks 169 to 171, across a hash table
  const auto chained_across = Pattern(2 * 4096, 3);
  writer.AddFile("DEFAULT.XEX", small);
  writer.AddFile("Content/Levels/a.lvl", chained, BlockLayout::kChained);
  writer.AddFile("Content/empty.bin", std::span<const uint8_t>());
  writer.AddFolder("Content/Unused");
  writer.AddFile("Content/across.bin", across, BlockLayout::kContiguous, 169);
  writer.AddFile("Content/chained_across.bin", chained_across, BlockLayout::kChained, 340);
  // Enough entries to make the file table outgrow one block, so that the reader has to follow the
  // table's own chain.
  for (int i = 0; i < 70; ++i) writer.AddFile("Many/f" + std::to_string(i), Bytes("m"));
  writer.SetTableLayout(BlockLayout::kChained, 500);  // two table blocks, linked in falling order
  ASSERT_TRUE(writer.Write(dir / "pkg"));

  PackageReader reader;
  std::string error;
  ASSERT_TRUE(OpenConsolePackage(reader, dir / "pkg", &error)) << error;
  EXPECT_EQ(reader.title_id, 0x12345678u);
  EXPECT_EQ(reader.display_name, "Pack");
  ASSERT_TRUE(LoadPackageFileList(reader, &error)) << error;
  std::vector<std::string> paths;
  for (const PackageDirEntry& e : reader.files) paths.push_back(e.path);
  // The first eight are the files and folders up to chained_across.bin, including the folders the
  // writer adds for a path; the other 71 are the folder "Many" and its 70 files.
  ASSERT_EQ(paths.size(), 8u + 71u);
  EXPECT_EQ(paths.back(), "Many/f69");
  // The last path has been checked, so the list is cut to the part that is compared in full. Its
  // order shows that a folder comes before what it holds.
  paths.resize(8);
  EXPECT_EQ(paths, (std::vector<std::string>{"DEFAULT.XEX", "Content", "Content/Levels", "Content/Levels/a.lvl",
                                             "Content/empty.bin", "Content/Unused", "Content/across.bin",
                                             "Content/chained_across.bin"}));

  struct Expect {
    const char* ask;
    // The names asked for differ in case from the stored ones on purpose: lookup ignores case.
    const std::vector<uint8_t>* bytes;
  } expects[] = {{"default.xex", &small},
                 {"content/levels/A.LVL", &chained},
                 {"Content/across.bin", &across},
                 {"Content/chained_across.bin", &chained_across}};
  for (const Expect& x : expects) {
    const PackageDirEntry* entry = FindPackageEntry(reader, x.ask);
    ASSERT_NE(entry, nullptr) << x.ask;
    std::vector<uint8_t> out;
    ASSERT_TRUE(ReadPackageEntry(reader, *entry, out, &error)) << error;
    EXPECT_EQ(out, *x.bytes) << x.ask;
  }
  // Starts non-empty to show that reading an empty file clears it. A folder reads the same way, as
  // a success with no bytes.
  std::vector<uint8_t> out{1};
  ASSERT_TRUE(ReadPackageEntry(reader, *FindPackageEntry(reader, "Content/empty.bin"), out, &error));
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(ReadPackageEntry(reader, *FindPackageEntry(reader, "Content"), out, &error));
  EXPECT_TRUE(out.empty());
  // Apart from case the path must match as stored: a backslash is no separator, and a leading
  // blank is not trimmed.
  EXPECT_EQ(FindPackageEntry(reader, "Content\\empty.bin"), nullptr);
  EXPECT_EQ(FindPackageEntry(reader, " default.xex"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothTableShifts, PackageRoundTrip, ::testing::Values(0xAFFFu, 0x971Au));

TEST(ConsolePackage, ReadsAcrossTheThirdLevelTablesWithoutLoadingThePackage) {
  // Block 28900 lies some 118 MB into the file; the file is sparse and only
  // the blocks of the entry are read.
  TempDir dir;
  for (uint32_t header : {0xAFFFu, 0x971Au}) {
    ConsolePackageWriter writer(PackageHeaderSpec{.header_size = header});
    const auto data = Pattern(3 * 4096, 9);
    // Three blocks from 28899 on, so the read crosses block 28900 = 170 * 170, where a new
    // second-level table begins. The next file's start, 57799, is one below 2 * 28900 and tests
    // the following boundary.
    writer.AddFile("far.bin", data, BlockLayout::kContiguous, 28899);
    writer.AddFile("farther.bin", data, BlockLayout::kChained, 57799);
    ASSERT_TRUE(writer.Write(dir / "big"));
    PackageReader reader;
    std::string error;
    ASSERT_TRUE(OpenConsolePackage(reader, dir / "big", &error));
    ASSERT_TRUE(LoadPackageFileList(reader, &error)) << error;
    for (const char* name : {"far.bin", "farther.bin"}) {
      std::vector<uint8_t> out;
      ASSERT_TRUE(ReadPackageEntry(reader, *FindPackageEntry(reader, name), out, &error)) << error;
      EXPECT_EQ(out, data) << name << " " << header;
    }
  }
}

// A one-file package to damage: `change` edits the writer before it writes,
// `patch` the written file.
struct Damage {
  const char* what;
  std::function<void(ConsolePackageWriter&)> change;
  // A null patch also leaves "f.bin" out of the package, which the empty-table case relies on.
  // Cases that only want no patching use `unpatched` instead, which keeps the file.
  std::function<void(ConsolePackageWriter&, const std::filesystem::path&)> patch;
  bool list_fails;  // else reading "f.bin" fails
  std::string message;
};

// The number formats are mixed in a package: the table's block count, its start block and the
// block fields of its entries are little-endian, while an entry's size and the chain links are
// big-endian. Hence one helper for each form.
void PatchLe16(const std::filesystem::path& p, uint64_t at, uint16_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  tools::PatchFileBytes(p, at, b);
}
void PatchBe32(const std::filesystem::path& p, uint64_t at, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  tools::PatchFileBytes(p, at, b);
}
// Stores the low 24 bits; the top byte of `v` is dropped.
void PatchLe24(const std::filesystem::path& p, uint64_t at, uint32_t v) {
  const uint8_t b[3] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)};
  tools::PatchFileBytes(p, at, b);
}
// The link to the next block is the last three bytes of a 24-byte hash entry, 21 + 3 = 24, highest
// byte first. The writer is asked for the entry's place because that depends on the table shift.
void PatchLink(ConsolePackageWriter& w, const std::filesystem::path& p, uint32_t block, uint32_t next) {
  const uint8_t b[3] = {uint8_t(next >> 16), uint8_t(next >> 8), uint8_t(next)};
  tools::PatchFileBytes(p, w.HashEntryOffset(block) + 21, b);
}

// The name is captured by copy, since the returned function runs long after this parameter is
// gone.
std::function<void(ConsolePackageWriter&)> BadName(std::string name) {
  return [name](ConsolePackageWriter& w) { w.AddEntry(PackageTableEntry{.name = name}); };
}

// In every case the header stays good enough for opening to succeed. The fault then shows either
// in LoadPackageFileList or, with the list intact, in reading "f.bin". "Damaged" is the answer
// when the entry contradicts itself, "cut short" when its blocks lead past the end of the package.
TEST(ConsolePackage, DamageIsReportedWithItsMessage) {
  const std::string list_unreadable = "its file list could not be read";
  const std::string list_damaged = "its file list is damaged";
  const std::string damaged = "f.bin is damaged in the package";
  const std::string cut = "f.bin is cut short in the package";
  auto nothing = [](ConsolePackageWriter&) {};
  auto unpatched = [](ConsolePackageWriter&, const std::filesystem::path&) {};
  // 0x37C holds the number of table blocks. Both 0 and 1025 are refused.
  auto table_count = [](uint16_t count) {
    return [count](ConsolePackageWriter&, const std::filesystem::path& p) { PatchLe16(p, 0x37C, count); };
  };
  const Damage cases[] = {
      {"no table blocks", nothing, table_count(0), true, list_unreadable},
      {"1025 table blocks", nothing, table_count(1025), true, list_unreadable},
      {"table chain beyond the end", nothing,
       [](ConsolePackageWriter&, const std::filesystem::path& p) {
         PatchLe16(p, 0x37C, 2);  // the second block's link leads past the end
       },
       true, list_unreadable},
      {"table start beyond the end", nothing,
       [](ConsolePackageWriter&, const std::filesystem::path& p) { PatchLe24(p, 0x37E, 0x7FFFFF); }, true,
       list_unreadable},
      {"empty table", [](ConsolePackageWriter&) {}, nullptr, true, "it holds no files"},
      {"name .", BadName("."), unpatched, true, list_damaged},
      {"name ..", BadName(".."), unpatched, true, list_damaged},
      {"name with /", BadName("a/b"), unpatched, true, list_damaged},
      {"name with \\", BadName("..\\b"), unpatched, true, list_damaged},
      {"name with :", BadName("C:x"), unpatched, true, list_damaged},
      {"name with a control character", BadName("a\tb"), unpatched, true, list_damaged},
      {"name with NUL", BadName(std::string("a\0b", 3)), unpatched, true, list_damaged},
      {"name with a C1 control character", BadName("a\xC2\x85"), unpatched, true, list_damaged},
      {"name not UTF-8", BadName("caf\xE9"), unpatched, true, list_damaged},
      {"dots and spaces", BadName(".. "), unpatched, true, list_damaged},
      {"device name", BadName("con"), unpatched, true, list_damaged},
      {"name with <", BadName("a<b"), unpatched, true, list_damaged},
      {"name with >", BadName("a>b"), unpatched, true, list_damaged},
      {"name with a double quote", BadName("a\"b"), unpatched, true, list_damaged},
      {"name with |", BadName("a|b"), unpatched, true, list_damaged},
      {"name with ?", BadName("a?b"), unpatched, true, list_damaged},
      {"name with *", BadName("a*"), unpatched, true, list_damaged},
      {"name with a trailing dot", BadName("song.xma."), unpatched, true, list_damaged},
      {"name with a trailing blank", BadName("song.xma "), unpatched, true, list_damaged},
      {"device name with extension", BadName("Lpt1.txt"), unpatched, true, list_damaged},
      {"empty name", [](ConsolePackageWriter& w) { w.AddEntry(PackageTableEntry{.name = "x", .name_length = 0}); },
       unpatched, true, list_damaged},
      {"name longer than its field",
       [](ConsolePackageWriter& w) { w.AddEntry(PackageTableEntry{.name = "x", .name_length = 41}); }, unpatched, true,
       list_damaged},
      {"parent out of range", [](ConsolePackageWriter& w) { w.AddEntry(PackageTableEntry{.name = "x", .parent = 9}); },
       unpatched, true, list_damaged},
      {"parent loop",
       [](ConsolePackageWriter& w) {
         // "f.bin" is entry 0, so these two become entries 1 and 2 and name each other as parent.
         // Walking up from either would never reach the root.
         w.AddEntry(PackageTableEntry{.name = "x", .folder = true, .parent = 2});
         w.AddEntry(PackageTableEntry{.name = "y", .folder = true, .parent = 1});
       },
       unpatched, true, list_damaged},
      {"too few blocks for the size", nothing,
       [](ConsolePackageWriter& w, const std::filesystem::path& p) { PatchLe24(p, w.TableEntryOffset(0) + 0x29, 1); },
       false, damaged},
      {"no blocks for a non-empty file", nothing,
       [](ConsolePackageWriter& w, const std::filesystem::path& p) { PatchLe24(p, w.TableEntryOffset(0) + 0x29, 0); },
       false, damaged},
      {"size larger than the package", nothing,
       [](ConsolePackageWriter& w, const std::filesystem::path& p) {
         // The block count is raised along with the size. 0xFFFFFFF0 bytes need 0x100000 blocks,
         // and a count left at 3 would be reported as too few blocks before the package's length
         // mattered.
         PatchLe24(p, w.TableEntryOffset(0) + 0x29, 0xFFFFFF);
         PatchBe32(p, w.TableEntryOffset(0) + 0x34, 0xFFFFFFF0);
       },
       false, cut},
      {"data block beyond the end", nothing,
       [](ConsolePackageWriter& w, const std::filesystem::path& p) {
         // 0x2F holds the entry's first block; 5000 lies far outside a package of a few blocks.
         PatchLe24(p, w.TableEntryOffset(0) + 0x2F, 5000);
       },
       false, cut},
      {"chain leading beyond the end", nothing,
       [](ConsolePackageWriter& w, const std::filesystem::path& p) { PatchLink(w, p, 2, 0xFFFFF0); }, false, cut},
  };
  for (const Damage& c : cases) {
    TempDir dir;
    ConsolePackageWriter writer;
    // Added before `change` runs, so that "f.bin" is entry 0 in every case that has it; the parent
    // numbers and TableEntryOffset(0) depend on this.
    if (c.patch) writer.AddFile("f.bin", Pattern(3 * 4096, 4), BlockLayout::kChained);
    c.change(writer);
    ASSERT_TRUE(writer.Write(dir / "pkg"));
    // Patching needs the written file, and the writer is still needed to tell where its entries
    // lie.
    if (c.patch) c.patch(writer, dir / "pkg");
    PackageReader reader;
    std::string error;
    ASSERT_TRUE(OpenConsolePackage(reader, dir / "pkg", &error)) << c.what;
    const bool listed = LoadPackageFileList(reader, &error);
    if (c.list_fails) {
      EXPECT_FALSE(listed) << c.what;
      EXPECT_EQ(error, c.message) << c.what;
      // A list that fails halfway is dropped whole, so a caller never sees the entries read before
      // the fault.
      EXPECT_TRUE(reader.files.empty()) << c.what;
      continue;
    }
    ASSERT_TRUE(listed) << c.what << ": " << error;
    std::vector<uint8_t> out;
    EXPECT_FALSE(ReadPackageEntry(reader, *FindPackageEntry(reader, "f.bin"), out, &error)) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
    // Following the blocks without their data finds the same fault.
    error.clear();
    // The message was cleared after the read, so a match here comes from this call.
    EXPECT_FALSE(CheckPackageEntries(reader, &error)) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
  }
}

// The near misses of the refused names: a dot or blank is fine at the front or in the middle,
// "con2" is not the device name "con", and the accented letter is taken because it is valid UTF-8
// here.
TEST(ConsolePackage, NamesThatHoldOnEverySystemAreTaken) {
  for (const char* name : {"song.xma", "Bonus Pack (2)", ".hidden", "a.b.c", "caf\xC3\xA9", "con2", "x!#$%&'"}) {
    EXPECT_TRUE(IsValidEntryName(name)) << name;
  }
}

TEST(ConsolePackage, AChainLinkCountsOnlyWhenItsHashEntryLiesWhollyInThePackage) {
  TempDir dir;
  ConsolePackageWriter writer;
  writer.AddFile("f.bin", Pattern(2 * 4096, 1), BlockLayout::kChained);
  ASSERT_TRUE(writer.Write(dir / "pkg"));
  PackageReader reader;
  std::string error;
  ASSERT_TRUE(OpenConsolePackage(reader, dir / "pkg", &error));
  // The hash entry of block 170 lies in the second group's table, past the
  // end of this small package until the file is made long enough for it.
  const uint64_t entry_end = PackageHashEntryOffset(reader, 170) + 24;
  ASSERT_GT(entry_end, std::filesystem::file_size(dir / "pkg"));
  // Block 170 belongs to no file; its link is asked for directly, to test the bounds check by
  // itself.
  uint32_t next = 0;
  EXPECT_FALSE(PackageNextBlock(reader, 170, next));
  // One byte short must fail and the exact length must pass. Growing the file fills it with zeros,
  // so just the success of the call is checked, not the link it finds.
  for (const uint64_t size : {entry_end - 1, entry_end}) {
    std::filesystem::resize_file(dir / "pkg", size);
    // Opened again after the resize so that the reader works with the new length.
    ASSERT_TRUE(OpenConsolePackage(reader, dir / "pkg", &error));
    EXPECT_EQ(PackageNextBlock(reader, 170, next), size == entry_end) << size;
  }
}

// The length known from opening still says that the blocks exist, so the failure is reported as a
// read error of the package and not as damage to "f.bin".
TEST(ConsolePackage, AFileThatShrinksAfterListingCouldNotBeRead) {
  for (const BlockLayout layout : {BlockLayout::kContiguous, BlockLayout::kChained}) {
    TempDir dir;
    ConsolePackageWriter writer;
    writer.AddFile("f.bin", Pattern(3 * 4096, 2), layout);
    ASSERT_TRUE(writer.Write(dir / "pkg"));
    PackageReader reader;
    std::string error;
    ASSERT_TRUE(OpenConsolePackage(reader, dir / "pkg", &error));
    ASSERT_TRUE(LoadPackageFileList(reader, &error)) << error;
    // A copy of the entry, taken while the package is whole; the listing is not repeated after the
    // file shrinks.
    const PackageDirEntry entry = *FindPackageEntry(reader, "f.bin");
    // Only the start of the first hash table is left.
    std::filesystem::resize_file(dir / "pkg", reader.data_start + 10);
    std::vector<uint8_t> out;
    EXPECT_FALSE(ReadPackageEntry(reader, entry, out, &error));
    EXPECT_EQ(error, "could not read pkg");
    // A failed read hands back no partial data.
    EXPECT_TRUE(out.empty());
    if (layout == BlockLayout::kChained) {
      // Its links are read from the file too.
      error.clear();
      EXPECT_FALSE(CheckPackageEntries(reader, &error));
      EXPECT_EQ(error, "could not read pkg");
    }
  }
}

// Parent folders are followed for a limited number of steps: a file inside 33 nested folders is
// listed, one inside 34 is refused.
TEST(ConsolePackage, ParentChainsUpTo33Steps) {
  for (int depth : {33, 34}) {
    TempDir dir;
    ConsolePackageWriter writer;
    std::string path = "f";
    // Puts one more folder in front on each pass, so depth 2 would give "d/d/f".
    for (int i = 0; i < depth; ++i) path = "d/" + path;
    writer.AddFile(path, Bytes("x"));
    ASSERT_TRUE(writer.Write(dir / "pkg"));
    PackageReader reader;
    std::string error;
    ASSERT_TRUE(OpenConsolePackage(reader, dir / "pkg", &error));
    EXPECT_EQ(LoadPackageFileList(reader, &error), depth == 33) << depth;
    if (depth == 33) {
      // The file comes after its folders in the list, so its full path is the last one.
      EXPECT_EQ(reader.files.back().path, path);
    } else {
      // The same message as for a parent loop, and the whole list is refused, not just the deep
      // entry.
      EXPECT_EQ(error, "its file list is damaged");
    }
  }
}

}  // namespace
}  // namespace zt::formats
