#pragma once
// Writes scene data files: the header's nine counts, the eight sections of
// big-endian records and the name strings, each name once, in the order
// the records first use them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zt::tools {

using SceneMatrix = std::array<float, 16>;  // row after row; row 3 the translation
inline constexpr SceneMatrix kSceneIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// The identity with a translation.
SceneMatrix SceneTranslation(float x, float y, float z);

struct SceneFileSpec {
  struct Vertex {
    std::array<float, 3> position{};
    std::array<float, 3> normal{0, 1, 0};
    float u = 0, v = 0;
  };
  struct Part {
    int32_t texture = 0;
    uint32_t firstTriangle = 0, triangleCount = 0, firstVertex = 0, vertexCount = 0;
  };
  struct Mesh {
    uint32_t partCount = 0, firstPart = 0;
  };
  struct Object {
    std::string name;
    uint32_t mesh = 0;
    SceneMatrix transform = kSceneIdentity;
  };
  struct PointSet {
    std::string name;
    SceneMatrix transform = kSceneIdentity;
    uint32_t firstPoint = 0, pointCount = 0;
  };
  std::vector<std::string> textures;
  std::vector<Vertex> vertices;
  std::vector<std::array<uint32_t, 3>> triangles;
  std::vector<Part> parts;
  std::vector<Mesh> meshes;
  std::vector<Object> objects;
  std::vector<std::array<float, 3>> points;
  std::vector<PointSet> pointSets;
  uint32_t reservedCount = 0;

  // Appends a mesh of one part per texture given: each part a quad (two
  // triangles) of `size` lying in the x-z plane at height y, facing up.
  // Gives the mesh's index.
  uint32_t AddQuadMesh(const std::vector<int32_t>& part_textures, float size, float y = 0);
};

std::vector<uint8_t> WriteSceneFile(const SceneFileSpec& spec);

}  // namespace zt::tools
