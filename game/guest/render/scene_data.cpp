/*
 * Loads the scene file into guest memory and turns its meshes and objects into one vertex buffer,
 * one index buffer and a list of draws. LoadSceneData drives the work: it validates the file
 * image, points the scene record's tables into it, then classifies and scales the objects before
 * sorting them by way of an index table. BatchSceneGeometry next gathers mesh parts into groups by
 * texture, kind and position, writes the groups' geometry and derives the draws from them. The
 * steps share the guest SceneData record and depend on this order, since later ones read the
 * kinds, transforms and group offsets that earlier ones stored.
 */
#include "game/guest/render/scene_data.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "console/crt/text_sort_math.h"
#include "console/exports.h"
#include "console/gfx/gfx.h"
#include "console/sys/files.h"
#include "console/sys/memory_status.h"
#include "console/sys/system.h"
#include "game/guest/core/file_helpers.h"
#include "game/guest/core/globals.h"
#include "game/guest/render/resource_wrappers.h"
#include "game/guest/render/scene_file.h"
#include "game/guest/render/scene_tables.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/convert.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::render {
namespace {

// Given to an object whose name begins with none of the keywords, and also the value the kind
// table starts with.
constexpr uint32_t kNoKeywordKind = 3;
// Lists per texture in the group table: list = texture * 10 + kind. A kind must stay below 10, or
// it would land in the next texture's lists.
constexpr uint32_t kKindCount = 10;
constexpr uint32_t kIndexFormat32 = 6;
// Four bytes for this many objects is exactly 2^32, so a count must be below it for the table size
// to fit 32 bits.
constexpr uint32_t kMaxKindWords = 0x40000000;
// With 12-byte list headers, 0x15555555 * 12 = 0xFFFFFFFC, the largest table whose size still fits
// 32 bits.
constexpr uint32_t kMaxLists = 0x15555555;
// Keeps the draw table's size within 32 bits for records of up to 48 bytes: 0x5555555 * 48 =
// 0xFFFFFFF0.
constexpr uint32_t kMaxDraws = 0x5555555;

uint32_t Global(const image::Address& a) { return image::Read(a); }

// The caller owns `texts` and must keep it as long as the keywords are used. The strings are all
// in place before the first keyword is formed, because growing the vector could move them.
std::vector<KindKeyword> RegistryKeywords(const rex::Memory& m, std::vector<std::string>& texts) {
  texts.clear();
  for (const image::String& k : image::kSceneKindKeywords) texts.push_back(image::Read(m, k));
  std::vector<KindKeyword> keywords;
  for (size_t i = 0; i < texts.size(); ++i) keywords.push_back({texts[i], image::kSceneKindKeywordKinds[i]});
  return keywords;
}

bool StartsWith(rex::PPCContext& ctx, uint32_t name, std::string_view keyword) {
  // The comparison runs on guest addresses, so the keyword is first placed in guest memory. Its
  // length bounds the comparison, and whatever follows the prefix in the name does not matter.
  core::GuestText text(ctx, keyword);
  return console::CrtCompareNoCaseN(ctx, name, text.address(), uint32_t(keyword.size())) == 0;
}

// A matrix of the image times diag(s, s, s, 1), written back.
void ScaleMatrix(be<float>* m, float s) {
  for (int row = 0; row < 4; ++row) {
    // Column 3 is left alone, so w is unchanged while the translation in elements 12 to 14 is
    // scaled with the rest: a translation of 10 with s = 0.5 becomes 5.
    for (int col = 0; col < 3; ++col) m[4 * row + col] = m[4 * row + col] * s;
  }
}

// Works in place on the objects in the file image, so later steps see the scaled transforms.
// Running it twice on one image would scale them twice.
void PrepareObjects(rex::PPCContext& ctx, uint32_t count) {
  rex::Memory& m = *ctx.memory;
  std::vector<std::string> texts;
  const std::vector<KindKeyword> keywords = RegistryKeywords(m, texts);
  const float s = image::Read(m, image::kSceneScale), zero = image::Read(m, image::kMeshConstantB);
  const float light_size = image::Read(m, image::kSceneLightSize);
  for (uint32_t i = 0; i < count; ++i) {
    const SceneData* scene = Scene(m);
    const uint32_t object = scene->objects + sizeof(SceneObject) * i;
    const uint32_t kind = SceneObjectKindOf(ctx, scene->names + m.View<SceneObject>(object)->nameOffset, keywords);
    m.Write<uint32_t>(Scene(m)->objectKinds + 4 * i, kind);
    SceneObject* o = m.View<SceneObject>(object);
    // Kinds 7 and up lose their translation before the scaling and so stay centred on the origin.
    if (kind >= 7) o->transform[12] = o->transform[13] = o->transform[14] = zero;
    ScaleMatrix(o->transform, s);
    // Objects of kinds 2 and 5 also add a light at their position. It is read after the scaling,
    // so lights are in the same units as the geometry.
    if (kind == 2 || kind == 5) {
      rex::StackRecord<SceneLight> light(ctx);
      o = m.View<SceneObject>(object);
      light->x = o->transform[12];
      light->y = o->transform[13];
      light->z = o->transform[14];
      light->colour = kSceneLightColour;
      light->pointSize = light_size;
      AppendSceneLight(ctx, Global(image::kSceneDataGlobal) + offsetof(SceneData, lights), light.address());
    }
  }
}

// Moves the points of each set through the set's scaled matrix in place, then files the set's
// index under at most one of three path lists by the start of its name.
void PreparePointSets(rex::PPCContext& ctx, uint32_t count) {
  rex::Memory& m = *ctx.memory;
  const float s = image::Read(m, image::kSceneScale), one = image::Read(m, image::kMeshConstantA);
  const std::string list_a = image::Read(m, image::kScenePathKeywordA);
  const std::string list_b = image::Read(m, image::kSceneKindKeywords[7]);
  const std::string list_c = image::Read(m, image::kSceneKindKeywords[6]);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t set = Scene(m)->pointSets + sizeof(ScenePointSet) * i;
    ScenePointSet* ps = m.View<ScenePointSet>(set);
    // The last point of a set with two or more is dropped, and the shorter count is written back
    // to the file image: 5 points become 4, a single point stays.
    if (ps->pointCount >= 2) ps->pointCount = ps->pointCount - 1;
    be<float> matrix[16];
    // The scale goes into a local copy, so the transform stored in the file image keeps its
    // original units.
    std::memcpy(matrix, ps->transform, sizeof(matrix));
    ScaleMatrix(matrix, s);
    for (uint32_t k = 0; k < ps->pointCount; ++k) {
      ScenePoint* p = m.View<ScenePoint>(Scene(m)->points + sizeof(ScenePoint) * (ps->firstPoint + k));
      const Vec4 w = TransformRow({p->x, p->y, p->z, one}, matrix);
      // Dividing by w brings the result back to w = 1; for a matrix whose last column is (0, 0, 0,
      // 1) the factor is simply 1.
      const float inv = one / w.w;
      p->x = w.x * inv;
      p->y = w.y * inv;
      p->z = w.z * inv;
    }
    SceneData* scene = Scene(m);
    const uint32_t name = scene->names + ps->nameOffset;
    // The limit is tested before the name, so a full list passes the set on to the next test. A
    // set that matches no list with room is filed nowhere, though its points have been moved.
    if (scene->pointSetCountA < kPathListALimit && StartsWith(ctx, name, list_a)) {
      scene = Scene(m);
      scene->pointSetsA[scene->pointSetCountA] = i;
      scene->pointSetCountA = scene->pointSetCountA + 1;
    } else if (Scene(m)->pointSetCountB < kPathListBCLimit && StartsWith(ctx, name, list_b)) {
      scene = Scene(m);
      scene->pointSetsB[scene->pointSetCountB] = i;
      scene->pointSetCountB = scene->pointSetCountB + 1;
    } else if (Scene(m)->pointSetCountC < kPathListBCLimit && StartsWith(ctx, name, list_c)) {
      scene = Scene(m);
      scene->pointSetsC[scene->pointSetCountC] = i;
      scene->pointSetCountC = scene->pointSetCountC + 1;
    }
  }
}

