/*
 * Checks ReadXexHeader against byte buffers built in memory, and the two functions that turn a
 * title id and a version into text. Header has to come first, because it sizes the buffer that
 * SetEntry and SetRecord then patch in place through PutBe32. One test takes its bytes from
 * tools::BuildProgramFile instead, which holds reader and writer to the same layout.
 */
#include "formats/program_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tools/program_file_writer.h"

namespace zt::formats {
namespace {

// Stores the high byte first, so 0x11223344 becomes 11 22 33 44. The buffer must already reach at
// + 4.
void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A header of `size` bytes with the magic and `count` directory entries,
// each with key 0.
std::vector<uint8_t> Header(size_t size, uint32_t count, const char* magic = "XEX2") {
  std::vector<uint8_t> b(size, 0);
  std::memcpy(b.data(), magic, std::min<size_t>(4, size));
  // The count fills bytes 20 to 23, so a 23-byte buffer has to go without it.
  if (size >= 24) PutBe32(b, 0x14, count);
  return b;
}

void SetEntry(std::vector<uint8_t>& b, uint32_t index, uint32_t key, uint32_t value) {
  // Entries are 8 bytes each, key then value, and start right after the count: entry 254 lies at
  // 24 + 8 * 254 = 2056.
  PutBe32(b, 0x18 + 8 * index, key);
  PutBe32(b, 0x1C + 8 * index, value);
}

void SetRecord(std::vector<uint8_t>& b, size_t at, uint32_t media, uint32_t version, uint32_t base, uint32_t title) {
  PutBe32(b, at, media);
  PutBe32(b, at + 4, version);
  PutBe32(b, at + 8, base);
  PutBe32(b, at + 12, title);
}

TEST(ProgramHeader, FailuresGiveTheirMessageAndZeros) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string_view message;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, kXexNotAProgram});
  cases.push_back({"23 bytes with the magic", Header(23, 0), kXexNotAProgram});
  cases.push_back({"another magic", Header(64, 0, "XEX1"), kXexNotAProgram});
  cases.push_back({"24 bytes, no entries", Header(24, 0), kXexNoTitleInfo});
  // 257 entries need only 2080 bytes, so the count itself must be what is refused, not the file's
  // size.
  cases.push_back({"257 entries in a large file", Header(8192, 257), kXexDamaged});
  // In 32 bits, 24 + 8 * 0xFFFFFFFF comes to 16, which would seem to fit.
  cases.push_back({"count that wraps 32-bit sums", Header(8192, 0xFFFFFFFF), kXexDamaged});
  cases.push_back({"256 entries one byte short", Header(24 + 8 * 256 - 1, 256), kXexDamaged});
  cases.push_back({"256 entries, none with the key", Header(24 + 8 * 256, 256), kXexNoTitleInfo});
  {
    auto b = Header(64, 1);
    SetEntry(b, 0, kXexKeyExecutionInfo, 64 - 15);  // record one byte past the end
    cases.push_back({"record past the end", b, kXexNoTitleInfo});
  }
  {
    auto b = Header(64, 1);
    // The wrapped end would be 8, well inside the 64 bytes.
    SetEntry(b, 0, kXexKeyExecutionInfo, 0xFFFFFFF8);  // offset + 16 wraps in 32 bits
    cases.push_back({"record offset that wraps", b, kXexNoTitleInfo});
  }
  for (const Case& c : cases) {
    // The empty case also covers a null pointer with size 0.
    XexHeaderInfo info = ReadXexHeader(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(info.valid) << c.what;
    EXPECT_EQ(info.message, c.message) << c.what;
    // The OR is zero only when all four fields are.
    EXPECT_EQ(info.title_id | info.version | info.base_version | info.media_id, 0u) << c.what;
  }
}

TEST(ProgramHeader, ReadsTheFirstExecutionRecordEndingAtTheLastByte) {
  // 256 entries fill the directory exactly; the record takes the last 16
  // bytes. Entry 254 has the key, entry 255 a second one that is ignored.
  auto b = Header(24 + 8 * 256 + 16, 256);
  const uint32_t record = 24 + 8 * 256;
  SetEntry(b, 3, 0x00040005, 0);  // a neighbouring key
  SetEntry(b, 254, kXexKeyExecutionInfo, record);
  // Were this entry used, the record would be read from offset 0 and media_id would hold the
  // magic.
  SetEntry(b, 255, kXexKeyExecutionInfo, 0);
  SetRecord(b, record, 0x11223344, 0x20004100, 0x20000000, 0x58410A1B);
  XexHeaderInfo info = ReadXexHeader(b.data(), b.size());
  ASSERT_TRUE(info.valid) << info.message;
  EXPECT_TRUE(info.message.empty());
  EXPECT_EQ(info.media_id, 0x11223344u);
  EXPECT_EQ(info.version, 0x20004100u);
  EXPECT_EQ(info.base_version, 0x20000000u);
  EXPECT_EQ(info.title_id, 0x58410A1Bu);
}

TEST(ProgramHeader, ReadsWhatTheWriterWrote) {
  tools::ProgramFileSpec spec;
  spec.title_id = 0x4D5307E6;
  spec.version = 0x10002300;
  spec.base_version = 0x10000000;
  spec.media_id = 0xCAFEF00D;
  spec.sections.push_back({".rdata", {1, 2, 3, 4}});
  // The header fields must read the same whichever compression the sections get.
  for (auto compression : {tools::ProgramCompression::kNone, tools::ProgramCompression::kBasic}) {
    spec.compression = compression;
    std::vector<uint8_t> file = tools::BuildProgramFile(spec);
    XexHeaderInfo info = ReadXexHeader(file.data(), file.size());
    ASSERT_TRUE(info.valid) << info.message;
    EXPECT_EQ(info.title_id, spec.title_id);
    EXPECT_EQ(info.version, spec.version);
    EXPECT_EQ(info.base_version, spec.base_version);
    EXPECT_EQ(info.media_id, spec.media_id);
  }
}

TEST(ProgramHeader, TitleIdAndVersionTexts) {
  EXPECT_EQ(FormatTitleId(0xD0000), "000D0000");
  EXPECT_EQ(FormatTitleId(2), "00000002");
  EXPECT_EQ(FormatTitleId(0xFFFFFFFF), "FFFFFFFF");
  EXPECT_EQ(FormatTitleId(0x58410a1b), "58410A1B");
  // The fields are 4, 4, 16 and 8 bits wide from the top: 2, 0, 0x0041 = 65, 0.
  EXPECT_EQ(FormatXexVersion(0x20004100), "2.0.65.0");
  EXPECT_EQ(FormatXexVersion(0), "0.0.0.0");
  EXPECT_EQ(FormatXexVersion(0xFFFFFFFF), "15.15.65535.255");
  EXPECT_EQ(FormatXexVersion(0x1234567F), "1.2.13398.127");
}

}  // namespace
}  // namespace zt::formats
