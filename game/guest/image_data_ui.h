#pragma once
// The registry's entries for the interface that several of its parts share:
// the chosen places of the interface's functions, class tables and globals,
// the image's zero, half and one as the interface reads them, the unit
// corner table, the colour interpolation limit, the frame timer, the
// element type names and the texture-name table. Each part's own entries
// are in the headers included at the end. Only the interface's own files
// include it (image_data.h does not, so its changes rebuild nothing else);
// the rules of image_data.h hold (values by role, addresses only where they
// are known, chosen addresses in the chosen region).
#include <cstdint>

#include "game/guest/image_data.h"

namespace zt::guest::image {

// --- Chosen places ---------------------------------------------------------------------
// Functions from kChosenBase + 0x50000 (the shared ones first, then one
// block per part), class tables from + 0x58000, globals from + 0x60000.
inline constexpr uint32_t kUiFunctions = kChosenBase + 0x50000;
inline constexpr uint32_t kUiConfigFunctions = kUiFunctions + 0x0400;
inline constexpr uint32_t kUiRenderFunctions = kUiFunctions + 0x1000;
inline constexpr uint32_t kUiElementFunctions = kUiFunctions + 0x2000;
inline constexpr uint32_t kUiScreenFunctions = kUiFunctions + 0x4000;
inline constexpr uint32_t kUiClassTables = kChosenBase + 0x58000;
inline constexpr uint32_t kUiGlobals = kChosenBase + 0x60000;
inline constexpr uint32_t kUiConfigGlobals = kUiGlobals + 0x0000;
inline constexpr uint32_t kUiRenderGlobals = kUiGlobals + 0x1000;
inline constexpr uint32_t kUiElementGlobals = kUiGlobals + 0x2000;
inline constexpr uint32_t kUiScreenGlobals = kUiGlobals + 0x3000;
// Texts that the image's tables of string addresses point at lie in one
// block of our image above every known place: the texture names first,
// then the render pass's shader names, then the frame driver's function
// names.
inline constexpr uint32_t kUiNameBlock = 0x82300000;
inline constexpr uint32_t kUiTextureNameBlock = kUiNameBlock + 0x000;
inline constexpr uint32_t kUiRenderNameBlock = kUiNameBlock + 0x400;
inline constexpr uint32_t kUiScreenNameBlock = kUiNameBlock + 0x800;

// --- The image's constants --------------------------------------------------------------
// The zero, half and one that the interface reads are the image's shared
// floats.
inline constexpr const Float& kUiZero = kClearedFieldFloat;  // 0x820006E8
inline constexpr const Float& kUiHalf = kRingJitterCentre;   // 0x820006E4
inline constexpr const Float& kUiOne = kUnitFloat;           // 0x820006D8

// The unit corner table: four corners (x, y, z) in a quad's vertex order.
inline constexpr uint32_t kUiCornerTable = 0x821A1D64;
inline constexpr Float kUiCorner0X{"interface corner 0 x", kUiCornerTable + 0, 0.0f};
inline constexpr Float kUiCorner0Y{"interface corner 0 y", kUiCornerTable + 4, 0.0f};
inline constexpr Float kUiCorner0Z{"interface corner 0 z", kUiCornerTable + 8, 0.0f};
inline constexpr Float kUiCorner1X{"interface corner 1 x", kUiCornerTable + 12, 1.0f};
inline constexpr Float kUiCorner1Y{"interface corner 1 y", kUiCornerTable + 16, 0.0f};
inline constexpr Float kUiCorner1Z{"interface corner 1 z", kUiCornerTable + 20, 0.0f};
inline constexpr Float kUiCorner2X{"interface corner 2 x", kUiCornerTable + 24, 1.0f};
inline constexpr Float kUiCorner2Y{"interface corner 2 y", kUiCornerTable + 28, 1.0f};
inline constexpr Float kUiCorner2Z{"interface corner 2 z", kUiCornerTable + 32, 0.0f};
inline constexpr Float kUiCorner3X{"interface corner 3 x", kUiCornerTable + 36, 0.0f};
inline constexpr Float kUiCorner3Y{"interface corner 3 y", kUiCornerTable + 40, 1.0f};
inline constexpr Float kUiCorner3Z{"interface corner 3 z", kUiCornerTable + 44, 0.0f};

// The colour-byte limit: the scale from a 0..1 level to a colour byte, and
// the upper limit of a colour interpolation's factor.
inline constexpr Float kUiLerpLimit{"interface colour-byte limit", 0x82004554, 255.0f};

// --- Records ------------------------------------------------------------------------------
inline constexpr Address kUiFrameTimer{"UiFrameTimer", 0x822E7224, 12};

// --- Element types ----------------------------------------------------------------------------
// The type names that registration copies, each of the length the game's
// own has; by type number.
inline constexpr String kElementTypeName0{"element type name 0", 0x820040E4, 8, "Graphic"};
inline constexpr String kElementTypeName1{"element type name 1", 0x820040EC, 5, "Text"};
inline constexpr String kElementTypeName6{"element type name 6", 0x820040F4, 17, "SelectorPanelBar"};
inline constexpr String kElementTypeName2{"element type name 2", 0x82004108, 14, "ScrollingList"};
inline constexpr String kElementTypeName3{"element type name 3", 0x82004118, 4, "Box"};
inline constexpr String kElementTypeName4{"element type name 4", 0x8200411C, 11, "PlayerInfo"};
inline constexpr String kElementTypeName5{"element type name 5", 0x82004128, 11, "TextBubble"};
inline constexpr String kElementTypeName7{"element type name 7", 0x82004134, 11, "Scoreboard"};
inline constexpr String kElementTypeName9{"element type name 9", 0x82004140, 8, "Emitter"};
inline constexpr String kElementTypeName8{"element type name 8", 0x82004148, 9, "Sparkles"};
inline constexpr String kElementTypeName10{"element type name 10", 0x82004154, 7, "Switch"};
inline constexpr String kElementTypeName11{"element type name 11", 0x8200415C, 8, "Sprites"};
inline constexpr String kElementTypeName12{"element type name 12", 0x82004164, 8, "TextBox"};
inline constexpr const String* kElementTypeNames[] = {
    &kElementTypeName0, &kElementTypeName1, &kElementTypeName2,  &kElementTypeName3,  &kElementTypeName4,
    &kElementTypeName5, &kElementTypeName6, &kElementTypeName7,  &kElementTypeName8,  &kElementTypeName9,
    &kElementTypeName10, &kElementTypeName11, &kElementTypeName12,
};

// The quad element's draw, in its class table's draw slot.
inline constexpr Address kDrawQuadElementEntry{"DrawQuadElement", kUiFunctions + 0x000, 4};

// --- Texture names ------------------------------------------------------------------------------
// The image's table of 20 string addresses: the 19 interface textures by
// id, then one more name (id 19, no texture). Each word holds the address
// of its name in our name block.
inline constexpr uint32_t kUiTextureNameTable = 0x821A27F8;
inline constexpr uint32_t kUiTextureNameCount = 20;
inline constexpr uint32_t kUiTextureNameSize = 16;
#define ZT_UI_TEXTURE_NAME(i, text)                                                                           \
  inline constexpr Word kUiTextureNameWord##i{"interface texture name word " #i, kUiTextureNameTable + 4 * (i), \
                                             kUiTextureNameBlock + kUiTextureNameSize * (i)};                 \
  inline constexpr String kUiTextureName##i{"interface texture name " #i,                                    \
                                            kUiTextureNameBlock + kUiTextureNameSize * (i), kUiTextureNameSize, text};
