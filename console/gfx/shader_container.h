#pragma once
// The shader container: the record in which the game hands one compiled
// program to the graphics library (the built-in programs and the game's
// shader files alike). Big-endian, in this order: a 36-byte header, the
// constant-table block (a length, then a shader constant table), the
// 40-byte definitions block when the program has literal values, the
// program-info block (microcode place, program words, then the input,
// interpolator and output lists) and, after the virtual part, the physical
// part: 64 bytes of literal values when present, then the microcode in
// 12-byte instructions.
//
// One writer (the built-in programs, fixtures) and one validating reader
// (shader creation, which takes outside files too): the reader checks
// every size, offset and list length against the container's own bytes.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zt::console {

inline constexpr uint32_t kVertexContainerMagic = 0x102A1101;
inline constexpr uint32_t kPixelContainerMagic = 0x102A1100;
inline constexpr uint32_t kContainerHeaderSize = 36;
inline constexpr uint32_t kInstructionBytes = 12;
inline constexpr uint32_t kLiteralBytes = 64;  // float registers 252-255
// Largest container the library takes (the largest built-in one is 1596
// bytes; a real program is a few kilobytes).
inline constexpr uint32_t kMaxContainerBytes = 1u << 20;
// Most input words of a vertex program: as many as a declaration has elements.
inline constexpr uint32_t kMaxShaderInputs = 64;
// Interpolator words: the count is a 5-bit field.
inline constexpr uint32_t kMaxShaderInterpolators = 31;

// Our programs carry a tag in their first microcode instruction: this word,
// then the program's tag. The shader's key is then the two words; every
// other program's key is a hash of its whole container.
inline constexpr uint32_t kShaderTagMagic = 0x5A545447;  // "ZTTG"
constexpr uint32_t MakeShaderTag(char kind, uint32_t number) { return (uint32_t(uint8_t(kind)) << 24) | number; }

// Register sets and type records of the constant table.
inline constexpr uint16_t kRegisterSetFloat4 = 2;
inline constexpr uint16_t kRegisterSetSampler = 3;
inline constexpr uint16_t kClassScalar = 0, kClassVector = 1, kClassMatrixColumns = 3, kClassObject = 4;
inline constexpr uint16_t kTypeFloat = 3, kTypeSampler2D = 12, kTypeSampler3D = 13;

struct ShaderType {
  uint16_t klass = kClassScalar;
  uint16_t type = kTypeFloat;
  uint16_t rows = 1;
  uint16_t columns = 1;
  uint16_t elements = 1;
  bool operator==(const ShaderType&) const = default;
};

struct ShaderConstant {
  std::string name;
  uint16_t register_set = kRegisterSetFloat4;
  uint16_t register_index = 0;
  uint16_t register_count = 1;
  ShaderType type;
};

// Fields of the input, interpolator and output words.
struct ShaderInputWord {
  uint32_t fetch_instruction, usage, usage_index;
};
struct ShaderInterpolatorWord {
  uint32_t usage_index, usage, reg, mask;
};
constexpr ShaderInputWord DecodeInputWord(uint32_t w) { return {w & 0xFFF, (w >> 12) & 15, (w >> 16) & 15}; }
constexpr ShaderInterpolatorWord DecodeInterpolatorWord(uint32_t w) {
  return {w & 15, (w >> 4) & 15, (w >> 8) & 15, (w >> 12) & 15};
}
constexpr uint32_t InputWord(uint32_t fetch_instruction, uint32_t usage, uint32_t usage_index, uint32_t extra = 0) {
  return (fetch_instruction & 0xFFF) | (usage & 15) << 12 | (usage_index & 15) << 16 | (extra & 15) << 20;
}
constexpr uint32_t InterpolatorWord(uint32_t usage, uint32_t usage_index, uint32_t reg, uint32_t mask,
                                    uint32_t extra = 0) {
  return (usage_index & 15) | (usage & 15) << 4 | (reg & 15) << 8 | (mask & 15) << 12 | (extra & 15) << 16;
}
inline constexpr uint32_t kOutputLastOfRegister = 1u << 12;

// One program: what the writer lays out and the reader gives back.
struct ShaderProgram {
  bool vertex = true;
  std::vector<ShaderConstant> constants;  // any order; the writer sorts by name
  std::string creator = "2.0.5426.0";
  std::optional<std::array<float, 16>> literals;  // float registers 252-255, x first
  std::vector<uint32_t> microcode;                // three words per instruction
  uint32_t program_word2 = 0;
  uint32_t program_word3 = 0;
  // Vertex programs.
  uint32_t leading_word = 0x00000290;
  std::vector<uint32_t> inputs;
  std::vector<uint32_t> outputs;
  // Pixel programs: the high half of the interpolator mask word and word 7.
  uint16_t interpolator_high_mask = 0;
  uint32_t pixel_word7 = 1;
  std::vector<uint32_t> interpolators;
};

std::vector<uint8_t> WriteShaderContainer(const ShaderProgram& program);

// The two sizes of a container from its first 12 bytes; nullopt when they
// are not a container's (magic, alignment, a total over the limit).
struct ContainerSizes {
  bool vertex;
  uint32_t virtual_size, physical_size;
  uint32_t total() const { return virtual_size + physical_size; }
};
std::optional<ContainerSizes> ReadContainerSizes(std::span<const uint8_t> head, std::string* error = nullptr);

// Reads and validates a whole container; nullopt with the reason in
// `error` when any size, offset or list does not fit.
struct ShaderContainerInfo {
  ShaderProgram program;
  uint32_t virtual_size = 0, physical_size = 0;
  uint32_t microcode_offset = 0;  // within the physical part
  uint32_t microcode_size = 0;
};
std::optional<ShaderContainerInfo> ReadShaderContainer(std::span<const uint8_t> bytes, std::string* error = nullptr);

// The key of a validated container: our tag (kShaderTagMagic, tag) when
// its microcode begins with one, else a 64-bit FNV-1a hash of every byte.
uint64_t ShaderKey(std::span<const uint8_t> bytes, const ShaderContainerInfo& info);
constexpr uint64_t TaggedShaderKey(uint32_t tag) { return (uint64_t(kShaderTagMagic) << 32) | tag; }

// Microcode of `instructions` instructions that carries `tag`, then zeros.
std::vector<uint32_t> TaggedMicrocode(uint32_t tag, uint32_t instructions);

}  // namespace zt::console
