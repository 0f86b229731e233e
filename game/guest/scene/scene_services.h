#pragma once
// What the game core uses of the camera, paths and scene subsystem: the
// vector and matrix records, the song path, and the entry points the core
// calls at start-up and each frame. The bodies here do the least the core
// relies on; the subsystem's own work replaces them in place.
#include <cstddef>
#include <cstdint>

#include "game/guest/scene/math.h"
#include "game/guest/scene/song_paths.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::scene {

using rex::be;

// The spline paths of a song (32 bytes).
struct SongPath {
  uint8_t closedLoop;          // +0
  uint8_t pad1[3];
  be<float> duration;          // +4
  be<uint32_t> points;         // +8: Vector3 array, 0 when none
  be<uint32_t> pointCount;     // +12
  be<uint32_t> leadIn;         // +16
  be<uint32_t> leadInCount;    // +20
  be<uint32_t> leadOut;        // +24
  be<uint32_t> leadOutCount;   // +28
};
static_assert(sizeof(SongPath) == 32);
static_assert(offsetof(SongPath, points) == 8);

// The scene's growable array of fixed-size records (12 bytes).
struct RecordArray {
  be<uint32_t> data;      // +0: first record, 0 when none
  be<int32_t> capacity;   // +4
  be<int32_t> count;      // +8
};
static_assert(sizeof(RecordArray) == 12);

// The parts of the scene state the core touches (the sprite sort's work
// space and the two sprite arrays); the record is 5712 bytes.
inline constexpr uint32_t kSceneStateSize = 5712;
inline constexpr uint32_t kSceneSortCounts = 0;        // four tables of 256 counts
inline constexpr uint32_t kSceneSortPositions = 4096;  // 256 bucket positions
inline constexpr uint32_t kSceneSortScratch = 5120;    // RecordArray of 64-byte records
inline constexpr uint32_t kSceneSprites = 5132;        // RecordArray: the live sprites
inline constexpr uint32_t kSceneSpriteLimit = 5144;
inline constexpr uint32_t kSceneSpriteSize = 64;       // the last word of a sprite is its sort key

inline constexpr uint32_t kObjectSpriteListSize = 56;
inline constexpr uint32_t kRandomSpriteListSize = 52;

void VisualizerUpdate(rex::PPCContext& ctx, uint32_t game);
void SpriteListInit(rex::PPCContext& ctx, uint32_t list, uint32_t capacity);
int32_t ObjectSpriteBuffersCreate(rex::PPCContext& ctx, uint32_t list);
void RandomSpritesInit(rex::PPCContext& ctx, uint32_t list, uint32_t capacity);
uint32_t SceneStateInit(rex::PPCContext& ctx, uint32_t scene, int32_t sprite_limit);
void UpdateScene(rex::PPCContext& ctx, uint32_t scene, float clock);
void VisualizerSetup(rex::PPCContext& ctx, uint32_t game);
void AimAtPoint(rex::PPCContext& ctx, uint32_t camera, uint32_t point);
// Writes the sine and the cosine of `angle` through the two pointers: the
// scalar sine and cosine (ScalarSinCos) at the entry the core calls.
void PerspectiveFromFov(rex::PPCContext& ctx, uint32_t first_out, uint32_t second_out, float angle);

// The rocket pool and the trail sprites (fireworks' rocket_pool.h and
// trail_sprites.h) at the entries the core calls.
void RandomSpritesReset(rex::PPCContext& ctx, uint32_t list, float time);

void RegisterSceneServices(rex::FunctionTable& table);

}  // namespace zt::guest::scene
