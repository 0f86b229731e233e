#pragma once
// The game object: the one record that holds, directly or through
// pointers, every long-lived part of the running game. It lives at a fixed
// console address and is built by a global constructor before GameMain.
// Most members are reserved here and filled by GameInit or by the
// subsystems that own their types; the offsets are the ones those
// subsystems read.
#include <cstddef>
#include <cstdint>

#include "console/crt/platform_string.h"
#include "game/guest/core/thread_record.h"
#include "game/guest/scene/scene_services.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::core {

using scene::Matrix4;
using scene::SongPath;
using scene::Vector3;

// The frame timer: times in seconds from the performance counter.
struct FrameTimer {
  rex::be<double> times[4];        // +0
  rex::be<double> step;            // +32: image constant
  rex::be<uint32_t> count;         // +40
  rex::be<uint16_t> word16;        // +44
  rex::be<uint16_t> spare16;       // +46
  rex::be<uint32_t> spare[7];      // +48
  rex::be<uint32_t> overlayCounter;  // +76: the overlay pass counts its frames here
  rex::be<double> time5;           // +80
  rex::be<uint64_t> frequency;     // +88: counts per second
};
static_assert(sizeof(FrameTimer) == 96);
static_assert(offsetof(FrameTimer, step) == 32);
static_assert(offsetof(FrameTimer, overlayCounter) == 76);
static_assert(offsetof(FrameTimer, time5) == 80);
static_assert(offsetof(FrameTimer, frequency) == 88);

// One camera: its projection values, aim and frame, and its shake state.
struct CameraRecord {
  rex::be<float> fov;            // +0: field of view in radians
  rex::be<float> aspectRatio;    // +4: width / height
  Vector3 lookDir;               // +8
  Vector3 up;                    // +20
  Matrix4 frame;                 // +32: world frame; sent to the particle worker each frame
  Matrix4 view;                  // +96: rigid inverse of frame
  rex::be<int32_t> shakePhase;   // +160: 16.16 fixed point
  rex::be<float> shakeRate;      // +164
  rex::be<float> shakeLevel;     // +168
  rex::be<float> shakeStrength;  // +172
  rex::be<float> shakeTimer;     // +176
};
static_assert(sizeof(CameraRecord) == 180);
static_assert(offsetof(CameraRecord, lookDir) == 8);
static_assert(offsetof(CameraRecord, up) == 20);
static_assert(offsetof(CameraRecord, frame) == 32);
static_assert(offsetof(CameraRecord, view) == 96);
static_assert(offsetof(CameraRecord, shakePhase) == 160);
static_assert(offsetof(CameraRecord, shakeTimer) == 176);

// The ring of commands from the game thread to the particle worker.
struct CommandRing {
  rex::be<uint32_t> words[0x4000];
  rex::be<uint32_t> readIndex;   // +0x10000
  rex::be<uint32_t> writeIndex;  // +0x10004
};
static_assert(sizeof(CommandRing) == 65544);

// The music spectrum hand-over between the music output analysis and the
// visualizer. The energy and buffer of index n are entry 1 - n.
struct SpectrumRecord {
  rex::be<uint32_t> index;        // +0: 0 or 1
  rex::be<float> energies[2];     // +4
  rex::be<uint32_t> buffers[2];   // +12: 128 floats each
  rex::be<uint32_t> words[10];    // +20: the visualizer's statistics begin here
  uint8_t spectrumReady;          // +60: set once a complete spectrum is in place
  uint8_t pad61[3];
  rex::be<uint32_t> tail[2];      // +64
};
static_assert(sizeof(SpectrumRecord) == 72);
static_assert(offsetof(SpectrumRecord, spectrumReady) == 60);

inline constexpr uint32_t kControllerRecordSize = 152;
inline constexpr uint32_t kOnlineUserRecordSize = 64;
inline constexpr uint32_t kOnlineUserStateOffset = 56;  // the sign-in state word of a record
inline constexpr uint32_t kTimersSize = 228;
inline constexpr uint32_t kRenderBlockSize = 7740;
inline constexpr uint32_t kPlayBlockSize = 1004;

