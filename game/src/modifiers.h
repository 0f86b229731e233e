#pragma once
// Play modifiers: scroll speed, arrow projection and lanes, No Background.
// The interface frame's step that hides the city and runs the per-frame
// work of autoplay, city lighting and the game volume.
#include <cstdint>
#include <string_view>
#include <vector>

namespace rex {
struct PPCContext;
}

namespace ztr {

// The step at the end of every interface frame, with the console memory
// base, on the game's main thread.
void UpdateNoBackground(uint8_t* base);

// The game's own projection of an arrow's world point (three floats) to
// clip space (x, y, z, w), which teaches the arrow code the game's matrix
// order.
void NoteArrowProjection(const float world[3], const float projected[4]);

// Follows the interface scripts the game loads (null does nothing): the
// in-song screens set the in-song flag, the after-song ones clear it.
void ModifiersNoteUiScript(const char* name);
// The in-song flag.
bool InSong();

// Routes the "ztvx.speed." commands here.
void InstallSpeedRoute();

// The draws No Background skips, as no_background_draws gives them.
struct HiddenDrawList {
  std::vector<uint64_t> vertex, pixel;
};
HiddenDrawList ParseHiddenDraws(std::string_view text);

// In place of the game's scheduled-rocket creation, construction and
// per-frame update, and of its arrow projection; the two hooks inside it.
void RocketScheduleOverride(rex::PPCContext& ctx, uint8_t* base);
void RocketRecordCaptureOverride(rex::PPCContext& ctx, uint8_t* base);
void ScrollSpeedLaunchOverride(rex::PPCContext& ctx, uint8_t* base);
void ArrowProjectionOverride(rex::PPCContext& ctx, uint8_t* base);
void ZtrRocketMotionHook(rex::PPCContext& ctx, uint8_t* base);
void ZtrArrowLaneHook(rex::PPCContext& ctx, uint8_t* base);

}  // namespace ztr
