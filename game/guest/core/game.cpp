/*
 * Gives the game record its starting values, in place at its guest address. GameConstruct first
 * sets up the embedded parts (timer, command ring, names, cameras, controllers, job thread), then
 * the matrices and the display shape, and last the spectrum buffers and two outside globals. The
 * order matters where one value feeds another: the projection needs camera 0's final field of view
 * and aspect ratio, and the view copy needs the camera index. Many numbers come from constants in
 * the game image rather than from literals here.
 */
#include "game/guest/core/game.h"

#include <bit>

#include "console/crt/runtime_library.h"
#include "console/sys/system.h"
#include "game/guest/core/frame_tick.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::core {
namespace {

// In bytes: room for the 128 floats of one spectrum buffer.
constexpr uint32_t kSpectrumBufferSize = 512;
constexpr uint32_t kHdWidth = 1280;
constexpr uint32_t kHdHeight = 720;

Game* View(rex::PPCContext& ctx, uint32_t game) { return ctx.memory->View<Game>(game); }

// Row 3 holds the translation, 48 bytes into the matrix, which is where kGameCameraPosition
// points.
void SetRow(Matrix4& m, int row, float a, float b, float c, float d) {
  m.m[row][0] = a;
  m.m[row][1] = b;
  m.m[row][2] = c;
  m.m[row][3] = d;
}

void SetIdentity(Matrix4& m) {
  SetRow(m, 0, 1.0f, 0.0f, 0.0f, 0.0f);
  SetRow(m, 1, 0.0f, 1.0f, 0.0f, 0.0f);
  SetRow(m, 2, 0.0f, 0.0f, 1.0f, 0.0f);
  SetRow(m, 3, 0.0f, 0.0f, 0.0f, 1.0f);
}

void FillSceneParameters(const rex::Memory& m, Game* g) {
  uint32_t zero = 0;
  uint32_t cleared = std::bit_cast<uint32_t>(image::Read(m, image::kClearedFieldFloat));
  uint32_t unit = std::bit_cast<uint32_t>(image::Read(m, image::kUnitFloat));
  uint32_t data_float = std::bit_cast<uint32_t>(image::Read(m, image::kSceneParameterFloat));
  uint32_t data_word = image::Read(m, image::kSceneParameterWord);
  uint32_t fader = std::bit_cast<uint32_t>(image::Read(m, image::kFaderConstant));
  const uint32_t values[17] = {zero,      unit, unit, unit,  data_float, data_word, data_word, data_word, cleared,
                               unit,      unit, unit, zero,  fader,      cleared,   cleared,   cleared};
  for (int i = 0; i < 17; ++i) g->sceneParameters[i] = values[i];
}

}  // namespace

void InitFrameTimer(rex::PPCContext& ctx, uint32_t timer) {
  const rex::Memory& m = *ctx.memory;
  // Written straight into the timer, and needed before the division below.
  console::SysQueryPerformanceFrequency(ctx, timer + offsetof(FrameTimer, frequency));
  rex::StackRecord<rex::be<uint64_t>> counter(ctx);
  console::SysGetTickCount(ctx, counter.address());
  FrameTimer* t = m.View<FrameTimer>(timer);
  t->step = double(image::Read(m, image::kFrameTimerStep));
  t->count = 0;
  t->word16 = 0;
  t->overlayCounter = 0;
  // Both values become doubles before the division, which keeps the fraction of a second:
  // 125,000,000 counts at 50,000,000 per second give 2.5.
  double start = double(uint64_t(*counter.get())) / double(uint64_t(t->frequency));
  // All the times start equal, so a first difference between any two of them is zero rather than
  // the whole time since the counter began.
  for (auto& time : t->times) time = start;
  t->time5 = start;
}

