/*
 * Checks how a console program file becomes an image in guest memory. One small game image is
 * described as a spec, written to bytes by the program file writer, parsed into a ProgramImage and
 * then mapped, and its sections are looked up by name in the module. The refusal tests change the
 * spec or patch the written bytes, and compare the whole error message. The last tests take the
 * same image through files on disk, first with ReadProgramFile and then through a Runtime that
 * loads it by its game: path.
 */
#include "runtime/rex/loader/program_loader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "formats/program_header.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/runtime.h"
#include "runtime/rex/system/kernel_state.h"
#include "tests/support/test_support.h"
#include "tools/program_file_writer.h"

namespace rex::loader {
namespace {

using zt::tools::ProgramCompression;
using zt::tools::ProgramFileSpec;

std::vector<uint8_t> BeWords(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> b;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(w >> (24 - 8 * i)));
  }
  return b;
}

void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
uint32_t GetBe32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// The file offset of a directory entry's value for `key`.
size_t EntryValueOffset(const std::vector<uint8_t>& file, uint32_t key) {
  // The entry count is at 0x14 and the entries start at 0x18, 8 bytes each: key, then value. The
  // third entry (i = 2) has its key at 0x28 and its value at 0x2C. A missing key records a test
  // failure and returns 0.
  for (size_t i = 0; i < GetBe32(file, 0x14); ++i) {
    if (GetBe32(file, 0x18 + 8 * i) == key) return 0x1C + 8 * i;
  }
  ADD_FAILURE() << "no entry " << key;
  return 0;
}

// A small game image: constants in .rdata at a chosen address, a script
// section far away (a large zero gap between) and a .data section placed
// after it.
ProgramFileSpec GameSpec(ProgramCompression compression) {
  ProgramFileSpec spec;
  spec.title_id = 0x4D5307E6;
  spec.version = 0x20004100;
  spec.entry_point = 0x82060000;
  spec.compression = compression;
  spec.sections.push_back({".rdata", BeWords({0x3F800000, 0xDEADBEEF, 0x00000001}), 0x82010000});
  spec.sections.push_back({".text", BeWords({0x4E800020}), 0x82060000});
  spec.sections.push_back({"scripts", {'L', 'u', 'a', 0, 0, 0, 7}, 0x821C0000});
  // No address is given, so the writer places it on the page after scripts: 0x821C0000 plus 7
  // bytes rounds up to 0x821C1000.
  spec.sections.push_back({".data", BeWords({0x12345678})});
  // The size reaches past the last section, so the end of the image is zeros that no section
  // supplies.
  spec.image_size = 0x00320000;
  return spec;
}

bool Parse(const std::vector<uint8_t>& file, ProgramImage* image, std::string* error) {
  return ParseProgramFile(file.data(), file.size(), image, error);
}

// Both forms are built from the same spec and must give the same memory, so the checks are written
// once.
class LoaderCompressionTest : public ::testing::TestWithParam<ProgramCompression> {};

