/*
 * Prepares a song for play: it resets the play state, loads the chart table and three song paths,
 * and turns the chart's rows from row 6 on into scheduled rockets. For each note SongStart finds
 * target points, start points and flight times, then CreateFirstPass makes the rocket of pass 0
 * and CreateCopy, for some variants, one of pass 1 that fits the music loop. The reset must come
 * before the rows, because placing compares hit times with the newest song time, and the paths
 * must be loaded by then because start points are taken from them.
 */
#include "game/guest/gameplay/song_start.h"

#include <cmath>
#include <optional>

#include "console/crt/platform_string.h"
#include "console/crt/runtime_library.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/gameplay/music_loop.h"
#include "game/guest/gameplay/note_chart.h"
#include "game/guest/gameplay/play_geometry.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/gameplay/rocket_update.h"
#include "game/guest/gameplay/scheduled_rocket.h"
#include "game/guest/gameplay/song_timing.h"
#include "game/guest/scene/scene_services.h"
#include "game/guest/scene/song_paths.h"
#include "game/guest/sound/sound_services.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::gameplay {

// Builds an empty circular list whose sentinel points to itself both ways. If the node cannot be
// allocated, the list is still returned, with a sentinel of 0.
uint32_t CreatePlayList(rex::PPCContext& ctx, uint32_t list) {
  const rex::Memory& m = *ctx.memory;
  uint32_t node = console::OperatorNew(ctx, sizeof(PlayListNode));
  if (node != 0) {
    m.View<PlayListNode>(node)->next = node;
    m.View<PlayListNode>(node)->previous = node;
  }
  m.View<PlayList>(list)->sentinel = node;
  m.View<PlayList>(list)->count = 0;
  return list;
}

// Works on a holder that has already played as well as on one without an arrow list: leftover
// rockets are destroyed, the list is made once, and later resets just empty it.
void ResetPlaySession(rex::PPCContext& ctx, uint32_t holder) {
  const rex::Memory& m = *ctx.memory;
  if (m.View<PlayHolder>(holder)->firstRocket != 0) DestroyScheduledRockets(ctx, holder);
  if (m.View<PlayHolder>(holder)->arrowList == 0) {
    uint32_t list = console::OperatorNew(ctx, sizeof(PlayList));
    // A failed allocation stores 0, which is why the list is tested again before it is cleared;
    // the next reset then tries to make it again.
    m.View<PlayHolder>(holder)->arrowList = list != 0 ? CreatePlayList(ctx, list) : 0;
  }
  if (m.View<PlayHolder>(holder)->arrowList != 0) {
    CallEntry<&ClearPlayList>(ctx, image::kClearPlayListEntry, uint32_t(m.View<PlayHolder>(holder)->arrowList));
  }
  const float rest = Rest(m);
  // Skipped and CreateFirstPass compare note times with this value, so a time left from the last
  // song would drop or shorten the first rockets of the new one.
  m.Write<float>(image::Read(image::kNewestSongTimeGlobal), rest);
  m.Write<float>(image::Read(image::kPressWindowEnd), rest);
  m.Write<float>(image::Read(image::kPressWindowStart), rest);
  m.Write<uint32_t>(image::Read(image::kRocketConstructionGlobal), 0);
  // SongStart adds to this counter for each note it skips, so it has to be zeroed before the rows
  // are placed.
  m.Write<uint32_t>(image::Read(image::kLaunchCounterGlobal), 0);
  PlayHolder* h = m.View<PlayHolder>(holder);
  h->soundCountdown = rest;
  h->strayPresses[0] = 0;
  h->strayPresses[1] = 0;
}

}  // namespace zt::guest::gameplay