// `handle_var` is the guest address of the handle variable, not the handle itself. The result is
// LoadSceneData's failure value, so a caller can return it directly.
uint32_t Refuse(rex::PPCContext& ctx, uint32_t handle_var, const std::string& path, const std::string& reason) {
  console::SysCloseHandle(ctx, ctx.memory->Read<uint32_t>(handle_var));
  REX_CORE_WARN("[scene] scene data file '{}' not loaded: {}; the city stays empty", path, reason);
  return 0;
}

// The groups' arrays grow by one pair.
bool AppendPair(rex::PPCContext& ctx, uint32_t group, uint32_t part, uint32_t matrix) {
  rex::Memory& m = *ctx.memory;
  const uint32_t parts = group + offsetof(InstanceGroup, parts), matrices = group + offsetof(InstanceGroup, matrices);
  // Room is made in both arrays before either is written. A failed resize therefore leaves both
  // sizes as they were, and entry i of one still belongs to entry i of the other.
  for (uint32_t array : {parts, matrices}) {
    const GrowArray a = *m.View<GrowArray>(array);
    if (a.size == a.capacity) {
      // Capacity goes 0, 1, 3, 7, 15 and so on. The sum is done in 64 bits so that it can be
      // checked before it is narrowed to the signed 32-bit capacity.
      const int64_t grown = int64_t(a.capacity) * 2 + 1;
      if (grown > std::numeric_limits<int32_t>::max()) return false;
      const uint32_t ok = array == parts ? ResizeArray4(ctx, array, int32_t(grown), a.size)
                                         : ResizeArrayOf(ctx, array, int32_t(grown), a.size, kMatrixBytes);
      if (ok == 0) return false;
    }
  }
  GrowArray* p = m.View<GrowArray>(parts);
  m.Write<uint32_t>(p->data + 4 * uint32_t(p->size), part);
  p->size = p->size + 1;
  GrowArray* mx = m.View<GrowArray>(matrices);
  std::memmove(m.Translate(mx->data + kMatrixBytes * uint32_t(mx->size), kMatrixBytes),
               m.Translate(matrix, kMatrixBytes), kMatrixBytes);
  mx->size = mx->size + 1;
  return true;
}

