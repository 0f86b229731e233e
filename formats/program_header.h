#pragma once
// The header of a console program file (XEX2): the launcher reads it to learn
// which title a program belongs to and which version it is; the runtime's
// loader reads the same directory to find the image it carries. Every offset
// and size taken from the file is checked in 64 bits against the byte count,
// and no reader here throws.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt::formats {

// Optional-header keys of the directory that these readers know.
inline constexpr uint32_t kXexKeyFileFormatInfo = 0x000003FF;  // encryption and compression
inline constexpr uint32_t kXexKeyEntryPoint = 0x00010100;      // value is the address itself
inline constexpr uint32_t kXexKeyExecutionInfo = 0x00040006;   // media id, version, title id

// The file format record (key kXexKeyFileFormatInfo): its size, then the
// encryption type in the high and the compression type in the low half of
// the second word; for basic compression {data size, zero size} blocks follow.
inline constexpr uint16_t kXexEncryptionNone = 0;
inline constexpr uint16_t kXexEncryptionNormal = 1;
inline constexpr uint16_t kXexCompressionNone = 0;
inline constexpr uint16_t kXexCompressionBasic = 1;
inline constexpr uint16_t kXexCompressionLzx = 2;
inline constexpr uint16_t kXexCompressionDelta = 3;

// Offsets inside the security information record (header word at 0x10).
inline constexpr uint32_t kXexSecurityImageSize = 0x004;
inline constexpr uint32_t kXexSecurityLoadAddress = 0x110;

// The three ways a header can fail.
inline constexpr std::string_view kXexNotAProgram = "not a console program (no XEX2 header)";
inline constexpr std::string_view kXexDamaged = "the program header is damaged";
inline constexpr std::string_view kXexNoTitleInfo = "the program header has no title information";

// Most directory entries a header may have.
inline constexpr uint32_t kXexMaxDirectoryEntries = 256;

// What a program header says about its title. All numbers are 0 when not
// valid; `message` is empty when valid.
struct XexHeaderInfo {
  bool valid = false;
  uint32_t title_id = 0;
  uint32_t version = 0;
  uint32_t base_version = 0;
  uint32_t media_id = 0;
  std::string message;
};

// Reads the title information from the first `size` bytes of a program file.
// A bad header gives valid false and one of the three messages above.
XexHeaderInfo ReadXexHeader(const uint8_t* data, size_t size) noexcept;

// A title identifier or content type as exactly 8 upper-case hexadecimal
// digits ("%08X"): 0xD0000 reads "000D0000".
std::string FormatTitleId(uint32_t id);

// The version word as "%u.%u.%u.%u" from its bits 28-31, 24-27, 8-23 and
// 0-7: 0x20004100 reads "2.0.65.0".
std::string FormatXexVersion(uint32_t version);

// One entry of the optional-header directory.
struct XexDirectoryEntry {
  uint32_t key = 0;
  uint32_t value = 0;
};

// The fixed fields at the start of the header and its directory. `bytes`
// and `size` are the bytes it was read from (not owned).
struct XexHeaderDirectory {
  const uint8_t* bytes = nullptr;
  uint64_t size = 0;
  uint32_t module_flags = 0;     // at 0x04
  uint32_t image_offset = 0;     // at 0x08: where the image data starts
  uint32_t security_offset = 0;  // at 0x10: the security information record
  std::vector<XexDirectoryEntry> entries;

  // The value of the first entry with `key`, if any.
  std::optional<uint32_t> Find(uint32_t key) const;
  // True when [offset, offset + length) lies inside the bytes (64-bit sum).
  bool Contains(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
  // A big-endian word at `offset`; the caller has checked Contains(offset, 4).
  uint32_t Word(uint64_t offset) const;
};

// Reads the magic and the directory. On failure gives nothing and sets
// `error` (when given) to kXexNotAProgram or kXexDamaged.
std::optional<XexHeaderDirectory> ReadXexDirectory(const uint8_t* data, size_t size,
                                                   std::string* error = nullptr) noexcept;

}  // namespace zt::formats
