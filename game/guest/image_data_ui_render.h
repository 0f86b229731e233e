#pragma once
// The registry's entries for the interface's quads, render pass and
// sprites: the projection and clip constants, the shader paths and names,
// the bundle path, the anchor table and the functions reached by address.
// Included by image_data_ui.h; the rules of image_data.h hold.
#include <cstdint>

namespace zt::guest::image {

// The render pass, which the presentation layer may take over.
inline constexpr Address kUiRenderPass{"UiRenderPass", 0x820A2D10, 4};

// The projection into the interface's 640 x 480 units: x 0 to 640 lands on
// clip -0.75 to 0.75 in the wide video mode (-1 to 1 otherwise), y 0 to 480
// on 1 to -1.
inline constexpr Float kUiScaleXWide{"interface scale x wide", 0x820061A0, 0.00234375f};
inline constexpr Float kUiScaleY{"interface scale y", 0x820061A4, -1.0f / 240.0f};
inline constexpr Float kUiScaleX{"interface scale x", 0x820061A8, 1.0f / 320.0f};
inline constexpr const Float& kUiOffsetXWide = kArrowBandBottom;  // 0x82000D4C
inline constexpr const Float& kUiOffsetX = kPlayUpY;              // 0x82000944
// The clip rectangle's pixels per unit: of the target's width and height.
inline constexpr Float kUiClipScaleX{"interface clip scale x", 0x8200619C, 0.75f / 640.0f};
inline constexpr Float kUiClipScaleY{"interface clip scale y", 0x82006198, 1.0f / 480.0f};
inline constexpr const Float& kUiClipFactorNarrow = kPlayK085C;  // 0x8200085C
inline constexpr Float kUiClipOffsetNarrow{"interface clip offset narrow", 0x82006194, 0.0f};
// The byte scale of a colour constant.
inline constexpr const Float& kUiByteScale = kTriggerScale;  // 0x82000860

// The two shader pairs' files: a path format per stage and a name per pair.
inline constexpr String kUiVertexShaderFormat{"interface vertex shader format", 0x820060F0, 24,
                                              "game:\\Media\\Ui\\%s.vsu"};
inline constexpr String kUiPixelShaderFormat{"interface pixel shader format", 0x82006108, 24,
                                             "game:\\Media\\Ui\\%s.psu"};
inline constexpr uint32_t kUiShaderNameTable = 0x821A1D54;
inline constexpr uint32_t kUiShaderNameSize = 16;
inline constexpr String kUiShaderName0{"interface shader name 0", kUiRenderNameBlock, kUiShaderNameSize, "UiQuad"};
inline constexpr String kUiShaderName1{"interface shader name 1", kUiRenderNameBlock + kUiShaderNameSize,
                                       kUiShaderNameSize, "UiQuadTwo"};
inline constexpr Word kUiShaderNameWord0{"interface shader name word 0", kUiShaderNameTable, kUiShaderName0.address};
inline constexpr Word kUiShaderNameWord1{"interface shader name word 1", kUiShaderNameTable + 4,
                                         kUiShaderName1.address};
inline constexpr const Word* kUiShaderNameWords[] = {&kUiShaderNameWord0, &kUiShaderNameWord1};

// The interface's resource bundle of 19 textures.
inline constexpr String kUiBundlePath{"interface bundle path", 0x82006390, 24, "game:\\Media\\ui.xpr"};

// The nine anchor points, built on first use, and the word whose bit 0
// says they are.
inline constexpr Address kUiAnchorTable{"interface anchor table", 0x822E7118, 108};
inline constexpr Address kUiAnchorTableBuilt{"interface anchor table built", 0x822E7184, 4};

inline constexpr const Value* kUiRenderValues[] = {
    &kUiRenderPass,      &kUiScaleXWide,        &kUiScaleY,          &kUiScaleX,          &kUiClipScaleX,
    &kUiClipScaleY,      &kUiClipOffsetNarrow,  &kUiVertexShaderFormat, &kUiPixelShaderFormat,
    &kUiShaderName0,     &kUiShaderName1,       &kUiShaderNameWord0, &kUiShaderNameWord1, &kUiBundlePath,
    &kUiAnchorTable,     &kUiAnchorTableBuilt,
};

}  // namespace zt::guest::image
