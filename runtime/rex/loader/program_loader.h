#pragma once
// The loader of the game's program file (XEX2): it reads the header and the
// PE image the file carries, lays the image into console memory at its base
// and keeps the PE section table so that a section can be found by name.
// Unencrypted images, stored as they are or with basic (zero-run)
// compression, are supported; any other form is refused with a message that
// names it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rex {
class Memory;
}

namespace rex::loader {

// A section of the loaded image, at its console address.
struct SectionRange {
  uint32_t address = 0;
  uint32_t size = 0;
};

struct ImageSection {
  std::string name;  // up to 8 characters
  SectionRange range;
};

// What stays known of a program once it is loaded.
struct ProgramModule {
  uint32_t base = 0;  // console address of the image
  uint32_t image_size = 0;
  uint32_t entry_point = 0;  // 0 when the header names none
  uint32_t title_id = 0;
  uint32_t version = 0;
  uint32_t base_version = 0;
  uint32_t media_id = 0;
  std::vector<ImageSection> sections;  // in the order of the PE section table

  // The first section with exactly this name.
  std::optional<SectionRange> FindSection(std::string_view name) const;
};

// A parsed program file: the module and its image bytes, ready to be laid
// into memory.
struct ProgramImage {
  ProgramModule module;
  std::vector<uint8_t> bytes;  // image_size bytes, laid at module.base
};

// Parses a whole program file. False and a lower-case phrase in `error`
// when the file is damaged or of a form that cannot be loaded.
bool ParseProgramFile(const uint8_t* data, size_t size, ProgramImage* out, std::string* error) noexcept;

// Reads and parses the file at `path`.
bool ReadProgramFile(const std::filesystem::path& path, ProgramImage* out, std::string* error) noexcept;

// Commits the image's pages and copies the image to its base. False and a
// phrase in `error` when the image does not fit the console's image region.
bool MapProgramImage(const ProgramImage& image, Memory& memory, std::string* error) noexcept;

}  // namespace rex::loader
