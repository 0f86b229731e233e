/*
 * Times presses in song seconds and moves the game's judging window to match. A polling thread
 * stamps the moment a watched controller button goes down, and the frame override records pairs of
 * steady clock and song time in a ring. The judging override combines the two, rewrites the
 * window, calls the replaced function and turns the accuracy it left into statistics, labels and
 * log lines. The arrow hook supplies label positions and drives the assist tick. The ring belongs
 * to the main thread and has no lock, while the press stamp crosses threads as an atomic.
 */
#include "game/src/input_offset.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "game/guest/gameplay/hud_arrows.h"
#include "game/guest/gameplay/note_arrows.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/image_data.h"
#include "game/src/autoplay.h"
#include "game/src/guest_memory.h"
#include "game/src/guest_overrides.h"
#include "game/src/host_flags.h"
#include "game/src/metronome.h"
#include "game/src/modifiers.h"
#include "game/src/settings.h"
#include "game/src/widescreen.h"
#include "runtime/rex/audio/output.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/input/host_pad.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/thread_timing.h"

namespace ztr {
namespace {

namespace image = zt::guest::image;
using zt::guest::gameplay::FlyingRocket;
using zt::guest::gameplay::NoteArrow;
using zt::guest::gameplay::ScheduledRocket;

// --- flags -------------------------------------------------------------------

HostFlag<double> g_input_offset_ms{
    "input_offset_ms", 0.0,
    "Input offset in milliseconds: positive = presses are judged as made earlier (compensates input/display delay). "
    "Range -300..300"};
HostFlag<bool> g_precise_input{
    "precise_input", true,
    "Judge presses by the moment the controller button went down (read ~1000 times a second) "
    "instead of by whole frames"};
// Clamped to 0..100 ms where it is applied.
HostFlag<double> g_input_frame_credit_ms{
    "input_frame_credit_ms", 8.0,
    "With precise_input: presses count this much earlier, standing in for the head start the game's frame-based "
    "judging gives"};
HostFlag<bool> g_hit_timing{"hit_timing", true,
                            "Show how early (+) or late (-) each hit was, in milliseconds, next to its arrow"};
HostFlag<bool> g_assist_tick{"assist_tick", false,
                             "Play a click at the exact moment of every rocket, placed in the music stream"};
HostFlag<double> g_assist_tick_volume{"assist_tick_volume", 2.5,
                                      "Loudness of the assist tick (1 = as recorded). Range 0.1..8"};

// --- constants -----------------------------------------------------------------

constexpr uint16_t kWatchedButtons = 0xF00F;  // d-pad and A, B, X, Y
constexpr uint16_t kLeftShoulder = 0x0100, kRightShoulder = 0x0200;
constexpr uint32_t kControllers = 4;
constexpr double kAbsentRetrySeconds = 2.0;
constexpr uint64_t kPollPeriodNs = 1'000'000;
constexpr auto kAbsentRetryNs = static_cast<uint64_t>(kAbsentRetrySeconds * 1e9);
// In seconds: a held shoulder button repeats after 0.4 and then every 0.15, and steps are dropped
// when 0.25 has passed since the last one.
constexpr double kRepeatFirst = 0.4, kRepeatNext = 0.15, kStepsKept = 0.25;
constexpr uint32_t kRingSize = 64;
// A frame record older than this many seconds is not used to work out the present song time.
constexpr double kSongTimeAge = 0.1;
// A press can be adopted up to 60 ms after its stamp. Judgings within 4 ms of the adoption share
// it, so several rockets hit by one press all get its time.
constexpr double kAdoptWindow = 0.06, kShareWindow = 0.004;
// SongAtRealSpeed starts at g_frames - 5, which would wrap round with fewer than five frames
// recorded.
constexpr uint32_t kMinFrames = 8;
// Half of 1/60 s, so a timed press is judged in a window one 60 Hz frame wide.
constexpr double kHalfWindow = 1.0 / 120.0;
constexpr double kAutoplayReach = 0.05;
constexpr uint32_t kAccuracyMarker = 0x7FC0BB12;  // a quiet NaN that judging never stores
constexpr int kLogEvery = 40;
// Hit labels take text records 120 to 123 in turn.
constexpr uint32_t kFirstHitTimingLabel = 120, kHitTimingLabelCount = 4;
constexpr size_t kLabelQueue = 16;
constexpr uint32_t kAdviceRecord = 118, kSummaryRecord = 126;
constexpr size_t kArrowTable = 64, kRecentTicks = 64;

// --- the polling thread ----------------------------------------------------------

std::atomic<double> g_last_press{0.0};
// Stays set after a failed start, so the attempt is not repeated on each call;
// StopControllerThread clears it.
std::atomic<bool> g_thread_started{false};

std::unique_ptr<rex::input::HostPad> RealPad(std::string* why_not) { return rex::input::CreateHostPad(why_not); }

// How long the process end waits for the polling thread.
constexpr std::chrono::milliseconds kExitWait{500};

// Guards the three replaceable parts below as well as g_polling.
std::mutex g_seams_mutex;
internal::PadFactory g_pad_factory = &RealPad;
internal::ThreadStarter g_thread_starter;  // empty: the module's own thread
internal::Sleeper g_sleeper;               // empty: the stop's sleep

// The module's own polling thread and its stop (g_seams_mutex).
struct PollingThread {
  // Shared with the thread's body, so it outlives this struct when the thread is detached.
  std::shared_ptr<rex::LoopStop> stop;
  std::thread thread;
};
PollingThread g_polling;
std::once_flag g_exit_registered;
std::atomic<bool> g_process_ending{false};  // no thread is started once set

void StopAtProcessEnd() {
  // Set before the stop, so that a later call does not bring the thread back.
  g_process_ending.store(true);
  internal::StopControllerThread(kExitWait);
}

struct PollState {
  // Starts as connected so that the first pass reads every controller without waiting for a retry
  // time.
  std::array<bool, kControllers> connected{true, true, true, true};
  std::array<uint16_t, kControllers> last{};
  double retry = 0;
};

// Reads the controllers once and stamps g_last_press when a watched button goes from up to down.
// An absent controller is skipped until the common retry time.
void PollPass(PollState& st, rex::input::HostPad& pad) {
  const double now = SteadyNowSeconds();
  pad.Update();
  for (uint32_t i = 0; i < kControllers; ++i) {
    if (!st.connected[i] && now < st.retry) continue;
    const std::optional<rex::input::PadReading> r = pad.Read(i);
    if (!r) {
      st.connected[i] = false;
      // With the old buttons forgotten, one that is held when the controller comes back counts as
      // a new press.
      st.last[i] = 0;
      continue;
    }
    st.connected[i] = true;
    const uint16_t b = r->state.buttons & kWatchedButtons;
    // Only bits that were up in the last pass count: going from 0x1000 to 0x3000 leaves 0x2000 and
    // stamps, while a held or released button leaves 0. The clock is read again so that time spent
    // on the reads before this one is not lost from the stamp.
    if ((b & ~st.last[i]) != 0) g_last_press.store(SteadyNowSeconds(), std::memory_order_release);
    st.last[i] = b;
  }
  // Moved on after the loop, so that every absent controller gets its try in the same pass. The
  // time is common to all of them: one that drops out 1.5 s into the period is tried again after
  // 0.5 s.
  if (st.retry <= now) st.retry = now + kAbsentRetrySeconds;
}

// Body of the polling thread: it creates the pad on this thread and makes passes until the sleeper
// returns false. Without a pad it ends at once, and presses are judged by frame.
void ControllerThread(internal::PadFactory factory, internal::Sleeper sleeper) {
  std::string why_not;
  std::unique_ptr<rex::input::HostPad> pad = factory(&why_not);
  if (pad == nullptr) {
    REX_CORE_WARN("[input] XInput not available: presses are judged by frame");
    if (!why_not.empty()) REX_CORE_INFO("[input] {}", why_not);
    return;
  }
  rex::RequestMillisecondTimer();
  rex::RaiseThreadPriority();
  REX_CORE_INFO("[input] precise press timing: reading the controller every millisecond");
  PollState st;
  // Absolute deadlines: a late wake-up shortens the next sleep instead of
  // moving every later pass.
  uint64_t deadline = rex::MonotonicNanoseconds();
  for (;;) {
    PollPass(st, *pad);
    deadline += kPollPeriodNs;
    const uint64_t now = rex::MonotonicNanoseconds();
    // After a stall the missed passes are dropped, not made up in a burst: with a deadline of 6.0
    // ms and a clock at 9.3 ms, the next pass is due at 9.3 ms.
    if (deadline < now) deadline = now;
    // With every controller absent a pass reads nothing before the retry
    // time, so the thread sleeps until then instead of waking each
    // millisecond for nothing.
    uint64_t longest = kPollPeriodNs;
    if (std::none_of(st.connected.begin(), st.connected.end(), [](bool c) { return c; })) {
      // Rounded up, because waking just short of the retry time would give a pass that skips every
      // controller.
      deadline = std::max(deadline, static_cast<uint64_t>(std::ceil(st.retry * 1e9)));
      longest = kAbsentRetryNs;
    }
    if (!sleeper(deadline, longest)) return;
  }
}

// --- the frame ring (game's main thread) -------------------------------------------

std::array<FrameTimeRecord, kRingSize> g_ring{};
// A running count, not a slot: the newest record is number g_frames - 1.
uint32_t g_frames = 0;

// Holds good for the newest 64 records only: number 70 lies in slot 6, where it has overwritten
// number 6.
const FrameTimeRecord& RingAt(uint32_t n) { return g_ring[n % kRingSize]; }

// --- shoulder steps --------------------------------------------------------------

struct ShoulderState {
  uint16_t previous = 0;
  double lb_deadline = 0, rb_deadline = 0;
};
std::mutex g_shoulder_mutex;  // the pad reads may come from more than one guest thread
std::array<ShoulderState, kControllers> g_shoulders{};
// Steps not yet taken, -1 for each left and +1 for each right, so opposite presses cancel out.
std::atomic<int32_t> g_pending_steps{0};
std::atomic<double> g_last_step{0.0};

// --- judging state (game's main thread) ------------------------------------------

double g_adopted_press = 0, g_adopted_at = 0;

struct PressStats {
  int count = 0;
  // In seconds. The extreme starting values make the first press set both smallest and largest.
  double sum = 0, smallest = 1e9, largest = -1e9, delay_sum = 0;
};
PressStats g_press_stats;

struct SongHitStats {
  int32_t hits = 0, early = 0, late = 0;
  double sum_ms = 0, sum_squares = 0, last_due = 0;
};
// Guards g_song_stats, which hits update and the summary and advice commands copy.
std::mutex g_stats_mutex;
SongHitStats g_song_stats;

struct RecentHits {
  int count = 0;
  double sum = 0, sum_squares = 0;
};
RecentHits g_recent_hits;

// Where a flying rocket's arrow was last seen: x_over_w is clip-space x after the perspective
// divide, with 0 at the centre and -1 and +1 at the edges. A rocket of 0 marks an unused entry.
struct ArrowScreenEntry {
  uint32_t rocket = 0;
  float x_over_w = 0;
};
std::array<ArrowScreenEntry, kArrowTable> g_arrows{};
uint32_t g_arrow_insert = 0;

struct HitLabelRecord {
  uint32_t record;
  float x;
  int32_t style;
};
// Guards both the label counter and the queue below.
std::mutex g_label_mutex;
uint32_t g_label_counter = 0;
std::deque<HitLabelRecord> g_labels;

struct RecentTick {
  uint32_t rocket;
  double due;
};
// Rockets already dealt with by the assist tick, oldest first, so that each later arrow update
// does not click again.
std::deque<RecentTick> g_recent_ticks;

// --- helpers -----------------------------------------------------------------

// The scheduled rocket of a flying rocket, 0 when either is no readable
// object.
uint32_t ScheduledOf(const rex::Memory& m, uint32_t flying) {
  if (CheckedObjectAddress(m, flying, sizeof(FlyingRocket)) == 0) return 0;
  return ReadObjectAddress(m, flying + offsetof(FlyingRocket, scheduled), sizeof(ScheduledRocket));
}

// Reads without a check, so the address must be a non-zero result of ScheduledOf.
double DueTime(const rex::Memory& m, uint32_t scheduled) { return m.View<ScheduledRocket>(scheduled)->dueTime; }

double Mean(double sum, int n) { return n > 0 ? sum / n : 0.0; }
// Standard deviation from running sums: +10 and -10 have mean 0 and mean square 100, which gives
// 10. The max keeps rounding from handing sqrt a slightly negative number when the values are all
// alike.
double Spread(double sum, double squares, int n) {
  const double mean = Mean(sum, n);
  return std::sqrt(std::max(0.0, Mean(squares, n) - mean * mean));
}

// The newest frame record and the oldest one at least 0.2 s before it
// (or the oldest looked at): the song ran at real speed between them.
bool SongAtRealSpeed() {
  const FrameTimeRecord& latest = RingAt(g_frames - 1);
  // Number of the oldest record still in the ring: after 100 frames that is 36.
  const uint32_t oldest = g_frames > kRingSize ? g_frames - kRingSize : 0;
  uint32_t j = g_frames - 5;
  for (; j > oldest; --j) {
    if (RingAt(j).frame_time <= latest.frame_time - 0.2) break;
  }
  const FrameTimeRecord& early = RingAt(j);
  const double span = latest.frame_time - early.frame_time;
  // Too short a span gives no dependable rate, and one above a second means that frames were held
  // up.
  if (span < 0.03 || span > 1.0) return false;
  // Song seconds per clock second: 0.19 s of song over 0.20 s gives 0.95 and passes, while half
  // speed gives 0.5 and fails. The check matters because the caller carries song time to the press
  // one second for one second.
  const double rate = (latest.song_time - early.song_time) / span;
  return rate >= 0.9 && rate <= 1.1;
}

// Gathers presses, given in seconds, until there are 40, then logs them in milliseconds and starts
// over.
void NotePress(double difference, double delay, double offset) {
  PressStats& st = g_press_stats;
  st.sum += difference;
  st.smallest = std::min(st.smallest, difference);
  st.largest = std::max(st.largest, difference);
  st.delay_sum += delay;
  if (++st.count < kLogEvery) return;
  REX_CORE_INFO(
      "[input] last {} presses: real press time vs frame span centre avg {:.1f} ms (min {:.1f}, max {:.1f}); press "
      "reached the game after avg {:.1f} ms; credit {:.1f} ms, input offset {:.0f} ms",
      st.count, 1000.0 * st.sum / st.count, 1000.0 * st.smallest, 1000.0 * st.largest, 1000.0 * st.delay_sum / st.count,
      g_input_frame_credit_ms.get(), 1000.0 * offset);
  st = PressStats{};
}

// The press time of a fresh controller press in song seconds, less the
// frame credit; false when the press is to be judged by frame.
bool ControllerTimedPress(double centre, double offset, double& g) {
  const double w = g_last_press.load(std::memory_order_acquire);
  const double now = SteadyNowSeconds();
  // A stamp is adopted once. This comes before the frame and speed checks, so a press that those
  // refuse is not taken as fresh by a later judging.
  if (w > 0 && w != g_adopted_press && now - w < kAdoptWindow) {
    g_adopted_press = w;
    g_adopted_at = now;
  }
  // A press stamped at 10.000 and judged at 10.012 is adopted then. A second rocket judged at
  // 10.014 still shares it, but one at 10.020 is past the 4 ms and is judged by frame.
  if (!(w > 0 && w == g_adopted_press && now - g_adopted_at < kShareWindow && g_frames >= kMinFrames)) return false;
  if (!SongAtRealSpeed()) return false;
  const FrameTimeRecord& latest = RingAt(g_frames - 1);
  // Moves the newest frame's song time to the moment of the press: with a frame at clock 10.010
  // and song time 50.000, a press at 10.004 lands at 49.994.
  const double p = latest.song_time + (w - latest.frame_time);
  NotePress(p - centre, now - w, offset);
  // The default of 8 ms turns a press at 49.994 into 49.986.
  const double credit = std::clamp(g_input_frame_credit_ms.get() / 1000.0, 0.0, 0.1);
  g = p - credit;
  return true;
}

// The first bound is inclusive and the others are not: 0.95 gives 6, but 0.8 gives 3 and 0.4 gives
// 1.
int32_t LabelStyle(float accuracy) {
  if (accuracy >= 0.95f) return 6;
  if (accuracy > 0.8f) return 5;
  if (accuracy > 0.4f) return 3;
  return 1;
}

// Writes the hit's timing into a text record and queues its place and style for PollHitLabel. A
// rocket whose arrow has no entry in g_arrows gets no label, since there is no position for it.
void LeaveHitLabel(const rex::Memory& m, uint32_t flying, double hms, float accuracy) {
  const ArrowScreenEntry* entry = nullptr;
  for (const ArrowScreenEntry& e : g_arrows) {
    if (e.rocket == flying) entry = &e;
  }
  if (entry == nullptr) return;
  std::lock_guard lock(g_label_mutex);
  // A fifth label reuses record 120 and so replaces the text of the first.
  const uint32_t record = kFirstHitTimingLabel + g_label_counter++ % kHitTimingLabelCount;
  char text[32];
  std::snprintf(text, sizeof text, "%+.2f", hms);
  WriteTextRecord(m, record, text);
  // The bound keeps the queue from growing while nothing polls it; a label that finds it full is
  // dropped.
  if (g_labels.size() < kLabelQueue) {
    // Maps -1..1 to units centred on 320 with a half height of 240: at an aspect of 16/9, 0.5
    // becomes 0.5 * 240 * 1.778 + 320, about 533.3.
    const float x = float(double(entry->x_over_w) * 240.0 * AspectRatio() + 320.0);
    g_labels.push_back({record, x, LabelStyle(accuracy)});
  }
}

void ReportHit(const rex::Memory& m, uint32_t flying, double due, double hms, float accuracy) {
  {
    std::lock_guard lock(g_stats_mutex);
    SongHitStats& s = g_song_stats;
    // A jump back of more than 5 s in due time is taken as a new start: after a hit due at 80, one
    // due at 3 clears the counts. Smaller steps back, as between rockets judged out of order, keep
    // them.
    if (due < s.last_due - 5.0) s = SongHitStats{};
    s.last_due = due;
    ++s.hits;
    s.sum_ms += hms;
    s.sum_squares += hms * hms;
    // A hit at exactly 0 counts towards the total but is neither early nor late.
    if (hms > 0) ++s.early;
    if (hms < 0) ++s.late;
  }
  RecentHits& r = g_recent_hits;
  ++r.count;
  r.sum += hms;
  r.sum_squares += hms * hms;
  if (r.count >= kLogEvery) {
    REX_CORE_INFO("[input] last {} hits: on average {:+.1f} ms (+ early, - late), spread {:.1f} ms", r.count,
                  Mean(r.sum, r.count), Spread(r.sum, r.sum_squares, r.count));
    r = RecentHits{};
  }
  if (g_hit_timing.get()) LeaveHitLabel(m, flying, hms, accuracy);
}

// Clicks for a rocket once its moment, less the audio lag, is at most 80 ms ahead. Earlier calls
// for the same rocket return without recording it, so a later one can still schedule it.
void AssistTickStep(const rex::Memory& m, uint32_t rocket) {
  if (g_frames == 0 || !g_assist_tick.get()) return;
  const uint32_t scheduled = ScheduledOf(m, rocket);
  if (scheduled == 0) return;
  const double due = DueTime(m, scheduled);
  const FrameTimeRecord& latest = RingAt(g_frames - 1);
  const double now = SteadyNowSeconds();
  if (now - latest.frame_time > kSongTimeAge) return;
  // With due 20.000, a lag of 0.050 and a frame 0.010 old at song time 19.880, the lead is 20.000
  // - 0.050 - 19.890 = 0.060 s.
  const double lead = due - InputAudioLagSeconds() - (latest.song_time + now - latest.frame_time);
  // Written as a negated test so that a NaN lead is refused too.
  if (!(lead > 0 && lead <= 0.08)) return;
  bool shared = false;
  for (const RecentTick& t : g_recent_ticks) {
    // The same rocket at the same due time has had its turn. Another rocket within 1 ms shares the
    // click already scheduled, so it is recorded below without a second one.
    if (std::fabs(t.due - due) < 0.001) {
      if (t.rocket == rocket) return;
      shared = true;
    }
  }
  g_recent_ticks.push_back({rocket, due});
  if (g_recent_ticks.size() > kRecentTicks) g_recent_ticks.pop_front();
  if (!shared) ScheduleAssistTick(lead, g_assist_tick_volume.get());
}

// A flag's text read as a number (its leading number; 0 when none).
double FlagNumber(std::string_view name) { return std::strtod(rex::cvar::GetFlagByName(name).c_str(), nullptr); }

// Gives a snapshot, so the commands can format and log without holding the mutex.
SongHitStats CopySongStats() {
  std::lock_guard lock(g_stats_mutex);
  return g_song_stats;
}

// Puts the song's statistics into text record 126 and answers "1", or answers "0" with the record
// untouched when there is nothing to show.
std::string HitSummary() {
  const SongHitStats s = CopySongStats();
  const rex::Memory* m = TextMemory();
  if (m == nullptr || !g_hit_timing.get() || s.hits <= 0) return "0";
  char text[128];
  std::snprintf(text, sizeof text, "Timing  avg %+.1f ms   spread %.1f ms   early %d   late %d", Mean(s.sum_ms, s.hits),
                Spread(s.sum_ms, s.sum_squares, s.hits), s.early, s.late);
  WriteTextRecord(*m, kSummaryRecord, text);
  REX_CORE_INFO("[input] song summary over {} hits: {}", s.hits, text);
  return "1";
}

std::string HitAdvice() {
  const SongHitStats s = CopySongStats();
  const rex::Memory* m = TextMemory();
  if (m == nullptr || s.hits <= 0) return "0";
  const int32_t n = s.hits;
  const int32_t more = std::max(s.early, s.late), less = std::min(s.early, s.late);
  const double average = Mean(s.sum_ms, n);
  // One side must have more than 1.5 times the hits of the other: 13 late against 8 early passes,
  // as 8 * 1.5 = 12, but 12 against 8 does not.
  if (!(n >= 20 && more > 0 && less * 1.5 < more)) {
    REX_CORE_INFO("[input] offset advice: none ({} hits, avg {:+.1f} ms, {} early / {} late)", n, average, s.early,
                  s.late);
    return "0";
  }
  const bool late = s.late > s.early;
  const char* side = late ? "late" : "early";
  const double offset = g_input_offset_ms.get();
  char text[160];
  if ((late && offset >= 100) || (!late && offset <= -100)) {
    std::snprintf(text, sizeof text, "Mostly %s. Input Offset is already at its %+.0f ms limit", side, offset);
  } else {
    // Raising the offset moves the judged press time earlier, which is what late hits need; early
    // hits need the reverse.
    std::snprintf(text, sizeof text, "Mostly %s. Try %s Input Offset a little (currently %+.0f ms)", side,
                  late ? "raising" : "lowering", offset);
  }
  WriteTextRecord(*m, kAdviceRecord, text);
  REX_CORE_INFO("[input] offset advice over {} hits ({} early / {} late, {:.0f}% {}, avg {:+.1f} ms): {}", n, s.early,
                s.late, 100.0 * more / n, side, average, text);
  return "1";
}

// Takes the oldest waiting label off the queue as "record,x,style", for example "121,533.3,5"; an
// empty queue gives empty text.
std::string PollHitLabel() {
  std::lock_guard lock(g_label_mutex);
  if (g_labels.empty()) return {};
  const HitLabelRecord r = g_labels.front();
  g_labels.pop_front();
  char text[64];
  std::snprintf(text, sizeof text, "%u,%.1f,%d", r.record, double(r.x), r.style);
  return text;
}

// Clears what judging has gathered but leaves the frame ring, the press stamp and the thread
// alone. The two mutexes are taken one after the other, never nested.
void ResetJudging() {
  g_adopted_press = g_adopted_at = 0;
  g_press_stats = PressStats{};
  {
    std::lock_guard lock(g_stats_mutex);
    g_song_stats = SongHitStats{};
  }
  g_recent_hits = RecentHits{};
  g_arrows = {};
  g_arrow_insert = 0;
  {
    std::lock_guard lock(g_label_mutex);
    g_label_counter = 0;
    g_labels.clear();
  }
  g_recent_ticks.clear();
}

}  // namespace

// --- public functions ----------------------------------------------------------

double SteadyNowSeconds() { return static_cast<double>(rex::MonotonicNanoseconds()) * 1e-9; }

void StartControllerThread() {
  // Called for every scheduled rocket: once started, a plain load answers.
  if (g_thread_started.load(std::memory_order_acquire)) return;
  // The exchange lets just one of several simultaneous callers go on.
  if (g_process_ending.load() || g_thread_started.exchange(true)) return;
  std::lock_guard lock(g_seams_mutex);
  auto stop = std::make_shared<rex::LoopStop>();
  internal::Sleeper sleeper = g_sleeper;
  // The default sleeper keeps its own reference to the stop, so the stop stays valid even for a
  // detached thread.
  if (!sleeper) sleeper = [stop](uint64_t deadline, uint64_t longest) { return stop->SleepUntil(deadline, longest); };
  // The factory and the sleeper are copied in, so replacing them later does not affect a thread
  // that is already running.
  std::function<void()> body = [factory = g_pad_factory, sleeper, stop] {
    ControllerThread(factory, sleeper);
    // StopControllerThread waits for this mark, so it has to come after the last pass.
    stop->MarkEnded();
  };
  try {
    // A supplied starter takes over the body. g_polling then stays empty, and StopControllerThread
    // has no thread to wait for.
    if (g_thread_starter) {
      g_thread_starter(std::move(body));
      return;
    }
    g_polling = {stop, std::thread(std::move(body))};
    // Functions registered now run at the process end before the objects
    // made before main are destroyed (among them the clock the thread
    // reads), so the thread is ended first.
    std::call_once(g_exit_registered, [] { std::atexit(&StopAtProcessEnd); });
  } catch (const std::exception& e) {
    // Never into the game's call: without the thread no press is stamped,
    // so every press is judged by frame.
    REX_CORE_WARN("[input] the controller thread could not start ({}): presses are judged by frame", e.what());
  }
}

bool LatestFrameRecord(FrameTimeRecord& out) {
  if (g_frames == 0) return false;
  out = RingAt(g_frames - 1);
  return true;
}

// Extends the newest frame's song time by its age. Returns false before the first frame or once
// frames have stopped for over 0.1 s; song_time may be null when only that answer is wanted.
bool SongTimeNow(double* song_time) {
  FrameTimeRecord latest;
  if (!LatestFrameRecord(latest)) return false;
  const double age = SteadyNowSeconds() - latest.frame_time;
  if (age > kSongTimeAge) return false;
  if (song_time != nullptr) *song_time = latest.song_time + age;
  return true;
}

void NoteShoulderButtons(uint32_t index, uint16_t buttons) {
  if (index >= kControllers) return;
  const uint16_t current = buttons & (kLeftShoulder | kRightShoulder);
  const double now = SteadyNowSeconds();
  int32_t steps = 0;
  {
    std::lock_guard lock(g_shoulder_mutex);
    ShoulderState& st = g_shoulders[index];
    // Buttons that are down now and were up at this controller's previous read.
    const uint16_t fresh = current & ~st.previous;
    st.previous = current;
    auto step = [&](uint16_t bit, double& deadline, int32_t direction) {
      // A press at 5.00 steps at once, and holding it steps again from 5.40 and then from 5.55.
      // Each deadline counts from the present read, so a late read gives one step, not a burst.
      if ((fresh & bit) != 0) {
        steps += direction;
        deadline = now + kRepeatFirst;
      } else if ((current & bit) != 0 && now >= deadline) {
        steps += direction;
        deadline = now + kRepeatNext;
      }
    };
    step(kLeftShoulder, st.lb_deadline, -1);
    step(kRightShoulder, st.rb_deadline, +1);
  }
  // Both shoulders pressed in one read also end here, since -1 and +1 cancel.
  if (steps == 0) return;
  g_pending_steps.fetch_add(steps, std::memory_order_acq_rel);
  g_last_step.store(now, std::memory_order_release);
}

int32_t TakeShoulderSteps() {
  StartControllerThread();
  // The usual case of no steps is answered by a plain load without writing to the shared counter.
  if (g_pending_steps.load(std::memory_order_relaxed) == 0) return 0;
  const int32_t steps = g_pending_steps.exchange(0, std::memory_order_acq_rel);
  // The exchange has already emptied the counter, so steps that are too old are thrown away, not
  // kept for the next call.
  if (steps == 0 || SteadyNowSeconds() - g_last_step.load(std::memory_order_acquire) >= kStepsKept) return 0;
  return steps;
}

// Adds the time held in the audio queue to the user's audio offset. The offset can be negative,
// and so can the result.
double InputAudioLagSeconds() {
  double queue = 0;
  // Every text other than "false" leaves the compensation on.
  if (rex::cvar::GetFlagByName("audio_sync_compensation") != "false") {
    const double v = FlagNumber("audio_maxqframes");
    // Clamped before the cast, because converting a double outside the range of int32_t is
    // undefined.
    const int32_t frames = int32_t(std::clamp(v, -1.0, 1000.0));
    queue = double(rex::audio::QueueFramesFor(frames) * rex::audio::kFrameSamples) / rex::audio::kSampleRate;
  }
  return queue + std::clamp(FlagNumber("audio_offset_ms"), -500.0, 500.0) / 1000.0;
}

std::string HitCommand(std::string_view command) {
  if (command == "ztvx.hit.enabled") return g_hit_timing.get() ? "1" : "0";
  if (command == "ztvx.hit.summary") return HitSummary();
  if (command == "ztvx.hit.advice") return HitAdvice();
  if (command == "ztvx.hit.poll") return PollHitLabel();
  return {};
}

void InputFrameOverride(rex::PPCContext& ctx, uint8_t*) {
  if (g_precise_input.get()) StartControllerThread();
  // Recorded before the replaced function runs, so a hit judged during that call finds this frame
  // as the newest. f[1] is the first floating-point argument under the PowerPC calling convention
  // and is stored as the song time.
  g_ring[g_frames % kRingSize] = {SteadyNowSeconds(), ctx.f[1]};
  ++g_frames;
  CallReplaced(ctx, image::Read(image::kUpdatePlayFrame));
}

// Judges one rocket through the replaced function with a press window of its own. It saves the
// window, writes a new one, makes the call, puts the window back and then reads the accuracy slot
// to learn whether a hit was scored.
void HitJudgingOverride(rex::PPCContext& ctx, uint8_t*) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t judged = uint32_t(ctx.r[3]);
  const uint32_t flying = uint32_t(ctx.r[4]);
  const uint32_t replaced = image::Read(image::kJudgeHit);
  // Without a readable rocket that has nodes, the call goes through with the window unchanged and
  // nothing is reported.
  if (CheckedObjectAddress(m, judged, sizeof(ScheduledRocket)) == 0 || m.View<ScheduledRocket>(judged)->nodes == 0) {
    CallReplaced(ctx, replaced);
    return;
  }
  const double offset = std::clamp(g_input_offset_ms.get() / 1000.0, -0.3, 0.3);
  const uint32_t start_at = image::Read(image::kPressWindowStart), end_at = image::Read(image::kPressWindowEnd);
  // Kept as raw bits so that the window is restored exactly, with no float conversion between.
  const uint32_t start_raw = m.Read<uint32_t>(start_at), end_raw = m.Read<uint32_t>(end_at);
  const double s = m.Read<float>(start_at), e = m.Read<float>(end_at);
  const double centre = (s + e) / 2;

