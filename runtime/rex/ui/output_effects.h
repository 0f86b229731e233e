#pragma once
// The output effects the presenter applies to the front buffer before it is
// scaled into the window: fast approximate anti-aliasing (`swap_post_effect`
// "fxaa" or "fxaa_extreme") and a glow (`output_glow`, 0..1) that adds the
// blurred bright parts of the frame back onto it. With every effect off the
// front buffer is shown as it is. Runs on the thread that holds the OpenGL
// context.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rex::ui {

enum class AntiAliasing { kNone, kFxaa, kFxaaExtreme };

struct OutputEffects {
  AntiAliasing anti_aliasing = AntiAliasing::kNone;
  float glow = 0;  // 0..1; 0 = none
  bool any() const { return anti_aliasing != AntiAliasing::kNone || glow > 0; }
  bool operator==(const OutputEffects&) const = default;
};

// "fxaa" and "fxaa_extreme"; any other text is no anti-aliasing, and only
// "none" is taken as known (`known`, when given).
AntiAliasing ParseAntiAliasing(std::string_view text, bool* known = nullptr);
// The glow's strength held to 0..1; a value that is not a number is 0.
float ClampGlow(double strength);
// The flags' current values.
OutputEffects OutputEffectsFromFlags();
// One text per effect that is on ("FXAA", "FXAA High", "glow 0.6"), for
// the start log.
std::vector<std::string> DescribeOutputEffects(const OutputEffects& effects);

// The search and threshold settings of one FXAA quality.
struct FxaaQuality {
  float edge_threshold = 0;      // the least contrast, relative to the brightest neighbour, that is an edge
  float edge_threshold_min = 0;  // the least contrast that is an edge in dark areas
  float subpixel = 0;            // how much of the sub-pixel blend is used
  std::vector<float> steps;      // the search's steps along the edge, in texels
};
const FxaaQuality& FxaaQualityOf(AntiAliasing quality);

// The colour value above which a part of the frame glows; the glow's
// levels, each half the size of the one before.
constexpr float kGlowThreshold = 0.6f;
constexpr int kGlowLevels = 4;

class OutputEffectChain {
 public:
  OutputEffectChain() = default;
  ~OutputEffectChain();
  OutputEffectChain(const OutputEffectChain&) = delete;
  OutputEffectChain& operator=(const OutputEffectChain&) = delete;

  // Makes the programs in the current context; false with the reason.
  bool Init(std::string* error);
  // Applies `effects` to `texture` (GL_TEXTURE_2D, `width` x `height`) and
  // returns the texture that holds the result, of the same size and
  // orientation; `texture` itself when no effect is on. The result stays
  // until the next call. Changes framebuffer, program, texture, sampler,
  // viewport and blend state without putting them back (the presenter
  // does).
  uint32_t Apply(uint32_t texture, int width, int height, const OutputEffects& effects);
  // Deletes the objects; the context must still be current.
  void Release();

 private:
  struct Target {
    uint32_t texture = 0, framebuffer = 0;
    int width = 0, height = 0;
  };
  void Resize(int width, int height);
  static void Make(Target& target, int width, int height, uint32_t format);
  void Pass(uint32_t program, const Target& target, uint32_t source, uint32_t second = 0);
  uint32_t Fxaa(uint32_t source, AntiAliasing quality);
  uint32_t Glow(uint32_t source, float strength);

  uint32_t fxaa_program_ = 0, bright_program_ = 0, down_program_ = 0, up_program_ = 0, composite_program_ = 0;
  uint32_t vertex_array_ = 0, sampler_ = 0;
  int width_ = 0, height_ = 0;
  Target fxaa_target_, composite_target_;
  std::array<Target, kGlowLevels> levels_{};
};

}  // namespace rex::ui
