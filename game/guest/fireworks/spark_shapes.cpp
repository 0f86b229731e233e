/*
 * Builds the spark shapes and computes the start offset, velocity and acceleration that a shape
 * gives a new spark. An Init function writes the shape's class table address and parameters; slot
 * 1 of that table leads to the generator, which writes all three vectors to the addresses it is
 * given. LaySparkShapeClassTables has to fill the tables, and RegisterSparkShapes to bind their
 * code addresses to the functions here, before a generator is called that way. Two generators also
 * advance a counter kept in the shape.
 */
#include "game/guest/fireworks/spark_shapes.h"

#include <cmath>

#include "console/crt/runtime_library.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/fireworks/fireworks_services.h"
#include "game/guest/fireworks/spark_pool.h"
#include "game/guest/image_data.h"
#include "game/guest/scene/sincos.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::fireworks {
namespace {

using Lanes = std::array<float, 4>;

float Draw(const rex::Memory& m) { return float(core::DrawRandom(m)); }

void Store(const rex::Memory& m, uint32_t address, const Lanes& v) {
  Vec4* out = m.View<Vec4>(address);
  for (int lane = 0; lane < 4; ++lane) out->v[lane] = v[lane];
}

Lanes Load(const Vec4& v) { return {v.v[0], v.v[1], v.v[2], v.v[3]}; }

void SetUp(const rex::Memory& m, Vec4& up) {
  const float zero = image::Read(m, image::kClearedFieldFloat);
  const float one = image::Read(m, image::kConstOne);
  up.v[0] = zero;
  up.v[1] = one;
  up.v[2] = zero;
  up.v[3] = zero;
}

// v0 x row 0 + v1 x row 1 + v2 x row 2 (+ v3 x row 3 when `rows` is 4).
Lanes Transform(const Lanes& v, const Matrix4& matrix, int rows) {
  Lanes out{};
  for (int lane = 0; lane < 4; ++lane) {
    float sum = v[0] * float(matrix.m[0][lane]);
    for (int r = 1; r < rows; ++r) sum = sum + v[r] * float(matrix.m[r][lane]);
    out[lane] = sum;
  }
  return out;
}

Lanes Scaled(const Lanes& v, float s) { return {v[0] * s, v[1] * s, v[2] * s, v[3] * s}; }

Lanes RandomDirection(rex::PPCContext& ctx) {
  const scene::Vec4 r = scene::RandomVector(ctx);
  return {r[0], r[1], r[2], r[3]};
}

// One minus a random share of the spread: one fused step after the product.
float SpeedFactor(const rex::Memory& m, float u, float spread, float scale) {
  // A share u x scale of 0.5 and a spread of 0.4 give 1 - 0.2 = 0.8; a spread of 0 gives full
  // speed. Separate multiply and add steps would round twice and could change the last bit.
  return std::fma(-(u * spread), scale, image::Read(m, image::kConstOne));
}

uint32_t Construct(rex::PPCContext& ctx, uint32_t shape, const image::Address& table) {
  ctx.memory->Write<uint32_t>(shape, image::Read(table));
  return shape;
}

}  // namespace

uint32_t SparkShapeBallInit(rex::PPCContext& ctx, uint32_t shape, uint32_t scale, float speed, float speed_spread) {
  const rex::Memory& m = *ctx.memory;
  Construct(ctx, shape, image::kSparkShapeBallClassTable);
  SparkShapeBall* b = m.View<SparkShapeBall>(shape);
  b->scale = *m.View<Vec4>(scale);
  SetUp(m, b->up);
  b->speed = speed;
  b->speedSpread = speed_spread;
  return shape;
}

uint32_t SparkShapeShellInit(rex::PPCContext& ctx, uint32_t shape, float radius, float speed) {
  const rex::Memory& m = *ctx.memory;
  Construct(ctx, shape, image::kSparkShapeShellClassTable);
  SparkShapeShell* h = m.View<SparkShapeShell>(shape);
  SetUp(m, h->up);
  h->radius = radius;
  h->speed = speed;
  return shape;
}

uint32_t SparkShapeRingInit(rex::PPCContext& ctx, uint32_t shape, float a, float b, float c) {
  const rex::Memory& m = *ctx.memory;
  Construct(ctx, shape, image::kSparkShapeRingClassTable);
  SparkShapeRing* r = m.View<SparkShapeRing>(shape);
  SetUp(m, r->up);
  r->ringB = b;
  r->ringC = c;
  r->ringA = a;
  return shape;
}

uint32_t SparkShapePointsInit(rex::PPCContext& ctx, uint32_t shape, uint32_t model, uint32_t matrix, float scale) {
  const rex::Memory& m = *ctx.memory;
  Construct(ctx, shape, image::kSparkShapePointsClassTable);
  SparkShapePoints* p = m.View<SparkShapePoints>(shape);
  p->orientation = *m.View<Matrix4>(matrix);
  // Only the model's address is kept and each generate reads through it, so the model has to
  // outlive the shape's use; the matrix above is copied.
  p->model = model;
  p->scale = scale;
  p->nextPoint = 0;
  return shape;
}