ZT_UI_TEXTURE_NAME(0, "UiFont")
ZT_UI_TEXTURE_NAME(1, "UiMagenta")
ZT_UI_TEXTURE_NAME(2, "UiCyan")
ZT_UI_TEXTURE_NAME(3, "UiTexture3")
ZT_UI_TEXTURE_NAME(4, "UiTexture4")
ZT_UI_TEXTURE_NAME(5, "UiTexture5")
ZT_UI_TEXTURE_NAME(6, "UiTexture6")
ZT_UI_TEXTURE_NAME(7, "UiTexture7")
ZT_UI_TEXTURE_NAME(8, "UiTexture8")
ZT_UI_TEXTURE_NAME(9, "UiTexture9")
ZT_UI_TEXTURE_NAME(10, "UiTexture10")
ZT_UI_TEXTURE_NAME(11, "UiTexture11")
ZT_UI_TEXTURE_NAME(12, "UiTexture12")
ZT_UI_TEXTURE_NAME(13, "UiTexture13")
ZT_UI_TEXTURE_NAME(14, "UiTexture14")
ZT_UI_TEXTURE_NAME(15, "UiTexture15")
ZT_UI_TEXTURE_NAME(16, "UiTexture16")
ZT_UI_TEXTURE_NAME(17, "UiTexture17")
ZT_UI_TEXTURE_NAME(18, "UiTexture18")
ZT_UI_TEXTURE_NAME(19, "UiNoTexture")
#undef ZT_UI_TEXTURE_NAME
inline constexpr const Word* kUiTextureNameWords[] = {
    &kUiTextureNameWord0,  &kUiTextureNameWord1,  &kUiTextureNameWord2,  &kUiTextureNameWord3,
    &kUiTextureNameWord4,  &kUiTextureNameWord5,  &kUiTextureNameWord6,  &kUiTextureNameWord7,
    &kUiTextureNameWord8,  &kUiTextureNameWord9,  &kUiTextureNameWord10, &kUiTextureNameWord11,
    &kUiTextureNameWord12, &kUiTextureNameWord13, &kUiTextureNameWord14, &kUiTextureNameWord15,
    &kUiTextureNameWord16, &kUiTextureNameWord17, &kUiTextureNameWord18, &kUiTextureNameWord19,
};

