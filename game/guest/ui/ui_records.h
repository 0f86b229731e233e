#pragma once
// The interface's records in console memory: the quad batch, the element
// base and its parts, the element registry and lists, the sprites, the
// screen manager and its events, and the frame driver's records. Their
// offsets are shared with the game's data and the host's hooks, so every
// offset other code reads is asserted here.
#include <cstddef>
#include <cstdint>

#include "console/crt/platform_list.h"
#include "console/crt/platform_string.h"
#include "game/guest/scene/math.h"
#include "runtime/rex/memory/be.h"

namespace zt::guest::ui {

using rex::be;
using scene::Matrix4;
using scene::Vector3;

// --- Quad batch --------------------------------------------------------------------

// One corner of a quad, as the interface's vertex declaration reads it.
struct UiQuadVertex {
  be<float> x, y, z;  // +0: interface units
  uint8_t colour[4];  // +12: alpha, red, green, blue in memory order
  be<float> u0, v0;   // +16: sampler 0's coordinates
  be<float> u1, v1;   // +24: sampler 1's coordinates
};
static_assert(sizeof(UiQuadVertex) == 32);
static_assert(offsetof(UiQuadVertex, colour) == 12);
static_assert(offsetof(UiQuadVertex, u0) == 16);
static_assert(offsetof(UiQuadVertex, u1) == 24);

// A quad's style block; elements, fonts and sprites keep blocks of this
// form and copy them into their quads.
struct UiQuadStyle {
  uint8_t control;  // +0: bits 0-1 kind, bits 2-4 shader pair, bits 5-7 blend mode
  uint8_t pad1[3];
  be<uint32_t> colours[3];  // +4, +8, +12: pixel constants 0 to 2
};
static_assert(sizeof(UiQuadStyle) == 16);
inline constexpr uint8_t kQuadKindMask = 0x03;
inline constexpr uint8_t kQuadKindDraw = 0;
inline constexpr uint8_t kQuadKindSetClip = 1;
inline constexpr uint8_t kQuadKindClearClip = 2;
inline constexpr uint32_t kQuadShaderShift = 2;
inline constexpr uint8_t kQuadShaderMask = 0x07;
inline constexpr uint32_t kQuadBlendShift = 5;
inline constexpr uint8_t kQuadBlendMask = 0x07;

struct UiQuad {
  UiQuadVertex vertices[4];  // +0: in drawing order
  UiQuadStyle style;         // +128
  be<int32_t> textures[2];   // +144, +148: texture ids of samplers 0 and 1
};
static_assert(sizeof(UiQuad) == 152);
static_assert(offsetof(UiQuad, style) == 128);
static_assert(offsetof(UiQuad, textures) == 144);

inline constexpr uint32_t kUiQuadCapacity = 512;

struct UiQuadList {
  be<uint32_t> count;  // +0: quads appended this frame
  uint8_t wide;        // +4: the present parameters' wide-screen byte
  uint8_t pad5[3];
  be<uint32_t> quads;               // +8: array of kUiQuadCapacity quads
  be<uint32_t> device;              // +12
  be<uint32_t> declaration;         // +16
  be<uint32_t> vertexShaders[2];    // +20
  be<uint32_t> pixelShaders[2];     // +28
  UiQuadStyle defaultStyle;         // +36
};
static_assert(sizeof(UiQuadList) == 52);
static_assert(offsetof(UiQuadList, wide) == 4);
static_assert(offsetof(UiQuadList, quads) == 8);
static_assert(offsetof(UiQuadList, device) == 12);
static_assert(offsetof(UiQuadList, declaration) == 16);
static_assert(offsetof(UiQuadList, vertexShaders) == 20);
static_assert(offsetof(UiQuadList, pixelShaders) == 28);
static_assert(offsetof(UiQuadList, defaultStyle) == 36);

inline constexpr uint32_t kUiTextureCount = 19;

// The interface's textures: the bundle's 19, then the bundle object itself
// (a packed resource, kPackedResourceBGlobal).
struct UiTextureTable {
  be<uint32_t> textures[kUiTextureCount];  // +0: ids 0 to 18
  uint8_t bundle[24];                      // +76: the packed resource
};
static_assert(sizeof(UiTextureTable) == 100);
static_assert(offsetof(UiTextureTable, bundle) == 76);

// --- Elements ----------------------------------------------------------------------

// One texture-coordinate set of an element.
struct ElementUvSet {
  uint8_t used;  // +0
  uint8_t pad1[3];
  be<float> uv[4][2];  // +4: top-left, top-right, bottom-right, bottom-left
  be<int32_t> texture;  // +36
};
static_assert(sizeof(ElementUvSet) == 40);
static_assert(offsetof(ElementUvSet, uv) == 4);
static_assert(offsetof(ElementUvSet, texture) == 36);

// An animation clock of an element.
struct ElementTrack {
  be<float> value;       // +0: seconds
  be<float> limit;       // +4: 0 = none
  be<float> start;       // +8: the value a reset returns to
  uint8_t forwards;      // +12
  uint8_t resettable;    // +13
  uint8_t pad14[2];
  be<int32_t> mode;      // +16: 0 wrap, 1 ping-pong, 2 clamp
};
static_assert(sizeof(ElementTrack) == 20);
static_assert(offsetof(ElementTrack, forwards) == 12);
static_assert(offsetof(ElementTrack, resettable) == 13);
static_assert(offsetof(ElementTrack, mode) == 16);
inline constexpr int32_t kTrackWrap = 0;
inline constexpr int32_t kTrackPingPong = 1;
inline constexpr int32_t kTrackClamp = 2;

// One interpolation of an element's fields over a window of a track.
struct TransformStep {
  be<float> from[3];        // +0
  be<float> to[3];          // +12
  uint8_t startColour[4];   // +24
  uint8_t endColour[4];     // +28
  be<int32_t> kind;         // +32: 0 to 7
  be<int32_t> condition;    // +36: 0 to 9
  be<float> startTime;      // +40
  be<float> duration;       // +44
  uint8_t track;            // +48: 0 to 3
  uint8_t pad49[3];
};
static_assert(sizeof(TransformStep) == 52);
static_assert(offsetof(TransformStep, startColour) == 24);
static_assert(offsetof(TransformStep, kind) == 32);
static_assert(offsetof(TransformStep, condition) == 36);
static_assert(offsetof(TransformStep, startTime) == 40);
static_assert(offsetof(TransformStep, track) == 48);

inline constexpr uint32_t kElementTrackCapacity = 4;
inline constexpr uint32_t kElementStepCapacity = 6;

// The base of every interface element; the types extend it from +692.
struct UiElement {
  be<uint32_t> vtable;        // +0: the type's class table
  Vector3 position;           // +4
  Vector3 home;               // +16: the position given at configuration
  Vector3 size;               // +28
  Matrix4 local;              // +40: rebuilt every frame
  Matrix4 second;             // +104: the identity again every frame
  uint8_t colours[4][4];      // +168: one per corner, alpha first
  uint8_t textureFlags;       // +184: bits 2-4 and 5-7, as a quad's control byte
  uint8_t pad185[3];
  be<uint32_t> textureWords[3];  // +188
  ElementUvSet uvSets[2];        // +200, +240
  be<int32_t> anchor;            // +280: 0 to 8
  be<int32_t> id;                // +284
  ElementTrack tracks[kElementTrackCapacity];  // +288
  TransformStep steps[kElementStepCapacity];   // +368
  be<int32_t> type;              // +680
  uint8_t changeMask;            // +684
  uint8_t trackCount;            // +685
  uint8_t stepCount;             // +686
  uint8_t enabled;               // +687
  uint8_t visible;               // +688
  uint8_t pad689[3];
};
static_assert(sizeof(UiElement) == 692);
static_assert(offsetof(UiElement, position) == 4);
static_assert(offsetof(UiElement, home) == 16);
static_assert(offsetof(UiElement, size) == 28);
static_assert(offsetof(UiElement, local) == 40);
static_assert(offsetof(UiElement, second) == 104);
static_assert(offsetof(UiElement, colours) == 168);
static_assert(offsetof(UiElement, textureFlags) == 184);
static_assert(offsetof(UiElement, textureWords) == 188);
static_assert(offsetof(UiElement, uvSets) == 200);
static_assert(offsetof(UiElement, anchor) == 280);
static_assert(offsetof(UiElement, id) == 284);
static_assert(offsetof(UiElement, tracks) == 288);
static_assert(offsetof(UiElement, steps) == 368);
static_assert(offsetof(UiElement, type) == 680);
static_assert(offsetof(UiElement, changeMask) == 684);
static_assert(offsetof(UiElement, trackCount) == 685);
static_assert(offsetof(UiElement, stepCount) == 686);
static_assert(offsetof(UiElement, enabled) == 687);
static_assert(offsetof(UiElement, visible) == 688);

// The change mask's bits.
inline constexpr uint8_t kChangeGeometry = 0x01;
inline constexpr uint8_t kChangeColours = 0x04;
inline constexpr uint8_t kChangeUvs = 0x08;
inline constexpr uint8_t kChangeAll = 0xFF;

// The element types, by the number scripts create them with.
inline constexpr int32_t kElementTypeCount = 13;
enum ElementType : int32_t {
  kQuadElementType = 0,
  kTextElementType = 1,
  kListElementType = 2,
  kPanelElementType = 3,
  kParamPanelElementType = 4,
  kTextListElementType = 5,
  kBufferedPanelElementType = 6,
  kLeaderboardScreenType = 7,
  kSpriteEmitterElementBType = 8,
  kSpriteEmitterElementType = 9,
  kDoubleQuadElementType = 10,
  kSpriteGroupElementType = 11,
  kTextPageElementType = 12,
};

// The class tables' slots, the same order in every type.
enum ElementSlot : uint32_t {
  kSlotDeletingDestruct = 0,
  kSlotCreated = 1,
  kSlotConfigure = 2,
  kSlotUpdate = 3,
  kSlotEvent = 4,
  kSlotDraw = 5,
  kSlotLeaving = 6,
  kSlotSetFlag = 7,
  kSlotSetValue = 8,
  kSlotGetValue = 9,
  kSlotSetValueWithFlag = 10,
  kSlotGetFlag = 11,
};
inline constexpr uint32_t kElementSlotCount = 12;

// One registered type: its creator and its name.
struct ElementTypeRecord {
  be<uint32_t> creator;           // +0: 0 while unregistered
  be<uint32_t> word4;             // +4: 0
  console::PlatformString name;   // +8
};
static_assert(sizeof(ElementTypeRecord) == 36);
static_assert(offsetof(ElementTypeRecord, name) == 8);

// A list of live elements: a circular list of 12-byte nodes
// (console::PlatformListNode, value = the element) through a sentinel.
struct ElementList {
  be<uint32_t> word0;   // +0: not used
  be<uint32_t> head;    // +4: the sentinel node
  be<uint32_t> count;   // +8
  be<int32_t> nextId;   // +12
};
static_assert(sizeof(ElementList) == 16);
static_assert(offsetof(ElementList, head) == 4);
static_assert(offsetof(ElementList, count) == 8);
static_assert(offsetof(ElementList, nextId) == 12);

struct ElementTypeRegistry {
  ElementTypeRecord types[kElementTypeCount];  // +0
  ElementList screenList;                      // +468
  ElementList overlayList;                     // +484
};
static_assert(sizeof(ElementTypeRegistry) == 500);
static_assert(offsetof(ElementTypeRegistry, screenList) == 468);
static_assert(offsetof(ElementTypeRegistry, overlayList) == 484);

// --- Sprites -----------------------------------------------------------------------

// A texture layer of a sprite.
struct UiSpriteLayer {
  uint8_t on;  // +0
  uint8_t pad1[3];
  be<float> uv[4][2];     // +4: one pair per corner
  be<uint32_t> texture;   // +36
};
static_assert(sizeof(UiSpriteLayer) == 40);

struct UiSprite {
  Vector3 position;      // +0
  Vector3 velocity;      // +12
  Vector3 acceleration;  // +24
  Vector3 extent;        // +36
  be<float> delay;       // +48
  be<float> life;        // +52: live while above zero
  be<float> totalLife;   // +56: 0 = no fade
  Vector3 rotation;      // +60
  Vector3 spin;          // +72
  be<float> scale;       // +84
  be<float> growth;      // +88
  UiSpriteLayer layers[2];      // +92, +132
  uint8_t startColours[4][4];   // +172
  uint8_t endColours[4][4];     // +188
  UiQuadStyle style;            // +204
};
static_assert(sizeof(UiSprite) == 220);
static_assert(offsetof(UiSprite, delay) == 48);
static_assert(offsetof(UiSprite, life) == 52);
static_assert(offsetof(UiSprite, rotation) == 60);
static_assert(offsetof(UiSprite, scale) == 84);
static_assert(offsetof(UiSprite, layers) == 92);
static_assert(offsetof(UiSprite, startColours) == 172);
static_assert(offsetof(UiSprite, endColours) == 188);
static_assert(offsetof(UiSprite, style) == 204);

inline constexpr uint32_t kUiSpriteCount = 256;

// --- Screens and the frame ---------------------------------------------------------

struct UiEvent {
  char name[32];     // +0: at most 31 characters
  be<float> value1;  // +32
  be<float> value2;  // +36
};
static_assert(sizeof(UiEvent) == 40);

inline constexpr uint32_t kUiEventCapacity = 64;

// The screen manager's states.
enum ScreenState : int32_t {
  kScreenStart = 0,
  kScreenEntering = 1,
  kScreenRunning = 2,
  kScreenLeaving = 3,
  kScreenSwitching = 4,
};

struct ScreenManager {
  UiEvent events[kUiEventCapacity];  // +0
  be<uint32_t> eventCount;           // +2560
  be<int32_t> state;                 // +2564
  uint8_t resetTracks;               // +2568
  uint8_t pad2569[3];
  be<float> phaseTimer;              // +2572
  be<float> enterTime;               // +2576
  be<float> leaveTime;               // +2580
  console::PlatformString pendingScreen;  // +2584
  console::PlatformString currentScreen;  // +2612
};
static_assert(sizeof(ScreenManager) == 2640);
static_assert(offsetof(ScreenManager, eventCount) == 2560);
static_assert(offsetof(ScreenManager, state) == 2564);
static_assert(offsetof(ScreenManager, resetTracks) == 2568);
static_assert(offsetof(ScreenManager, phaseTimer) == 2572);
static_assert(offsetof(ScreenManager, enterTime) == 2576);
static_assert(offsetof(ScreenManager, leaveTime) == 2580);
static_assert(offsetof(ScreenManager, pendingScreen) == 2584);
static_assert(offsetof(ScreenManager, currentScreen) == 2612);

// The flags the frame tick hands to the interface frame.
struct UiFrameFlags {
  uint8_t anyController;        // +0
  uint8_t signInChanged;        // +1
  uint8_t inputEnabled;         // +2
  uint8_t controllersChanged;   // +3
  be<uint32_t> userChangeMask;  // +4: bit p, player p's sign-in state changed
};
static_assert(sizeof(UiFrameFlags) == 8);
static_assert(offsetof(UiFrameFlags, signInChanged) == 1);
static_assert(offsetof(UiFrameFlags, inputEnabled) == 2);
static_assert(offsetof(UiFrameFlags, controllersChanged) == 3);
static_assert(offsetof(UiFrameFlags, userChangeMask) == 4);

struct UiFrameTimer {
  be<uint32_t> tick;          // +0
  be<uint32_t> previousTick;  // +4
  be<float> frameStep;        // +8: seconds since the previous frame, capped
};
static_assert(sizeof(UiFrameTimer) == 12);
static_assert(offsetof(UiFrameTimer, frameStep) == 8);

// The overlay script's state.
struct UiRoot {
  be<int32_t> state;      // +0: 0 start, 1 entering, 2 running, 3 leaving, 4 ending
  uint8_t resetTracks;    // +4
  uint8_t scriptPending;  // +5
  uint8_t pad6[2];
  be<float> phaseTimer;   // +8
  be<float> enterTime;    // +12
  be<float> leaveTime;    // +16
  console::PlatformString scriptName;  // +20
  console::PlatformString nextScreen;  // +48
};
static_assert(sizeof(UiRoot) == 76);
static_assert(offsetof(UiRoot, resetTracks) == 4);
static_assert(offsetof(UiRoot, scriptPending) == 5);
static_assert(offsetof(UiRoot, phaseTimer) == 8);
static_assert(offsetof(UiRoot, enterTime) == 12);
static_assert(offsetof(UiRoot, leaveTime) == 16);
static_assert(offsetof(UiRoot, scriptName) == 20);
static_assert(offsetof(UiRoot, nextScreen) == 48);

}  // namespace zt::guest::ui
