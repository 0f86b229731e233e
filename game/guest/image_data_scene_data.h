#pragma once
// The registry's entries for the renderer's scene data and start-up: the
// scene file and its bundle, the kind keywords, the scene and batching
// constants, the scene texture names, the per-frame update's constants and
// palette, the noise and point-field constants, the shared mesh constants,
// the start-up's texts, and the globals these fill. Included by
// image_data.h; the rules there hold. The texts and numbers are our own
// defaults, chosen so that the synthetic city comes out right; the player's
// game image supplies the real ones.
#include <cstdint>

namespace zt::guest::image {

inline constexpr uint32_t kSceneDataChosen = kChosenBase + 0x70000;

// --- Shared mesh constants ----------------------------------------------------
// A is the game's one and B its zero; C the flash duration the burst
// dispatcher passes; D the mirror's y scale (also the pre-pass corner);
// E the camera's field-of-view factor (the composite's split value).
inline constexpr const Float& kMeshConstantA = kUnitFloat;
inline constexpr const Float& kMeshConstantB = kClearedFieldFloat;
inline constexpr const Float& kMeshConstantC = kBurstTrailRadius;
inline constexpr const Float& kMeshConstantD = kMirrorScaleY;
inline constexpr const Float& kMeshConstantE = kPathBasisKe;

// --- Scene data file ------------------------------------------------------------
inline constexpr String kSceneDataFile{"scene data file", 0, 64, "game:\\Media\\Scene\\city.scn"};
inline constexpr String kSceneTextureBundleFile{"scene texture bundle file", 0, 64, "game:\\Media\\Scene\\city.xpr"};
// The object kind keywords in the order they are tried (a name's prefix,
// compared without regard to case), and the kind each gives.
inline constexpr String kSceneKindKeywords[9] = {
    {"scene keyword 1 (kind 0)", 0, 8, "DOME"},        {"scene keyword 2 (kind 1)", 0, 8, "GROUND"},
    {"scene keyword 3 (kind 2)", 0, 8, "LAMP"},        {"scene keyword 4 (kind 5)", 0, 8, "GLOW"},
    {"scene keyword 5 (kind 6)", 0, 8, "WINDOW"},      {"scene keyword 6 (kind 7)", 0, 12, "BOAT_MODEL"},
    {"scene keyword 7 (kind 9)", 0, 12, "PLANE_PATH"}, {"scene keyword 8 (kind 8)", 0, 8, "CARS"},
    {"scene keyword 9 (kind 4)", 0, 12, "BILLBOARD"},
};
inline constexpr uint32_t kSceneKindKeywordKinds[9] = {0, 1, 2, 5, 6, 7, 9, 8, 4};
// The point-set list A keyword (lists B and C use the kind-8 and kind-9
// keywords).
inline constexpr String kScenePathKeywordA{"scene path keyword A", 0, 8, "RIV"};
// The scene scale applied to every object and point set.
inline constexpr Float kSceneScale{"scene scale", 0, 0.5f};
// The point size of every scene light.
inline constexpr Float kSceneLightSize{"scene light size", 0, 24.0f};
// Batching: a part joins a group while the dot product of the two scaled
// reference points stays below the threshold.
inline constexpr Float kSceneJoinThreshold{"scene join threshold", 0, 1.0f};
inline constexpr Float kSceneReferenceScale{"scene reference scale", 0, 0.015625f};
inline constexpr String kSceneMemoryReport{"scene memory report", 0, 48, "scene loaded: %d MiB free of %d MiB"};

// --- Scene texture table ------------------------------------------------------
inline constexpr String kSceneSwapTextureA{"scene swap texture A", 0, 32, "WATER_A"};
inline constexpr String kSceneSwapTextureB{"scene swap texture B", 0, 32, "WATER_B"};
inline constexpr String kScenePassTextureName{"scene pass texture name", 0, 32, "SCENE_PASS"};
inline constexpr String kSceneTextureNameFormat{"scene texture name format", 0, 8, "%s"};
inline constexpr String kSceneTextureMissing{"scene texture missing", 0, 40, "scene texture missing: %s"};
// The corners an empty box starts from.
inline constexpr Float kSceneBoundsBig{"scene bounds BIG", 0, 1.0e30f};
inline constexpr Float kSceneBoundsSmall{"scene bounds SMALL", 0, -1.0e30f};

// --- Per-frame update and colour history -------------------------------------
inline constexpr Float kOptionEaseRate{"option effect easing rate R", 0, 0.0625f};
inline constexpr Float kColourBlendStep{"colour blend step P", 0, 0.0078125f};
inline constexpr Float kColourTailDecay{"colour tail decay D", 0, 0.75f};
inline constexpr Float kColourChannelScale{"colour channel scale F", 0, 65535.0f};
inline constexpr Float kColourPaletteScale{"ColourPaletteScale", 0, 1.0f};
// Four colours of four floats (r, g, b, a).
inline constexpr Float kColourPalette[16] = {
    {"ColourPalette 0.x", 0, 1.0f}, {"ColourPalette 0.y", 0, 0.6f},  {"ColourPalette 0.z", 0, 0.3f},
    {"ColourPalette 0.w", 0, 1.0f}, {"ColourPalette 1.x", 0, 0.4f},  {"ColourPalette 1.y", 0, 0.6f},
    {"ColourPalette 1.z", 0, 1.0f}, {"ColourPalette 1.w", 0, 1.0f},  {"ColourPalette 2.x", 0, 1.0f},
    {"ColourPalette 2.y", 0, 0.3f}, {"ColourPalette 2.z", 0, 0.6f},  {"ColourPalette 2.w", 0, 1.0f},
    {"ColourPalette 3.x", 0, 0.5f}, {"ColourPalette 3.y", 0, 1.0f},  {"ColourPalette 3.z", 0, 0.5f},
    {"ColourPalette 3.w", 0, 1.0f},
};

// --- Generated textures -------------------------------------------------------
inline constexpr Float kNoiseOctaveFactor{"noise octave factor A", 0, 0.5f};
inline constexpr Float kNoiseCoordinateScale{"noise coordinate scale S", 0, 1.0f / 64.0f};
inline constexpr Float kNoiseByteScale{"noise byte scale B", 0, 255.0f};
inline constexpr Float kNoiseHashScale{"noise hash scale K", 0, 1.0f / 1073741824.0f};
inline constexpr Float kNoiseFadeQ3{"noise fade Q3", 0, 10.0f};
inline constexpr Float kNoiseFadeQ4{"noise fade Q4", 0, 15.0f};
inline constexpr Float kNoiseFadeQ5{"noise fade Q5", 0, 6.0f};

// --- Renderer start-up ---------------------------------------------------------
// The point field: random scale S, spread W, height scale and offset H1 and
// H0, shade random scale T, radius R, shade offset C0, alpha scale A1 and
// size scale P1.
inline constexpr Float kPointFieldRandomScale{"point field S", 0, 1.0f / 16384.0f};
inline constexpr Float kPointFieldSpread{"point field W", 0, 1.0f};
inline constexpr Float kPointFieldHeightScale{"point field H1", 0, 1.0f / 32768.0f};
inline constexpr Float kPointFieldHeightOffset{"point field H0", 0, 0.125f};
inline constexpr Float kPointFieldShadeScale{"point field T", 0, 1.0f / 32768.0f};
inline constexpr Float kPointFieldRadius{"point field R", 0, 500.0f};
inline constexpr Float kPointFieldShadeOffset{"point field C0", 0, 0.25f};
inline constexpr Float kPointFieldAlphaScale{"point field A1", 0, 0.5f};
inline constexpr Float kPointFieldSizeScale{"point field P1", 0, 2.0f};
inline constexpr String kRendererProgress[5] = {
    {"renderer progress 1", 0, 40, "renderer: shader sets made"},
    {"renderer progress 2", 0, 40, "renderer: generated textures made"},
    {"renderer progress 3", 0, 40, "renderer: scene data loaded"},
    {"renderer progress 4", 0, 40, "renderer: texture files loaded"},
    {"renderer progress 5", 0, 48, "renderer: point field and colour history made"},
};
inline constexpr String kFatalNoiseVolume{"fatal text: noise volume", 0, 48, "cannot create the noise volume"};
inline constexpr String kFatalPrePassTarget{"fatal text: pre-pass target", 0, 48,
                                            "cannot create the pre-pass target"};

// --- Entries reached by address -------------------------------------------------
inline constexpr Address kCompareObjectKindsEntry{"CompareObjectKinds", kSceneDataChosen + 0x000, 4};
inline constexpr Address kLoadSceneDataEntry{"LoadSceneData", kSceneDataChosen + 0x004, 4};

// --- Globals --------------------------------------------------------------------
inline constexpr Address kSceneDataGlobal{"SceneData", kSceneDataChosen + 0x100, 512};
// The scene's bundle is the first of the two static bundles.
inline constexpr const Address& kSceneTextureBundle = kPackedResourceAGlobal;
inline constexpr Address kSceneFileImageGlobal{"scene loader's file image", kSceneDataChosen + 0x300, 4};
inline constexpr Address kSceneTexturesGlobal{"SceneTextures", kSceneDataChosen + 0x304, 4};
inline constexpr Address kTextureSwapSlotAGlobal{"TextureSwapSlotA", kSceneDataChosen + 0x308, 4};
inline constexpr Address kTextureSwapSlotBGlobal{"TextureSwapSlotB", kSceneDataChosen + 0x30C, 4};
inline constexpr Address kScenePassTextureGlobal{"ScenePassTexture", kSceneDataChosen + 0x310, 4};
inline constexpr Address kOptionEffectLevelGlobal{"OptionEffectLevel", kSceneDataChosen + 0x320, 4};
inline constexpr Address kSharedOptionEffectLevelGlobal{"SharedOptionEffectLevel", kSceneDataChosen + 0x324, 4};
inline constexpr Address kTextureSwapCounterGlobal{"TextureSwapCounter", kSceneDataChosen + 0x328, 4};
inline constexpr Address kColourBlendTimeGlobal{"ColourBlendTime", kSceneDataChosen + 0x32C, 4};
inline constexpr Address kColourTextureIndexGlobal{"ColourTextureIndex", kSceneDataChosen + 0x330, 4};
inline constexpr Address kColourTargetScaleGlobal{"ColourTargetScale", kSceneDataChosen + 0x334, 4};
inline constexpr Address kColourHistoryTexturesGlobal{"ColourHistoryTextures", kSceneDataChosen + 0x338, 12};
inline constexpr Address kColourStartGlobal{"ColourStart", kSceneDataChosen + 0x350, 16};
inline constexpr Address kColourTargetGlobal{"ColourTarget", kSceneDataChosen + 0x360, 16};
inline constexpr Address kColourHistoryGlobal{"ColourHistory", kSceneDataChosen + 0x400, 2048};
inline constexpr Address kSceneFileTextureGlobal{"SceneFileTexture", kSceneDataChosen + 0xC00, 4};
inline constexpr Address kFallbackMeshTextureGlobal{"FallbackMeshTexture", kSceneDataChosen + 0xC04, 4};
inline constexpr Address kPointFieldTextureGlobal{"PointFieldTexture", kSceneDataChosen + 0xC08, 4};
inline constexpr Address kCombineFileTextureGlobal{"CombineFileTexture", kSceneDataChosen + 0xC0C, 4};
inline constexpr Address kPointFieldBufferGlobal{"PointFieldBuffer", kSceneDataChosen + 0xC10, 4};
// The generated textures' object is the clock object the play and
// visualizer updates advance.
inline constexpr const Address& kGeneratedTexturesPtr = kSceneClockPointer;

inline constexpr const Value* kSceneDataValues[] = {
    &kSceneDataFile,
    &kSceneTextureBundleFile, &kSceneKindKeywords[0], &kSceneKindKeywords[1], &kSceneKindKeywords[2],
    &kSceneKindKeywords[3], &kSceneKindKeywords[4], &kSceneKindKeywords[5], &kSceneKindKeywords[6],
    &kSceneKindKeywords[7], &kSceneKindKeywords[8], &kScenePathKeywordA, &kSceneScale, &kSceneLightSize,
    &kSceneJoinThreshold, &kSceneReferenceScale, &kSceneMemoryReport, &kSceneSwapTextureA, &kSceneSwapTextureB,
    &kScenePassTextureName, &kSceneTextureNameFormat, &kSceneTextureMissing, &kSceneBoundsBig,
    &kSceneBoundsSmall, &kOptionEaseRate, &kColourBlendStep, &kColourTailDecay, &kColourChannelScale,
    &kColourPaletteScale, &kColourPalette[0], &kColourPalette[1], &kColourPalette[2], &kColourPalette[3],
    &kColourPalette[4], &kColourPalette[5], &kColourPalette[6], &kColourPalette[7], &kColourPalette[8],
    &kColourPalette[9], &kColourPalette[10], &kColourPalette[11], &kColourPalette[12], &kColourPalette[13],
    &kColourPalette[14], &kColourPalette[15], &kNoiseOctaveFactor, &kNoiseCoordinateScale, &kNoiseByteScale,
    &kNoiseHashScale, &kNoiseFadeQ3, &kNoiseFadeQ4, &kNoiseFadeQ5, &kPointFieldRandomScale, &kPointFieldSpread,
    &kPointFieldHeightScale, &kPointFieldHeightOffset, &kPointFieldShadeScale, &kPointFieldRadius,
    &kPointFieldShadeOffset, &kPointFieldAlphaScale, &kPointFieldSizeScale, &kRendererProgress[0],
    &kRendererProgress[1], &kRendererProgress[2], &kRendererProgress[3], &kRendererProgress[4],
    &kFatalNoiseVolume, &kFatalPrePassTarget, &kCompareObjectKindsEntry, &kLoadSceneDataEntry,
    &kSceneDataGlobal, &kSceneFileImageGlobal, &kSceneTexturesGlobal, &kTextureSwapSlotAGlobal,
    &kTextureSwapSlotBGlobal, &kScenePassTextureGlobal, &kOptionEffectLevelGlobal,
    &kSharedOptionEffectLevelGlobal, &kTextureSwapCounterGlobal, &kColourBlendTimeGlobal,
    &kColourTextureIndexGlobal, &kColourTargetScaleGlobal, &kColourHistoryTexturesGlobal, &kColourStartGlobal,
    &kColourTargetGlobal, &kColourHistoryGlobal, &kSceneFileTextureGlobal, &kFallbackMeshTextureGlobal,
    &kPointFieldTextureGlobal, &kCombineFileTextureGlobal, &kPointFieldBufferGlobal,
};

}  // namespace zt::guest::image
