// Arrows in flight: retimed to the scroll speed, moved evenly when asked,
// and held at one place across the screen or in four lanes by button,
// through the order in which the game applies its arrow view matrix, which
// is learned from the game's own projections.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "game/guest/core/game.h"
#include "game/guest/fireworks/flying_rocket.h"
#include "game/guest/gameplay/note_arrows.h"
#include "game/guest/image_data.h"
#include "game/src/guest_memory.h"
#include "game/src/guest_overrides.h"
#include "game/src/modifiers.h"
#include "game/src/modifiers_internal.h"
#include "game/src/widescreen.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace ztr {
namespace modifiers {
namespace {

namespace image = zt::guest::image;
using zt::guest::fireworks::FlyingRocket;
using zt::guest::gameplay::NoteArrow;

// Above this count the lane records are all dropped, and arrows still in flight are recorded
// afresh.
constexpr size_t kMaxLaneRecords = 4096;
// Matches needed, both orders added together, before the matrix order is fixed.
constexpr int kMatchesToDecide = 30;

std::atomic<uint32_t> g_order{kOrderUnknown};
std::atomic<uint32_t> g_row_matches{0};     // "p x M"
std::atomic<uint32_t> g_column_matches{0};  // "M x p"

// The lane held for one flight, keyed by arrow address. `reference` is the flight's start point,
// which tells a new flight at a reused address from the old one; `ratio` is the clip x/w to hold.
struct ArrowLaneRecord {
  float reference[3];
  float ratio;
};
std::mutex g_lane_mutex;
std::unordered_map<uint32_t, ArrowLaneRecord, Fnv1a> g_lanes;

struct Matrix {
  float m[16];
};

Matrix ArrowMatrix(const rex::Memory& memory) {
  const uint32_t at = image::Read(image::kGame) + offsetof(zt::guest::core::Game, hudTransform);
  Matrix out;
  for (uint32_t i = 0; i < 16; ++i) out.m[i] = memory.Read<float>(at + 4 * i);
  return out;
}

// The parts of the matrix that decide horizontal place: clip x is a·p + ax and clip w is c·p + cw,
// whichever order the matrix is applied in.
struct Rows {
  double a[3];  // the x row
  double c[3];  // the w row
  double ax, cw;
};
Rows RowsOf(const Matrix& mat, uint32_t order) {
  const float* m = mat.m;
  // With the point on the left, clip x sums over elements 0, 4, 8 and 12; with it on the right,
  // over 0 to 3.
  if (order == kOrderRowVector) return {{m[0], m[4], m[8]}, {m[3], m[7], m[11]}, m[12], m[15]};
  return {{m[0], m[1], m[2]}, {m[12], m[13], m[14]}, m[3], m[15]};
}
double ClipX(const Rows& r, const double p[3]) { return r.a[0] * p[0] + r.a[1] * p[1] + r.a[2] * p[2] + r.ax; }
double ClipW(const Rows& r, const double p[3]) { return r.c[0] * p[0] + r.c[1] * p[1] + r.c[2] * p[2] + r.cw; }

FlyingRocket* RocketOf(const rex::Memory& memory, uint32_t arrow) {
  const uint32_t rocket = ReadObjectAddress(memory, arrow + offsetof(NoteArrow, rocket), sizeof(FlyingRocket));
  if (rocket == 0) return nullptr;
  return memory.View<FlyingRocket>(rocket);
}

// Lane of a button: X, A, Y, B from the left.
int LaneOf(uint8_t note_value) {
  // Bit 0 is ignored: note values 4 and 5 both give index 2, button X, lane 0.
  constexpr int kLane[4] = {1, 3, 0, 2};  // A, B, X, Y
  return kLane[(note_value >> 1) & 3];
}

}  // namespace

uint32_t ArrowMatrixOrder() { return g_order.load(std::memory_order_acquire); }

void ResetArrowState() {
  g_order.store(kOrderUnknown);
  g_row_matches.store(0);
  g_column_matches.store(0);
  std::lock_guard lock(g_lane_mutex);
  g_lanes.clear();
}

}  // namespace modifiers

using namespace modifiers;