TEST_P(LoaderCompressionTest, LaysTheImageAtItsBaseAndFindsItsSections) {
  ProgramFileSpec spec = GameSpec(GetParam());
  std::vector<uint8_t> file = zt::tools::BuildProgramFile(spec);
  if (GetParam() == ProgramCompression::kBasic) {
    EXPECT_LT(file.size(), 0x10000u);  // the gaps were not stored
  }

  ProgramImage image;
  std::string error;
  ASSERT_TRUE(Parse(file, &image, &error)) << error;
  const ProgramModule& m = image.module;
  EXPECT_EQ(m.base, 0x82000000u);
  EXPECT_EQ(m.image_size, 0x00320000u);
  EXPECT_EQ(m.entry_point, 0x82060000u);
  EXPECT_EQ(m.title_id, 0x4D5307E6u);
  EXPECT_EQ(m.version, 0x20004100u);

  // Memory that held something before the image is cleared by the mapping.
  Memory memory;
  // The page lies inside the image, which ends at 0x82320000, and no section covers it. Filling it
  // with 0xAA shows that mapping writes zeros there; otherwise stale bytes would remain where the
  // program expects empty memory.
  ASSERT_TRUE(memory.Commit(0x82300000, 0x1000));
  memory.Fill(0x82300000, 0xAA, 0x1000);
  ASSERT_TRUE(MapProgramImage(image, memory, &error)) << error;
  EXPECT_EQ(memory.Read<uint32_t>(0x82010000), 0x3F800000u);
  EXPECT_EQ(memory.Read<float>(0x82010000), 1.0f);
  EXPECT_EQ(memory.Read<uint32_t>(0x82010004), 0xDEADBEEFu);
  EXPECT_EQ(memory.Read<uint32_t>(0x82060000), 0x4E800020u);
  EXPECT_EQ(memory.ReadCString(0x821C0000), "Lua");
  EXPECT_EQ(memory.Read<uint32_t>(0x821C1000), 0x12345678u);  // .data on the page after scripts
  EXPECT_EQ(memory.Read<uint32_t>(0x82300000), 0u);
  EXPECT_EQ(memory.Read<uint32_t>(0x8231FFFC), 0u);
  EXPECT_TRUE(memory.IsCommitted(0x82000000, 0x00320000));
  EXPECT_EQ(memory.Read<uint16_t>(0x82000000), 0x4D5Au);  // the PE headers at the base

  std::optional<SectionRange> scripts = m.FindSection("scripts");
  ASSERT_TRUE(scripts.has_value());
  EXPECT_EQ(scripts->address, 0x821C0000u);
  EXPECT_EQ(scripts->size, 7u);
  ASSERT_TRUE(m.FindSection(".data").has_value());
  EXPECT_EQ(m.FindSection(".data")->address, 0x821C1000u);
  // Names must match in full: a prefix of "scripts" or an empty name finds nothing.
  EXPECT_FALSE(m.FindSection("script").has_value());
  EXPECT_FALSE(m.FindSection("").has_value());
  ASSERT_EQ(m.sections.size(), 4u);
  EXPECT_EQ(m.sections[1].name, ".text");
}

INSTANTIATE_TEST_SUITE_P(Forms, LoaderCompressionTest,
                         ::testing::Values(ProgramCompression::kNone, ProgramCompression::kBasic),
                         [](const auto& info) {
                           return std::string(info.param == ProgramCompression::kNone ? "Uncompressed" : "Basic");
                         });

TEST(Loader, RefusesTheFormsItCannotLoadNamingThem) {
  struct Case {
    bool encrypted;
    ProgramCompression compression;
    uint16_t patched_compression;  // 0: as written
    const char* form;
  };
  // Encryption with basic compression names only the encryption, since basic compression can be
  // loaded; with LZX both obstacles are named.
  const Case cases[] = {
      {true, ProgramCompression::kNone, 0, "is encrypted;"},
      {true, ProgramCompression::kBasic, 0, "is encrypted;"},
      {false, ProgramCompression::kLzx, 0, "is compressed with LZX;"},
      {true, ProgramCompression::kLzx, 0, "is encrypted and compressed with LZX;"},
      {false, ProgramCompression::kNone, zt::formats::kXexCompressionDelta, "is a delta patch;"},
      {false, ProgramCompression::kNone, 9, "is compressed in an unknown way (type 9);"},
  };
  for (const Case& c : cases) {
    ProgramFileSpec spec = GameSpec(c.compression);
    spec.encrypted = c.encrypted;
    std::vector<uint8_t> file = zt::tools::BuildProgramFile(spec);
    if (c.patched_compression != 0) {
      // The compression type is a big-endian 16-bit field 6 bytes into the file format
      // information. It is overwritten after the file is built: type 9 becomes the bytes 0x00,
      // 0x09, while the rest still describes an uncompressed image.
      size_t info = GetBe32(file, EntryValueOffset(file, zt::formats::kXexKeyFileFormatInfo));
      file[info + 6] = static_cast<uint8_t>(c.patched_compression >> 8);
      file[info + 7] = static_cast<uint8_t>(c.patched_compression);
    }
    ProgramImage image;
    std::string error;
    EXPECT_FALSE(Parse(file, &image, &error)) << c.form;
    EXPECT_EQ(error, std::string("the program file ") + c.form +
                         " only unencrypted program files, uncompressed or with basic compression, can be loaded");
  }
}