// Groups every drawn part of the ordered objects into the table's lists.
bool GroupParts(rex::PPCContext& ctx, uint32_t table, uint64_t& vertex_total, uint64_t& triangle_total) {
  rex::Memory& m = *ctx.memory;
  const SceneData scene = *Scene(m);
  // The counts are read by byte offset in the file header: objects at 20, textures at 0.
  const uint32_t object_count = m.Read<uint32_t>(scene.fileImage + 20);
  const int32_t texture_count = int32_t(m.Read<uint32_t>(scene.fileImage));
  const float r = image::Read(m, image::kSceneReferenceScale), threshold = image::Read(m, image::kSceneJoinThreshold);
  const float one = image::Read(m, image::kMeshConstantA);
  for (uint32_t n = 0; n < object_count; ++n) {
    const uint32_t o = m.Read<uint32_t>(scene.objectOrder + 4 * n);
    const uint32_t kind = m.Read<uint32_t>(scene.objectKinds + 4 * o);
    const uint32_t object = scene.objects + sizeof(SceneObject) * o;
    const uint32_t matrix = object + offsetof(SceneObject, transform);
    const SceneMesh mesh = *m.View<SceneMesh>(scene.meshes + sizeof(SceneMesh) * m.View<SceneObject>(object)->meshIndex);
    for (uint32_t k = 0; k < mesh.partCount; ++k) {
      const uint32_t part = scene.meshParts + sizeof(SceneMeshPart) * (mesh.firstPart + k);
      const SceneMeshPart p = *m.View<SceneMeshPart>(part);
      // A part whose texture index is negative or past the end is not drawn. The test also keeps
      // the list index below inside the table.
      if (p.textureIndex < 0 || p.textureIndex >= texture_count) continue;
      // Texture 2 with kind 7 gives list 10 * 2 + 7 = 27; WriteDraws takes the number apart again
      // the same way.
      const uint32_t list = table + sizeof(GrowArray) * (kKindCount * uint32_t(int32_t(p.textureIndex)) + kind);
      rex::StackRecord<be<float>[3]> centroid(ctx);
      ComputePartCentroid(ctx, centroid.address(), part);
      const be<float>* mc = *centroid.get();
      // The centroid is in mesh space, so it goes through the object's matrix first. Two objects
      // that share a mesh can thus end up in different groups.
      const Vec4 w = TransformRow({mc[0], mc[1], mc[2], one}, m.View<be<float>>(matrix));
      const float c[3] = {r * w.x, r * w.y, r * w.z};
      const GrowArray l = *m.View<GrowArray>(list);
      bool joined = false;
      for (int32_t g = 0; g < l.size && !joined; ++g) {
        const uint32_t group = l.data + sizeof(InstanceGroup) * uint32_t(g);
        const InstanceGroup* gr = m.View<InstanceGroup>(group);
        const float dot = c[0] * gr->reference[0] + c[1] * gr->reference[1] + c[2] * gr->reference[2];
        // The part joins the first group in list order whose dot product with its scaled centroid
        // is below the threshold. The negated test makes a NaN fail, so such a part starts a group
        // of its own.
        if (!(dot < threshold)) continue;
        if (!AppendPair(ctx, group, part, matrix)) return false;
        // The group is viewed anew after the append, which may have resized its arrays.
        InstanceGroup* j = m.View<InstanceGroup>(group);
        j->triangleCount = j->triangleCount + p.triangleCount;
        j->vertexCount = j->vertexCount + p.vertexCount;
        joined = true;
      }
      if (!joined) {
        rex::StackRecord<InstanceGroup> fresh(ctx);
        const bool ok = AppendPair(ctx, fresh.address(), part, matrix);
        fresh->triangleCount = p.triangleCount;
        fresh->vertexCount = p.vertexCount;
        // The reference is the scaled centroid of the group's first part and does not move when
        // others join, so the grouping depends on the order of the objects.
        for (int i = 0; i < 3; ++i) fresh->reference[i] = c[i];
        // A group that could not be listed whole refuses the load.
        const bool listed = ok && PushBackInstanceGroup(ctx, list, fresh.address());
        // The stack copy is destroyed on success and failure alike, before the result is acted on.
        DestroyInstanceGroup(ctx, fresh.address());
        if (!listed) return false;
      }
      // Totals count placed parts, not file contents: a 100-vertex part used by three objects adds
      // 300. They size the buffers, so they must match what WriteGeometry writes.
      vertex_total += p.vertexCount;
      triangle_total += p.triangleCount;
    }
  }
  return true;
}