// Retimes an arrow just before the game projects it. With a base flight of 2.0 at speed 2 the
// wanted duration is 1.0; if 0.6 remains after the constant is taken off, the age becomes 0.4.
void ArrowProjectionOverride(rex::PPCContext& ctx, uint8_t* /*base*/) {
  const rex::Memory& memory = *ctx.memory;
  const uint32_t arrow = uint32_t(ctx.r[3]);
  FlyingRocket* rocket = nullptr;
  uint32_t scheduled = 0;
  RocketRecord record;
  // Each check guards the next: the rocket is looked up only for a valid arrow, and its record
  // only for a valid note address.
  if (CheckedObjectAddress(memory, arrow, sizeof(NoteArrow)) != 0 && (rocket = RocketOf(memory, arrow)) != nullptr &&
      rocket->launchState <= 2 &&
      (scheduled = ReadObjectAddress(memory, arrow + offsetof(NoteArrow, note), kLaunchKindOffset + 4)) != 0 &&
      LookupRocketRecord(memory, scheduled, &record)) {
    const double speed = Speed();
    const double wanted = record.base_flight / speed;
    // At speed one an untouched arrow keeps the game's timing, but one already rescaled is still
    // followed, so that it returns to its base flight.
    if ((record.rescaled != 0 || !AtSpeedOne(speed)) && wanted > 0.001) {
      const double constant =
          double(image::Read(memory, image::kPlayHalf)) * double(image::Read(memory, image::kFlightTime));
      const double remaining = double(rocket->lifeLeft) - constant;
      // More time left than the whole flight would give a negative age; the arrow waits at age
      // zero instead.
      const double progress = std::max(wanted - remaining, 0.0);
      NoteArrow* a = memory.View<NoteArrow>(arrow);
      if (std::isfinite(progress) &&
          (std::abs(wanted - double(a->duration)) > 0.0001 || std::abs(progress - double(rocket->age)) > 0.001)) {
        a->duration = float(wanted);
        rocket->age = float(progress);
        MarkRocketRescaled(scheduled);
      }
    }
  }
  // Reached on every path, so an arrow that was not retimed is projected as well.
  CallReplaced(ctx, image::kProjectNoteArrows.address);
}

void ZtrRocketMotionHook(rex::PPCContext& ctx, uint8_t* /*base*/) {
  if (!RocketAcceleration()) return;
  // With acceleration off, both registers take the value of f30 for the code that continues after
  // the hook.
  ctx.f[31] = ctx.f[30];
  ctx.f[11] = ctx.f[30];
}

// Moves the arrow's world point so that its clip x/w equals a chosen ratio b: the button's lane in
// DDR mode, otherwise the ratio first seen in this flight. Where the shift cannot be worked out,
// the point at the target's x and z is written instead.
void ZtrArrowLaneHook(rex::PPCContext& ctx, uint8_t* /*base*/) {
  const bool ddr = DdrMode();
  if (HorizontalDrift() && !ddr) return;
  if (ctx.memory == nullptr) return;
  const rex::Memory& memory = *ctx.memory;
  const uint32_t arrow = uint32_t(ctx.r[31]);
  const uint32_t point = uint32_t(ctx.r[1]) + zt::guest::gameplay::kArrowPointOffset;
  if (CheckedObjectAddress(memory, arrow, sizeof(NoteArrow)) == 0 || !memory.IsCommitted(point, 12)) {
    return;
  }
  float b = 0.0f;
  if (ddr) {
    const FlyingRocket* rocket = RocketOf(memory, arrow);
    if (rocket == nullptr) return;
    const float spacing = float(std::clamp(DdrLaneSpacing(), 0.02, 0.45));
    // Lanes lie evenly about the centre: spacing 0.2 gives -0.3, -0.1, 0.1 and 0.3.
    b = (float(LaneOf(rocket->noteValue)) - 1.5f) * spacing;
  }
  const NoteArrow* a = memory.View<NoteArrow>(arrow);
  const float tx = a->target.x, tz = a->target.z;
  if (!std::isfinite(tx) || !std::isfinite(tz)) return;
  // Only the height comes from the game's point; x and z are the target's for the whole flight.
  const double p[3] = {tx, memory.Read<float>(point + 4), tz};
  auto write = [&](const double q[3]) {
    for (uint32_t i = 0; i < 3; ++i) memory.Write<float>(point + 4 * i, float(q[i]));
  };
  const uint32_t order = ArrowMatrixOrder();
  if (order == kOrderUnknown) return write(p);
  const Rows rows = RowsOf(ArrowMatrix(memory), order);
  const double x = ClipX(rows, p), w = ClipW(rows, p);
  // Written as a negation so that a NaN also takes this way out.
  if (!(w > 1e-4)) return write(p);
  {
    std::lock_guard lock(g_lane_mutex);
    if (g_lanes.size() > kMaxLaneRecords) g_lanes.clear();
    const float start[3] = {a->start.x, a->start.y, a->start.z};
    auto [it, added] = g_lanes.try_emplace(arrow);
    ArrowLaneRecord& lane = it->second;
    const bool same =
        !added && lane.reference[0] == start[0] && lane.reference[1] == start[1] && lane.reference[2] == start[2];
    if (!same) {
      std::copy(start, start + 3, lane.reference);
      // Taken once per flight and then held, which keeps the arrow at one place across the screen.
      // It is recorded in DDR mode too, ready if the mode changes in flight.
      lane.ratio = float(std::clamp(x / w, -0.95, 0.95));
    }
    if (!ddr) b = lane.ratio;
  }
  // The point is shifted by k along the x row, which adds k·aa to clip x and k·ca to clip w.
  // Solving (x + k·aa) / (w + k·ca) = b gives k below. With aa 1, ca 0, x 1, w 10 and b 0.3, k is
  // 2 and the new ratio 3/10.
  const double aa = rows.a[0] * rows.a[0] + rows.a[1] * rows.a[1] + rows.a[2] * rows.a[2];
  if (aa <= 1e-12) return write(p);
  const double ca = rows.c[0] * rows.a[0] + rows.c[1] * rows.a[1] + rows.c[2] * rows.a[2];
  const double d = aa - double(b) * ca;
  // A small or negative divisor would give a huge or reversed shift.
  if (d <= 0.25 * aa) return write(p);
  const double k = (double(b) * w - x) / d;
  const double n[3] = {p[0] + k * rows.a[0], p[1] + k * rows.a[1], p[2] + k * rows.a[2]};
  const double xn = ClipX(rows, n), wn = ClipW(rows, n);
  // Projects the shifted point again and accepts it only in front of the viewer and within 0.05 of
  // the wanted ratio.
  if (!std::isfinite(k) || !(wn > 1e-4) || !(std::abs(xn / wn - double(b)) < 0.05)) return write(p);
  write(n);
}

