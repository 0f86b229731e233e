#pragma once
// The spark shapes: small objects an emitter owns that place each new
// spark (an offset from the emission's position, a velocity and an
// acceleration). Slot 0 of a class table destroys, slot 1 generates.
#include <cstdint>

#include "game/guest/fireworks/spark_records.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
class Memory;
}  // namespace rex

namespace zt::guest::fireworks {

// Constructors; each gives the shape's address. `scale`, `matrix`: console
// addresses of four floats and of a Matrix4, copied.
uint32_t SparkShapeBallInit(rex::PPCContext& ctx, uint32_t shape, uint32_t scale, float speed, float speed_spread);
uint32_t SparkShapeShellInit(rex::PPCContext& ctx, uint32_t shape, float radius, float speed);
uint32_t SparkShapeRingInit(rex::PPCContext& ctx, uint32_t shape, float a, float b, float c);
uint32_t SparkShapePointsInit(rex::PPCContext& ctx, uint32_t shape, uint32_t model, uint32_t matrix, float scale);
uint32_t SparkShapeCircleInit(rex::PPCContext& ctx, uint32_t shape, uint32_t matrix, float speed, float jitter,
                              float speed_variation, uint32_t ray_count);

uint32_t SparkShapeDestroy(rex::PPCContext& ctx, uint32_t shape, uint32_t flags);
void SparkShapeBallGenerate(rex::PPCContext& ctx, uint32_t shape, uint32_t offset, uint32_t velocity,
                            uint32_t acceleration);
void SparkShapeShellGenerate(rex::PPCContext& ctx, uint32_t shape, uint32_t offset, uint32_t velocity,
                             uint32_t acceleration);
void SparkShapePointsGenerate(rex::PPCContext& ctx, uint32_t shape, uint32_t offset, uint32_t velocity,
                              uint32_t acceleration);
// The ray shape: the next ray of the ring, turned by the shape's matrix.
void ShapeRingSpawn(rex::PPCContext& ctx, uint32_t shape, uint32_t offset, uint32_t velocity, uint32_t third);
// The rotated shape: `up` turned by a random rotation, pulled back along
// a second one.
void ShapeRotatedSpawn(rex::PPCContext& ctx, uint32_t shape, uint32_t offset, uint32_t velocity, uint32_t third);

// The shapes' operations in the function table, and their class tables in
// console memory (the chosen region must be committed).
void RegisterSparkShapes(rex::FunctionTable& table);
void LaySparkShapeClassTables(const rex::Memory& memory);

}  // namespace zt::guest::fireworks