void WriteGeometry(rex::PPCContext& ctx, uint32_t table, uint32_t lists, uint32_t indices, uint32_t vertices) {
  rex::Memory& m = *ctx.memory;
  const SceneData scene = *Scene(m);
  const float one = image::Read(m, image::kMeshConstantA), zero = image::Read(m, image::kMeshConstantB);
  // `t` and `n` count triangles and vertices over the whole buffers and are not reset between
  // groups, so a group occupies one unbroken run in each.
  uint32_t t = 0, n = 0;
  for (uint32_t b = 0; b < lists; ++b) {
    const uint32_t kind = b % kKindCount;
    const GrowArray l = *m.View<GrowArray>(table + sizeof(GrowArray) * b);
    for (int32_t gi = 0; gi < l.size; ++gi) {
      const uint32_t group = l.data + sizeof(InstanceGroup) * uint32_t(gi);
      InstanceGroup* g = m.View<InstanceGroup>(group);
      // The starting offsets are stored in the group itself, where WriteDraws picks up the first
      // triangle.
      g->firstTriangle = t;
      g->firstVertex = n;
      const InstanceGroup gv = *g;
      for (int32_t i = 0; i < gv.parts.size; ++i) {
        const SceneMeshPart p = *m.View<SceneMeshPart>(m.Read<uint32_t>(gv.parts.data + 4 * uint32_t(i)));
        const be<float>* matrix = m.View<be<float>>(gv.matrices.data + kMatrixBytes * uint32_t(i));
        for (uint32_t k = 0; k < p.triangleCount; ++k, ++t) {
          const SceneTriangle* tri = m.View<SceneTriangle>(scene.triangles + sizeof(SceneTriangle) * (p.firstTriangle + k));
          // A triangle's indices count from its part's first vertex, so adding `n` makes them
          // absolute: with n = 100, (0, 1, 2) becomes (100, 101, 102). `n` must not advance until
          // the part's triangles are done.
          for (int c = 0; c < 3; ++c) m.Write<uint32_t>(indices + 4 * (3 * t + c), tri->vertex[c] + n);
        }
        for (uint32_t k = 0; k < p.vertexCount; ++k, ++n) {
          const SceneSourceVertex sv =
              *m.View<SceneSourceVertex>(scene.sourceVertices + sizeof(SceneSourceVertex) * (p.firstVertex + k));
          Vec4 pos{sv.position[0], sv.position[1], sv.position[2], one};
          // With w = 0 the matrix's translation has no effect on the normal.
          Vec4 nor{sv.normal[0], sv.normal[1], sv.normal[2], zero};
          // Kind 0 keeps its source coordinates; its object matrix served just for the grouping.
          if (kind != 0) {
            pos = TransformRow(pos, matrix);
            nor = TransformRow(nor, matrix);
          }
          SceneVertex* out = m.View<SceneVertex>(vertices + sizeof(SceneVertex) * n);
          out->position[0] = pos.x;
          out->position[1] = pos.y;
          out->position[2] = pos.z;
          out->normal = PackSceneNormal(nor.x, nor.y, nor.z);
          out->u = HalfFromFloat(sv.u);
          out->v = HalfFromFloat(sv.v);
        }
      }
    }
  }
}

