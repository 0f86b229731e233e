#pragma once
// The records of play in console memory: the play holder, the scheduled
// rocket and its node tree, the note chart's text table, the play fader,
// and the parts of the neighbours' records that play reads and writes
// (flying rocket, sound cue, music stream loop points, arrow list). Also
// the small helpers every play function shares.
#include <cstddef>
#include <cstdint>

#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/fireworks/flying_rocket.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/memory/guest_ptr.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::gameplay {

using rex::be;

// One play session (40 bytes; Game +75220 points to it).
struct PlayHolder {
  uint8_t musicRunning;          // +0
  uint8_t pad1[3];
  be<uint32_t> word4;            // +4
  be<uint32_t> arrowList;        // +8: the arrow list object, 0 until made
  be<uint32_t> firstRocket;      // +12: ScheduledRocket, linked through +20
  be<uint32_t> newPresses[2];    // +16: bits 1, 2, 4, 8 of the four buttons
  be<uint32_t> strayPresses[2];  // +24: presses no rocket caught yet
  be<float> soundCountdown;      // +32: seconds; the rest value means idle
  be<int32_t> soundChoice;       // +36: 0 or 1
};
static_assert(sizeof(PlayHolder) == 40);
static_assert(offsetof(PlayHolder, arrowList) == 8);
static_assert(offsetof(PlayHolder, firstRocket) == 12);
static_assert(offsetof(PlayHolder, newPresses) == 16);
static_assert(offsetof(PlayHolder, strayPresses) == 24);
static_assert(offsetof(PlayHolder, soundCountdown) == 32);
static_assert(offsetof(PlayHolder, soundChoice) == 36);

// The arrow list object and its sentinel node (12 bytes each).
struct PlayList {
  be<uint32_t> word0;     // +0
  be<uint32_t> sentinel;  // +4
  be<uint32_t> count;     // +8
};
struct PlayListNode {
  be<uint32_t> next;      // +0
  be<uint32_t> previous;  // +4
  be<uint32_t> value;     // +8
};
static_assert(sizeof(PlayList) == 12 && sizeof(PlayListNode) == 12);

using Point3 = scene::Vector3;

// One note of the chart waiting for, and then in, its flight (100 bytes).
struct ScheduledRocket {
  be<uint32_t> classTable;     // +0
  uint8_t launched;            // +4
  uint8_t pad5[3];
  be<uint32_t> setupWord;      // +8
  be<uint32_t> resetRequest;   // +12
  be<uint32_t> owner;          // +16: PlayHolder
  be<uint32_t> next;           // +20
  be<uint32_t> nodes;          // +24: first top-level node
  be<float> launchTime;        // +28
  Point3 start;                // +32
  Point3 target;               // +44
  be<float> flightDuration;    // +56
  be<int32_t> unlockCandidate;  // +60
  be<int32_t> buttonValue;     // +64
  be<uint32_t> buttonMask;     // +68
  be<float> dueTime;           // +72
  be<float> value76;           // +76
  be<uint32_t> word80;         // +80
  be<int32_t> launchNumber;    // +84
  be<float> value88;           // +88
  be<int32_t> player;          // +92
  uint8_t musicPass;           // +96
  uint8_t missReported;        // +97
  uint8_t pad98[2];
};
static_assert(sizeof(ScheduledRocket) == 100);
static_assert(offsetof(ScheduledRocket, launched) == 4);
static_assert(offsetof(ScheduledRocket, resetRequest) == 12);
static_assert(offsetof(ScheduledRocket, next) == 20);
static_assert(offsetof(ScheduledRocket, nodes) == 24);
static_assert(offsetof(ScheduledRocket, launchTime) == 28);
static_assert(offsetof(ScheduledRocket, start) == 32);
static_assert(offsetof(ScheduledRocket, target) == 44);
static_assert(offsetof(ScheduledRocket, flightDuration) == 56);
static_assert(offsetof(ScheduledRocket, unlockCandidate) == 60);
static_assert(offsetof(ScheduledRocket, buttonMask) == 68);
static_assert(offsetof(ScheduledRocket, dueTime) == 72);
static_assert(offsetof(ScheduledRocket, launchNumber) == 84);
static_assert(offsetof(ScheduledRocket, player) == 92);
static_assert(offsetof(ScheduledRocket, musicPass) == 96);
static_assert(offsetof(ScheduledRocket, missReported) == 97);

