#pragma once
// The camera records of the game object and its matrix block: the frame
// operations and shake that move a record, and the camera update that
// publishes the current record for rendering.
#include <cstdint>

#include "game/guest/core/game.h"
#include "game/guest/scene/math.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::scene {

using core::CameraRecord;

// The game object's matrix block (Game +65904, nine matrices): the index
// of each in Game::transforms.
enum CameraMatrix : int {
  kCameraFrameCopy = 0,
  kSceneWorld = 1,
  kAuxWorld = 2,
  kProjectionMatrix = 3,
  kCameraView = 4,
  kReflectedView = 5,
  kReflectedViewProjection = 6,
  kSceneViewProjection = 7,
  kAuxViewProjection = 8,
};
static_assert(core::kGameCameraView == offsetof(core::Game, transforms) + kCameraView * sizeof(Matrix4));
inline constexpr uint32_t kCameraRecordCount = 2;

// The current camera record (Game.cameraIndex); an index outside the table
// takes record 0 instead of reading past it.
uint32_t CurrentCameraAddress(const rex::Memory& memory, uint32_t game);
const CameraRecord* CurrentCamera(const rex::Memory& memory, uint32_t game);

}  // namespace zt::guest::scene

namespace zt::guest::scene {

// --- Frame and shake (the game's operations, first argument the record) ----

// Rebuilds the axes of `frame` from a forward direction (row 2, stored as
// given) and an up reference: row 0 the normalised up x forward, row 1
// forward x row 0. Row 3 and the fourth column are not touched. A forward
// direction that is zero or parallel to up has no side axis: the axes are
// left as they were.
void SetAxisNormalised(Mat4& frame, Vec3 forward, Vec3 up, float one);
void SetAxisNormalised(rex::PPCContext& ctx, uint32_t frame, uint32_t forward, uint32_t up);
// Turns the camera to look at `target` from where it stands; a target at
// the camera's own position leaves the camera as it is.
void AimAtPoint(rex::PPCContext& ctx, uint32_t camera, uint32_t target);
// Moves the camera by `offset` in its own axes.
void FrameMoveLocal(rex::PPCContext& ctx, uint32_t camera, uint32_t offset);
// Turns about the camera's side axis, the world's y axis, its forward axis.
void FramePitch(rex::PPCContext& ctx, uint32_t camera, float angle);
void FrameYaw(rex::PPCContext& ctx, uint32_t camera, float angle);
void FrameRoll(rex::PPCContext& ctx, uint32_t camera, float angle);
// Cosine-interpolated value noise of a 16.16 phase, in about [-1, 1].
float ValueNoise1D(rex::PPCContext& ctx, int32_t phase);
// One update of the shake: level ramp, phase, three noise turns, decay.
void CameraShakeUpdate(rex::PPCContext& ctx, uint32_t camera);

// --- Camera update ---------------------------------------------------------------

// Publishes the current camera into the matrix block: frame and view
// copies, the reflected view, the three world-view-projection products
// (transposed, made with the projection as it stood) and then the new
// projection from the record's field of view and aspect ratio.
void CameraUpdate(rex::PPCContext& ctx, uint32_t game);

}  // namespace zt::guest::scene
