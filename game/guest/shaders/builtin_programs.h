#pragma once
// The game's 39 built-in programs (16 vertex programs V01-V16, 23 pixel
// programs P01-P23) as shader containers: their real headers, constant
// tables, literal values and program-info blocks; the microcode area, of
// each program's length, carries the program's tag and then zeros, so the
// graphics layer knows the program by its key. Also the tags of the
// game's shader files by their role, which the synthetic game copy's
// files carry.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/gfx/shader_container.h"
#include "game/guest/image_data.h"
#include "runtime/rex/graphics/gl_program.h"

namespace zt::guest::shaders {

inline constexpr uint32_t kVertexProgramCount = 16;
inline constexpr uint32_t kPixelProgramCount = 23;
inline constexpr uint32_t kBuiltinProgramCount = kVertexProgramCount + kPixelProgramCount;

// Program i: 0-15 are V01-V16, 16-38 are P01-P23.
constexpr uint32_t VertexProgram(uint32_t number) { return number - 1; }
constexpr uint32_t PixelProgram(uint32_t number) { return kVertexProgramCount + number - 1; }

struct BuiltinProgramInfo {
  std::string_view name;  // "V01"
  std::string_view role;  // "CityVS"
  uint32_t tag;           // console::MakeShaderTag('V', 1)
};
const BuiltinProgramInfo& BuiltinProgram(uint32_t program);
console::ShaderProgram BuiltinShaderProgram(uint32_t program);
std::vector<uint8_t> BuiltinContainer(uint32_t program);
// The program as the host draws it: the same descriptor's inputs,
// interpolators and samplers with its GLSL body, under its tag's key.
rex::graphics::ProgramSource BuiltinProgramSource(uint32_t program);
// All 39 under their keys; shader creation does this before the first set.
void RegisterBuiltinPrograms(rex::graphics::ProgramRegistry& registry);

// The game's shader files: which registry entry names each, its kind and
// the tag of its role. A file whose path is composed from a format and a
// name (the interface's pairs) names the pair's name in `file` and its
// stage's format in `format`.
struct ShaderFileRole {
  const image::String* file;
  bool vertex;
  uint32_t tag;
  const image::String* format = nullptr;
};
std::span<const ShaderFileRole> ShaderFileRoles();
// The file's console path.
std::string ShaderFilePath(const ShaderFileRole& role);
// The synthetic copy's container for a file: a program of its kind that
// carries the role's tag.
std::vector<uint8_t> ShaderFileContainer(const ShaderFileRole& role);

}  // namespace zt::guest::shaders