enum ScheduledRocketSlot : uint32_t {
  kRocketDestroySlot = 0,
  kRocketResetSlot = 1,
  kRocketUpdateSlot = 2,
  kRocketCatchPressSlot = 3,
  kRocketJudgeHitSlot = 4,
};
enum PlayNodeSlot : uint32_t { kNodeDestroySlot = 0, kNodeGetTypeSlot = 1 };

// Every node starts with these three words.
struct PlayNode {
  be<uint32_t> classTable;  // +0
  be<uint32_t> owner;       // +4: PlayHolder
  be<uint32_t> next;        // +8: next sibling, 0 for the last
};
static_assert(sizeof(PlayNode) == 12);

struct PressWindow {  // top level, type 0
  PlayNode node;
  be<uint32_t> firstChild;  // +12
  be<float> start;          // +16
  be<float> end;            // +20
};
static_assert(sizeof(PressWindow) == 24);

struct FlightWindow {  // top level, type 1
  PlayNode node;
  be<uint32_t> firstChild;   // +12
  be<int32_t> playerMatch;   // +16
  be<int32_t> buttonValue;   // +20
  be<int32_t> flightState;   // +24: 0 caught, 2 not caught
  be<float> start;           // +28
  be<float> end;             // +32
};
static_assert(sizeof(FlightWindow) == 36);

struct FireworkAction {  // type 0
  PlayNode node;
  be<int32_t> effectKind;   // +12
  be<int32_t> buttonValue;  // +16
  be<int32_t> burstValue;   // +20
  be<float> burstScale;     // +24
  uint8_t unlock;           // +28
  uint8_t pad29[3];
};
static_assert(sizeof(FireworkAction) == 32);

struct ButtonAction {  // type 1
  PlayNode node;
  be<int32_t> playerMatch;  // +12
  be<int32_t> buttonValue;  // +16
};
static_assert(sizeof(ButtonAction) == 20);

struct ScoreAction {  // type 3
  PlayNode node;
  be<int32_t> word12;     // +12
  be<int32_t> word16;     // +16
  be<uint32_t> word20;    // +20
};
static_assert(sizeof(ScoreAction) == 24);

struct HitStatsAction {  // type 4
  PlayNode node;
  be<int32_t> baseCount;  // +12
};
static_assert(sizeof(HitStatsAction) == 16);

struct HitSoundAction {  // type 7
  PlayNode node;
  be<int32_t> mode;        // +12
  be<int32_t> effectKind;  // +16
};
static_assert(sizeof(HitSoundAction) == 20);

struct ZoomAction {  // type 8
  PlayNode node;
  be<float> zoom;  // +12
};
static_assert(sizeof(ZoomAction) == 16);

struct LevelAction {  // type 9
  PlayNode node;
  be<float> level;  // +12
  be<uint32_t> word16;
};
static_assert(sizeof(LevelAction) == 20);

// The node classes, in the order of their class tables and GetType
// functions in the registry.
enum NodeClass : uint32_t {
  kPressWindowClass,
  kFlightWindowClass,
  kFireworkActionClass,
  kButtonActionClass,
  kScoreActionClass,
  kHitStatsActionClass,
  kMissStatsActionClass,
  kSpeedActionClass,
  kHitSoundActionClass,
  kZoomActionClass,
  kLevelActionClass,
  kNodeClassCount,
};
inline constexpr uint32_t kNodeTypes[kNodeClassCount] = {0, 1, 0, 1, 3, 4, 5, 6, 7, 8, 9};
inline constexpr uint32_t kNodeSizes[kNodeClassCount] = {24, 36, 32, 20, 24, 16, 12, 12, 20, 16, 20};
constexpr uint32_t NodeClassTable(NodeClass c) { return image::Read(image::kNodeClassTables) + 8 * c; }

// The note chart as a table of cells (16 bytes, on its reader's stack).
struct TextTable {
  be<int32_t> columnCount;  // +0
  be<int32_t> rowCount;     // +4
  be<uint32_t> text;        // +8: the file's bytes and a NUL
  be<uint32_t> cells;       // +12: rowCount x columnCount cell addresses
};
static_assert(sizeof(TextTable) == 16);

