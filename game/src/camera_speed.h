#pragma once
// Camera speed: the song's camera, launch and burst paths evaluated at a
// percentage of the song time (camera_speed, 0 to 100), taken when the
// camera path loads. The paths are told by the endings of their file names.
#include <cstdint>

namespace rex {
struct PPCContext;
}

namespace ztr {

// In place of LoadSongPath (r3: the path object, r4: its file name).
void CameraSpeedOverride(rex::PPCContext& ctx, uint8_t* base);
// In place of EvaluatePath (r4: the path, f1: the time).
void CameraPathStepOverride(rex::PPCContext& ctx, uint8_t* base);

namespace internal {
// No noted paths, factor 1.
void ResetCameraSpeedState();
}  // namespace internal

}  // namespace ztr
