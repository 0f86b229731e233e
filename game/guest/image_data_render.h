#pragma once
// The registry's entries for the renderer's creation code: the device
// set-up's records, the creation wrappers, the resource bundles, the shader
// files, the game effect and the vertex declarations. Included by
// image_data.h; the rules there hold. The texts are our own defaults; the
// player's game image supplies the real ones.
#include <cstdint>

namespace zt::guest::image {

inline constexpr uint32_t kRenderChosen = kChosenBase + 0x98000;

// --- Device set-up ---------------------------------------------------------
// The display record the device set-up fills: +0 the wide-screen byte, the
// seven target descriptions from +4 (+4/+8 the back buffer's size), the two
// depth formats, the aspect ratio at +288.
inline constexpr Address kRenderConfig{"RenderConfig", 0x822E7420, 292};
inline constexpr const Address& kRenderConfigGlobal = kRenderConfig;
// The second copy of the device pointer (the heads-up display, the scene
// passes and the game's shader and texture loading take the device here).
inline constexpr Address kSecondDeviceWord{"second device word", 0x822ECA10, 4};
inline constexpr Address kBuildPresentParametersEntry{"BuildPresentParameters", kRenderChosen + 0x000, 4};

// --- Creation wrappers -------------------------------------------------------
inline constexpr Address kCreateRenderTextureEntry{"CreateRenderTexture", kRenderChosen + 0x004, 4};
inline constexpr Address kCreateVolumeTextureEntry{"CreateVolumeTexture", kRenderChosen + 0x008, 4};
inline constexpr Address kCreateRenderTextureBEntry{"CreateRenderTextureB", kRenderChosen + 0x00C, 4};
inline constexpr Address kCreateSceneVertexBufferEntry{"CreateSceneVertexBuffer", kRenderChosen + 0x010, 4};
inline constexpr Address kCreateSceneIndexBufferEntry{"CreateSceneIndexBuffer", kRenderChosen + 0x014, 4};

// --- Resource bundles --------------------------------------------------------
inline constexpr Address kPackedResourceLoadEntry{"PackedResourceLoad", kRenderChosen + 0x018, 4};
inline constexpr Address kPackedResourceFindEntry{"PackedResourceFind", kRenderChosen + 0x01C, 4};
inline constexpr Address kPackedResourceReleaseEntry{"PackedResourceRelease", kRenderChosen + 0x020, 4};
// The loader's debug-print texts: where it failed, then the path or the
// magic word it read.
inline constexpr String kBundleFailureFormat{"bundle failure format", 0, 40, "PackedResource::Create: line %d"};
inline constexpr String kBundleOpenFailure{"bundle open failure", 0, 40, "cannot open '%s'"};
inline constexpr String kBundleMagicFailure{"bundle magic failure", 0, 40, "bad bundle magic %08x"};
inline constexpr String kBundleDamagedFailure{"bundle damaged failure", 0, 40, "damaged bundle '%s'"};

// --- Shader files, effect, declarations --------------------------------------
inline constexpr Address kLoadWholeFileEntry{"LoadWholeFile", kRenderChosen + 0x024, 4};
inline constexpr Address kSetDeclarationCachedEntry{"SetDeclarationCached", kRenderChosen + 0x028, 4};
inline constexpr Address kSetVertexShaderCachedEntry{"SetVertexShaderCached", kRenderChosen + 0x02C, 4};
inline constexpr Address kSetPixelShaderCachedEntry{"SetPixelShaderCached", kRenderChosen + 0x030, 4};
inline constexpr Address kDeclarationCacheReleaseEntry{"vertex declaration cache release", kRenderChosen + 0x034, 4};
// The recording setters' current declaration, vertex shader and pixel shader.
inline constexpr Address kRecordedShaderState{"recorded shader state", kRenderChosen + 0x1000, 12};
// The game effect's record: device, effect, flags, five declarations,
// fourteen parameters and three techniques.
inline constexpr Address kGameEffectState{"GameEffectState", kRenderChosen + 0x1010, 25 * 4};
// The effect's five element lists (ours, laid by the effect set-up): one,
// two, one, two and three elements, each list followed by its end element.
inline constexpr Address kGameEffectElements{"game effect element lists", kRenderChosen + 0x1080, 14 * 12};
inline constexpr String kGameEffectPath{"game effect path", 0, 48, "game:\\Media\\Shaders\\game.fxo"};
inline constexpr String kFatalGameEffect{"fatal text: game effect", 0, 64, "cannot create the game effect %s"};
inline constexpr String kGameEffectParameterNames[14] = {
    {"effect parameter 0", 0, 24, "WorldViewProj"},   {"effect parameter 1", 0, 24, "World"},
    {"effect parameter 2", 0, 24, "View"},            {"effect parameter 3", 0, 24, "Projection"},
    {"effect parameter 4", 0, 24, "DiffuseTexture"},  {"effect parameter 5", 0, 24, "GlowTexture"},
    {"effect parameter 6", 0, 24, "Colour"},          {"effect parameter 7", 0, 24, "Time"},
    {"effect parameter 8", 0, 24, "PointSize"},       {"effect parameter 9", 0, 24, "ScreenSize"},
    {"effect parameter 10", 0, 24, "FadeLevel"},      {"effect parameter 11", 0, 24, "LightDirection"},
    {"effect parameter 12", 0, 24, "LightColour"},    {"effect parameter 13", 0, 24, "AmbientColour"},
};
inline constexpr String kGameEffectTechniqueNames[3] = {
    {"effect technique 0", 0, 24, "Textured"},
    {"effect technique 1", 0, 24, "Coloured"},
    {"effect technique 2", 0, 24, "Points"},
};

inline constexpr const Value* kRenderValues[] = {
    &kRenderConfig, &kSecondDeviceWord, &kBuildPresentParametersEntry, &kCreateRenderTextureEntry,
    &kCreateVolumeTextureEntry, &kCreateRenderTextureBEntry, &kCreateSceneVertexBufferEntry,
    &kCreateSceneIndexBufferEntry, &kPackedResourceLoadEntry, &kPackedResourceFindEntry,
    &kPackedResourceReleaseEntry, &kBundleFailureFormat, &kBundleOpenFailure, &kBundleMagicFailure,
    &kBundleDamagedFailure, &kLoadWholeFileEntry, &kSetDeclarationCachedEntry, &kSetVertexShaderCachedEntry,
    &kSetPixelShaderCachedEntry, &kDeclarationCacheReleaseEntry, &kRecordedShaderState, &kGameEffectState,
    &kGameEffectElements, &kGameEffectPath, &kFatalGameEffect,
    &kGameEffectParameterNames[0], &kGameEffectParameterNames[1], &kGameEffectParameterNames[2],
    &kGameEffectParameterNames[3], &kGameEffectParameterNames[4], &kGameEffectParameterNames[5],
    &kGameEffectParameterNames[6], &kGameEffectParameterNames[7], &kGameEffectParameterNames[8],
    &kGameEffectParameterNames[9], &kGameEffectParameterNames[10], &kGameEffectParameterNames[11],
    &kGameEffectParameterNames[12], &kGameEffectParameterNames[13], &kGameEffectTechniqueNames[0],
    &kGameEffectTechniqueNames[1], &kGameEffectTechniqueNames[2],
};

}  // namespace zt::guest::image