void GameConstruct(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  const float cleared = image::Read(m, image::kClearedFieldFloat);
  const float unit = image::Read(m, image::kUnitFloat);
  const float fader = image::Read(m, image::kFaderConstant);

  View(ctx, game)->classTable = image::Read(image::kGameClassTable);
  InitFrameTimer(ctx, game + offsetof(Game, timer));
  // Equal indices mark the ring as empty; the command words themselves need no clearing.
  View(ctx, game)->commandRing.readIndex = 0;
  View(ctx, game)->commandRing.writeIndex = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    console::StringInit(ctx, game + offsetof(Game, songFileNames) + i * sizeof(console::PlatformString));
  }
  // Gives both cameras complete defaults first; the aim, field of view and aspect ratio set
  // further down overwrite parts of them.
  for (uint32_t i = 0; i < 2; ++i) CameraRecordInit(ctx, game + offsetof(Game, cameras) + i * sizeof(CameraRecord));
  for (SongPath& path : View(ctx, game)->songPaths) {
    // The whole path record is reset first, as the duration takes its start value from the image
    // and would otherwise be wiped.
    path = SongPath{};
    path.duration = cleared;
  }

  CallEntry<&gameplay::InitRumbleTuning>(ctx, image::kInitRumbleTuningEntry, game + offsetof(Game, timers));
  CallEntry<&gameplay::InitControllerRecords>(ctx, image::kInitControllerRecordsEntry,
                                              game + offsetof(Game, controllers));
  rex::Call(ctx, image::Read(image::kInitOnlineUserRecordsEntry), game + uint32_t(offsetof(Game, onlineUsers)));

  ThreadRecordInit(ctx, game + offsetof(Game, jobThread));
  Game* g = View(ctx, game);
  for (auto& f : g->visualizerFloats) f = cleared;
  g->quadBuffer = 0;
  FillSceneParameters(m, g);
  for (auto& b : g->songFlags) b = 0;
  g->sceneTextures[0] = 0;
  g->sceneTextures[1] = 0;
  g->workerThreads[0] = 0xFFFFFFFFu;
  g->sceneFlag = 1;

  SetIdentity(g->transforms[0]);
  SetRow(g->transforms[0], 3, cleared, cleared, cleared, unit);
  SetIdentity(g->transforms[1]);
  // Only the vertical translation of slot 2 and, below, the first row of slot 5 are written here;
  // this function leaves their other cells as they are.
  g->transforms[2].m[3][1] = image::Read(m, image::kThirdTransformValue);
  SetRow(g->transforms[5], 0, 0.0f, 0.0f, 0.0f, 1.0f);

  g->viewPoint[0] = image::Read(m, image::kViewPointX);
  g->viewPoint[1] = image::Read(m, image::kViewPointY);
  g->viewPoint[2] = image::Read(m, image::kViewPointZ);
  {
    // The point needs a guest address for the call, so it is built on the guest stack and given
    // back at the end of the block.
    rex::StackRecord<Vector3> point(ctx);
    point->x = cleared;
    point->y = image::Read(m, image::kCameraAimHeight);
    point->z = cleared;
    // The address passed is that of camera 0, the one whose view is copied into the matrix block
    // below.
    CallEntry<&scene::AimAtPoint>(ctx, image::kAimAtPointEntry, game + offsetof(Game, cameras), point.address());
  }
  g = View(ctx, game);
  g->cameras[0].fov = image::Read(m, image::kCameraFieldOfView);
  g->cameras[1].fov = image::Read(m, image::kCameraFieldOfView);

  {
    rex::StackRecord<console::VideoMode> mode(ctx);
    console::XGetVideoMode(ctx, mode.address());
    float aspect = mode->widescreen != 0 ? image::Read(m, image::kWidescreenAspect)
                                         : image::Read(m, image::kStandardAspect);
    // Only a high-definition mode changes the global display size; otherwise it keeps the value it
    // already has.
    if (mode->high_definition != 0) {
      DisplaySize* size = m.View<DisplaySize>(image::Read(image::kDisplaySizeGlobal));
      size->width = kHdWidth;
      size->height = kHdHeight;
    }
    g = View(ctx, game);
    // Both cameras get the same shape, so switching cameraIndex does not stretch the picture. This
    // must come before the projection, which divides by camera 0's ratio.
    g->cameras[1].aspectRatio = aspect;
    g->cameras[0].aspectRatio = aspect;
  }

  g->cameraIndex = 0;
  g->liveSession = 0;
  g->scoreReadTask = 0;
  g->statsWriteTask = 0;
  g->statsReadTask = 0;
  g->leaderboardEnumTask = 0;
  g->friendsTask = 0;
  g->songPosition = cleared;
  g->songTime = cleared;
  g->hitFloat = cleared;
  for (auto& f : g->visualizerVector) f = cleared;
  for (auto& f : g->playVectors) f = cleared;
  g->marker = -1;
  g->hitFlag = 0;
  g->songWord = 0;
  {
    rex::StackRecord<rex::be<float>[2]> values(ctx);
    float angle = float(g->cameras[0].fov) * fader;
    CallEntry<&scene::PerspectiveFromFov>(ctx, image::kPerspectiveFromFovEntry, values.address(),
                                          values.address() + 4, angle);
    g = View(ctx, game);
    float first = (*values.get())[0];
    float second = (*values.get())[1];
    // The vertical scale is the second result over the first, and the horizontal scale is that
    // over the aspect ratio. Results of 0.5 and 0.9 give y = 1.8, and a ratio of 1.5 then gives x
    // = 1.2, so a wider screen squeezes x more.
    float y = second / first;
    float x = y / float(g->cameras[0].aspectRatio);
    Matrix4& projection = g->transforms[3];
    SetRow(projection, 0, x, 0.0f, 0.0f, 0.0f);
    SetRow(projection, 1, 0.0f, y, 0.0f, 0.0f);
    // With vectors as rows, the 1 in the last column copies the view depth into w, which the
    // perspective division then uses.
    SetRow(projection, 2, 0.0f, 0.0f, image::Read(m, image::kProjectionDepthD1), 1.0f);
    SetRow(projection, 3, 0.0f, 0.0f, image::Read(m, image::kProjectionDepthD2), 0.0f);
  }
  uint32_t index = View(ctx, game)->cameraIndex;
  // Fills slot 4, the current camera's view, at game + 65904 + 256 = game + 66160. With index 0
  // the source is game + 66556 + 96.
  CallEntry<&scene::Matrix4Copy>(ctx, image::kMatrix4CopyEntry, game + offsetof(Game, transforms) + 4 * 64,
                                 game + offsetof(Game, cameras) + index * sizeof(CameraRecord) +
                                     offsetof(CameraRecord, view));

  g = View(ctx, game);
  g->spectrum.index = 0;
  g->spectrum.energies[0] = cleared;
  g->spectrum.energies[1] = cleared;
  for (int i = 0; i < 2; ++i) {
    uint32_t buffer = console::OperatorNewArray(ctx, kSpectrumBufferSize);
    // Zeroed so that a reader finds silence, not leftover heap bytes, before the first spectrum is
    // stored.
    m.Fill(buffer, 0, kSpectrumBufferSize);
    View(ctx, game)->spectrum.buffers[i] = buffer;  // entry 0 is index 1's, made first
  }

  m.Write<float>(image::Read(image::kSongHeaderValueB), image::Read(m, image::kInitialChartSongLength));
  m.View<GameSetup>(image::Read(image::kGameSetup))->level = 0;
  DebugPrint(ctx, image::kDebugFrameStep, double(View(ctx, game)->timer.step));
}

}  // namespace zt::guest::core
