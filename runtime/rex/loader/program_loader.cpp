/*
 * Turns the bytes of a program file into a ProgramImage, then lays that image into console memory
 * as a separate step. Parsing goes from the header's format word to the base and size, then to the
 * image data and last to the section table, which is read from the expanded image and not from the
 * file. Each offset and size taken from the file is checked before it is used to index or copy.
 * Nothing is handed to the caller until all of these steps have passed. Failures travel back as
 * false with a phrase set through Fail.
 */
#include "runtime/rex/loader/program_loader.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>

#include "formats/program_header.h"
#include "runtime/rex/memory/memory.h"

namespace rex::loader {
namespace {

using namespace zt::formats;

// The image region of console memory; an image must lie wholly inside it.
constexpr uint64_t kRegionStart = layout::kImageBase;
// Exclusive bound: an image may end exactly here.
constexpr uint64_t kRegionEnd = layout::kPhysicalBase;
// Larger files cannot hold an image that fits the region.
constexpr uint64_t kMaxFileSize = uint64_t{1} << 30;

// PE headers are little-endian.
uint32_t Le32(const std::vector<uint8_t>& b, uint64_t at) {
  // Each byte is widened before its shift, so a top byte of 0x80 or more does not land in an int's
  // sign bit. The indexing is unchecked: callers make sure that at + 3 lies inside the vector.
  return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}
uint16_t Le16(const std::vector<uint8_t>& b, uint64_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Gives false so that callers can report and leave in one return statement. A null `error` drops
// the message.
bool Fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

// The refusal for every form but the two supported ones.
std::string UnsupportedForm(uint16_t encryption, uint16_t compression) {
  std::string form;
  if (encryption == kXexEncryptionNormal) {
    form = "encrypted";
  } else if (encryption != kXexEncryptionNone) {
    form = "encrypted in an unknown way (type " + std::to_string(encryption) + ")";
  }
  std::string packing;
  if (compression == kXexCompressionLzx) {
    packing = "compressed with LZX";
  } else if (compression == kXexCompressionDelta) {
    packing = "a delta patch";
  } else if (compression != kXexCompressionNone && compression != kXexCompressionBasic) {
    packing = "compressed in an unknown way (type " + std::to_string(compression) + ")";
  }
  // Both parts can apply: normal encryption with LZX gives "encrypted and compressed with LZX".
  // When one of them is empty the other stands alone.
  if (!form.empty() && !packing.empty()) form += " and ";
  return "the program file is " + form + packing +
         "; only unencrypted program files, uncompressed or with basic compression, can be loaded";
}

// Expands the image data at `data_offset` as `compression` gives it.
bool ReadImageData(const XexHeaderDirectory& dir, uint64_t info_offset, uint64_t info_size, uint16_t compression,
                   uint32_t image_size, std::vector<uint8_t>* bytes, std::string* error) {
  uint64_t data_offset = dir.image_offset;
  if (compression == kXexCompressionNone) {
    // Without compression the file holds the image byte for byte, so all of image_size must be
    // present.
    if (!dir.Contains(data_offset, image_size)) return Fail(error, "the program image is cut short");
    bytes->assign(dir.bytes + data_offset, dir.bytes + data_offset + image_size);
    return true;
  }
  // Basic compression: blocks of {data size, zero size}; the data of all
  // blocks follows one another from the image offset, each block's zeros
  // come after its data. Check the whole table before reserving anything.
  uint64_t blocks = (info_size - 8) / 8;
  uint64_t in = data_offset;
  uint64_t out = 0;
  uint64_t last_data_end = 0;
  for (uint64_t i = 0; i < blocks; ++i) {
    uint64_t data_size = dir.Word(info_offset + 8 + 8 * i);
    uint64_t zero_size = dir.Word(info_offset + 12 + 8 * i);
    if (!dir.Contains(in, data_size)) return Fail(error, "the program image is cut short");
    // `out` never exceeds image_size, and the data is tested before the zeros, so neither
    // subtraction can wrap below zero.
    if (data_size > image_size - out || zero_size > image_size - out - data_size) {
      return Fail(error, "the program image's compressed blocks are larger than the image");
    }
    in += data_size;
    out += data_size;
    // Marks where stored data ends. With an image of 0x3000 bytes and blocks {0x1000, 0x800} and
    // {0x200, 0x1600}, `out` runs through 0x1000, 0x1800, 0x1A00 and 0x3000, and last_data_end
    // stays at 0x1A00.
    if (data_size != 0) last_data_end = out;
    out += zero_size;
  }
  // Zeros after the last data are not stored; mapping clears them.
  bytes->assign(last_data_end, 0);
  in = data_offset;
  out = 0;
  // The second pass relies on the checks of the first. It stops once the last data is copied,
  // because blocks holding only zeros after that point would start at or beyond the end of
  // `bytes`. Gaps between data need no write, as the vector was filled with zeros.
  for (uint64_t i = 0; i < blocks && out < last_data_end; ++i) {
    uint64_t data_size = dir.Word(info_offset + 8 + 8 * i);
    uint64_t zero_size = dir.Word(info_offset + 12 + 8 * i);
    std::memcpy(bytes->data() + out, dir.bytes + in, data_size);
    in += data_size;
    out += data_size + zero_size;
  }
  return true;
}

// Reads the PE section table from the start of the image.
bool ReadSections(const std::vector<uint8_t>& b, ProgramModule* module, std::string* error) {
  const std::string damaged = "the program image has no valid PE header";
  uint64_t n = b.size();
  // The 0x40 bytes of the DOS header must be there before the PE offset at 0x3C can be read.
  if (n < 0x40 || b[0] != 'M' || b[1] != 'Z') return Fail(error, damaged);
  uint64_t pe = Le32(b, 0x3C);
  // 24 bytes are the 4-byte signature and the 20-byte COFF header, which covers the two fields
  // read below. Comparing with n - pe avoids a sum.
  if (pe > n || n - pe < 24 || std::memcmp(b.data() + pe, "PE\0\0", 4) != 0) return Fail(error, damaged);
  uint64_t count = Le16(b, pe + 6);
  // The section table follows the optional header, whose size is stored at pe + 20. With pe at
  // 0x80 and an optional header of 0xE0 bytes, the table starts at 0x80 + 0x18 + 0xE0 = 0x178.
  uint64_t table = pe + 24 + Le16(b, pe + 20);
  // The count comes from 16 bits, so count * 40 cannot overflow, and the check also bounds the
  // reserve below.
  if (table > n || count * 40 > n - table) return Fail(error, "the program image's section table is damaged");
  module->sections.clear();
  module->sections.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t at = table + 40 * i;
    const char* raw = reinterpret_cast<const char*>(b.data() + at);
    ImageSection section;
    // A name that fills all 8 bytes has no terminator, hence the bounded length.
    section.name.assign(raw, strnlen(raw, 8));
    uint64_t size = Le32(b, at + 8);
    uint64_t rva = Le32(b, at + 12);
    // Testing rva first keeps the subtraction from wrapping. An empty section exactly at the
    // image's end passes.
    if (rva > module->image_size || size > module->image_size - rva) {
      return Fail(error, "the program image's section " + section.name + " lies outside the image");
    }
    section.range = {static_cast<uint32_t>(module->base + rva), static_cast<uint32_t>(size)};
    module->sections.push_back(std::move(section));
  }
  return true;
}

// May throw when an allocation fails; the noexcept entry points below catch that.
bool Parse(const uint8_t* data, size_t size, ProgramImage* out, std::string* error) {
  XexHeaderInfo title = ReadXexHeader(data, size);
  if (!title.valid) return Fail(error, title.message);
  std::optional<XexHeaderDirectory> dir = ReadXexDirectory(data, size);
  if (!dir) return Fail(error, std::string(kXexDamaged));

  std::optional<uint32_t> info = dir->Find(kXexKeyFileFormatInfo);
  // The size word and the format word must both be readable before the size itself can be checked.
  if (!info || !dir->Contains(*info, 8)) return Fail(error, "the program header has no file format information");
  uint64_t info_size = dir->Word(*info);
  if (info_size < 8 || !dir->Contains(*info, info_size)) {
    return Fail(error, "the program header's file format information is damaged");
  }
  // Encryption sits in the high half and compression in the low half: 0x00010002 means encryption
  // 1 and compression 2.
  uint32_t forms = dir->Word(uint64_t{*info} + 4);
  uint16_t encryption = static_cast<uint16_t>(forms >> 16);
  uint16_t compression = static_cast<uint16_t>(forms & 0xFFFF);
  if (encryption != kXexEncryptionNone || (compression != kXexCompressionNone && compression != kXexCompressionBasic)) {
    return Fail(error, UnsupportedForm(encryption, compression));
  }

  if (!dir->Contains(dir->security_offset, kXexSecurityLoadAddress + 4)) {
    return Fail(error, "the program header's security information is missing or cut short");
  }
  ProgramModule module;
  module.image_size = dir->Word(uint64_t{dir->security_offset} + kXexSecurityImageSize);
  module.base = dir->Word(uint64_t{dir->security_offset} + kXexSecurityLoadAddress);
  // The sum is taken in 64 bits: a base of 0xFFFF0000 with 0x20000 bytes gives 0x100010000, which
  // would wrap to 0x10000 in 32 bits and pass. The base must also start a page.
  if (module.image_size == 0 || module.base < kRegionStart || module.base % layout::kPageSize != 0 ||
      uint64_t{module.base} + module.image_size > kRegionEnd) {
    char text[128];
    std::snprintf(text, sizeof text, "the program image (0x%X bytes at 0x%08X) does not fit the console's image region",
                  static_cast<unsigned>(module.image_size), static_cast<unsigned>(module.base));
    return Fail(error, text);
  }
  module.entry_point = dir->Find(kXexKeyEntryPoint).value_or(0);
  module.title_id = title.title_id;
  module.version = title.version;
  module.base_version = title.base_version;
  module.media_id = title.media_id;

  std::vector<uint8_t> bytes;
  if (!ReadImageData(*dir, *info, info_size, compression, module.image_size, &bytes, error)) return false;
  if (!ReadSections(bytes, &module, error)) return false;
  // `out` is written only here, so a refused file leaves the caller's image as it was.
  out->module = std::move(module);
  out->bytes = std::move(bytes);
  return true;
}

}  // namespace

// The comparison is exact and case-sensitive. Names read by ReadSections have at most 8
// characters, so a longer `name` finds nothing there.
std::optional<SectionRange> ProgramModule::FindSection(std::string_view name) const {
  for (const ImageSection& section : sections) {
    if (section.name == name) return section.range;
  }
  return std::nullopt;
}

bool ParseProgramFile(const uint8_t* data, size_t size, ProgramImage* out, std::string* error) noexcept {
  try {
    return Parse(data, size, out, error);
  } catch (const std::bad_alloc&) {
    return Fail(error, "not enough memory to load the program image");
  }
}

bool ReadProgramFile(const std::filesystem::path& path, ProgramImage* out, std::string* error) noexcept {
  try {
    std::error_code ec;
    uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) return Fail(error, "could not open " + path.filename().string());
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (size > kMaxFileSize) return Fail(error, "the program file is too large to hold a console image");
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(error, "could not open " + path.filename().string());
    std::vector<uint8_t> data(size);
    // The read must deliver exactly the size asked for, and the peek must then meet the end of the
    // file. A file that shrank or grew since its size was taken is refused.
    if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size)) ||
        in.peek() != std::ifstream::traits_type::eof()) {
      return Fail(error, "could not read " + path.filename().string());
    }
    // Parse is called directly because the handler below also covers its exceptions; running out
    // of memory in it is therefore reported as a failed read.
    return Parse(data.data(), data.size(), out, error);
  } catch (const std::exception&) {
    return Fail(error, "could not read " + path.filename().string());
  }
}

bool MapProgramImage(const ProgramImage& image, Memory& memory, std::string* error) noexcept {
  const ProgramModule& m = image.module;
  // The range is tested again because the image comes from the caller, who may have filled it
  // without Parse. It also keeps the length cast and the size of the cleared rest below from
  // wrapping.
  if (m.base < kRegionStart || uint64_t{m.base} + m.image_size > kRegionEnd || image.bytes.size() > m.image_size) {
    return Fail(error, "the program image does not fit the console's image region");
  }
  try {
    if (!memory.Commit(m.base, m.image_size)) return Fail(error, "could not commit the program image's memory");
    // Can be less than image_size, since basic compression leaves out the trailing zeros: 0x1A00
    // bytes of a 0x3000-byte image leave 0x1600 to clear.
    uint32_t laid = static_cast<uint32_t>(image.bytes.size());
    memory.WriteBytes(m.base, image.bytes.data(), laid);
    // Pages that were committed before keep their contents: clear the rest.
    memory.Fill(m.base + laid, 0, m.image_size - laid);
    return true;
  } catch (const std::exception& e) {
    return Fail(error, std::string("could not lay the program image into memory: ") + e.what());
  }
}

}  // namespace rex::loader