struct Game {
  rex::be<uint32_t> classTable;          // +0
  uint8_t pad4[4];
  FrameTimer timer;                      // +8
  rex::be<uint32_t> sceneTextures[2];    // +104
  rex::be<uint32_t> particleSystem;      // +112
  rex::be<uint32_t> randomSprites;       // +116
  rex::be<uint32_t> objectSprites;       // +120: also the pool of flying rockets
  rex::be<uint32_t> textureHolder;       // +124
  rex::be<uint32_t> flashList;           // +128
  rex::be<uint32_t> workerThreads[5];    // +132: particle worker, spark workers 0..3
  uint8_t pad152[8];
  CommandRing commandRing;               // +160
  rex::be<uint32_t> sceneState;          // +65704
  rex::be<uint32_t> sceneFlag;           // +65708
  uint8_t songFlags[4];                  // +65712
  console::PlatformString songFileNames[4];  // +65716: the chart, then three path base names
  rex::be<uint32_t> songWord;            // +65828
  rex::be<uint32_t> quadBuffer;          // +65832
  rex::be<uint32_t> sceneParameters[17];  // +65836
  Matrix4 transforms[9];                 // +65904
  Matrix4 hudTransform;                  // +66480
  rex::be<uint32_t> winCounts[2];        // +66544: the two-player win counts
  rex::be<uint32_t> cameraIndex;         // +66552
  CameraRecord cameras[2];               // +66556
  rex::be<float> viewPoint[3];           // +66916
  rex::be<float> visualizerVector[3];    // +66928
  rex::be<float> playVectors[6];         // +66940
  SongPath songPaths[4];                 // +66964
  rex::be<uint32_t> loadedShaders[10];   // +67092
  rex::be<uint32_t> soundBanks[85];      // +67132
  uint8_t renderBlock[kRenderBlockSize];  // +67472: the renderer's per-game values
  rex::be<uint32_t> musicStream;         // +75212
  rex::be<uint32_t> layeredLoops;        // +75216
  rex::be<uint32_t> playSession;         // +75220
  uint8_t playBlock[kPlayBlockSize];     // +75224: values of the play-state command
  rex::be<float> songPosition;           // +76228: the play time in seconds (loop aware in play)
  rex::be<float> songTime;               // +76232: the song time in seconds (all samples played)
  uint8_t pad76236[4];
  rex::be<uint64_t> lastCounter;         // +76240: the performance counter of the last step
  rex::be<int32_t> marker;               // +76248
  rex::be<float> arrowScale;             // +76252
  rex::be<float> layoutValueA;           // +76256
  rex::be<float> layoutValueB;           // +76260
  rex::be<uint32_t> hitFlag;             // +76264
  rex::be<float> hitFloat;               // +76268
  uint8_t timers[kTimersSize];           // +76272: the fader and timer set
  uint8_t controllers[4][kControllerRecordSize];  // +76500
  rex::be<uint32_t> liveSession;         // +77108
  rex::be<uint32_t> scoreReadTask;       // +77112
  rex::be<uint32_t> statsWriteTask;      // +77116
  rex::be<uint32_t> statsReadTask;       // +77120
  rex::be<uint32_t> leaderboardEnumTask;  // +77124
  rex::be<uint32_t> friendsTask;         // +77128
  uint8_t burstLit;                      // +77132
  uint8_t pad77133[3];
  rex::be<uint32_t> soundWords[3];       // +77136
  uint8_t pad77148[4];
  uint8_t onlineUsers[4][kOnlineUserRecordSize];  // +77152
  rex::be<float> visualizerZoom;         // +77408
  rex::be<float> visualizerRollInput;    // +77412
  rex::be<float> visualizerTime;         // +77416: the time on the visualizer's path
  rex::be<uint32_t> scoreWord;           // +77420
  uint8_t presenceDone;                  // +77424
  uint8_t pad77425[3];
  ThreadRecord jobThread;                // +77428
  rex::be<float> pauseFade;              // +77484
  rex::be<float> playClock;              // +77488: seconds of unpaused play since the music started
  uint8_t loopFlag;                      // +77492
  uint8_t pad77493[3];
  rex::be<uint32_t> overlayTexture;      // +77496
  rex::be<float> visualizerFloats[3];    // +77500
  SpectrumRecord spectrum;               // +77512
};
static_assert(offsetof(Game, timer) == 8);
static_assert(offsetof(Game, sceneTextures) == 104);
static_assert(offsetof(Game, particleSystem) == 112);
static_assert(offsetof(Game, randomSprites) == 116);
static_assert(offsetof(Game, objectSprites) == 120);
static_assert(offsetof(Game, textureHolder) == 124);
static_assert(offsetof(Game, flashList) == 128);
static_assert(offsetof(Game, workerThreads) == 132);
static_assert(offsetof(Game, commandRing) == 160);
static_assert(offsetof(Game, sceneState) == 65704);
static_assert(offsetof(Game, songFileNames) == 65716);
static_assert(offsetof(Game, songWord) == 65828);
static_assert(offsetof(Game, sceneParameters) == 65836);
static_assert(offsetof(Game, transforms) == 65904);
static_assert(offsetof(Game, hudTransform) == 66480);
static_assert(offsetof(Game, winCounts) == 66544);
static_assert(offsetof(Game, cameraIndex) == 66552);
static_assert(offsetof(Game, cameras) == 66556);
static_assert(offsetof(Game, viewPoint) == 66916);
static_assert(offsetof(Game, visualizerVector) == 66928);
static_assert(offsetof(Game, playVectors) == 66940);
static_assert(offsetof(Game, songPaths) == 66964);
static_assert(offsetof(Game, loadedShaders) == 67092);
static_assert(offsetof(Game, soundBanks) == 67132);
static_assert(offsetof(Game, renderBlock) == 67472);
static_assert(offsetof(Game, musicStream) == 75212);
static_assert(offsetof(Game, layeredLoops) == 75216);
static_assert(offsetof(Game, playSession) == 75220);
static_assert(offsetof(Game, songPosition) == 76228);
static_assert(offsetof(Game, songTime) == 76232);
static_assert(offsetof(Game, lastCounter) == 76240);
static_assert(offsetof(Game, marker) == 76248);
static_assert(offsetof(Game, arrowScale) == 76252);
static_assert(offsetof(Game, layoutValueA) == 76256);
static_assert(offsetof(Game, hitFlag) == 76264);
static_assert(offsetof(Game, hitFloat) == 76268);
static_assert(offsetof(Game, timers) == 76272);
static_assert(offsetof(Game, controllers) == 76500);
static_assert(offsetof(Game, liveSession) == 77108);
static_assert(offsetof(Game, scoreReadTask) == 77112);
static_assert(offsetof(Game, statsWriteTask) == 77116);
static_assert(offsetof(Game, statsReadTask) == 77120);
static_assert(offsetof(Game, leaderboardEnumTask) == 77124);
static_assert(offsetof(Game, friendsTask) == 77128);
static_assert(offsetof(Game, burstLit) == 77132);
static_assert(offsetof(Game, soundWords) == 77136);
static_assert(offsetof(Game, onlineUsers) == 77152);
static_assert(offsetof(Game, visualizerZoom) == 77408);
static_assert(offsetof(Game, visualizerTime) == 77416);
static_assert(offsetof(Game, scoreWord) == 77420);
static_assert(offsetof(Game, presenceDone) == 77424);
static_assert(offsetof(Game, jobThread) == 77428);
static_assert(offsetof(Game, jobThread) + offsetof(ThreadRecord, state) == 77472);
static_assert(offsetof(Game, pauseFade) == 77484);
static_assert(offsetof(Game, playClock) == 77488);
static_assert(offsetof(Game, loopFlag) == 77492);
static_assert(offsetof(Game, overlayTexture) == 77496);
static_assert(offsetof(Game, visualizerFloats) == 77500);
static_assert(offsetof(Game, spectrum) == 77512);
static_assert(sizeof(Game) == 77584);