  double g = 0;
  const bool timed = g_precise_input.get() && ControllerTimedPress(centre, offset, g);

  // The slot of a player outside 0..3 (a negative one too) is slot 0.
  const uint32_t player = uint32_t(int32_t(m.View<ScheduledRocket>(judged)->player));
  const uint32_t slot = image::Read(image::kLastHitAccuracy) + 4 * (player < 4 ? player : 0);
  const uint32_t saved_accuracy = m.Read<uint32_t>(slot);
  // If the marker is still there after the call, nothing was judged. Comparing the old and new
  // accuracy would not show this, as two hits can score the same.
  m.Write<uint32_t>(slot, kAccuracyMarker);

  const uint32_t scheduled = ScheduledOf(m, flying);
  double t, window_start, window_end;
  // A press planned by autoplay comes before a real one, and its window is centred on the rocket's
  // due time, so the input offset does not shift it.
  if (IsAutoplayOn() && AutoplayPlannedPress(flying) && scheduled != 0 &&
      std::fabs(DueTime(m, scheduled) - centre) < kAutoplayReach) {
    t = DueTime(m, scheduled);
    window_start = t - kHalfWindow;
    window_end = t + kHalfWindow;
  } else if (timed) {
    // With g at 49.986 and an offset of 0.020, t is 49.966 and the window runs from about 49.9577
    // to 49.9743.
    t = g - offset;
    window_start = t - kHalfWindow;
    window_end = t + kHalfWindow;
  } else {
    // Judging by frame keeps the width of the game's own window and only shifts it by the offset.
    t = centre - offset;
    window_start = s - offset;
    window_end = e - offset;
  }
  m.Write<float>(start_at, float(window_start));
  m.Write<float>(end_at, float(window_end));

