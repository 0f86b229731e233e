#include "game/guest/render/scene_file.h"

#include <cstring>

#include <fmt/format.h>

namespace zt::guest::render {
namespace {

uint32_t Word(const uint8_t* bytes, uint64_t at) {
  uint32_t v;
  std::memcpy(&v, bytes + at, 4);
  return __builtin_bswap32(v);
}

bool Fail(std::string* reason, std::string text) {
  if (reason != nullptr) *reason = std::move(text);
  return false;
}

// A run [first, first + count) inside a section of `total` records.
bool RunFits(uint64_t first, uint64_t count, uint64_t total) { return first <= total && count <= total - first; }

}  // namespace

bool ValidateSceneFile(const uint8_t* bytes, uint64_t size, SceneFileLayout* layout, std::string* reason) {
  if (size < sizeof(SceneFileHeader)) return Fail(reason, fmt::format("file of {} bytes has no header", size));
  const uint64_t textures = Word(bytes, 0), meshes = Word(bytes, 4), parts = Word(bytes, 8),
                 triangles = Word(bytes, 12), vertices = Word(bytes, 16), objects = Word(bytes, 20),
                 sets = Word(bytes, 28), points = Word(bytes, 32);
  SceneFileLayout l;
  uint64_t at = sizeof(SceneFileHeader);
  auto place = [&](uint32_t& field, uint64_t count, uint64_t record) {
    field = uint32_t(at);  // checked against the size below, before any use
    at += count * record;  // counts are 32-bit: no 64-bit overflow
  };
  place(l.textureNames, textures, sizeof(SceneTextureName));
  place(l.sourceVertices, vertices, sizeof(SceneSourceVertex));
  place(l.triangles, triangles, sizeof(SceneTriangle));
  place(l.meshParts, parts, sizeof(SceneMeshPart));
  place(l.meshes, meshes, sizeof(SceneMesh));
  place(l.objects, objects, sizeof(SceneObject));
  place(l.points, points, sizeof(ScenePoint));
  place(l.pointSets, sets, sizeof(ScenePointSet));
  if (at > size) return Fail(reason, fmt::format("the counts need {} bytes, the file has {}", at, size));
  l.names = uint32_t(at);

  const uint64_t names = at;
  auto name_ok = [&](uint32_t offset) {
    if (offset >= size - names) return false;
    return std::memchr(bytes + names + offset, 0, size - names - offset) != nullptr;
  };
  for (uint64_t i = 0; i < textures; ++i) {
    const uint32_t offset = Word(bytes, l.textureNames + 4 * i);
    if (!name_ok(offset)) return Fail(reason, fmt::format("texture name {} at {} is not a name", i, offset));
  }
  for (uint64_t i = 0; i < parts; ++i) {
    const uint64_t p = l.meshParts + 20 * i;
    const uint32_t first_triangle = Word(bytes, p + 4), triangle_count = Word(bytes, p + 8),
                   first_vertex = Word(bytes, p + 12), vertex_count = Word(bytes, p + 16);
    if (!RunFits(first_triangle, triangle_count, triangles)) {
      return Fail(reason, fmt::format("mesh part {}: triangles {}+{} outside {}", i, first_triangle,
                                      triangle_count, triangles));
    }
    if (!RunFits(first_vertex, vertex_count, vertices)) {
      return Fail(reason, fmt::format("mesh part {}: vertices {}+{} outside {}", i, first_vertex, vertex_count,
                                      vertices));
    }
    for (uint64_t t = first_triangle; t < uint64_t(first_triangle) + triangle_count; ++t) {
      for (int c = 0; c < 3; ++c) {
        const uint32_t corner = Word(bytes, l.triangles + 12 * t + 4 * c);
        if (corner >= vertex_count) {
          return Fail(reason, fmt::format("triangle {} of mesh part {}: corner {} not below {}", t, i, corner,
                                          vertex_count));
        }
      }
    }
  }
  for (uint64_t i = 0; i < meshes; ++i) {
    const uint32_t count = Word(bytes, l.meshes + 8 * i), first = Word(bytes, l.meshes + 8 * i + 4);
    if (!RunFits(first, count, parts)) {
      return Fail(reason, fmt::format("mesh {}: parts {}+{} outside {}", i, first, count, parts));
    }
  }
  for (uint64_t i = 0; i < objects; ++i) {
    const uint64_t o = l.objects + 76 * i;
    if (!name_ok(Word(bytes, o))) return Fail(reason, fmt::format("object {}: name is not a name", i));
    if (Word(bytes, o + 8) >= meshes) return Fail(reason, fmt::format("object {}: mesh {} outside {}", i,
                                                                        Word(bytes, o + 8), meshes));
  }
  for (uint64_t i = 0; i < sets; ++i) {
    const uint64_t s = l.pointSets + 80 * i;
    if (!name_ok(Word(bytes, s))) return Fail(reason, fmt::format("point set {}: name is not a name", i));
    const uint32_t first = Word(bytes, s + 72), count = Word(bytes, s + 76);
    if (!RunFits(first, count, points)) {
      return Fail(reason, fmt::format("point set {}: points {}+{} outside {}", i, first, count, points));
    }
  }
  if (layout != nullptr) *layout = l;
  return true;
}

}  // namespace zt::guest::render