inline constexpr const Value* kUiValues[] = {
    &kUiCorner0X, &kUiCorner0Y, &kUiCorner0Z, &kUiCorner1X, &kUiCorner1Y, &kUiCorner1Z, &kUiCorner2X,
    &kUiCorner2Y, &kUiCorner2Z, &kUiCorner3X, &kUiCorner3Y, &kUiCorner3Z, &kUiLerpLimit, &kUiFrameTimer,
    &kElementTypeName0, &kElementTypeName1, &kElementTypeName2, &kElementTypeName3, &kElementTypeName4,
    &kElementTypeName5, &kElementTypeName6, &kElementTypeName7, &kElementTypeName8, &kElementTypeName9,
    &kElementTypeName10, &kElementTypeName11, &kElementTypeName12, &kDrawQuadElementEntry,
    &kUiTextureNameWord0, &kUiTextureNameWord1, &kUiTextureNameWord2, &kUiTextureNameWord3,
    &kUiTextureNameWord4, &kUiTextureNameWord5, &kUiTextureNameWord6, &kUiTextureNameWord7,
    &kUiTextureNameWord8, &kUiTextureNameWord9, &kUiTextureNameWord10, &kUiTextureNameWord11,
    &kUiTextureNameWord12, &kUiTextureNameWord13, &kUiTextureNameWord14, &kUiTextureNameWord15,
    &kUiTextureNameWord16, &kUiTextureNameWord17, &kUiTextureNameWord18, &kUiTextureNameWord19,
    &kUiTextureName0, &kUiTextureName1, &kUiTextureName2, &kUiTextureName3, &kUiTextureName4,
    &kUiTextureName5, &kUiTextureName6, &kUiTextureName7, &kUiTextureName8, &kUiTextureName9,
    &kUiTextureName10, &kUiTextureName11, &kUiTextureName12, &kUiTextureName13, &kUiTextureName14,
    &kUiTextureName15, &kUiTextureName16, &kUiTextureName17, &kUiTextureName18, &kUiTextureName19,
};

}  // namespace zt::guest::image

// Each part's own entries.
#include "game/guest/image_data_ui_config.h"
#include "game/guest/image_data_ui_elements.h"
#include "game/guest/image_data_ui_render.h"
#include "game/guest/image_data_ui_screens.h"
#include "game/guest/image_data_text_strings.h"
