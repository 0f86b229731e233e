#pragma once
// The scene data file: a header of nine counts, eight packed sections of
// big-endian records, then the name strings. The loader keeps the file
// image and reads the records in place; before it reads anything it checks
// that every count, index, run and name lies inside the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/rex/memory/be.h"

namespace zt::guest::render {

using rex::be;

struct SceneFileHeader {
  be<uint32_t> textureNameCount;   // +0: section 1
  be<uint32_t> meshCount;          // +4: section 5
  be<uint32_t> meshPartCount;      // +8: section 4
  be<uint32_t> triangleCount;      // +12: section 3
  be<uint32_t> sourceVertexCount;  // +16: section 2
  be<uint32_t> objectCount;        // +20: section 6
  be<uint32_t> reservedCount;      // +24: lays out nothing
  be<uint32_t> pointSetCount;      // +28: section 8
  be<uint32_t> pointCount;         // +32: section 7
};
static_assert(sizeof(SceneFileHeader) == 36);
static_assert(offsetof(SceneFileHeader, objectCount) == 20);
static_assert(offsetof(SceneFileHeader, pointCount) == 32);

struct SceneTextureName {
  be<uint32_t> nameOffset;  // into the string area
};
static_assert(sizeof(SceneTextureName) == 4);

struct SceneSourceVertex {
  be<float> position[3];  // +0: object space
  be<float> normal[3];    // +12
  be<float> u;            // +24
  be<float> v;            // +28
};
static_assert(sizeof(SceneSourceVertex) == 32);
static_assert(offsetof(SceneSourceVertex, u) == 24);

// Corners relative to the owning part's first vertex.
struct SceneTriangle {
  be<uint32_t> vertex[3];
};
static_assert(sizeof(SceneTriangle) == 12);

struct SceneMeshPart {
  be<int32_t> textureIndex;    // +0: negative or not below the name count: not drawn
  be<uint32_t> firstTriangle;  // +4
  be<uint32_t> triangleCount;  // +8
  be<uint32_t> firstVertex;    // +12
  be<uint32_t> vertexCount;    // +16
};
static_assert(sizeof(SceneMeshPart) == 20);
static_assert(offsetof(SceneMeshPart, vertexCount) == 16);

struct SceneMesh {
  be<uint32_t> partCount;  // +0
  be<uint32_t> firstPart;  // +4
};
static_assert(sizeof(SceneMesh) == 8);

struct SceneObject {
  be<uint32_t> nameOffset;  // +0
  be<uint32_t> reserved;    // +4
  be<uint32_t> meshIndex;   // +8
  be<float> transform[16];  // +12: row after row; row 3 the translation
};
static_assert(sizeof(SceneObject) == 76);
static_assert(offsetof(SceneObject, transform) == 12);

struct ScenePoint {
  be<float> x, y, z;
};
static_assert(sizeof(ScenePoint) == 12);

struct ScenePointSet {
  be<uint32_t> nameOffset;  // +0
  be<uint32_t> reserved;    // +4
  be<float> transform[16];  // +8
  be<uint32_t> firstPoint;  // +72
  be<uint32_t> pointCount;  // +76
};
static_assert(sizeof(ScenePointSet) == 80);
static_assert(offsetof(ScenePointSet, firstPoint) == 72);

// Byte offsets of the sections from the start of the file.
struct SceneFileLayout {
  uint32_t textureNames = 0;
  uint32_t sourceVertices = 0;
  uint32_t triangles = 0;
  uint32_t meshParts = 0;
  uint32_t meshes = 0;
  uint32_t objects = 0;
  uint32_t points = 0;
  uint32_t pointSets = 0;
  uint32_t names = 0;  // the string area, to the end of the file
};

// Checks a whole file image: the sections fit the file (in 64-bit
// arithmetic), every mesh's parts, part's triangles and vertices, object's
// mesh and set's points lie in their sections, every triangle's corners
// lie below its part's vertex count, and every name starts in the string
// area with its zero before the end. True with the layout; false with the
// reason. A part's texture index is not checked: one out of range is not
// drawn. `steps`, when given, counts the words the check read or looked
// up: it grows with the file, not with how its records overlap.
bool ValidateSceneFile(const uint8_t* bytes, uint64_t size, SceneFileLayout* layout, std::string* reason,
                       uint64_t* steps = nullptr);

}  // namespace zt::guest::render