// Counts the groups that have triangles, allocates exactly that many records, then fills them.
// Both passes must skip the same groups, or the records would not match the allocation.
bool WriteDraws(rex::PPCContext& ctx, uint32_t table, uint32_t lists) {
  rex::Memory& m = *ctx.memory;
  uint64_t count = 0;
  for (uint32_t b = 0; b < lists; ++b) {
    const GrowArray l = *m.View<GrowArray>(table + sizeof(GrowArray) * b);
    for (int32_t g = 0; g < l.size; ++g) count += m.View<InstanceGroup>(l.data + sizeof(InstanceGroup) * uint32_t(g))->triangleCount > 0;
  }
  if (count > kMaxDraws) return false;
  const uint32_t draws = m.heap().Allocate(uint32_t(count * sizeof(SceneDraw)));
  if (draws == 0) return false;
  SceneData* s = Scene(m);
  s->draws = draws;
  s->drawCount = uint32_t(count);
  s->kind7DrawCount = s->kind8DrawCount = s->kind9DrawCount = 0;
  uint32_t d = 0;
  for (uint32_t b = 0; b < lists; ++b) {
    const GrowArray l = *m.View<GrowArray>(table + sizeof(GrowArray) * b);
    for (int32_t gi = 0; gi < l.size; ++gi) {
      const uint32_t group = l.data + sizeof(InstanceGroup) * uint32_t(gi);
      const InstanceGroup* g = m.View<InstanceGroup>(group);
      if (g->triangleCount == 0) continue;
      const uint32_t record = draws + sizeof(SceneDraw) * d;
      SceneDraw* draw = m.View<SceneDraw>(record);
      // The inverse of the list number: b = 27 gives kind 7 and texture 2.
      draw->kind = b % kKindCount;
      draw->textureIndex = b / kKindCount;
      draw->firstTriangle = g->firstTriangle;
      draw->triangleCount = g->triangleCount;
      s = Scene(m);
      const uint32_t kind = b % kKindCount;
      // Draws of kinds 7, 8 and 9 are also listed by index. Past a list's limit a draw still gets
      // its record but no entry in the list.
      if (kind == 7 && s->kind7DrawCount < kKind7DrawLimit) {
        s->kind7Draws[s->kind7DrawCount] = d;
        s->kind7DrawCount = s->kind7DrawCount + 1;
      } else if (kind == 8 && s->kind8DrawCount < kKind89DrawLimit) {
        s->kind8Draws[s->kind8DrawCount] = d;
        s->kind8DrawCount = s->kind8DrawCount + 1;
      } else if (kind == 9 && s->kind9DrawCount < kKind89DrawLimit) {
        s->kind9Draws[s->kind9DrawCount] = d;
        s->kind9DrawCount = s->kind9DrawCount + 1;
      }
      ComputeGroupBounds(ctx, record, group);
      ++d;
    }
  }
  return true;
}

}  // namespace