// The play fader (228 bytes at Game +76272).
struct PlayFader {
  be<float> position;       // +0
  be<float> value4;         // +4
  be<float> value8;         // +8
  be<float> target;         // +12
  be<float> level;          // +16
  uint8_t byte20;           // +20
  uint8_t pad21[3];
  be<float> keys[5][4];     // +24
  be<float> values[5][4];   // +104
  be<int32_t> count[5];     // +184
  be<uint32_t> cue[5];      // +204
  be<int32_t> roundRobin;   // +224
};
static_assert(sizeof(PlayFader) == 228);
static_assert(offsetof(PlayFader, target) == 12);
static_assert(offsetof(PlayFader, keys) == 24);
static_assert(offsetof(PlayFader, values) == 104);
static_assert(offsetof(PlayFader, count) == 184);
static_assert(offsetof(PlayFader, cue) == 204);
static_assert(offsetof(PlayFader, roundRobin) == 224);

// The parts of a sound cue that play writes (the cue is 236 bytes).
inline constexpr uint32_t kSoundCueVolume = 128;
inline constexpr uint32_t kSoundCueEntry = 136;

// The flying rocket: one layout, the fireworks' (flying_rocket.h).
using fireworks::FlyingRocket;

// The music stream's loaded byte and loop points.
inline constexpr uint32_t kStreamLoaded = 184;
inline constexpr uint32_t kStreamLoopStart = 232;
inline constexpr uint32_t kStreamLoopEnd = 236;
inline constexpr uint32_t kStreamSampleRate = 240;

// The set-up record's and the game object's fields that play reaches by
// address (named with their records).
using core::kGameCameraPosition;
using core::kGameLastCounter;
using core::kGameLoopFlag;
using core::kGamePauseFade;
using core::kGamePlayClock;
using core::kGameWinCounts;
using core::kGameZoomTarget;
using core::kSetupDangerLine;
using core::kSetupHighestPitch;
using core::kSetupHitPercentage;
using core::kSetupLaneSteps;
using core::kSetupLoopCount;
using core::kSetupLoopPass;
using core::kSetupLoopPasses;
using core::kSetupMeanAccuracy;
using core::kSetupMusicEffectOn;
using core::kSetupOutroTimer;
using core::kSetupPitch;
using core::kSetupPitchStep;
using core::kSetupRampAccumulator;
using core::kSetupRampInterval;
using core::kSetupRampStart;
using core::kSetupRating;
using core::kSetupRunningAverage;
using core::kSetupRunTime;
using core::kSetupTempo;
using core::kSetupWinner;

// --- Shared helpers ----------------------------------------------------------

inline core::Game* GameView(const rex::Memory& m, uint32_t game) { return m.View<core::Game>(game); }
inline core::GameSetup* SetupView(const rex::Memory& m) {
  return m.View<core::GameSetup>(image::Read(image::kGameSetup));
}
inline uint32_t SetupAddress() { return image::Read(image::kGameSetup); }
inline float ReadFloat(const rex::Memory& m, const image::Address& a) { return m.Read<float>(image::Read(a)); }
inline void WriteFloat(const rex::Memory& m, const image::Address& a, float v) { m.Write<float>(image::Read(a), v); }

// The image constants every play function uses.
inline float One(const rex::Memory& m) { return image::Read(m, image::kMusicStreamResetVolume); }
inline float Rest(const rex::Memory& m) { return image::Read(m, image::kClearedFieldFloat); }
double ReadDouble(const rex::Memory& m, const image::Double& d);

// The current user's progress record, and its sound-effect and music
// volumes.
uint32_t CurrentProgressRecord(const rex::Memory& m);
float ProfileVolume(const rex::Memory& m);
float MusicVolume(const rex::Memory& m);

// The game's debug print with a text of the registry (passed at its image
// address when it has one) and its values.
void DebugText(rex::PPCContext& ctx, const image::String& text);
void DebugText(rex::PPCContext& ctx, const image::String& text, uint32_t value);
void DebugTextWide(rex::PPCContext& ctx, const image::String& text, uint64_t value);
void DebugTextFloat(rex::PPCContext& ctx, const image::String& text, float value);
void DebugTextText(rex::PPCContext& ctx, const image::String& text, uint32_t string);
void DebugTextDouble(rex::PPCContext& ctx, const image::String& text, double value);

// Appends an interface event named by a registry text to the screen
// manager's queue.
void QueueEvent(rex::PPCContext& ctx, const image::String& name, float first, float second);

// Queues a UiEvent with a name of the registry on the screen manager.
void QueueEvent(rex::PPCContext& ctx, const image::String& name, float first, float second);

// The song's music stream (Game +75212).
uint32_t MusicStreamOf(const rex::Memory& m, uint32_t game);

}  // namespace zt::guest::gameplay