namespace zt::guest::gameplay {
namespace {

struct V3 {
  float x, y, z;
};

V3 Load(const rex::Memory& m, uint32_t a) { return {m.Read<float>(a), m.Read<float>(a + 4), m.Read<float>(a + 8)}; }
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Scale(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
// The length: y squared, then z and x added by fused multiply-adds.
float Length(V3 v) { return std::sqrt(std::fma(v.x, v.x, std::fma(v.z, v.z, v.y * v.y))); }
// Each component one product fused with the other subtracted.
V3 Cross(V3 a, V3 b) {
  return {std::fma(a.y, b.z, -(a.z * b.y)), std::fma(a.z, b.x, -(a.x * b.z)), std::fma(a.x, b.y, -(a.y * b.x))};
}
// Needs a vector of nonzero length, since each component is multiplied by one / length.
V3 Normalised(V3 v, float one) { return Scale(v, one / Length(v)); }

// A point for one call, on the guest stack.
class StackPoint {
 public:
  StackPoint(rex::PPCContext& ctx, V3 v) : scope_(ctx, 12) {
    ctx.memory->Write<float>(scope_.address(), v.x);
    ctx.memory->Write<float>(scope_.address() + 4, v.y);
    ctx.memory->Write<float>(scope_.address() + 8, v.z);
  }
  // Valid while this object lives, so the object has to outlast the guest call that gets the
  // address.
  uint32_t address() const { return scope_.address(); }

 private:
  rex::StackScope scope_;
};

// Keeps what stays the same over the rows of one chart, so the stream and the speed are read once,
// in the constructor. It holds the table's address and not a copy, so the table must stay loaded
// while rows are placed.
class SongStart {
 public:
  SongStart(rex::PPCContext& ctx, uint32_t holder, uint32_t table)
      : ctx_(ctx), m_(*ctx.memory), holder_(holder), table_(table), game_(image::Read(image::kGame)) {
    setup_ = SetupView(m_);
    rest_ = Rest(m_);
    one_ = One(m_);
    stream_ = MusicStreamOf(m_, game_);
    far_ = image::Read(m_, image::kPlayFarTime);
    const int32_t level = setup_->level;
    // A level outside 0 to 2 takes the rest value instead of indexing past the setup constants.
    speed_ = level >= 0 && level <= 2 ? float(setup_->setupConstants[level]) : rest_;
  }

  // Places the rockets of note row `row`; false when the row gives no
  // playable note (no hit beat, or an effect kind the factory refuses).
  bool PlaceRow(int32_t row) {
    NoteRow note;
    if (!ReadNoteRow(ctx_, table_, row, note)) return false;
    setup_ = SetupView(m_);
    const int32_t players = setup_->playerCount;
    const int32_t two = setup_->twoPlayerVariant;
    const int32_t single = setup_->singlePlayerVariant;
    // Pass-1 copies are made for one player in single-player variant 1 and for two players in
    // two-player variant 0. The placing functions read this flag, so it is set before they run.
    make_copies_ = (players == 1 && single == 1) || (players == 2 && two == 0);
    // Two players in another variant go to PlaceSingle, which makes one rocket for player 0
    // instead of one for each player.
    if (players == 2 && (two == 0 || two == 1)) {
      PlaceTwoPlayers(note);
    } else {
      PlaceSingle(note);
    }
    // Looks at the effect kind alone, so a note that was skipped for its time still counts as
    // playable in StartSong's total.
    return IsRocketKind(note.effectKind);
  }

 private:
  // The callee writes the point through a guest address, and Load copies it out before the stack
  // space is released. `clamp` is 0 for the pass-0 target and 1 for the pass-1 target.
  V3 WorldPoint(int32_t lane, uint32_t clamp, float time) {
    rex::StackScope out(ctx_, 12);
    CallEntry<&NoteWorldPoint>(ctx_, image::kNoteWorldPointEntry, out.address(), game_, lane, clamp, time);
    return Load(m_, out.address());
  }
  V3 CameraPoint(float time, uint32_t clamp) {
    rex::StackScope out(ctx_, 12);
    PathPositionAtSongTime(ctx_, out.address(), game_, time, clamp);
    return Load(m_, out.address());
  }
  uint32_t ThirdPath() const { return game_ + offsetof(core::Game, songPaths) + 2 * sizeof(scene::SongPath); }
  bool ThirdPathEmpty() const { return m_.View<scene::SongPath>(ThirdPath())->pointCount == 0; }

  // The frame of the camera's view of the two targets: V for pass 0, W for
  // pass 1, W turned down when it points too far up.
  void GroundFrame(V3 t0, V3 t1, float time, bool report, V3& v, V3& w) {
    const V3 c0 = CameraPoint(time, 0);
    // f and e are the sight lines from the camera to the targets of pass 0 and pass 1.
    const V3 f = Normalised(Sub(t0, c0), one_);
    const V3 c1 = CameraPoint(time, 1);
    const V3 e = Normalised(Sub(t1, c1), one_);
    const V3 up{rest_, image::Read(m_, image::kPlayUpY), rest_};
    // The sideways direction comes from pass 0 alone and serves both frames. A sight line parallel
    // to `up` would make this cross product zero, with no length to normalise.
    const V3 r = Normalised(Cross(f, up), one_);
    v = Cross(r, f);
    w = Cross(r, e);
    // Only w is limited. Its y is replaced by a constant while x and z keep their proportion, so
    // the heading over the ground stays the same.
    if (w.y > image::Read(m_, image::kUpLimit)) {
      if (report) DebugText(ctx_, image::kDebugGroundFrame);
      const float s = one_ / std::sqrt(std::fma(w.z, w.z, w.x * w.x) + image::Read(m_, image::kUpCorrection));
      w = {w.x * s, image::Read(m_, image::kPlayK0724) * s, w.z * s};
    }
  }

  bool Skipped(float t1) {
    const float newest = m_.Read<float>(image::Read(image::kNewestSongTimeGlobal));
    const float length = CallEntry<&sound::MusicStreamGetLength>(ctx_, image::kMusicStreamGetLengthEntry, stream_);
    // Drops a note that lies before the newest song time, or at or past the stream's end: in a
    // stream of 120 seconds a hit at 120 is skipped.
    if (t1 < newest || length <= t1) {
      const uint32_t counter = image::Read(image::kLaunchCounterGlobal);
      // Counts one per skipped note, also for two players, where one skip stands for both rockets.
      m_.Write<uint32_t>(counter, m_.Read<uint32_t>(counter) + 1);
      return true;
    }
    return false;
  }

  void Create(V3 start, V3 target, float duration, float hit, const NoteRow& note, int32_t player, int32_t zoom,
              uint8_t pass) {
    // The request carries just the addresses of these points, so both must stay on the guest stack
    // until the factory call returns.
    StackPoint s(ctx_, start);
    StackPoint t(ctx_, target);
    RocketRequest q;
    q.owner = holder_;
    q.start = s.address();
    q.target = t.address();
    q.flightDuration = duration;
    q.hitTime = hit;
    q.dueOffset = rest_;
    q.flags = note.flags;
    q.effectKind = note.effectKind;
    q.buttonValue = note.buttonValue;
    q.burstValue = note.burstValue;
    q.player = player;
    q.zoomValue = zoom;
    q.musicPass = pass;
    CallCreateScheduledRocket(ctx_, q);
  }

  // The pass-0 rocket; one whose launch moment has passed starts on its
  // line at the fraction reached, with the time left.
  void CreateFirstPass(V3 start, V3 target, float duration, const NoteRow& note, int32_t player, int32_t zoom) {
    const float t1 = note.hitTime;
    const float a = t1 - duration;
    const float n = m_.Read<float>(image::Read(image::kNewestSongTimeGlobal));
    // With a hit at 10 and a duration of 4, the launch is due at 6. If the newest time is 7, e is
    // 3 and f is 0.75, so the rocket starts a quarter of the way along and needs 3 seconds, which
    // keeps its speed.
    if (n > a) {
      // Not negative, because Skipped has already dropped notes whose hit time is before the
      // newest song time.
      const float e = t1 - n;
      const float f = e / duration;
      const V3 p = Sub(target, Scale(Sub(target, start), f));
      Create(p, target, e, t1, note, player, zoom, 0);
    } else {
      Create(start, target, duration, t1, note, player, zoom, 0);
    }
  }

  // The pass-1 copy under the loop rule.
  void CreateCopy(V3 start, V3 target, float duration, const NoteRow& note, int32_t player, int32_t zoom) {
    const float t1 = note.hitTime;
    const float a = t1 - duration;
    const float ls = MusicLoopStartSeconds(ctx_, stream_);
    const float ll = MusicLoopLengthSeconds(ctx_, stream_);
    const float margin = image::Read(m_, image::kLoopCopyMargin);
    float hit = 0;
    // The launch would fall before the loop start. With the loop starting at 20 and lasting 60, a
    // hit at 22 after a flight of 4 means a launch at 18; moving the hit to 82 puts the launch at
    // 78, just before the loop ends at 80.
    if (ls > a) {
      // A note that hits more than the margin before the loop start is not part of the loop and
      // gets no copy.
      if (t1 < ls - margin) return;
      const core::GameSetup* s = SetupView(m_);
      float m2 = image::Read(m_, image::kSeekLead);
      if (s->twoPlayerVariant == 0 || s->singlePlayerVariant == 1) m2 = m2 - image::Read(m_, image::kSeekLeadPitchTerm);
      // Here `a` is below `ls`, so the hit time is kept unmoved only when m2 is negative and `a`
      // lies above ls + m2.
      hit = a > ls + m2 ? t1 : ll + t1;
    } else {
      const float e = ls < a ? ls + ll : a + ls;
      // A launch after the loop start keeps its hit time, but the hit must come more than the
      // margin before the loop end, or there is no copy.
      if (!(t1 < e - margin)) return;
      hit = t1;
    }
    Create(start, target, duration, hit, note, player, zoom, 1);
  }

  float Duration(const NoteRow& note, V3 target, V3 start) {
    // far_ in launchTime marks a note without a launch time of its own. Its flight then follows
    // from distance and speed: 30 units at speed 10 take 3 seconds.
    if (note.launchTime != far_) return note.hitTime - note.launchTime;
    return Length(Sub(target, start)) / speed_;
  }

  // Works out targets, starts and durations for both passes, whether or not a copy is wanted, and
  // tests for a skip just before creating.
  void PlaceSingle(const NoteRow& note) {
    const float t1 = note.hitTime;
    const V3 t0p = WorldPoint(note.lane, 0, t1);
    const V3 t1p = WorldPoint(note.lane, 1, t1);
    V3 s0{rest_, rest_, rest_};
    V3 s1 = s0;
    const int32_t players = SetupView(m_)->playerCount;
    if (note.launchForm == LaunchForm::kNearest) {
      // A third path without points leaves the rest point.
      if (!ThirdPathEmpty()) {
        StackPoint a(ctx_, t0p);
        s0 = Load(m_, CallEntry<&scene::FindNearestPathPoint>(ctx_, image::kFindNearestPathPointEntry, ThirdPath(), a.address()));
        StackPoint b(ctx_, t1p);
        s1 = Load(m_, CallEntry<&scene::FindNearestPathPoint>(ctx_, image::kFindNearestPathPointEntry, ThirdPath(), b.address()));
      }
    } else if (note.launchForm == LaunchForm::kIndex && players != 2) {
      if (!ThirdPathEmpty()) {
        s0 = Load(m_, CallEntry<&scene::PathPointAt>(ctx_, image::kPathPointAtEntry, ThirdPath(), note.launchIndex));
        // A point chosen by index does not depend on the target, so both passes start from the
        // same place.
        s1 = s0;
      }
    } else if (note.launchForm != LaunchForm::kAbsent) {
      // The index form also comes here when there are two players, since the branch above excludes
      // them.
      V3 v, w;
      GroundFrame(t0p, t1p, t1, true, v, w);
      // Slides from the target along v until y is 0. With t0p.y = 6 and v.y = 0.5 the factor is
      // -12, which lowers y by exactly 6; v.y must not be 0.
      const V3 b0 = Add(t0p, Scale(v, -(t0p.y / v.y)));
      const V3 b1 = Add(t1p, Scale(w, -(t1p.y / w.y)));
      // Radius and angle depend on the hit time alone, so a chart gives the same scatter on each
      // play, and both passes are moved by the same offset.
      const float radius = float(std::fmod(double(t1), ReadDouble(m_, image::kCircleRadiusPeriod))) *
                           image::Read(m_, image::kCircleRadiusFactor);
      const float angle = float(std::fmod(double(t1), ReadDouble(m_, image::kCircleAnglePeriod)));
      const float sn = float(std::sin(double(angle)));
      const float cs = float(std::cos(double(angle)));
      s0 = {std::fma(sn, radius, b0.x), b0.y, std::fma(cs, radius, b0.z)};
      s1 = {std::fma(sn, radius, b1.x), b1.y, std::fma(cs, radius, b1.z)};
    }
    const float d0 = Duration(note, t0p, s0);
    const float d1 = Duration(note, t1p, s1);
    if (Skipped(t1)) return;
    CreateFirstPass(s0, t0p, d0, note, 0, note.zoomValue);
    if (make_copies_) CreateCopy(s1, t1p, d1, note, 0, note.zoomValue);
  }

  void PlaceTwoPlayers(const NoteRow& note) {
    const float t1 = note.hitTime;
    // Each note becomes two targets, four lanes to either side of its own: lane 1 gives -3 for
    // player 0 and 5 for player 1.
    const V3 a0 = WorldPoint(note.lane - 4, 0, t1);
    const V3 b0 = WorldPoint(note.lane + 4, 0, t1);
    const V3 a1 = WorldPoint(note.lane - 4, 1, t1);
    const V3 b1 = WorldPoint(note.lane + 4, 1, t1);
    V3 sa0{rest_, rest_, rest_};
    V3 sb0 = sa0, sa1 = sa0, sb1 = sa0;
    if (note.launchForm != LaunchForm::kAbsent) {
      const float half = image::Read(m_, image::kPlayHalf);
      // One frame, aimed at a point between the two targets, serves both players, so in each pass
      // their rockets climb in parallel.
      const V3 m0 = Add(a0, Scale(Sub(b0, a0), half));
      const V3 m1 = Add(a1, Scale(Sub(b1, a1), half));
      V3 v, w;
      GroundFrame(m0, m1, t1, false, v, w);
      // Multiplies by one_ / y.y where PlaceSingle divides directly. The two forms can round
      // differently, so merging them could change start points in the last bits.
      auto ground = [&](V3 x, V3 y) { return Add(x, Scale(y, -(x.y * (one_ / y.y)))); };
      sa0 = ground(a0, v);
      sb0 = ground(b0, v);
      sa1 = ground(a1, w);
      sb1 = ground(b1, w);
    }
    if (Skipped(t1)) return;
    // The row's zoom value is not used for two players; -1 is passed in its place.
    CreateFirstPass(sa0, a0, Duration(note, a0, sa0), note, 0, -1);
    CreateFirstPass(sb0, b0, Duration(note, b0, sb0), note, 1, -1);
    if (make_copies_) {
      CreateCopy(sa1, a1, Duration(note, a1, sa1), note, 0, -1);
      CreateCopy(sb1, b1, Duration(note, b1, sb1), note, 1, -1);
    }
  }

  rex::PPCContext& ctx_;
  const rex::Memory& m_;
  uint32_t holder_;
  uint32_t table_;
  uint32_t game_;
  const core::GameSetup* setup_ = nullptr;
  uint32_t stream_ = 0;
  float rest_ = 0, one_ = 1, far_ = 0, speed_ = 0;
  bool make_copies_ = false;
};

// A row that is an empty line: its first cell empty and no other present.
bool IsBlankRow(rex::PPCContext& ctx, uint32_t table, int32_t row) {
  const int32_t columns = ctx.memory->View<TextTable>(table)->columnCount;
  const uint32_t first = TextTableCell(ctx, table, row, 0);
  // An absent first cell is not a blank line, so StartSong counts such a row as dropped if it
  // gives no note.
  if (first == 0 || ctx.memory->Read<uint8_t>(first) != 0) return false;
  for (int32_t c = 1; c < columns; ++c) {
    if (TextTableCell(ctx, table, row, c) != 0) return false;
  }
  return true;
}

}  // namespace

// Leaves the holder reset and without rockets when the chart does not load. When a path does not
// load, it raises the fatal error and returns before any row is placed.
void StartSong(rex::PPCContext& ctx, uint32_t holder, uint32_t chart_path) {
  const rex::Memory& m = *ctx.memory;
  m.View<PlayHolder>(holder)->soundCountdown = Rest(m);
  CallEntry<&ResetPlaySession>(ctx, image::kResetPlaySessionEntry, holder);
  m.Write<uint32_t>(image::Read(image::kCurrentPlayHolder), holder);
  rex::StackRecord<TextTable> table(ctx);
  if (!LoadTextTable(ctx, table.address(), chart_path)) {
    DebugText(ctx, image::kDebugChartNotLoaded, chart_path);
    FreeTextTable(ctx, table.address());
    return;
  }
  ReadChartHeader(ctx, table.address());
  const uint32_t game = image::Read(image::kGame);
  const image::String* fatal[] = {&image::kFatalFirstPath, &image::kFatalSecondPath, &image::kFatalThirdPath};
  for (uint32_t k = 0; k < 3; ++k) {
    // Name k + 1 belongs to path k, so entry 0 of the file names is passed over here.
    const uint32_t name = console::StringText(m, game + offsetof(core::Game, songFileNames) +
                                                     (k + 1) * sizeof(console::PlatformString));
    const float duration = MusicLoopLengthSeconds(ctx, MusicStreamOf(m, game));
    const uint32_t path = game + offsetof(core::Game, songPaths) + k * sizeof(scene::SongPath);
    // Each path is loaded with the loop length as its duration; the flag before it is 1 for the
    // first two paths and 0 for the third.
    if (!CallEntry<&scene::LoadSongPath>(ctx, image::kLoadSongPath, path, name, 0u, k < 2 ? 1u : 0u, duration)) {
      core::GuestText format(ctx, image::Read(m, *fatal[k]));
      rex::Call(ctx, image::Read(image::kRaiseFatalErrorEntry),
                fatal[k]->addressed() ? fatal[k]->address : format.address(), name);
      return;
    }
  }
  const int32_t rows = table->rowCount;
  const int32_t columns = table->columnCount;
  // Rows that give no playable note are dropped; a song of none plays
  // empty. Either is worth a line naming the chart.
  int32_t notes = 0, dropped = 0;
  if (rows > 6) {
    std::optional<SongStart> start;
    // With fewer than two columns no SongStart is made, and each row that is not blank counts as
    // dropped.
    if (columns >= 2) start.emplace(ctx, holder, table.address());
    for (int32_t r = 6; r < rows; ++r) {
      if (start && start->PlaceRow(r)) {
        ++notes;
      } else if (!IsBlankRow(ctx, table.address(), r)) {
        ++dropped;
      }
    }
  }
  // A chart without notes is reported even if nothing was dropped, for instance when it ends
  // before row 6.
  if (notes == 0 || dropped != 0) {
    REX_CORE_WARN("[play] the chart {}: {} playable notes, {} rows dropped{}", m.ReadCString(chart_path), notes,
                  dropped, notes == 0 ? "; the song plays without rockets" : "");
  }
  // Freed after the loop, because PlaceRow and IsBlankRow read cells up to the last row.
  FreeTextTable(ctx, table.address());
}

}  // namespace zt::guest::gameplay