TEST(Loader, RefusesDamagedFiles) {
  struct Case {
    const char* what;
    ProgramCompression compression;
    void (*damage)(std::vector<uint8_t>&);
    const char* message;
  };
  // Each case damages one thing in a file that is otherwise whole, so the message can be tied to
  // that damage. Writing 0 at the value offset minus 4 overwrites the entry's key, so the entry
  // can no longer be found while the others stay intact. A base of 0x9FFF0000 is inside the
  // region, but adding 0x320000 gives 0xA0310000, beyond 0xA0000000.
  const Case cases[] = {
      {"not a program file", ProgramCompression::kNone, [](std::vector<uint8_t>& f) { f[0] = 'M'; },
       "not a console program (no XEX2 header)"},
      {"no execution information", ProgramCompression::kNone,
       [](std::vector<uint8_t>& f) { PutBe32(f, EntryValueOffset(f, zt::formats::kXexKeyExecutionInfo) - 4, 0); },
       "the program header has no title information"},
      {"no file format information", ProgramCompression::kNone,
       [](std::vector<uint8_t>& f) { PutBe32(f, EntryValueOffset(f, zt::formats::kXexKeyFileFormatInfo) - 4, 0); },
       "the program header has no file format information"},
      {"image cut short", ProgramCompression::kNone, [](std::vector<uint8_t>& f) { f.resize(f.size() - 1); },
       "the program image is cut short"},
      {"compressed data cut short", ProgramCompression::kBasic, [](std::vector<uint8_t>& f) { f.resize(f.size() - 1); },
       "the program image is cut short"},
      {"zero run beyond the image", ProgramCompression::kBasic,
       [](std::vector<uint8_t>& f) {
         size_t info = GetBe32(f, EntryValueOffset(f, zt::formats::kXexKeyFileFormatInfo));
         // The first block's zero run is 12 bytes into the information, after its data size. The
         // largest 32-bit value also catches a sum that wraps: 0x1000 + 0xFFFFFFFF is 0xFFF in 32
         // bits, which would seem to fit.
         PutBe32(f, info + 12, 0xFFFFFFFF);
       },
       "the program image's compressed blocks are larger than the image"},
      {"security information beyond the file", ProgramCompression::kNone,
       [](std::vector<uint8_t>& f) { PutBe32(f, 0x10, 0xFFFFFF00); },
       "the program header's security information is missing or cut short"},
      {"base outside the image region", ProgramCompression::kNone,
       [](std::vector<uint8_t>& f) { PutBe32(f, GetBe32(f, 0x10) + 0x110, 0x40000000); },
       "the program image (0x320000 bytes at 0x40000000) does not fit the console's image region"},
      {"image that runs past 0xA0000000", ProgramCompression::kNone,
       [](std::vector<uint8_t>& f) { PutBe32(f, GetBe32(f, 0x10) + 0x110, 0x9FFF0000); },
       "the program image (0x320000 bytes at 0x9FFF0000) does not fit the console's image region"},
      {"no PE header", ProgramCompression::kNone,
       [](std::vector<uint8_t>& f) { f[GetBe32(f, 0x08)] = 'X'; },
       "the program image has no valid PE header"},
      {"section beyond the image", ProgramCompression::kNone,
       [](std::vector<uint8_t>& f) {
         // From the start of the image: 0x80 to the PE header, 24 for the signature and file
         // header, 0xE0 for the optional header, then the section table. Entries are 40 bytes and
         // "scripts" is index 2; its virtual size is at +8. Setting the top byte turns 7 into
         // 0x7F000007.
         size_t table = GetBe32(f, 0x08) + 0x80 + 24 + 0xE0;
         f[table + 40 * 2 + 8 + 3] = 0x7F;  // virtual size of "scripts", little-endian
       },
       "the program image's section scripts lies outside the image"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = zt::tools::BuildProgramFile(GameSpec(c.compression));
    c.damage(file);
    ProgramImage image;
    std::string error;
    EXPECT_FALSE(Parse(file, &image, &error)) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
  }
}

TEST(Loader, ReadsProgramFilesFromDisk) {
  zt::testing::TempDir dir;
  std::string error;
  ASSERT_TRUE(zt::tools::WriteProgramFile(dir / "default.xex", GameSpec(ProgramCompression::kBasic), &error)) << error;
  ProgramImage image;
  ASSERT_TRUE(ReadProgramFile(dir / "default.xex", &image, &error)) << error;
  EXPECT_EQ(image.module.title_id, 0x4D5307E6u);
  EXPECT_FALSE(ReadProgramFile(dir / "missing.xex", &image, &error));
  // The message gives the file's name alone, without the temporary directory, so it can be
  // compared exactly.
  EXPECT_EQ(error, "could not open missing.xex");
}

// Its one entry is {0, nullptr}, so it maps no guest function; the test below loads a program and
// runs none of it.
const PPCFuncMapping kEmptyTable[] = {{0, nullptr}};

TEST(Loader, RuntimeLoadsTheGameProgramAndKnowsItsTitle) {
  zt::testing::TempDir dir;
  ASSERT_TRUE(zt::tools::WriteProgramFile(dir / "default.xex", GameSpec(ProgramCompression::kBasic)));
  ProgramFileSpec encrypted = GameSpec(ProgramCompression::kNone);
  encrypted.encrypted = true;
  ASSERT_TRUE(zt::tools::WriteProgramFile(dir / "locked.xex", encrypted));

  PathConfig paths;
  paths.game_data_root = dir.path();
  Runtime runtime(paths);
  PPCImageInfo info;
  info.func_mappings = kEmptyTable;
  ASSERT_TRUE(runtime.Setup(info));
  EXPECT_EQ(runtime.module(), nullptr);
  // The refused load must leave no trace: the module stays null and the title id 0, and the same
  // runtime then loads a good program.
  EXPECT_FALSE(runtime.LoadModule("game:\\locked.xex"));
  // The runtime puts the guest path in front of the loader's own message, which follows unchanged.
  EXPECT_EQ(runtime.last_error(),
            "cannot load the game's program file game:\\locked.xex: the program file is encrypted; only unencrypted "
            "program files, uncompressed or with basic compression, can be loaded");
  EXPECT_EQ(runtime.kernel_state().title_id(), 0u);
  EXPECT_EQ(runtime.module(), nullptr);

  ASSERT_TRUE(runtime.LoadModule("game:\\default.xex")) << runtime.last_error();
  EXPECT_EQ(runtime.kernel_state().title_id(), 0x4D5307E6u);
  EXPECT_EQ(runtime.entry_point(), 0x82060000u);
  EXPECT_EQ(runtime.memory().Read<uint32_t>(0x82010004), 0xDEADBEEFu);
  ASSERT_NE(runtime.module(), nullptr);
  EXPECT_EQ(runtime.module()->version, 0x20004100u);
  std::optional<SectionRange> scripts = runtime.module()->FindSection("scripts");
  ASSERT_TRUE(scripts.has_value());
  EXPECT_EQ(runtime.memory().ReadCString(scripts->address), "Lua");
}

}  // namespace
}  // namespace rex::loader
