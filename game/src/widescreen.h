#pragma once
// Widescreen and ultrawide presentation: the 3D aspect ratio written into
// the game's camera every frame, from the setting or from the window.
#include <cstdint>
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

// Called by the frame update every frame, after ApplyParticleQuality.
void ApplyAspect(uint8_t* base);

// The console memory base as the per-frame update last saw it; null before
// the game's first frame.
uint8_t* GuestMemoryBase();

// The 3D aspect ratio in force: 16/9 while widescreen is off.
double AspectRatio();

// Stands in place of the game's interface frame: stores the memory base,
// runs the game's frame, then the modifiers' frame step.
void UiLayoutOverride(rex::PPCContext& ctx, uint8_t* base);

// Every interface script the game loads, by name (an "orig:" prefix is
// removed), told to the modules that follow the screens.
void NoteUiScriptLoaded(const char* name);

namespace internal {
void ResetWidescreenState();
}  // namespace internal

}  // namespace ztr
