#pragma once
// Host programs in place of the game's seven shader files, by role. The
// files are console microcode that we cannot run; these compute what their
// layouts and the constants their callers set imply (so they are marked
// inferred):
//   triple A (position, colour, texture coordinate 0): the clip position
//     from c0..c3; texture 0 at the coordinate times the colour;
//   triple B with pixel shaders B1 and B2, and triple C (the point sprites:
//     position, colour, point size): the clip position from c0..c3, the size
//     from the vertex; texture 0 at the point coordinate times the colour.
//     The sprites' further constants (vertex c4, c5, c7, pixel c6) are taken
//     and not read;
//   the interface's pairs 0 and 1 (position, colour, texture coordinates 0
//     and 1): the clip position x times c0.x plus c1.x, y times c0.y plus
//     c1.y, depth 0; the colour times texture 0 at the first coordinates,
//     pair 1 also times texture 1 at the second. Pixel c0..c2 are taken and
//     not read.
// A program is found by the synthetic copy's tag of its role, or by the
// content hash of a player's file of that role (a table filled from a
// reference copy; empty until then). Any other file gets the back-end's
// generic fallback.
#include <cstdint>
#include <span>
#include <vector>

#include "game/guest/image_data.h"
#include "runtime/rex/graphics/gl_program.h"

namespace zt::guest::shaders {

enum class FileProgramKind : uint8_t {
  kQuadVertex,
  kQuadPixel,
  kPointVertex,
  kPointPixel,
  kUiVertex,
  kUiPixel,
  kUiVertexTwo,
  kUiPixelTwo,
};

struct ShaderFileProgram {
  const image::String* file;  // the role's file
  FileProgramKind kind;
};
// The eleven roles: VS A, PS A, VS B, PS B1, PS B2, VS C, PS C, then the
// interface's VS and PS of pair 0 and of pair 1.
std::span<const ShaderFileProgram> ShaderFilePrograms();

// Content hashes (console::ShaderKey of a whole container) of a player's
// files, by role.
struct ShaderFileHash {
  const image::String* file;
  bool vertex;  // the stage: the interface's pairs name one file per pair and stage
  uint64_t hash;
};
std::span<const ShaderFileHash> PlayerShaderFileHashes();

// The program of a role under `key`.
rex::graphics::ProgramSource ShaderFileProgramSource(const ShaderFileProgram& role, uint64_t key);
// Every role under its synthetic tag and its known hashes.
void RegisterShaderFilePrograms(rex::graphics::ProgramRegistry& registry);

}  // namespace zt::guest::shaders
