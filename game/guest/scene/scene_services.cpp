/*
 * Connects the entry points that the game core calls to the functions that carry them out. The
 * small functions pass their arguments on to the fireworks pools or to the sine and cosine
 * routine, changing at most an integer's signedness, and keep no state of their own.
 * RegisterSceneServices then binds them, together with camera, matrix, scene and visualizer
 * functions, to their entries in the function table.
 */
#include "game/guest/scene/scene_services.h"

#include "game/guest/core/guest_call.h"
#include "game/guest/fireworks/rocket_pool.h"
#include "game/guest/fireworks/trail_sprites.h"
#include "game/guest/image_data.h"
#include "game/guest/scene/camera.h"
#include "game/guest/scene/scene_sprites_pass.h"
#include "game/guest/scene/sincos.h"
#include "game/guest/scene/visualizer.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::scene {

// The pool takes a signed capacity, so a value above 0x7FFFFFFF would arrive there as a negative
// number.
void SpriteListInit(rex::PPCContext& ctx, uint32_t list, uint32_t capacity) {
  fireworks::RocketPoolInit(ctx, list, int32_t(capacity));
}

int32_t ObjectSpriteBuffersCreate(rex::PPCContext& ctx, uint32_t list) {
  return fireworks::RocketPoolBuffersCreate(ctx, list);
}

void RandomSpritesInit(rex::PPCContext& ctx, uint32_t list, uint32_t capacity) {
  // The namespace must be spelled out: the bare name would find this function again and recurse.
  fireworks::RandomSpritesInit(ctx, list, int32_t(capacity));
}

// The angle is passed on as given, so any halving of a field of view is left to the caller.
void PerspectiveFromFov(rex::PPCContext& ctx, uint32_t first_out, uint32_t second_out, float angle) {
  ScalarSinCos(ctx, first_out, second_out, angle);
}

void RandomSpritesReset(rex::PPCContext& ctx, uint32_t list, float time) {
  fireworks::RandomSpritesReset(ctx, list, time);
}

void RegisterSceneServices(rex::FunctionTable& table) {
  RegisterEntry<&RandomSpritesReset>(table, image::kRandomSpritesResetEntry);
  RegisterEntry<&FrameMoveLocal>(table, image::kFrameMoveLocalEntry);
  RegisterEntry<&VisualizerUpdate>(table, image::kVisualizerUpdate);
  RegisterEntry<&SpriteListInit>(table, image::kSpriteListInitEntry);
  RegisterEntry<&ObjectSpriteBuffersCreate>(table, image::kObjectSpriteBuffersCreateEntry);
  RegisterEntry<&RandomSpritesInit>(table, image::kRandomSpritesInitEntry);
  RegisterEntry<&SceneStateInit>(table, image::kSceneStateInitEntry);
  RegisterEntry<&UpdateScene>(table, image::kUpdateSceneEntry);
  RegisterEntry<&VisualizerSetup>(table, image::kVisualizerSetupEntry);
  RegisterEntry<&AimAtPoint>(table, image::kAimAtPointEntry);
  RegisterEntry<&PerspectiveFromFov>(table, image::kPerspectiveFromFovEntry);
  RegisterEntry<&Matrix4Copy>(table, image::kMatrix4CopyEntry);
  RegisterEntry<&CameraUpdate>(table, image::kCameraUpdateEntry);
  // These three add their own groups of entries to the same table.
  RegisterSongPathFunctions(table);
  RegisterSceneSpriteFunctions(table);
  RegisterVisualizerFunctions(table);
}

}  // namespace zt::guest::scene