// The offsets of the fields that code reaches by address, each under the
// one name the record gives it; the fields inside a block are placed here.
inline constexpr uint32_t kGameWinCounts = offsetof(Game, winCounts);
inline constexpr uint32_t kGameCameraView =  // the current camera's view: the matrix block's slot 4
    offsetof(Game, transforms) + 4 * sizeof(Matrix4);
inline constexpr uint32_t kGameCameraPosition =  // camera 0's position, the translation of its frame
    offsetof(Game, cameras) + offsetof(CameraRecord, frame) + 48;
inline constexpr uint32_t kGameZoomTarget = offsetof(Game, visualizerVector) + 8;  // the beat zoom target
inline constexpr uint32_t kGameSmoothedZoom = offsetof(Game, playVectors);
inline constexpr uint32_t kGameSpriteSize = offsetof(Game, playVectors) + 4;  // the point-sprite size
inline constexpr uint32_t kGamePlayerBurstTier = offsetof(Game, playVectors) + 8;  // a float per player
inline constexpr uint32_t kGameSongPosition = offsetof(Game, songPosition);
inline constexpr uint32_t kGameSongTime = offsetof(Game, songTime);
inline constexpr uint32_t kGameLastCounter = offsetof(Game, lastCounter);
inline constexpr uint32_t kGameCountInCue = offsetof(Game, soundWords);  // the count-in sound's cue
inline constexpr uint32_t kGamePauseFade = offsetof(Game, pauseFade);
inline constexpr uint32_t kGamePlayClock = offsetof(Game, playClock);
inline constexpr uint32_t kGameLoopFlag = offsetof(Game, loopFlag);
inline constexpr uint32_t kGameVisualizerZoom = offsetof(Game, visualizerZoom);
inline constexpr uint32_t kGameVisualizerRollInput = offsetof(Game, visualizerRollInput);
inline constexpr uint32_t kGameVisualizerTime = offsetof(Game, visualizerTime);
// The visualizer's counters and statistics fill the spectrum record's words.
inline constexpr uint32_t kGameVisualizerStats = offsetof(Game, spectrum) + offsetof(SpectrumRecord, words);
static_assert(kGameCameraView == 66160 && kGameCameraPosition == 66636 && kGameZoomTarget == 66936 && kGamePlayerBurstTier == 66948);

void GameConstruct(rex::PPCContext& ctx, uint32_t game);
void InitFrameTimer(rex::PPCContext& ctx, uint32_t timer);

// The display size global (width, height).
struct DisplaySize {
  rex::be<uint32_t> width;
  rex::be<uint32_t> height;
};

}  // namespace zt::guest::core