// Multiplies a row vector by a row-major matrix, so the translation sits in elements 12 to 14 and
// is weighted by p.w. The fused steps round once each, and reordering them can change the last
// bits of the result.
Vec4 TransformRow(const Vec4& p, const be<float>* m) {
  float out[4];
  for (int j = 0; j < 4; ++j) {
    float r = p.x * float(m[j]);
    r = std::fma(p.y, float(m[4 + j]), r);
    r = std::fma(p.z, float(m[8 + j]), r);
    out[j] = std::fma(p.w, float(m[12 + j]), r);
  }
  return {out[0], out[1], out[2], out[3]};
}

// Packs signed fields of 11, 11 and 10 bits, with x lowest and z highest. The normal (0, 0, 1)
// gives 511 << 22 = 0x7FC00000.
uint32_t PackSceneNormal(float x, float y, float z) {
  // Rounded to the nearest integer (ties to even) and held to the field's
  // range, so an over-long normal keeps its sign instead of wrapping.
  auto field = [](float v, float scale, int32_t lo, int32_t hi, int bits) {
    const int32_t n = std::clamp(rex::SaturateToInt32(std::nearbyint(double(v * scale))), lo, hi);
    // The mask keeps the low bits of the two's complement value, so a negative field does not
    // spill into its neighbours: -1023 in 11 bits is 0x401.
    return uint32_t(n) & ((1u << bits) - 1);
  };
  return field(x, 1023.0f, -1024, 1023, 11) | (field(y, 1023.0f, -1024, 1023, 11) << 11) |
         (field(z, 511.0f, -512, 511, 10) << 22);
}

// Drops the low 13 mantissa bits without rounding. NaN, infinity and magnitudes above 65504 all
// become 0x7FFF with the input's sign.
uint16_t HalfFromFloat(float f) {
  const uint32_t bits = std::bit_cast<uint32_t>(f);
  const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
  const uint32_t e = (bits >> 23) & 0xFF, mantissa = (bits >> 13) & 0x3FF;
  if (std::isnan(f) || std::isinf(f) || std::fabs(f) > 65504.0f) return sign | 0x7FFF;
  // The exponent bias changes from 127 to 15, a difference of 112: 1.0 has exponent 127, which
  // becomes 15 and gives 0x3C00.
  if (e >= 113) return uint16_t(sign | ((e - 112) << 10) | mantissa);
  // Values too small for a normal half become denormal, with the implicit leading 1 written out
  // and shifted: 2^-15 has exponent 112 and gives 0x400 >> 1 = 0x200. The lower bound of 82 holds
  // the shift to 31, since 32 would be undefined.
  if (e >= 82) return uint16_t(sign | ((0x400 | mantissa) >> (113 - e)));
  return sign;
}

