#pragma once
// The presenter: draws the game's front buffer into the window's default
// framebuffer, scaled with linear filtering, 16:9 with bars while
// `present_letterbox` is on (filling the window otherwise), showing only the
// central `present_safe_area_x` / `present_safe_area_y` percent; and the
// frame capture that writes a front buffer as PNG. The output effects are
// applied to the front buffer before it is scaled. Runs on the thread that
// holds the OpenGL context.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/rex/ui/output_effects.h"

namespace rex::ui {

struct PresentSettings {
  bool letterbox = true;
  int safe_area_x = 100;  // percent, 1..100
  int safe_area_y = 100;
  OutputEffects effects;
};

// The runtime flags' current values (safe areas clamped to 1..100), read
// at every present, so that a change shows on the next frame.
PresentSettings PresentSettingsFromFlags();

// Where the picture goes in a window of `window_width` x `window_height`
// (x, y from the bottom-left as GL counts) and which part of the front
// buffer it shows (u from the left, v from the top, 0..1).
struct PresentLayout {
  int x = 0, y = 0, width = 0, height = 0;
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  bool operator==(const PresentLayout&) const = default;
};
PresentLayout ComputePresentLayout(int window_width, int window_height, const PresentSettings& settings);

// How presents are paced: by the swap (vertical sync with the display sync,
// in a window that shows), by the platform's timer at the console's refresh
// rate while vertical sync is on, or not at all.
enum class Pacing { kSwap, kTimer, kNone };
Pacing ChoosePacing(bool vsync, bool display_sync, bool window_shows);
// From the flags `vsync` and `vblank_display_sync`.
Pacing ChoosePacingFromFlags(bool window_shows);
std::string DescribePacing(Pacing pacing, double refresh_rate);

class Presenter {
 public:
  Presenter() = default;
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Makes the program and objects in the current context; false with the
  // reason.
  bool Init(std::string* error);
  // Draws `texture` (GL_TEXTURE_2D, `width` x `height`, the console's top
  // row first) with the settings' output effects into the default
  // framebuffer of `window_width` x `window_height`, with black around it.
  // Returns the texture shown before scaling (`texture` itself when no
  // effect is on), of the same size, valid until the next Draw. The GL
  // state it changes is put back.
  uint32_t Draw(uint32_t texture, int width, int height, int window_width, int window_height,
                const PresentSettings& settings);
  // Deletes the objects; the context must still be current.
  void Release();

 private:
  uint32_t program_ = 0;
  uint32_t vertex_array_ = 0;
  uint32_t sampler_ = 0;
  int uv_location_ = -1;
  OutputEffectChain effects_;
};

// Reads level 0 of `texture` (width x height) and writes it as PNG, its top
// row first; false with the reason.
bool CaptureTexture(uint32_t texture, int width, int height, const std::filesystem::path& path, std::string* error);

}  // namespace rex::ui