uint32_t SparkShapeCircleInit(rex::PPCContext& ctx, uint32_t shape, uint32_t matrix, float speed, float jitter,
                              float speed_variation, uint32_t ray_count) {
  const rex::Memory& m = *ctx.memory;
  Construct(ctx, shape, image::kSparkShapeCircleClassTable);
  SparkShapeCircle* c = m.View<SparkShapeCircle>(shape);
  c->matrix = *m.View<Matrix4>(matrix);
  c->rayCount = ray_count;
  c->nextRay = 0;
  c->speed = speed;
  c->jitter = jitter;
  c->speedVariation = speed_variation;
  return shape;
}

// Puts the base class table back and frees the shape's own memory only when bit 0 of flags is set;
// a points shape's model is not freed. After a delete the returned address must not be read.
uint32_t SparkShapeDestroy(rex::PPCContext& ctx, uint32_t shape, uint32_t flags) {
  ctx.memory->Write<uint32_t>(shape, image::Read(image::kSparkShapeBaseClassTable));
  if ((flags & 1) != 0) console::OperatorDelete(ctx, shape);
  return shape;
}

void SparkShapeBallGenerate(rex::PPCContext& ctx, uint32_t shape, uint32_t offset, uint32_t velocity,
                            uint32_t acceleration) {
  const rex::Memory& m = *ctx.memory;
  const float u = Draw(m);
  const SparkShapeBall* b = m.View<SparkShapeBall>(shape);
  const float f = SpeedFactor(m, u, b->speedSpread, image::Read(m, image::kRandomScale));
  const Lanes r = RandomDirection(ctx);
  b = m.View<SparkShapeBall>(shape);
  const float s = float(b->speed) * f;
  Lanes v;
  // Each axis has its own scale, so the spray need not be round: a scale of 0 in lane 1 keeps the
  // velocity flat in y.
  for (int lane = 0; lane < 4; ++lane) v[lane] = s * (float(b->scale.v[lane]) * r[lane]);
  Store(m, offset, {});
  Store(m, velocity, v);
  Store(m, acceleration, {});
}

void SparkShapeShellGenerate(rex::PPCContext& ctx, uint32_t shape, uint32_t offset, uint32_t velocity,
                             uint32_t acceleration) {
  const rex::Memory& m = *ctx.memory;
  // Offset and velocity use separate random vectors, so a spark's course does not follow from
  // where it starts and may lead inwards.
  const Lanes r1 = RandomDirection(ctx);
  const Lanes r2 = RandomDirection(ctx);
  const SparkShapeShell* h = m.View<SparkShapeShell>(shape);
  Store(m, offset, Scaled(r1, h->radius));
  Store(m, velocity, Scaled(r2, h->speed));
  Store(m, acceleration, {});
}

void SparkShapePointsGenerate(rex::PPCContext& ctx, uint32_t shape, uint32_t offset, uint32_t velocity,
                              uint32_t acceleration) {
  const rex::Memory& m = *ctx.memory;
  SparkShapePoints* p = m.View<SparkShapePoints>(shape);
  const uint32_t model = p->model;
  const uint32_t points = m.Read<uint32_t>(model + kModelPointCount);
  Lanes v{};
  // A model without points gives still sparks instead of a division by zero.
  if (points != 0) {
    const uint32_t at = VertexSlotAt(ctx, model, p->nextPoint);
    const float scale = p->scale;
    const Lanes w = {m.Read<float>(at) * scale, m.Read<float>(at + 4) * scale, m.Read<float>(at + 8) * scale, 0.0f};
    // Three rows leave out row 3 of the matrix, so no translation is added. The result is a
    // velocity, not a position: sparks start with no offset and head for the model's points, the
    // farther ones faster.
    v = Transform(w, p->orientation, 3);
    // After the last point the first comes again: with 3 points, index 2 gives (2 + 1) % 3 = 0.
    p->nextPoint = int32_t((uint32_t(int32_t(p->nextPoint)) + 1u) % points);
  }
  Store(m, offset, {});
  Store(m, velocity, v);
  Store(m, acceleration, {});
}

// Despite its name this generates for SparkShapeCircle; SparkShapeRing is served by
// ShapeRotatedSpawn. Each call uses one ray and moves nextRay on.
void ShapeRingSpawn(rex::PPCContext& ctx, uint32_t shape, uint32_t offset, uint32_t velocity, uint32_t third) {
  const rex::Memory& m = *ctx.memory;
  const float r1 = Draw(m);
  const float r2 = Draw(m);
  SparkShapeCircle* c = m.View<SparkShapeCircle>(shape);
  const float scale = image::Read(m, image::kRandomScale);
  const float turn = image::Read(m, image::kRingFullTurn);
  const float rays = float(uint32_t(c->rayCount));
  const float ray = float(uint32_t(c->nextRay));
  const float a = std::fma(r1, scale, -image::Read(m, image::kRingJitterCentre));
  // Equals turn x (ray + a x jitter) / rays, so jitter counts in ray spacings. Ray 2 of 8 without
  // jitter lies at a quarter of turn; with a x jitter at 0.5 it lies at 2.5 / 8, half-way to the
  // next ray.
  const float theta = ((a * float(c->jitter)) * turn) / rays + (turn * ray) / rays;
  const float speed = float(c->speed) * SpeedFactor(m, r2, c->speedVariation, scale);
  const float zero = image::Read(m, image::kClearedFieldFloat);
  // Lanes 1 and 3 are zero, so only rows 0 and 2 of the matrix count: they span the ring's plane.
  const Lanes d = {float(std::sin(double(theta))), zero, float(std::cos(double(theta))), zero};
  Store(m, velocity, Scaled(Transform(d, c->matrix, 4), speed));
  Store(m, offset, {});
  Store(m, third, {});
  // Not wrapped at rayCount: ray 8 of 8 gives one whole turn, the direction of ray 0 again.
  c->nextRay = uint32_t(c->nextRay) + 1u;
}

