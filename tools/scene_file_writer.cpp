/*
 * Serializes a scene held in memory. The caller fills the spec's lists by hand or through
 * AddQuadMesh, and WriteSceneFile then makes one pass over them. Records refer to each other by
 * list index and to names by byte offset into a string area, which is collected during that pass
 * and appended at the end. Indices and counts are written as given, so the caller must keep them
 * in step with the lists.
 */
#include "tools/scene_file_writer.h"

#include <bit>
#include <map>

namespace zt::tools {
namespace {

class Out {
 public:
  void Word(uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(v >> s));
  }
  void Float(float f) { Word(std::bit_cast<uint32_t>(f)); }
  void Matrix(const SceneMatrix& m) {
    for (float f : m) Float(f);
  }
  std::vector<uint8_t> bytes;
};

// Offsets count from the start of the area, not of the file. Adding "sky" gives 0, "road" then
// gives 4 (three letters and the closing zero), and "sky" again gives 0 without growing the area.
class Names {
 public:
  uint32_t Offset(const std::string& name) {
    auto [it, fresh] = offsets_.try_emplace(name, uint32_t(area.size()));
    if (fresh) {
      area.insert(area.end(), name.begin(), name.end());
      area.push_back(0);
    }
    return it->second;
  }
  std::vector<uint8_t> area;

 private:
  std::map<std::string, uint32_t> offsets_;
};

}  // namespace

SceneMatrix SceneTranslation(float x, float y, float z) {
  SceneMatrix m = kSceneIdentity;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

uint32_t SceneFileSpec::AddQuadMesh(const std::vector<int32_t>& part_textures, float size, float y) {
  const uint32_t first_part = uint32_t(parts.size());
  for (int32_t texture : part_textures) {
    Part p;
    p.texture = texture;
    // Both starts are taken before this part's data is appended. In an empty spec the second quad
    // gets firstVertex 4 and firstTriangle 2.
    p.firstVertex = uint32_t(vertices.size());
    p.vertexCount = 4;
    p.firstTriangle = uint32_t(triangles.size());
    p.triangleCount = 2;
    const float h = size / 2;
    const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (int i = 0; i < 4; ++i) {
      Vertex v;
      v.position = {corners[i][0], y, corners[i][1]};
      v.normal = {0, 1, 0};
      v.u = i == 1 || i == 2 ? 1.0f : 0.0f;
      v.v = i >= 2 ? 1.0f : 0.0f;
      vertices.push_back(v);
    }
    // Seen from above, counter-clockwise in x-z with y up.
    triangles.push_back({0, 2, 1});
    // Corner numbers count within the part, so each quad stores the same two triangles wherever
    // its vertices lie in the list.
    triangles.push_back({0, 3, 2});
    parts.push_back(p);
  }
  meshes.push_back({uint32_t(part_textures.size()), first_part});
  return uint32_t(meshes.size() - 1);
}

std::vector<uint8_t> WriteSceneFile(const SceneFileSpec& spec) {
  Names names;
  Out out;
  out.Word(uint32_t(spec.textures.size()));
  out.Word(uint32_t(spec.meshes.size()));
  out.Word(uint32_t(spec.parts.size()));
  out.Word(uint32_t(spec.triangles.size()));
  out.Word(uint32_t(spec.vertices.size()));
  out.Word(uint32_t(spec.objects.size()));
  out.Word(spec.reservedCount);
  out.Word(uint32_t(spec.pointSets.size()));
  out.Word(uint32_t(spec.points.size()));
  for (const std::string& t : spec.textures) out.Word(names.Offset(t));
  for (const auto& v : spec.vertices) {
    for (float f : v.position) out.Float(f);
    for (float f : v.normal) out.Float(f);
    out.Float(v.u);
    out.Float(v.v);
  }
  for (const auto& t : spec.triangles) {
    for (uint32_t c : t) out.Word(c);
  }
  for (const auto& p : spec.parts) {
    // A negative texture index keeps its bits: -1 is written as FFFFFFFF.
    out.Word(uint32_t(p.texture));
    out.Word(p.firstTriangle);
    out.Word(p.triangleCount);
    out.Word(p.firstVertex);
    out.Word(p.vertexCount);
  }
  for (const auto& m : spec.meshes) {
    out.Word(m.partCount);
    out.Word(m.firstPart);
  }
  for (const auto& o : spec.objects) {
    out.Word(names.Offset(o.name));
    out.Word(0);
    out.Word(o.mesh);
    out.Matrix(o.transform);
  }
  // Points precede the point sets here, although the header gives the two counts the other way
  // round.
  for (const auto& p : spec.points) {
    for (float f : p) out.Float(f);
  }
  for (const auto& s : spec.pointSets) {
    out.Word(names.Offset(s.name));
    out.Word(0);
    out.Matrix(s.transform);
    out.Word(s.firstPoint);
    out.Word(s.pointCount);
  }
  // The area is complete only now, after the last Offset call.
  out.bytes.insert(out.bytes.end(), names.area.begin(), names.area.end());
  return out.bytes;
}

}  // namespace zt::tools
