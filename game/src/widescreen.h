#pragma once
// Widescreen and ultrawide presentation: the 3D aspect ratio kept written
// into the game's camera constants, the 2D view and the heads-up display
// widened through hooks in the game's drawing code, the interface's side
// groups moved out to the window's edges with each screen's layout learned
// and remembered, the interface's glow mask, and the notices of the
// interface scripts the game loads.
#include <cstdint>
#include <filesystem>
#include <functional>

namespace rex {
struct PPCContext;
}

namespace ztr {

// True when the setting aspect_ratio is set and is not "16:9".
bool IsWidescreenActive();

// The window's width divided by its height, 0 when unknown; kept for the
// setting "auto". An empty function forgets it.
void SetWindowAspectProvider(std::function<double()> provider);
// The provider's answer, 0 without one.
double WindowAspect();

// The ratio aspect_ratio asks for, between 1 and 6; 16/9 (as a float) for
// anything else. The caller holds the widescreen lock.
double ComputeAspect();
// The ratio in force: exactly 16/9 when widescreen is off.
double AspectRatio();

// Called by the frame update every frame, after ApplyParticleQuality, and
// once the game object is built: finds the game's 16:9 camera constants,
// keeps them rewritten with the ratio and sets the point sprites' width.
void ApplyAspect(uint8_t* base);

// The console memory base as the per-frame updates last saw it; null before
// the game's first frame.
uint8_t* GuestMemoryBase();

// The game object's construction, then the first aspect step.
void GameConstructOverride(rex::PPCContext& ctx, uint8_t* base);
// The hooks in the interface's render pass and the heads-up display.
void ZtrWidenUiViewHook(rex::PPCContext& ctx, uint8_t* base);
void ZtrUiScaleXHook(rex::PPCContext& ctx, uint8_t* base);
void ZtrUiOffsetXHook(rex::PPCContext& ctx, uint8_t* base);
void ZtrHudAspectHook(rex::PPCContext& ctx, uint8_t* base);

// The interface frame: runs the game's, then places the queued quads for
// the window's width, hands over the glow mask and runs the per-frame work
// of the play modifiers.
void UiLayoutOverride(rex::PPCContext& ctx, uint8_t* base);
// The game's element-list drawing, with the quad count after each list.
void UiSceneOverride(rex::PPCContext& ctx, uint8_t* base);
// Before each visible element is drawn: the quad count so far.
void ZtrElementCountHook(rex::PPCContext& ctx, uint8_t* base);

// Leaves the items inside the rectangle (2D units) in place on the current
// screen; at most 16 per screen.
void KeepUiRect(float x0, float y0, float x1, float y1);
// <user folder>/zantorra/cache/ui_layout.txt.
std::filesystem::path UiLayoutFilePath();
// Adds the layouts of the file to the remembered ones; nothing when it
// cannot be read.
void ReadLayoutFile(const std::filesystem::path& path);

// Every interface script the game loads, by name (an "orig:" prefix is
// dropped); null does nothing. Tells the modules that follow the screens.
void NoteUiScriptLoaded(const char* name);

namespace internal {
void ResetWidescreenState();
}  // namespace internal

}  // namespace ztr
