#pragma once
// The registry's entries for the sprite elements: the two emitters (types
// 8 and 9), the sprite group (type 11), the two-quad element (type 10) and
// the pulse of the list's title effect. Image places that earlier parts
// entered are named here as references to their entries. Only the
// interface's own files include it; the rules of image_data.h hold.
#include <cstdint>

#include "game/guest/image_data_panels.h"
#include "game/guest/image_data_text_element.h"
#include "game/guest/image_data_ui.h"

namespace zt::guest::image {

// --- Chosen places ----------------------------------------------------------------------
inline constexpr uint32_t kSpritesFunctions = kChosenBase + 0x88000;
// Globals from kChosenBase + 0x8C000 (none yet); the keys no known place
// holds stand here as values.

// --- Functions --------------------------------------------------------------------------
inline constexpr Address kEmitUiSpriteEntry{"EmitUiSprite", kSpritesFunctions + 0x00, 4};
inline constexpr Address kSetCornerAlphaEntry{"SetCornerAlpha", kSpritesFunctions + 0x04, 4};
inline constexpr Address kCopyUiSpriteEntry{"CopyUiSprite", kSpritesFunctions + 0x08, 4};
inline constexpr Address kDrawSpriteSlotEntry{"DrawSpriteSlot", kSpritesFunctions + 0x0C, 4};
inline constexpr Address kInitSpriteSlotTemplateEntry{"InitSpriteSlotTemplate", kSpritesFunctions + 0x10, 4};
inline constexpr Address kPulseQuadListEntry{"PulseQuadList", kSpritesFunctions + 0x14, 4};

// --- The image's shared constants as these elements read them --------------------------
inline constexpr const Float& kSpritesZero = kUiZero;                  // 0x820006E8
inline constexpr const Float& kSpritesOne = kUiOne;                    // 0x820006D8
inline constexpr const Float& kSpritesHalf = kUiHalf;                  // 0x820006E4
inline constexpr const Float& kSpritesRandScale = kStickUpScale;       // 0x82000868: rand() to 0..1
inline constexpr const Float& kSpritesRedSpread = kPlayK08B0;          // 0x820008B0
inline constexpr const Float& kSpritesColourScale = kUiLerpLimit;      // 0x82004554
inline constexpr const Float& kSpritesAngleFactor = kStepAngleFactor;  // 0x82003BC0: degrees to radians
inline constexpr const Float& kSpritesFlashTime = kPlayK08AC;          // 0x820008AC: the two-quad element's timer

// --- Keys of the first menu elements, until their entries land -------------------------
// The column's range-low key, also the emitters' timer key, and the
// player key of the song list.
inline constexpr const String& kSpritesTimerKey = kPanelColumnLowKey;  // 0x820046C0
inline constexpr const String& kSpritesPlayerKey = kPanelPlayerKey;    // 0x82004818

// --- The emitters ------------------------------------------------------------------------
// Their description's keys, by field.
inline constexpr String kEmitterKeyInterval{"emitter key interval", 0x820047D8, 12, "interval"};
inline constexpr String kEmitterKeyLife{"emitter key life", 0x820047D0, 8, "life"};
inline constexpr String kEmitterKeyLifeSpread{"emitter key life spread", 0x820047C4, 12, "lifeVar"};
// The flat form's four (about z only); the first also tells the forms apart.
inline constexpr String kEmitterKeyRotation{"emitter key rotation", 0x820047BC, 8, "rot"};
inline constexpr String kEmitterKeyRotationSpread{"emitter key rotation spread", 0x820047B0, 12, "rotVar"};
inline constexpr String kEmitterKeySpin{"emitter key spin", 0x820047A4, 12, "spin"};
inline constexpr String kEmitterKeySpinSpread{"emitter key spin spread", 0x82004794, 16, "spinVar"};
// The full form's twelve, x, y, z each.
inline constexpr String kEmitterKeyRotationX{"emitter key rotation x", 0x8200478C, 8, "rotX"};
inline constexpr String kEmitterKeyRotationY{"emitter key rotation y", 0x82004784, 8, "rotY"};
inline constexpr String kEmitterKeyRotationZ{"emitter key rotation z", 0x8200477C, 8, "rotZ"};
inline constexpr String kEmitterKeyRotationSpreadX{"emitter key rotation spread x", 0x82004770, 12, "rotVarX"};
inline constexpr String kEmitterKeyRotationSpreadY{"emitter key rotation spread y", 0x82004764, 12, "rotVarY"};
inline constexpr String kEmitterKeyRotationSpreadZ{"emitter key rotation spread z", 0x82004758, 12, "rotVarZ"};
inline constexpr String kEmitterKeySpinX{"emitter key spin x", 0x8200474C, 12, "spinX"};
inline constexpr String kEmitterKeySpinY{"emitter key spin y", 0x82004740, 12, "spinY"};
inline constexpr String kEmitterKeySpinZ{"emitter key spin z", 0x82004734, 12, "spinZ"};
inline constexpr String kEmitterKeySpinSpreadX{"emitter key spin spread x", 0x82004724, 16, "spinVarX"};
inline constexpr String kEmitterKeySpinSpreadY{"emitter key spin spread y", 0x82004714, 16, "spinVarY"};
inline constexpr String kEmitterKeySpinSpreadZ{"emitter key spin spread z", 0x82004704, 16, "spinVarZ"};
inline constexpr String kEmitterKeySize{"emitter key size", 0x820046FC, 8, "size"};
inline constexpr String kEmitterKeySizeSpread{"emitter key size spread", 0x820046F0, 12, "sizeVar"};
inline constexpr String kEmitterKeyGrowth{"emitter key growth", 0x820046E4, 12, "grow"};
inline constexpr String kEmitterKeyGrowthSpread{"emitter key growth spread", 0x820046D4, 16, "growVar"};
inline constexpr String kEmitterKeyVelocityX{"emitter key velocity x", 0x8200480C, 8, "velX"};
inline constexpr String kEmitterKeyVelocityY{"emitter key velocity y", 0x82004804, 8, "velY"};
inline constexpr String kEmitterKeyAccelerationX{"emitter key acceleration x", 0x820047FC, 8, "accX"};
inline constexpr String kEmitterKeyAccelerationY{"emitter key acceleration y", 0x820047F4, 8, "accY"};
inline constexpr String kEmitterKeyExtentX{"emitter key extent x", 0x820047EC, 8, "extX"};
inline constexpr String kEmitterKeyExtentY{"emitter key extent y", 0x820047E4, 8, "extY"};
// The type-8 sprites' red: trunc(r x spread x scale + base).
inline constexpr Float kEmitterRedBase{"emitter red base", 0x82004814, 12.0f};

// --- The sprite group --------------------------------------------------------------------
// The five events: the first starts a copy of a part's template sprite,
// the others light one part each.
inline constexpr const String& kSpriteGroupCopyEvent = kMissLaneEvent;  // 0x820009A0
inline constexpr const String& kSpriteGroupPart0Event = kMissEvent6;    // 0x820009F0
inline constexpr const String& kSpriteGroupPart1Event = kMissEvent4;    // 0x820009C8
inline constexpr const String& kSpriteGroupPart3Event = kMissEvent0;    // 0x820009B4
inline constexpr const String& kSpriteGroupPart2Event = kMissEvent2;    // 0x820009DC
// The description's keys: the sprite size, the parts' spacing, the parts'
// texture, and one sub-table per part (texture window and colour text, by
// the texture quads' and the elements' own keys).
inline constexpr String kSpriteGroupKeySpriteSize{"sprite group key sprite size", 0, 16, "spriteSize"};
inline constexpr String kSpriteGroupKeySpacing{"sprite group key spacing", 0, 16, "spacing"};
inline constexpr String kSpriteGroupKeyTexture{"sprite group key texture", 0, 16, "texture"};
inline constexpr String kSpriteGroupKeyPart0{"sprite group key part 0", 0, 16, "part1"};
inline constexpr String kSpriteGroupKeyPart1{"sprite group key part 1", 0, 16, "part2"};
inline constexpr String kSpriteGroupKeyPart2{"sprite group key part 2", 0, 16, "part3"};
inline constexpr String kSpriteGroupKeyPart3{"sprite group key part 3", 0, 16, "part4"};
inline constexpr const String* kSpriteGroupPartKeys[4] = {&kSpriteGroupKeyPart0, &kSpriteGroupKeyPart1,
                                                          &kSpriteGroupKeyPart2, &kSpriteGroupKeyPart3};
inline constexpr const String& kSpriteGroupKeyU = kTextureKeyU;            // 0x82003C28
inline constexpr const String& kSpriteGroupKeyV = kTextureKeyV;            // 0x82003C24
inline constexpr const String& kSpriteGroupKeyWidth = kTextureKeyWidth;    // 0x82003C1C
inline constexpr const String& kSpriteGroupKeyHeight = kTextureKeyHeight;  // 0x82003C14
inline constexpr const String& kSpriteGroupKeyColour = kElementKeyColour;  // 0x82003C5C
// Each part's place in units of the spacing: a row of four.
inline constexpr Float kSpriteGroupPartX0{"sprite group part 0 x", 0, -1.5f};
inline constexpr Float kSpriteGroupPartX1{"sprite group part 1 x", 0, -0.5f};
inline constexpr Float kSpriteGroupPartX2{"sprite group part 2 x", 0, 0.5f};
inline constexpr Float kSpriteGroupPartX3{"sprite group part 3 x", 0, 1.5f};
inline constexpr Float kSpriteGroupPartY{"sprite group parts' y", 0, 0.0f};
inline constexpr Float kSpriteGroupPartZ{"sprite group parts' z", 0, 0.0f};
inline constexpr const Float* kSpriteGroupPartOffsets[4][3] = {
    {&kSpriteGroupPartX0, &kSpriteGroupPartY, &kSpriteGroupPartZ},
    {&kSpriteGroupPartX1, &kSpriteGroupPartY, &kSpriteGroupPartZ},
    {&kSpriteGroupPartX2, &kSpriteGroupPartY, &kSpriteGroupPartZ},
    {&kSpriteGroupPartX3, &kSpriteGroupPartY, &kSpriteGroupPartZ},
};
// The per-second rate at which a lit part's activation falls back.
inline constexpr Float kSpriteGroupDecayRate{"sprite group decay rate", 0, 4.0f};
// The template sprite's life and growth.
inline constexpr Float kSpriteGroupSpriteLife{"sprite group sprite life", 0, 0.75f};
inline constexpr Float kSpriteGroupSpriteGrowth{"sprite group sprite growth", 0, 1.5f};

// --- The two-quad element ----------------------------------------------------------------
// The event that shows the second texture for a while.
inline constexpr String kTwoQuadFlashEvent{"event: two-quad flash", 0x82004820, 12, "QuadFlash"};
// The glow copy's texture and blend mode.
inline constexpr Word kTwoQuadGlowTexture{"two-quad glow texture", 0, 10};
inline constexpr Word kTwoQuadGlowBlend{"two-quad glow blend", 0, 2};

// --- The title pulse ---------------------------------------------------------------------
// sin(K x phase): the phase scale.
inline constexpr Float kPulsePhaseScale{"pulse phase scale", 0, 3.14159265f};
inline constexpr const Float& kPulseCentre = kUiHalf;  // 0x820006E4

inline constexpr const Value* kMenuSpritesValues[] = {
    &kEmitUiSpriteEntry,
    &kSetCornerAlphaEntry,
    &kCopyUiSpriteEntry,
    &kDrawSpriteSlotEntry,
    &kInitSpriteSlotTemplateEntry,
    &kPulseQuadListEntry,
    &kEmitterKeyInterval,
    &kEmitterKeyLife,
    &kEmitterKeyLifeSpread,
    &kEmitterKeyRotation,
    &kEmitterKeyRotationSpread,
    &kEmitterKeySpin,
    &kEmitterKeySpinSpread,
    &kEmitterKeyRotationX,
    &kEmitterKeyRotationY,
    &kEmitterKeyRotationZ,
    &kEmitterKeyRotationSpreadX,
    &kEmitterKeyRotationSpreadY,
    &kEmitterKeyRotationSpreadZ,
    &kEmitterKeySpinX,
    &kEmitterKeySpinY,
    &kEmitterKeySpinZ,
    &kEmitterKeySpinSpreadX,
    &kEmitterKeySpinSpreadY,
    &kEmitterKeySpinSpreadZ,
    &kEmitterKeySize,
    &kEmitterKeySizeSpread,
    &kEmitterKeyGrowth,
    &kEmitterKeyGrowthSpread,
    &kEmitterKeyVelocityX,
    &kEmitterKeyVelocityY,
    &kEmitterKeyAccelerationX,
    &kEmitterKeyAccelerationY,
    &kEmitterKeyExtentX,
    &kEmitterKeyExtentY,
    &kEmitterRedBase,
    &kSpriteGroupKeySpriteSize,
    &kSpriteGroupKeySpacing,
    &kSpriteGroupKeyTexture,
    &kSpriteGroupKeyPart0,
    &kSpriteGroupKeyPart1,
    &kSpriteGroupKeyPart2,
    &kSpriteGroupKeyPart3,
    &kSpriteGroupPartX0,
    &kSpriteGroupPartX1,
    &kSpriteGroupPartX2,
    &kSpriteGroupPartX3,
    &kSpriteGroupPartY,
    &kSpriteGroupPartZ,
    &kSpriteGroupDecayRate,
    &kSpriteGroupSpriteLife,
    &kSpriteGroupSpriteGrowth,
    &kTwoQuadFlashEvent,
    &kTwoQuadGlowTexture,
    &kTwoQuadGlowBlend,
    &kPulsePhaseScale,
};

}  // namespace zt::guest::image