  CallReplaced(ctx, replaced);

  // Put back ahead of the early returns, so the altered window lasts for this one call.
  m.Write<uint32_t>(start_at, start_raw);
  m.Write<uint32_t>(end_at, end_raw);
  if (m.Read<uint32_t>(slot) == kAccuracyMarker) {
    // No hit was judged, so the player's earlier accuracy goes back in place of the marker.
    m.Write<uint32_t>(slot, saved_accuracy);
    return;
  }
  AutoplayNoteJudged(flying);
  const float accuracy = m.Read<float>(slot);
  // The replaced function has run since the first lookup, so the link is read again.
  const uint32_t hit_scheduled = ScheduledOf(m, flying);
  // The negated test also turns away a NaN accuracy.
  if (!(accuracy > 0) || hit_scheduled == 0) return;
  const double d = DueTime(m, hit_scheduled);
  // Positive means early: a rocket due at 50.000 with the press at 49.966 gives +34 ms, which is
  // also large enough to be logged.
  const double h = d - t;
  const double hms = 1000.0 * h;
  if (std::fabs(h) > 0.03) {
    // Only a controller press stamps a down time; a key press leaves none.
    const double down = g_last_press.load(std::memory_order_acquire);
    const std::string down_text =
        down > 0 ? fmt::format(", button down {:.1f} ms before it was judged", 1000.0 * (SteadyNowSeconds() - down))
                 : std::string();
    REX_CORE_INFO("[input] hit {:+.1f} ms: timed by {}{}; the game's own frame timing would say {:+.1f} ms", hms,
                  timed ? "controller press" : "frame (no fresh controller press)", down_text,
                  1000.0 * (d - (centre - offset)));
  }
  ReportHit(m, flying, d, hms, accuracy);
}