void ShapeRotatedSpawn(rex::PPCContext& ctx, uint32_t shape, uint32_t offset, uint32_t velocity, uint32_t third) {
  const rex::Memory& m = *ctx.memory;
  float r[5];
  // Draws 0 and 1 set the main angles, 2 and 3 their deviations and 4 the speed, so the order of
  // the loop decides which random number plays which part.
  for (float& x : r) x = Draw(m);
  const float k0 = image::Read(m, image::kConstOne);
  const float k1 = image::Read(m, image::kRotatedAngleScale);
  const float k2 = image::Read(m, image::kRotatedSpreadScale);
  const float k3 = image::Read(m, image::kRotatedSpread);
  const float zero = image::Read(m, image::kClearedFieldFloat);
  const float alpha = r[1] * k1;
  const float gamma = r[0] * k1;
  // The fused term centres the draw: r[3] x k2 of 1.5 becomes 0.5, so alpha2 is alpha plus half of
  // k3, while 0.5 becomes -0.5 and takes half of k3 away.
  const float alpha2 = alpha + k3 * std::fma(r[3], k2, -k0);
  const float gamma2 = gamma + k3 * std::fma(r[2], k2, -k0);
  rex::StackRecord<Matrix4> m1(ctx);
  rex::StackRecord<Matrix4> m2(ctx);
  rex::Call(ctx, image::Read(image::kBurstRotationMatrix), m1.address(), alpha, zero, gamma);
  rex::Call(ctx, image::Read(image::kBurstRotationMatrix), m2.address(), alpha2, zero, gamma2);
  const SparkShapeRing* s = m.View<SparkShapeRing>(shape);
  const float speed = float(s->ringB) * SpeedFactor(m, r[4], s->ringC, image::Read(m, image::kRandomScale));
  const Lanes up = Load(s->up);
  Store(m, offset, {});
  Store(m, velocity, Scaled(Transform(up, *m1.get(), 4), speed));
  // The minus sign turns a positive ringA against the flight. As the second rotation deviates from
  // the first, the pull is not exactly opposite and bends the path as well as braking it.
  Store(m, third, Scaled(Transform(up, *m2.get(), 4), -float(s->ringA)));
}

void RegisterSparkShapes(rex::FunctionTable& table) {
  RegisterEntry<&SparkShapeDestroy>(table, image::kSparkShapeDestroy);
  RegisterEntry<&SparkShapeBallGenerate>(table, image::kSparkShapeBallGenerate);
  RegisterEntry<&SparkShapeShellGenerate>(table, image::kSparkShapeShellGenerate);
  // The pairing follows the shape's layout, not the function's name: swapping this with the
  // circle's entry would make each generator read the other's fields.
  RegisterEntry<&ShapeRotatedSpawn>(table, image::kSparkShapeRingGenerate);
  RegisterEntry<&SparkShapePointsGenerate>(table, image::kSparkShapePointsGenerate);
  RegisterEntry<&ShapeRingSpawn>(table, image::kSparkShapeCircleGenerate);
}

void LaySparkShapeClassTables(const rex::Memory& memory) {
  const uint32_t destroy = image::Read(image::kSparkShapeDestroy);
  struct Row {
    const image::Address* table;
    const image::Address* generate;
  };
  const Row rows[] = {
      {&image::kSparkShapeBaseClassTable, nullptr},
      {&image::kSparkShapeBallClassTable, &image::kSparkShapeBallGenerate},
      {&image::kSparkShapeShellClassTable, &image::kSparkShapeShellGenerate},
      {&image::kSparkShapeRingClassTable, &image::kSparkShapeRingGenerate},
      {&image::kSparkShapePointsClassTable, &image::kSparkShapePointsGenerate},
      {&image::kSparkShapeCircleClassTable, &image::kSparkShapeCircleGenerate},
  };
  for (const Row& row : rows) {
    const uint32_t table = image::Read(*row.table);
    memory.Write<uint32_t>(table + 4 * kShapeDestroySlot, destroy);
    // The base table has no generator, so its slot 1 is 0 and must not be called. The other
    // addresses are the ones RegisterSparkShapes binds, so a new shape needs an entry in both
    // places.
    memory.Write<uint32_t>(table + 4 * kShapeGenerateSlot, row.generate ? image::Read(*row.generate) : 0u);
  }
}

}  // namespace zt::guest::fireworks
