/*
 * Parses the header of an XEX2 program from bytes in memory. ReadXexDirectory checks the magic and
 * copies the key and value pairs; ReadXexHeader then uses one value as the offset of the title
 * record. The directory keeps a pointer to the caller's bytes, so they must outlive it. Word does
 * no bounds check itself, so each offset has to be tested before it is read.
 */
#include "formats/program_header.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace zt::formats {
namespace {

constexpr uint64_t kDirectoryStart = 0x18;
constexpr uint64_t kEntrySize = 8;
constexpr uint64_t kTitleRecordSize = 16;

uint32_t LoadBe32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void SetError(std::string* error, std::string_view message) {
  if (error != nullptr) error->assign(message);
}

XexHeaderInfo Invalid(std::string_view message) {
  XexHeaderInfo info;
  info.message.assign(message);
  return info;
}

}  // namespace

std::optional<uint32_t> XexHeaderDirectory::Find(uint32_t key) const {
  for (const XexDirectoryEntry& entry : entries) {
    if (entry.key == key) return entry.value;
  }
  return std::nullopt;
}

uint32_t XexHeaderDirectory::Word(uint64_t offset) const { return LoadBe32(bytes + offset); }

std::optional<XexHeaderDirectory> ReadXexDirectory(const uint8_t* data, size_t size,
                                                   std::string* error) noexcept {
  try {
    // The minimum of 0x18 bytes covers the fixed words read below, the last of which ends exactly
    // there.
    if (data == nullptr || size < kDirectoryStart || std::memcmp(data, "XEX2", 4) != 0) {
      SetError(error, kXexNotAProgram);
      return std::nullopt;
    }
    XexHeaderDirectory dir;
    dir.bytes = data;
    dir.size = size;
    dir.module_flags = dir.Word(0x04);
    dir.image_offset = dir.Word(0x08);
    dir.security_offset = dir.Word(0x10);
    uint64_t count = dir.Word(0x14);
    // Tested before the resize, so a damaged count cannot cause a large allocation. Three entries
    // need 0x18 + 3 * 8 = 48 bytes.
    if (count > kXexMaxDirectoryEntries || !dir.Contains(kDirectoryStart, kEntrySize * count)) {
      SetError(error, kXexDamaged);
      return std::nullopt;
    }
    dir.entries.resize(count);
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t at = kDirectoryStart + kEntrySize * i;
      dir.entries[i] = {dir.Word(at), dir.Word(at + 4)};
    }
    return dir;
  } catch (const std::bad_alloc&) {
    SetError(error, kXexDamaged);
    return std::nullopt;
  }
}

XexHeaderInfo ReadXexHeader(const uint8_t* data, size_t size) noexcept {
  std::string error;
  std::optional<XexHeaderDirectory> dir = ReadXexDirectory(data, size, &error);
  if (!dir) return Invalid(error);
  std::optional<uint32_t> record = dir->Find(kXexKeyExecutionInfo);
  // For this key the value is an offset into the header; all 16 bytes of the record must lie
  // inside the data.
  if (!record || !dir->Contains(*record, kTitleRecordSize)) return Invalid(kXexNoTitleInfo);
  XexHeaderInfo info;
  info.valid = true;
  info.media_id = dir->Word(*record);
  info.version = dir->Word(uint64_t{*record} + 4);
  info.base_version = dir->Word(uint64_t{*record} + 8);
  info.title_id = dir->Word(uint64_t{*record} + 12);
  return info;
}

std::string FormatTitleId(uint32_t id) {
  // Eight digits and the terminating zero.
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(id));
  return text;
}

std::string FormatXexVersion(uint32_t version) {
  // The longest result, "15.15.65535.255", has 15 characters and fits easily.
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(version >> 28),
                static_cast<unsigned>((version >> 24) & 0xF), static_cast<unsigned>((version >> 8) & 0xFFFF),
                static_cast<unsigned>(version & 0xFF));
  return text;
}

}  // namespace zt::formats