// Runs for an arrow as its screen position is worked out: stores that position for the hit labels,
// passes the projection and due time on, and gives the assist tick its turn.
void ZtrArrowScreenPosHook(rex::PPCContext& ctx, uint8_t*) {
  uint8_t* base = GuestMemoryBase();
  if (base == nullptr || ctx.memory == nullptr) return;
  const rex::Memory& m = *ctx.memory;
  const uint32_t arrow = uint32_t(ctx.r[31]);
  if (CheckedObjectAddress(m, arrow, sizeof(NoteArrow)) == 0) return;
  const uint32_t rocket = ReadObjectAddress(m, arrow + offsetof(NoteArrow, rocket), sizeof(FlyingRocket));
  if (rocket == 0) return;
  // r1 is the stack pointer under the PowerPC convention, so the clip vector is read from the
  // current guest stack frame.
  const uint32_t clip_at = uint32_t(ctx.r[1]) + zt::guest::gameplay::kHudClipOffset;
  if (!m.IsCommitted(clip_at, 16)) return;
  const float clip[4] = {m.Read<float>(clip_at), m.Read<float>(clip_at + 4), m.Read<float>(clip_at + 8),
                         m.Read<float>(clip_at + 12)};
  // At a w near zero or below, the divide would give no usable screen position.
  if (clip[3] > 0.0001f) {
    ArrowScreenEntry* entry = nullptr;
    for (ArrowScreenEntry& e : g_arrows) {
      if (e.rocket == rocket) entry = &e;
    }
    // A rocket keeps its entry from call to call; a new one overwrites the slot that was filled
    // longest ago.
    if (entry == nullptr) entry = &g_arrows[g_arrow_insert++ % kArrowTable];
    *entry = {rocket, clip[0] / clip[3]};
    const NoteArrow* a = m.View<NoteArrow>(arrow);
    const float world[3] = {a->position.x, a->position.y, a->position.z};
    NoteArrowProjection(world, clip);
    const uint32_t scheduled = ScheduledOf(m, rocket);
    if (scheduled != 0) AutoplayNoteArrow(base, rocket, DueTime(m, scheduled));
  }
  // Outside the clip test, so a click does not depend on the arrow having a usable screen
  // position.
  AssistTickStep(m, rocket);
}

