/*
 * Builds an XEX2 program file from a spec and writes it to disk. Section addresses are settled
 * first, because both the size of the image and its contents depend on them. The sections are then
 * laid into a flat PE image, which is stored whole or, with basic compression, without its long
 * zero runs. The XEX headers come last, since their offsets depend on the number of blocks that
 * the compression produced. A spec that breaks a layout rule throws, while a failed write returns
 * false.
 */
#include "tools/program_file_writer.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "formats/program_header.h"

namespace zt::tools {
namespace {

using namespace zt::formats;

constexpr uint32_t kPage = 0x1000;
constexpr uint32_t kPeOffset = 0x80;
// The PE32 optional header with its full directory table: 96 fixed bytes plus 16 directories of 8
// bytes make 224, or 0xE0.
constexpr uint32_t kOptionalHeaderSize = 0xE0;
// Comes to 0x80 + 24 + 0xE0 = 0x178; the 24 bytes are the PE signature (4) and the COFF header
// (20).
constexpr uint32_t kSectionTable = kPeOffset + 24 + kOptionalHeaderSize;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kExecutionInfoSize = 24;
constexpr uint32_t kSecurityInfoSize = 0x184;  // with no page descriptors
// Zero runs shorter than this stay in the data of basic compression.
constexpr size_t kMinZeroRun = 64;

// Works for any alignment above zero, not just powers of two: with 0x1000, 0x1001 gives 0x2000,
// while 0 and 0x1000 stay as they are.
uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// The XEX headers are big-endian and the PE headers inside the image little-endian, hence the two
// families of helpers. They overwrite bytes in place and never grow the vector, so it must already
// reach past the field.
void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

[[noreturn]] void Invalid(const std::string& what) { throw std::invalid_argument("program file spec: " + what); }

// A spec size of zero means "just large enough": the page-rounded end of the furthest section, or
// one page when there are none. An explicit size may be larger, and the surplus stays zero.
uint32_t ImageSize(const ProgramFileSpec& spec, const std::vector<uint32_t>& addresses) {
  uint64_t end = kPage;
  for (size_t i = 0; i < addresses.size(); ++i) {
    end = std::max<uint64_t>(end, AlignUp(uint64_t{addresses[i]} - spec.base + spec.sections[i].bytes.size(), kPage));
  }
  if (spec.image_size == 0) return static_cast<uint32_t>(end);
  if (spec.image_size < end) Invalid("the sections end beyond the image size");
  return spec.image_size;
}

// The image as it lies in memory: the PE headers on the first page, each
// section at its address (file offsets equal memory offsets).
std::vector<uint8_t> BuildImage(const ProgramFileSpec& spec, const std::vector<uint32_t>& addresses) {
  // From 0x178 to the end of the page there are 3720 bytes, room for 93 section headers of 40
  // bytes.
  if ((kPage - kSectionTable) / kSectionHeaderSize < spec.sections.size()) Invalid("too many sections");
  uint32_t image_size = ImageSize(spec, addresses);
  std::vector<uint8_t> image(image_size, 0);
  image[0] = 'M';
  image[1] = 'Z';
  PutLe32(image, 0x3C, kPeOffset);
  std::copy_n("PE\0\0", 4, image.begin() + kPeOffset);
  PutLe16(image, kPeOffset + 4, 0x01F2);  // PowerPC, big-endian
  PutLe16(image, kPeOffset + 6, static_cast<uint16_t>(spec.sections.size()));
  PutLe16(image, kPeOffset + 20, kOptionalHeaderSize);
  PutLe16(image, kPeOffset + 22, 0x0102);  // executable, 32-bit
  const uint32_t opt = kPeOffset + 24;
  PutLe16(image, opt, 0x010B);
  // The spec gives an absolute address, but PE holds it relative to the base; zero stands for no
  // entry point.
  PutLe32(image, opt + 16, spec.entry_point != 0 ? spec.entry_point - spec.base : 0);
  PutLe32(image, opt + 28, spec.base);
  PutLe32(image, opt + 32, kPage);
  PutLe32(image, opt + 36, kPage);
  PutLe32(image, opt + 56, image_size);
  PutLe32(image, opt + 60, kPage);
  PutLe32(image, opt + 92, 16);
  if (!spec.header_page_data.empty()) {
    // The caller's data must start after the last section header actually used, so each further
    // section moves the lowest allowed offset up by 40 bytes.
    if (spec.header_page_offset < kSectionTable + kSectionHeaderSize * spec.sections.size() ||
        spec.header_page_offset + spec.header_page_data.size() > kPage) {
      Invalid("the header page's data overlaps the headers or leaves the page");
    }
    std::copy(spec.header_page_data.begin(), spec.header_page_data.end(), image.begin() + spec.header_page_offset);
  }
  for (size_t i = 0; i < spec.sections.size(); ++i) {
    const ProgramSection& s = spec.sections[i];
    uint32_t rva = addresses[i] - spec.base;
    size_t at = kSectionTable + kSectionHeaderSize * i;
    // An eight-character name fills the field with no terminator; shorter ones are padded by the
    // zeros already there.
    std::copy(s.name.begin(), s.name.end(), image.begin() + at);
    PutLe32(image, at + 8, static_cast<uint32_t>(s.bytes.size()));
    PutLe32(image, at + 12, rva);
    PutLe32(image, at + 16, static_cast<uint32_t>(AlignUp(s.bytes.size(), kPage)));
    PutLe32(image, at + 20, rva);
    PutLe32(image, at + 36, s.name == ".text" ? 0x60000020 : 0xC0000040);  // code, or data
    std::copy(s.bytes.begin(), s.bytes.end(), image.begin() + rva);
  }
  return image;
}

struct Block {
  uint32_t data_size;
  uint32_t zero_size;
};

// Splits the image into {data, zeros} blocks; the data of all blocks, in
// order, goes to `data`.
std::vector<Block> CompressBasic(const std::vector<uint8_t>& image, std::vector<uint8_t>* data) {
  std::vector<Block> blocks;
  size_t start = 0;
  size_t i = 0;
  while (i < image.size()) {
    if (image[i] != 0) {
      ++i;
      continue;
    }
    size_t run_end = i;
    while (run_end < image.size() && image[run_end] == 0) ++run_end;
    // A short run is left inside the current block, since `start` does not move. A run that
    // reaches the image's end closes the block at any length. For example, 100 data bytes, 10
    // zeros, 50 data bytes and 200 final zeros give one block {160, 200}.
    if (run_end - i >= kMinZeroRun || run_end == image.size()) {
      blocks.push_back({static_cast<uint32_t>(i - start), static_cast<uint32_t>(run_end - i)});
      data->insert(data->end(), image.begin() + start, image.begin() + i);
      start = run_end;
    }
    i = run_end;
  }
  // Reached only when the image's last byte is not zero; the remaining data then gets a block
  // without zeros.
  if (start < image.size()) {
    blocks.push_back({static_cast<uint32_t>(image.size() - start), 0});
    data->insert(data->end(), image.begin() + start, image.end());
  }
  return blocks;
}

}  // namespace

// Sections must be listed in ascending address order; an address of zero places one on the first
// free page after its predecessor. The sums are 64-bit so that running past 4 GiB is detected
// instead of wrapping.
std::vector<uint32_t> ProgramSectionAddresses(const ProgramFileSpec& spec) {
  if (spec.base % kPage != 0) Invalid("the base is not page-aligned");
  std::vector<uint32_t> addresses;
  uint64_t next = uint64_t{spec.base} + kPage;
  for (const ProgramSection& s : spec.sections) {
    if (s.name.empty() || s.name.size() > 8) Invalid("section name \"" + s.name + "\" is not 1 to 8 characters");
    uint64_t at = s.address != 0 ? s.address : next;
    if (at % kPage != 0 || at < next) Invalid("section " + s.name + " is misaligned or overlaps the one before");
    // An empty section counts as one byte, so it still takes a page and the next one gets a
    // different address.
    next = AlignUp(at + std::max<uint64_t>(s.bytes.size(), 1), kPage);
    if (next > 0x100000000ull) Invalid("section " + s.name + " ends beyond 4 GiB");
    addresses.push_back(static_cast<uint32_t>(at));
  }
  return addresses;
}

std::vector<uint8_t> BuildProgramFile(const ProgramFileSpec& spec) {
  std::vector<uint32_t> addresses = ProgramSectionAddresses(spec);
  std::vector<uint8_t> image = BuildImage(spec, addresses);

  std::vector<Block> blocks;
  std::vector<uint8_t> stored;
  uint32_t format_size = 8;
  uint16_t compression = kXexCompressionNone;
  switch (spec.compression) {
    case ProgramCompression::kNone:
      stored = image;
      break;
    case ProgramCompression::kBasic:
      blocks = CompressBasic(image, &stored);
      compression = kXexCompressionBasic;
      format_size += static_cast<uint32_t>(8 * blocks.size());
      break;
    case ProgramCompression::kLzx:
      stored = image;  // only the header tells; the loader refuses it before reading
      compression = kXexCompressionLzx;
      format_size += 4 + 4 + 20;  // window size, first block size and digest
      break;
  }

  struct Entry {
    uint32_t key, value;
  };
  // The zero values are filled in through front() and back() once the offsets are known, so these
  // two entries must remain first and last.
  std::vector<Entry> entries = {{kXexKeyFileFormatInfo, 0}};
  if (spec.entry_point != 0) entries.push_back({kXexKeyEntryPoint, spec.entry_point});
  entries.push_back({kXexKeyExecutionInfo, 0});

  // With two entries and three basic blocks, the format info lies at 0x28 and takes 32 bytes, the
  // execution info follows at 0x48, the security info at 0x60, and the image starts at 0x1F0.
  uint32_t format_at = static_cast<uint32_t>(0x18 + 8 * entries.size());
  uint32_t exec_at = static_cast<uint32_t>(AlignUp(format_at + format_size, 8));
  uint32_t security_at = exec_at + kExecutionInfoSize;
  uint32_t image_at = static_cast<uint32_t>(AlignUp(security_at + kSecurityInfoSize, 16));
  entries.front().value = format_at;
  entries.back().value = exec_at;

  std::vector<uint8_t> file(image_at, 0);
  std::copy_n("XEX2", 4, file.begin());
  PutBe32(file, 0x04, 1);  // a title module
  PutBe32(file, 0x08, image_at);
  PutBe32(file, 0x10, security_at);
  PutBe32(file, 0x14, static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    PutBe32(file, 0x18 + 8 * i, entries[i].key);
    PutBe32(file, 0x1C + 8 * i, entries[i].value);
  }

  PutBe32(file, format_at, format_size);
  // Encryption is only declared here; the stored bytes are the same either way.
  PutBe32(file, format_at + 4,
          (uint32_t{spec.encrypted ? kXexEncryptionNormal : kXexEncryptionNone} << 16) | compression);
  for (size_t i = 0; i < blocks.size(); ++i) {
    PutBe32(file, format_at + 8 + 8 * i, blocks[i].data_size);
    PutBe32(file, format_at + 12 + 8 * i, blocks[i].zero_size);
  }
  if (spec.compression == ProgramCompression::kLzx) PutBe32(file, format_at + 8, 0x8000);

  PutBe32(file, exec_at, spec.media_id);
  PutBe32(file, exec_at + 4, spec.version);
  PutBe32(file, exec_at + 8, spec.base_version);
  PutBe32(file, exec_at + 12, spec.title_id);
  file[exec_at + 18] = 1;  // disc 1
  file[exec_at + 19] = 1;  // of 1

  PutBe32(file, security_at, kSecurityInfoSize);
  // The size in memory, not the stored size, which basic compression makes smaller.
  PutBe32(file, security_at + kXexSecurityImageSize, static_cast<uint32_t>(image.size()));
  PutBe32(file, security_at + kXexSecurityLoadAddress, spec.base);

  file.insert(file.end(), stored.begin(), stored.end());
  return file;
}

bool WriteProgramFile(const std::filesystem::path& path, const ProgramFileSpec& spec, std::string* error) {
  // An invalid spec throws here, before the file is opened, so an existing file is not truncated.
  std::vector<uint8_t> bytes = BuildProgramFile(spec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the check below also catches errors that appear only then,
  // along with a failed open.
  out.close();
  if (!out) {
    if (error != nullptr) *error = "could not write " + path.filename().string();
    return false;
  }
  return true;
}

}  // namespace zt::tools