uint32_t SceneObjectKindOf(rex::PPCContext& ctx, uint32_t name, std::span<const KindKeyword> keywords) {
  // The first match wins, so where one keyword begins another, the longer one has to come earlier
  // in the table.
  for (const KindKeyword& k : keywords) {
    if (StartsWith(ctx, name, k.text)) return k.kind;
  }
  return kNoKeywordKind;
}

bool BatchSceneGeometry(rex::PPCContext& ctx) {
  rex::Memory& m = *ctx.memory;
  const uint32_t texture_count = m.Read<uint32_t>(Scene(m)->fileImage);
  const uint64_t lists = uint64_t(texture_count) * kKindCount;
  if (lists > kMaxLists) return false;
  const uint32_t table = m.heap().AllocateArray(uint32_t(lists), sizeof(GrowArray));
  if (table == 0) return false;
  // Zeroed headers are empty lists, which GroupParts can grow from capacity 0.
  m.Fill(table, 0, uint32_t(lists * sizeof(GrowArray)));
  uint64_t vertex_total = 0, triangle_total = 0;
  bool ok = GroupParts(ctx, table, vertex_total, triangle_total);
  // Buffer sizes in 64 bits: a total that does not fit 32 bits fails.
  const uint64_t index_bytes = 12 * triangle_total, vertex_bytes = 20 * vertex_total;
  ok = ok && index_bytes <= std::numeric_limits<uint32_t>::max() && vertex_bytes <= std::numeric_limits<uint32_t>::max();
  uint32_t indices = 0, vertices = 0;
  if (ok) {
    Scene(m)->indexBuffer = CreateSceneIndexBuffer(ctx, uint32_t(index_bytes), kIndexFormat32);
    ok = Scene(m)->indexBuffer != 0;
  }
  if (ok) {
    Scene(m)->vertexBuffer = CreateSceneVertexBuffer(ctx, uint32_t(vertex_bytes));
    ok = Scene(m)->vertexBuffer != 0;
  }
  if (ok) {
    indices = console::GfxLockBufferB(ctx, Scene(m)->indexBuffer, 0, 0, 0);
    vertices = console::GfxLockBufferRange(ctx, Scene(m)->vertexBuffer, 0, 0, 0);
    // A lock address of 0 is accepted just for a buffer of no bytes, where nothing is written.
    ok = (indices != 0 || index_bytes == 0) && (vertices != 0 || vertex_bytes == 0);
    if (ok) WriteGeometry(ctx, table, uint32_t(lists), indices, vertices);
    // The buffers are complete: unlocked for the drawing thread.
    console::GfxUnlockResource(ctx, Scene(m)->indexBuffer);
    console::GfxUnlockResource(ctx, Scene(m)->vertexBuffer);
  }
  // Draws come after the geometry because WriteGeometry sets the first triangle that they copy.
  ok = ok && WriteDraws(ctx, table, uint32_t(lists));
  // The group table is scratch data and is released on success and failure alike; the returns
  // above it happen before there is a table.
  DeleteGroupVectors(ctx, table);
  return ok;
}

