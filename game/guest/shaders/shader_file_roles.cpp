/*
 * Supplies GLSL programs for the game's shader files and registers them under the keys by which
 * those files are known. kRoles ties each file to a program kind, and Program builds the inputs,
 * interpolators, samplers and body for that kind. RegisterShaderFilePrograms joins kRoles with the
 * file list and the hash table by file and stage, and ShaderFileProgramSource adds the key and
 * name for each match.
 */
#include "game/guest/shaders/shader_file_roles.h"

#include <array>

#include "console/gfx/shader_container.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/shaders/builtin_programs.h"

namespace zt::guest::shaders {
namespace {

using rex::graphics::ProgramSource;
using rex::graphics::ProgramStage;
using enum FileProgramKind;

// Each interface name stands here twice, once per stage, so the file alone does not identify a
// role.
constexpr std::array<ShaderFileProgram, 11> kRoles = {{
    {&image::kShaderFileVertexA, kQuadVertex},
    {&image::kShaderFilePixelA, kQuadPixel},
    {&image::kShaderFileVertexB, kPointVertex},
    {&image::kShaderFilePixelB1, kPointPixel},
    {&image::kShaderFilePixelB2, kPointPixel},
    {&image::kShaderFileVertexC, kPointVertex},
    {&image::kShaderFilePixelC, kPointPixel},
    {&image::kUiShaderName0, kUiVertex},
    {&image::kUiShaderName0, kUiPixel},
    {&image::kUiShaderName1, kUiVertexTwo},
    {&image::kUiShaderName1, kUiPixelTwo},
}};

// A kind not listed here counts as a pixel program, so a new vertex kind must be added or it will
// be matched with the wrong stage.
bool IsVertex(FileProgramKind kind) {
  return kind == kQuadVertex || kind == kPointVertex || kind == kUiVertex || kind == kUiVertexTwo;
}

// The interface's projection: units times c0 plus c1, depth 0.
constexpr const char* kUiClip =
    "vec4 b_ui_clip() {\n"
    "  return vec4(POSITION0.x * c[0].x + c[1].x, POSITION0.y * c[0].y + c[1].y, 0.0, 1.0);\n"
    "}\n";

// Filled by a maintainer from a reference copy of the game.
constexpr std::array<ShaderFileHash, 0> kPlayerHashes = {};

// Each register is one row of the matrix: for a position (x, y, z, 1), clip x is x * c0.x + y *
// c0.y + z * c0.z + c0.w. A matrix stored by columns would have to be transposed first.
constexpr const char* kClip =
    "vec4 b_clip() {\n"
    "  return vec4(dot(POSITION0, c[0]), dot(POSITION0, c[1]), dot(POSITION0, c[2]), dot(POSITION0, c[3]));\n"
    "}\n";

// The vertex cases leave `stage` at its default; only the pixel cases set it.
ProgramSource Program(FileProgramKind kind) {
  using namespace rex::graphics;
  ProgramSource p;
  p.inferred = true;
  switch (kind) {
    case kQuadVertex:
      p.inputs = {{kUsagePosition, 0}, {kUsageColour, 0}, {kUsageTexcoord, 0}};
      // The second number is a mask of components: 3 covers x and y, 15 all four. The pixel kind
      // of the pair must declare the same list, as its v0 and v1 are this program's o_r0 and o_r1.
      p.interpolators = {{0, 3}, {1, 15}};
      p.body = std::string(kClip) +
               "void zt_main() { o_position = b_clip(); o_r0 = vec4(TEXCOORD0.xy, 0.0, 0.0); o_r1 = COLOR0; }\n";
      break;
    case kQuadPixel:
      p.stage = ProgramStage::kPixel;
      p.interpolators = {{0, 3}, {1, 15}};
      p.samplers = {{0, SamplerDimension::k2D}};
      p.body = "void zt_main() { o_colour = texture(s0, v0.xy) * v1; }\n";
      break;
    case kPointVertex:
      p.inputs = {{kUsagePosition, 0}, {kUsageColour, 0}, {kUsagePointSize, 0}};
      p.interpolators = {{0, 15}};
      p.point_size = true;
      p.body = std::string(kClip) + "void zt_main() { o_position = b_clip(); o_r0 = COLOR0; o_point_size = PSIZE0.x; }\n";
      break;
    // The point vertex program passes on no texture coordinate, so the position inside the sprite
    // comes from zt_point_coord.
    case kPointPixel:
      p.stage = ProgramStage::kPixel;
      p.interpolators = {{0, 15}};
      p.samplers = {{0, SamplerDimension::k2D}};
      p.body = "void zt_main() { o_colour = texture(s0, zt_point_coord) * v0; }\n";
      break;
    // One vertex program serves both pairs. It packs the first coordinates into r0.xy and the
    // second into r0.zw, hence the full mask; kUiPixel reads only xy, kUiPixelTwo both halves.
    case kUiVertex:
    case kUiVertexTwo:
      p.inputs = {{kUsagePosition, 0}, {kUsageColour, 0}, {kUsageTexcoord, 0}, {kUsageTexcoord, 1}};
      p.interpolators = {{0, 15}, {1, 15}};
      p.body = std::string(kUiClip) +
               "void zt_main() { o_position = b_ui_clip(); o_r0 = vec4(TEXCOORD0.xy, TEXCOORD1.xy); o_r1 = COLOR0; }\n";
      break;
    case kUiPixel:
      p.stage = ProgramStage::kPixel;
      p.interpolators = {{0, 15}, {1, 15}};
      p.samplers = {{0, SamplerDimension::k2D}};
      p.body = "void zt_main() { o_colour = texture(s0, v0.xy) * v1; }\n";
      break;
    case kUiPixelTwo:
      p.stage = ProgramStage::kPixel;
      p.interpolators = {{0, 15}, {1, 15}};
      p.samplers = {{0, SamplerDimension::k2D}, {1, SamplerDimension::k2D}};
      p.body = "void zt_main() { o_colour = texture(s0, v0.xy) * texture(s1, v0.zw) * v1; }\n";
      break;
  }
  return p;
}

}  // namespace

std::span<const ShaderFileProgram> ShaderFilePrograms() { return kRoles; }
std::span<const ShaderFileHash> PlayerShaderFileHashes() { return kPlayerHashes; }

ProgramSource ShaderFileProgramSource(const ShaderFileProgram& role, uint64_t key) {
  ProgramSource p = Program(role.kind);
  p.key = key;
  p.name = std::string(role.file->role);
  // Both stages of an interface pair share one file and so one role text; the suffix tells them
  // apart. The comparison relies on the interface kinds coming last in the enum.
  if (role.kind >= kUiVertex) p.name += IsVertex(role.kind) ? " vertex" : " pixel";
  return p;
}

void RegisterShaderFilePrograms(rex::graphics::ProgramRegistry& registry) {
  for (const ShaderFileProgram& role : kRoles) {
    for (const ShaderFileRole& file : ShaderFileRoles()) {
      // Files are compared by the address of their image entry, not by their text, so both tables
      // must name the same object. A role without a match registers nothing here.
      if (file.file == role.file && file.vertex == IsVertex(role.kind)) registry.Register(ShaderFileProgramSource(role, console::TaggedShaderKey(file.tag)));
    }
    for (const ShaderFileHash& hash : kPlayerHashes) {
      // A content hash is already the key, whereas a tag must first go through TaggedShaderKey.
      // One role may have several hashes, each registering the same program again under its own
      // key.
      if (hash.file == role.file && hash.vertex == IsVertex(role.kind)) registry.Register(ShaderFileProgramSource(role, hash.hash));
    }
  }
}

}  // namespace zt::guest::shaders
