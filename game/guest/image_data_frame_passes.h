#pragma once
// The registry's entries for the renderer's frame passes: the shared mesh
// constants, the view composite, blur, combine and glow settings, the game
// render passes' sprite values, the flash size, the pre-render views and
// their targets. Included by image_data.h; the rules there hold. Values
// without an address are our chosen defaults; the player's game image
// supplies the real ones.
#include <array>
#include <cstddef>
#include <cstdint>

namespace zt::guest::image {

// Chosen: functions from kChosenBase + 0xFC000, globals from + 0xFD000.
inline constexpr uint32_t kFramePassesFunctions = kChosenBase + 0xFC000;
inline constexpr uint32_t kFramePassesGlobals = kChosenBase + 0xFD000;

// The shared mesh constants are in image_data_scene_data.h.

// --- Frame and view composites --------------------------------------------------
// Scene settings read every frame: nonzero runs the overlay, and the
// downsample, blur and combine.
inline constexpr Word kOverlayEnabled{"OverlayEnabled", 0, 1};
inline constexpr Word kPostEffectsEnabled{"PostEffectsEnabled", 0, 1};
inline constexpr std::array<Float, 4> kCompositeTint{{
    {"CompositeTint x", 0, 1.0f},
    {"CompositeTint y", 0, 1.0f},
    {"CompositeTint z", 0, 1.0f},
    {"CompositeTint w", 0, 1.0f},
}};
inline constexpr Float kCompositeTintLane{"composite tint lane", 0, 1.0f};  // kTint: every lane of c1

// --- Blur, combine and glow ---------------------------------------------------------
inline constexpr Float kBoxCentre{"downsample box centre", 0, 1.5f};
inline constexpr Float kBoxWeight{"downsample box weight", 0, 1.0f / 16.0f};
inline constexpr Float kBlurA{"blur width factor", 0, 2.0f};  // also the diamond's radius
inline constexpr Float kBlurB{"blur normalisation factor", 0, 6.28318548f};
inline constexpr Float kCombineDepthScale{"combine depth scale", 0, 1.0f};
inline constexpr Float kCombineDepthBias{"combine depth bias", 0, 1.0f};
inline constexpr Float kGlowAspect{"glow aspect factor", 0, 1.0f};
inline constexpr Float kDepthBlendStart{"DepthBlendStart", 0, 0.25f};
inline constexpr Float kDepthBlendEnd{"DepthBlendEnd", 0, 1.0f};
inline constexpr std::array<Float, 2> kGlowParamsStart{{
    {"GlowParamsStart 0", 0, 0.6f},
    {"GlowParamsStart 1", 0, 0.4f},
}};
inline constexpr std::array<Float, 2> kGlowParamsEnd{{
    {"GlowParamsEnd 0", 0, 0.9f},
    {"GlowParamsEnd 1", 0, 0.7f},
}};

// --- Game render passes ----------------------------------------------------------------
// The byte of the options block (GameOptions) that switches the sprite and
// spark draws.
inline constexpr Address kParticleDrawsEnabled{"GameOptions.particleDrawsEnabled", 0x821A0462, 1};
// The note chart's beat rate, the rate of the scene pass's colour phase.
inline constexpr const Float& kChartBeatRate = kChartTempo;
inline constexpr Float kSpritePointSizeMin{"sprite point size min", 0, 1.0f};
inline constexpr Float kSpritePointSizeMax{"sprite point size max", 0, 64.0f};
inline constexpr std::array<Float, 5> kSpriteShaderParams{{
    {"SpriteShaderParams 0", 0, 1.0f},
    {"SpriteShaderParams 1", 0, 1.0f},
    {"SpriteShaderParams 2", 0, 1.0f},
    {"SpriteShaderParams 3", 0, 1.0f},
    {"SpriteShaderParams 4", 0, 1.0f},
}};
inline constexpr std::array<Float, 4> kSpriteShaderVector{{
    {"SpriteShaderVector x", 0, 0.0f},
    {"SpriteShaderVector y", 0, 0.0f},
    {"SpriteShaderVector z", 0, 0.0f},
    {"SpriteShaderVector w", 0, 1.0f},
}};
// The renderer's values of the per-frame scene update: the eased option
// effect levels and the colour scale the scene pass stores.
inline constexpr const Address& kOptionEffectLevel = kOptionEffectLevelGlobal;
inline constexpr const Address& kSharedOptionEffectLevel = kSharedOptionEffectLevelGlobal;
inline constexpr const Address& kColourTargetScale = kColourTargetScaleGlobal;
// The texture the renderer's start-up loads for the final combine (handle).
inline constexpr const Address& kCombineFileTexture = kCombineFileTextureGlobal;

// --- Burst flash list --------------------------------------------------------------------
inline constexpr Float kFlashSize{"flash size", 0, 0.25f};  // K: a spent flash's half height in clip space

// --- Pre-render views --------------------------------------------------------------------
// The scene shading block: four scalars, then six vectors of four floats.
inline constexpr std::array<Float, 4> kSceneShadingValues{{
    {"SceneShadingParams valueA", 0, 1.0f},
    {"SceneShadingParams valueB", 0, 1.0f},
    {"SceneShadingParams valueC", 0, 1.0f},
    {"SceneShadingParams rangeEnd", 0, 1000.0f},
}};
inline constexpr std::array<Float, 24> kSceneShadingVectors{{
    {"SceneShadingParams vectorA x", 0, 1.0f}, {"SceneShadingParams vectorA y", 0, 1.0f},
    {"SceneShadingParams vectorA z", 0, 1.0f}, {"SceneShadingParams vectorA w", 0, 1.0f},
    {"SceneShadingParams vectorB x", 0, 0.0f}, {"SceneShadingParams vectorB y", 0, 0.0f},
    {"SceneShadingParams vectorB z", 0, 0.0f}, {"SceneShadingParams vectorB w", 0, 1.0f},
    {"SceneShadingParams vectorC x", 0, 0.0f}, {"SceneShadingParams vectorC y", 0, 0.0f},
    {"SceneShadingParams vectorC z", 0, 0.0f}, {"SceneShadingParams vectorC w", 0, 0.0f},
    {"SceneShadingParams vectorD x", 0, 0.0f}, {"SceneShadingParams vectorD y", 0, 0.0f},
    {"SceneShadingParams vectorD z", 0, 0.0f}, {"SceneShadingParams vectorD w", 0, 0.0f},
    {"SceneShadingParams vectorE x", 0, 0.0f}, {"SceneShadingParams vectorE y", 0, 0.0f},
    {"SceneShadingParams vectorE z", 0, 0.0f}, {"SceneShadingParams vectorE w", 0, 0.0f},
    {"SceneShadingParams vectorF x", 0, 0.0f}, {"SceneShadingParams vectorF y", 0, 0.0f},
    {"SceneShadingParams vectorF z", 0, 0.0f}, {"SceneShadingParams vectorF w", 0, 0.0f},
}};
// View A: an eye raised above the anchor (vectorB) looking at a point of
// the city, with an orthographic projection.
inline constexpr Float kViewAHeight{"pre-render view A height", 0, 500.0f};
inline constexpr Float kViewATargetX{"pre-render view A target x", 0, 0.0f};
inline constexpr Float kViewATargetY{"pre-render view A target y", 0, 0.0f};
inline constexpr Float kViewATargetZ{"pre-render view A target z", 0, 100.0f};
inline constexpr Float kViewAScaleX{"pre-render view A scale x", 0, 0.001f};
inline constexpr Float kViewAScaleY{"pre-render view A scale y", 0, 0.004f};
inline constexpr Float kViewAScaleZ{"pre-render view A scale z", 0, 0.001f};
inline constexpr Float kViewAOffsetZ{"pre-render view A offset z", 0, 0.0f};
// View B looks straight down from above; its eye height is view A's
// target z and its y scale view A's x scale (one image constant each).
inline constexpr Float kViewBEyeX{"pre-render view B eye x", 0, 0.0f};
inline constexpr const Float& kViewBEyeY = kViewATargetZ;
inline constexpr Float kViewBEyeZ{"pre-render view B eye z", 0, 0.0f};
inline constexpr Float kViewBScaleX{"pre-render view B scale x", 0, 0.001f};
inline constexpr Float kViewBScaleZ{"pre-render view B scale z", 0, 0.001f};
inline constexpr Float kViewBOffsetZ{"pre-render view B offset z", 0, 0.0f};
// The two pre-render target records (272 bytes each, A then B).
inline constexpr Address kPrerenderTargetA{"PrerenderTargetA", kFramePassesGlobals + 0x100, 272};
inline constexpr Address kPrerenderTargetB{"PrerenderTargetB", kFramePassesGlobals + 0x100 + 272, 272};

namespace detail {
inline constexpr const Value* kFramePassesFixed[] = {
    &kOverlayEnabled, &kPostEffectsEnabled, &kCompositeTintLane, &kBoxCentre, &kBoxWeight, &kBlurA, &kBlurB,
    &kCombineDepthScale, &kCombineDepthBias, &kGlowAspect, &kDepthBlendStart, &kDepthBlendEnd,
    &kParticleDrawsEnabled, &kSpritePointSizeMin, &kSpritePointSizeMax,
    &kFlashSize, &kViewAHeight, &kViewATargetX, &kViewATargetY,
    &kViewATargetZ, &kViewAScaleX, &kViewAScaleY, &kViewAScaleZ, &kViewAOffsetZ, &kViewBEyeX, &kViewBEyeZ,
    &kViewBScaleX, &kViewBScaleZ, &kViewBOffsetZ, &kPrerenderTargetA, &kPrerenderTargetB,
};
constexpr size_t kFramePassesFixedCount = sizeof(kFramePassesFixed) / sizeof(kFramePassesFixed[0]);
constexpr size_t kFramePassesValueCount = kFramePassesFixedCount + 4 + 2 + 2 + 5 + 4 + 4 + 24;
constexpr std::array<const Value*, kFramePassesValueCount> MakeFramePassesValues() {
  std::array<const Value*, kFramePassesValueCount> all{};
  size_t n = 0;
  for (const Value* v : kFramePassesFixed) all[n++] = v;
  for (const Float& f : kCompositeTint) all[n++] = &f;
  for (const Float& f : kGlowParamsStart) all[n++] = &f;
  for (const Float& f : kGlowParamsEnd) all[n++] = &f;
  for (const Float& f : kSpriteShaderParams) all[n++] = &f;
  for (const Float& f : kSpriteShaderVector) all[n++] = &f;
  for (const Float& f : kSceneShadingValues) all[n++] = &f;
  for (const Float& f : kSceneShadingVectors) all[n++] = &f;
  return all;
}
}  // namespace detail
inline constexpr auto kFramePassesValues = detail::MakeFramePassesValues();

}  // namespace zt::guest::image