// Returns 1 once the scene is complete and 0 through Refuse otherwise. The file handle stays open
// until the end, so Refuse can close it at whichever step the load stops.
uint32_t LoadSceneData(rex::PPCContext& ctx, uint32_t path) {
  rex::Memory& m = *ctx.memory;
  // A host copy of the path, kept for the log messages.
  const std::string path_text = m.ReadCString(path);
  ResetSceneData(ctx);
  rex::StackRecord<be<uint32_t>> handle(ctx);
  *handle.get() = core::kNoFile;
  core::OpenFileOrFail(ctx, handle.address(), path, false);
  // Through the table, as the game calls the platform.
  const uint32_t size = rex::Call<uint32_t, uint32_t, uint32_t>(ctx, console::addr::kSysGetFileSize, *handle.get(), 0);
  // The open's own result is not looked at; a size of 0xFFFFFFFF is what turns the load down.
  if (size == 0xFFFFFFFF) return Refuse(ctx, handle.address(), path_text, "its size cannot be had");
  const uint32_t file = m.heap().Allocate(size);
  if (file == 0) return Refuse(ctx, handle.address(), path_text, fmt::format("no memory for {} bytes", size));
  m.Write<uint32_t>(Global(image::kSceneFileImageGlobal), file);
  Scene(m)->fileImage = file;
  if (!core::ReadFileOrFail(ctx, handle.address(), file, size)) {
    return Refuse(ctx, handle.address(), path_text, "fewer bytes were read than the file's size");
  }
  SceneFileLayout layout;
  std::string reason;
  // The translated range is at least one byte, so an empty file also reaches the validator, which
  // is told the true size of 0.
  if (!ValidateSceneFile(m.Translate(file, std::max(size, 1u)), size, &layout, &reason)) {
    return Refuse(ctx, handle.address(), path_text, reason);
  }
  SceneData* s = Scene(m);
  // The layout holds offsets from the start of the file, turned here into guest addresses. The
  // tables are used where they lie, so the file image must live as long as the scene does.
  s->textureNames = file + layout.textureNames;
  s->sourceVertices = file + layout.sourceVertices;
  s->triangles = file + layout.triangles;
  s->meshParts = file + layout.meshParts;
  s->meshes = file + layout.meshes;
  s->objects = file + layout.objects;
  s->points = file + layout.points;
  s->pointSets = file + layout.pointSets;
  s->names = file + layout.names;

  LoadSceneTextures(ctx);

  const uint32_t objects = m.Read<uint32_t>(file + offsetof(SceneFileHeader, objectCount));
  if (objects >= kMaxKindWords) return Refuse(ctx, handle.address(), path_text, "too many objects");
  const uint32_t kinds = m.heap().Allocate(4 * objects);
  if (kinds == 0) return Refuse(ctx, handle.address(), path_text, "no memory for the object kinds");
  Scene(m)->objectKinds = kinds;
  for (uint32_t i = 0; i < objects; ++i) m.Write<uint32_t>(kinds + 4 * i, kNoKeywordKind);
  // Must precede the sort, which needs the kinds, and the batching, which needs the scaled
  // transforms.
  PrepareObjects(ctx, objects);
  PreparePointSets(ctx, m.Read<uint32_t>(file + offsetof(SceneFileHeader, pointSetCount)));

  const uint32_t order = m.heap().Allocate(4 * objects);
  if (order == 0) return Refuse(ctx, handle.address(), path_text, "no memory for the object order");
  Scene(m)->objectOrder = order;
  // The order starts as 0, 1, 2 and so on. Sorting these indices leaves the objects in place, so
  // the kind table still matches them by index.
  for (uint32_t i = 0; i < objects; ++i) m.Write<uint32_t>(order + 4 * i, i);
  console::CrtQsort(ctx, order, objects, 4, image::Read(image::kCompareObjectKindsEntry));

  if (!BatchSceneGeometry(ctx)) {
    return Refuse(ctx, handle.address(), path_text, "its geometry tables or buffers cannot be had");
  }
  {
    rex::StackRecord<console::SysMemoryStatus> status(ctx);
    console::SysGlobalMemoryStatus(ctx, status.address());
    // A shift by 20 turns bytes into mebibytes: 536870912 becomes 512.
    core::DebugPrint(ctx, image::kSceneMemoryReport, uint32_t(status->availablePhysical >> 20),
                     uint32_t(status->totalPhysical >> 20));
  }
  console::SysCloseHandle(ctx, *handle.get());
  s = Scene(m);
  REX_CORE_INFO("[scene] scene data file '{}' loaded: {} draws, {} lights, {} paths", path_text,
                uint32_t(s->drawCount), int32_t(s->lights.size),
                s->pointSetCountA + s->pointSetCountB + s->pointSetCountC);
  return 1;
}

}  // namespace zt::guest::render
