#pragma once
// Writes console program files (XEX2) for tests and fixtures: our own image
// data in named PE sections, the execution information with title id and
// version, and the image stored as it is or with basic (zero-run)
// compression. The forms the loader refuses (encrypted, LZX) can be written
// too: only their header says so, the image bytes stay plain.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zt::tools {

enum class ProgramCompression { kNone, kBasic, kLzx };

struct ProgramSection {
  std::string name;  // at most 8 characters
  std::vector<uint8_t> bytes;
  // Console address of the section; 0 places it on the next page after
  // the previous one (the first at base + 0x1000). Page-aligned.
  uint32_t address = 0;
};

struct ProgramFileSpec {
  uint32_t title_id = 0;
  uint32_t version = 0;
  uint32_t base_version = 0;
  uint32_t media_id = 0;
  uint32_t base = 0x82000000;
  uint32_t entry_point = 0;  // written only when not 0
  // 0: up to the page after the last section.
  uint32_t image_size = 0;
  std::vector<ProgramSection> sections;
  // Bytes laid on the headers' page from `header_page_offset` on, after
  // the headers (the image's data that lies there).
  uint32_t header_page_offset = 0;
  std::vector<uint8_t> header_page_data;
  ProgramCompression compression = ProgramCompression::kNone;
  bool encrypted = false;
};

// The console address of each section as the file will lay it out, in the
// order of `spec.sections`.
std::vector<uint32_t> ProgramSectionAddresses(const ProgramFileSpec& spec);

// The whole file. Throws std::invalid_argument for a spec that cannot be
// laid out (overlapping or misaligned sections, a name over 8 characters,
// sections beyond the image size).
std::vector<uint8_t> BuildProgramFile(const ProgramFileSpec& spec);

// Writes BuildProgramFile(spec) to `path`; false and a phrase in `error`
// when the file cannot be written.
bool WriteProgramFile(const std::filesystem::path& path, const ProgramFileSpec& spec, std::string* error = nullptr);

}  // namespace zt::tools
