#include "game/guest/render/scene_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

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

// The largest of a run of values, any run in steps bounded by a constant:
// the values in blocks of kBlock, a table of the blocks' maxima over every
// power-of-two span, and the ends of a run read value by value. Built in
// steps linear in the values, so the check of parts that overlap costs no
// more than the parts and triangles themselves.
class RunMaxima {
 public:
  explicit RunMaxima(std::vector<uint32_t> values) : values_(std::move(values)) {
    const size_t blocks = (values_.size() + kBlock - 1) / kBlock;
    std::vector<uint32_t> level(blocks, 0);
    for (size_t i = 0; i < values_.size(); ++i) level[i / kBlock] = std::max(level[i / kBlock], values_[i]);
    spans_.push_back(std::move(level));
    for (size_t width = 2; width <= blocks; width *= 2) {
      const std::vector<uint32_t>& below = spans_.back();
      std::vector<uint32_t> next(blocks - width + 1);
      for (size_t j = 0; j < next.size(); ++j) next[j] = std::max(below[j], below[j + width / 2]);
      spans_.push_back(std::move(next));
    }
  }
  // The largest value of [first, end); first < end.
  uint32_t Max(uint64_t first, uint64_t end, uint64_t* steps) const {
    const uint64_t first_block = first / kBlock, last_block = (end - 1) / kBlock;
    uint32_t most = 0;
    auto scan = [&](uint64_t from, uint64_t to) {
      for (uint64_t i = from; i < to; ++i) most = std::max(most, values_[i]);
      *steps += to - from;
    };
    if (first_block == last_block) {
      scan(first, end);
      return most;
    }
    scan(first, (first_block + 1) * kBlock);
    scan(last_block * kBlock, end);
    if (first_block + 1 < last_block) {
      const uint64_t a = first_block + 1, count = last_block - a;
      const unsigned k = unsigned(std::bit_width(count) - 1);
      most = std::max({most, spans_[k][a], spans_[k][last_block - (uint64_t(1) << k)]});
      *steps += 2;
    }
    return most;
  }

 private:
  static constexpr uint64_t kBlock = 32;
  std::vector<uint32_t> values_;
  std::vector<std::vector<uint32_t>> spans_;  // [k][j]: blocks j .. j + 2^k - 1
};

}  // namespace

bool ValidateSceneFile(const uint8_t* bytes, uint64_t size, SceneFileLayout* layout, std::string* reason,
                       uint64_t* steps) {
  uint64_t own_steps = 0;
  if (steps == nullptr) steps = &own_steps;
  *steps = 0;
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

  // A name ends inside the area when a zero follows its start: when it
  // starts at or before the area's last zero.
  const uint64_t names = at;
  uint64_t names_end = 0;  // one past the last zero; 0 without one
  for (uint64_t i = size; i > names; --i) {
    if (bytes[i - 1] == 0) {
      names_end = i - names;
      break;
    }
  }
  *steps += (size - names - names_end + 3) / 4;
  auto name_ok = [&](uint32_t offset) { return offset < names_end; };
  *steps += textures + 19 * objects + 20 * sets;
  for (uint64_t i = 0; i < textures; ++i) {
    const uint32_t offset = Word(bytes, l.textureNames + 4 * i);
    if (!name_ok(offset)) return Fail(reason, fmt::format("texture name {} at {} is not a name", i, offset));
  }
  // Every triangle's largest corner, read once; a part then asks only for
  // the largest of its run, however many parts share the triangles.
  std::vector<uint32_t> largest(triangles);
  for (uint64_t t = 0; t < triangles; ++t) {
    const uint64_t at_t = l.triangles + 12 * t;
    largest[t] = std::max({Word(bytes, at_t), Word(bytes, at_t + 4), Word(bytes, at_t + 8)});
  }
  *steps += 3 * triangles;
  const RunMaxima corners(std::move(largest));
  *steps += 5 * parts;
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
    const uint64_t end = uint64_t(first_triangle) + triangle_count;
    if (triangle_count == 0 || corners.Max(first_triangle, end, steps) < vertex_count) continue;
    // The first corner of the run that fails, for the reason (once: the
    // check ends here).
    for (uint64_t t = first_triangle; t < end; ++t) {
      for (int c = 0; c < 3; ++c) {
        const uint32_t corner = Word(bytes, l.triangles + 12 * t + 4 * c);
        if (corner >= vertex_count) {
          return Fail(reason, fmt::format("triangle {} of mesh part {}: corner {} not below {}", t, i, corner,
                                          vertex_count));
        }
      }
    }
  }
  *steps += 2 * meshes;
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