// Learns the matrix order by projecting the same point both ways and counting which result agrees
// with the game's x/w. Once the order is decided it returns at once, until ResetArrowState.
void NoteArrowProjection(const float world[3], const float projected[4]) {
  if (ArrowMatrixOrder() != kOrderUnknown) return;
  const rex::Memory* memory = GuestMemoryAt(GuestMemoryBase());
  if (memory == nullptr || !(std::abs(projected[3]) > 1e-4)) return;
  const Matrix m = ArrowMatrix(*memory);
  const double p[3] = {world[0], world[1], world[2]};
  const double game_ratio = double(projected[0]) / double(projected[3]);
  for (uint32_t order : {kOrderRowVector, kOrderColumnVector}) {
    const Rows rows = RowsOf(m, order);
    const double w = ClipW(rows, p);
    if (!(std::abs(w) > 1e-4)) continue;
    // One projection can match both orders and then raises both counts, so 15 such projections
    // already reach 30 matches.
    if (std::abs(ClipX(rows, p) / w - game_ratio) < 0.01) {
      (order == kOrderRowVector ? g_row_matches : g_column_matches).fetch_add(1);
    }
  }
  const uint32_t rows_seen = g_row_matches.load(), columns_seen = g_column_matches.load();
  if (rows_seen + columns_seen < uint32_t(kMatchesToDecide)) return;
  // A tie goes to the row vector order.
  const uint32_t decided = columns_seen > rows_seen ? kOrderColumnVector : kOrderRowVector;
  uint32_t unknown = kOrderUnknown;
  // Only the caller that replaces the unknown value goes on to log, so one decision is reported
  // once.
  if (!g_order.compare_exchange_strong(unknown, decided)) return;
  REX_CORE_INFO("[modifiers] arrow view matrix applied as {} ({} vs {} matches); Horizontal Drift can work",
                decided == kOrderRowVector ? "p x M" : "M x p", rows_seen, columns_seen);
}

// The game's function at this address still runs, through CallReplaced at the end of the override.
ZTR_GUEST_OVERRIDE(image::kProjectNoteArrows.address, ArrowProjectionOverride);
ZTR_GUEST_HOOK(zt::guest::gameplay::kRocketMotionHook, ZtrRocketMotionHook);
ZTR_GUEST_HOOK(zt::guest::gameplay::kArrowLaneHook, ZtrArrowLaneHook);

}  // namespace ztr
