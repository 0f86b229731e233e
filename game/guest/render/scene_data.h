#pragma once
// The loaded city: the scene data file's image with its sections, the
// objects' kinds and order, the lights and the named paths, and the static
// geometry batched into one vertex and one index buffer with its draw
// records. Loaded once on the loading thread; the scene passes only read it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "game/guest/image_data.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

using rex::be;

// A growable array: data, capacity, size. The resize routines see the
// first two words only.
struct GrowArray {
  be<uint32_t> data;
  be<int32_t> capacity;
  be<int32_t> size;
};
static_assert(sizeof(GrowArray) == 12);

// One light per object of kind 2 or 5; also the light map's point vertex.
struct SceneLight {
  be<float> x, y, z;       // +0: world position
  be<uint32_t> colour;     // +12
  be<float> pointSize;     // +16
};
static_assert(sizeof(SceneLight) == 20);
inline constexpr uint32_t kSceneLightColour = 0xFF605030;

// A batch of (mesh part, object matrix) pairs of one texture and kind,
// alive only during the load.
struct InstanceGroup {
  GrowArray parts;              // +0: addresses of SceneMeshPart records
  GrowArray matrices;           // +12: Matrix4 copies
  be<uint32_t> triangleCount;   // +24
  be<uint32_t> vertexCount;     // +28
  be<uint32_t> firstTriangle;   // +32
  be<uint32_t> firstVertex;     // +36
  be<float> reference[3];       // +40
};
static_assert(sizeof(InstanceGroup) == 52);
static_assert(offsetof(InstanceGroup, reference) == 40);

// The vertex the scene passes draw: 20 bytes.
struct SceneVertex {
  be<float> position[3];  // +0: world space (object space for kind 0)
  be<uint32_t> normal;    // +12: x bits 0..10, y 11..21 (x 1023), z 22..31 (x 511)
  be<uint16_t> u, v;      // +16: half floats
};
static_assert(sizeof(SceneVertex) == 20);

struct SceneDraw {
  be<uint32_t> kind;           // +0
  be<float> boundsMin[4];      // +4
  be<float> boundsMax[4];      // +20
  be<uint32_t> textureIndex;   // +36
  be<uint32_t> firstTriangle;  // +40: its first index at 3 x this
  be<uint32_t> triangleCount;  // +44
};
static_assert(sizeof(SceneDraw) == 48);
static_assert(offsetof(SceneDraw, textureIndex) == 36);

inline constexpr uint32_t kKind7DrawLimit = 16;
inline constexpr uint32_t kKind89DrawLimit = 4;
inline constexpr uint32_t kPathListALimit = 24;
inline constexpr uint32_t kPathListBCLimit = 16;

struct SceneData {
  be<uint32_t> fileImage;       // +0
  be<uint32_t> names;           // +4
  be<uint32_t> textureNames;    // +8
  be<uint32_t> sourceVertices;  // +12
  be<uint32_t> triangles;       // +16
  be<uint32_t> meshParts;       // +20
  be<uint32_t> meshes;          // +24
  be<uint32_t> objects;         // +28
  be<uint32_t> points;          // +32
  be<uint32_t> pointSets;       // +36
  be<uint32_t> vertexBuffer;    // +40
  be<uint32_t> indexBuffer;     // +44
  be<uint32_t> objectKinds;     // +48
  be<uint32_t> objectOrder;     // +52
  be<uint32_t> drawCount;       // +56
  be<uint32_t> draws;           // +60
  be<uint32_t> kind7DrawCount;  // +64
  be<uint32_t> kind8DrawCount;  // +68
  be<uint32_t> kind9DrawCount;  // +72
  be<uint32_t> kind7Draws[kKind7DrawLimit];   // +76: unused entries -1
  be<uint32_t> kind8Draws[kKind89DrawLimit];  // +140
  be<uint32_t> kind9Draws[kKind89DrawLimit];  // +156
  be<uint32_t> pointSetCountA;  // +172
  be<uint32_t> pointSetCountB;  // +176
  be<uint32_t> pointSetCountC;  // +180
  be<uint32_t> pointSetsA[kPathListALimit];   // +184
  be<uint32_t> pointSetsB[kPathListBCLimit];  // +280
  be<uint32_t> pointSetsC[kPathListBCLimit];  // +344
  GrowArray lights;             // +408: SceneLight
};
static_assert(offsetof(SceneData, vertexBuffer) == 40);
static_assert(offsetof(SceneData, drawCount) == 56);
static_assert(offsetof(SceneData, kind7Draws) == 76);
static_assert(offsetof(SceneData, kind9Draws) == 156);
static_assert(offsetof(SceneData, pointSetsA) == 184);
static_assert(offsetof(SceneData, pointSetsC) == 344);
static_assert(offsetof(SceneData, lights) == 408);
static_assert(sizeof(SceneData) == 420);

inline SceneData* Scene(const rex::Memory& m) { return m.View<SceneData>(image::Read(image::kSceneDataGlobal)); }

// Reads the scene data file at `path` (a console text), lays out its
// sections, builds the texture table, the kinds, lights and paths and the
// batches. 1 when the scene is loaded; 0 (logged with the file and the
// reason) when it cannot be used, with no draws.
uint32_t LoadSceneData(rex::PPCContext& ctx, uint32_t path);

// The object kind of a name: the kind of the first keyword (kind pairs in
// try order) that the name begins with, ignoring case; 3 when none does.
struct KindKeyword {
  std::string_view text;
  uint32_t kind;
};
uint32_t SceneObjectKindOf(rex::PPCContext& ctx, uint32_t name, std::span<const KindKeyword> keywords);

// The batching of the loaded objects: groups, buffers, draws and the kind
// lists. False when a table, array or buffer cannot be had.
bool BatchSceneGeometry(rex::PPCContext& ctx);

// Row vector times matrix (16 floats, row after row, console order):
// component j = x M[0][j] + y M[1][j] + z M[2][j] + w M[3][j].
struct Vec4 {
  float x, y, z, w;
};
Vec4 TransformRow(const Vec4& p, const be<float>* m);
// The packings of the scene vertex.
uint32_t PackSceneNormal(float x, float y, float z);
uint16_t HalfFromFloat(float f);

}  // namespace zt::guest::render