ZTR_GUEST_OVERRIDE(image::Read(image::kUpdatePlayFrame), InputFrameOverride);
ZTR_GUEST_OVERRIDE(image::Read(image::kJudgeHit), HitJudgingOverride);
ZTR_GUEST_HOOK(zt::guest::gameplay::kArrowScreenPosHook, ZtrArrowScreenPosHook);

namespace {
// The value is not used: the variable exists so that its initialiser registers the route.
[[maybe_unused]] const bool g_hit_route = [] {
  SetCommandRoute(CommandModule::kHit,
                  {[](std::string_view command, std::string_view, std::string_view) { return HitCommand(command); },
                   nullptr, nullptr});
  return true;
}();
}  // namespace

// Stops polling for good: with the flag set, StartControllerThread does nothing until
// ResetInputState clears it.
bool StopControllerPolling() {
  g_process_ending.store(true);
  return internal::StopControllerThread(kExitWait);
}

namespace internal {

void SetPadFactory(PadFactory factory) {
  std::lock_guard lock(g_seams_mutex);
  // An empty factory brings back the real pad.
  g_pad_factory = factory ? std::move(factory) : PadFactory(&RealPad);
}
void SetThreadStarter(ThreadStarter starter) {
  std::lock_guard lock(g_seams_mutex);
  g_thread_starter = std::move(starter);
}
void SetSleeper(Sleeper sleeper) {
  std::lock_guard lock(g_seams_mutex);
  g_sleeper = std::move(sleeper);
}

bool StopControllerThread(std::chrono::milliseconds wait) {
  PollingThread polling;
  {
    std::lock_guard lock(g_seams_mutex);
    // Taken out under the lock and waited for without it, so the wait does not block other users
    // of the mutex. A second caller finds no thread and returns true.
    polling = std::move(g_polling);
    g_polling = {};
  }
  bool ended = true;
  if (polling.thread.joinable()) {
    polling.stop->RequestStop();
    ended = polling.stop->WaitEnded(wait);
    // One that has not ended in time is let go: it holds its stop itself.
    if (ended) {
      // The thread has marked its end already, so this join is short.
      polling.thread.join();
    } else {
      polling.thread.detach();
    }
  }
  // Allows a later start, unless the process is ending.
  g_thread_started.store(false);
  return ended;
}

double LastPressTime() { return g_last_press.load(std::memory_order_acquire); }

void ResetInputState() {
  // Comes first, because a thread still polling could stamp a press after g_last_press is cleared.
  StopControllerThread(kExitWait);
  // Cleared only after the stop, so that no new thread is started while the old one is winding
  // down.
  g_process_ending.store(false);
  SetPadFactory(nullptr);
  SetThreadStarter(nullptr);
  SetSleeper(nullptr);
  g_thread_started.store(false);
  g_last_press.store(0.0);
  g_ring = {};
  g_frames = 0;
  {
    std::lock_guard lock(g_shoulder_mutex);
    g_shoulders = {};
  }
  g_pending_steps.store(0);
  g_last_step.store(0.0);
  ResetJudging();
}

}  // namespace internal

}  // namespace ztr
