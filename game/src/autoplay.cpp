/*
 * Plays songs by itself by planning a face button press for each rocket and merging it into what
 * the guest's pad read returns. AutoplayNoteArrow fills the plan from a rocket's note value and
 * due time; the pad read override makes the press when song time reaches it. A Get Ready script
 * starts a new song and empties the plan, while AutoplayUpdate tracks whether a song is running
 * and marks it as one that used autoplay. That mark also holds back firework unlocks. The plan and
 * its timers are guarded by g_mutex; the song flags and the controller slot are atomics.
 */
#include "game/src/autoplay.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "console/exports.h"
#include "game/guest/fireworks/flying_rocket.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/image_data.h"
#include "game/src/guest_memory.h"
#include "game/src/guest_overrides.h"
#include "game/src/host_flags.h"
#include "game/src/input_offset.h"
#include "game/src/settings.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace ztr {
namespace {
namespace image = zt::guest::image;
using zt::guest::fireworks::FlyingRocket;
using zt::guest::gameplay::ScheduledRocket;

ZTR_FLAG(bool, autoplay, false,
         "Every rocket is hit at exactly its time. For showing the game and testing: a song in which "
         "it was on at any moment saves no score");

// Guest addresses below this are taken as no object, which covers null.
constexpr uint32_t kNoObject = 0x10000;
constexpr uint32_t kPads = 4;
constexpr int64_t kMs = 1'000'000;
// A press is held for 35 ms, and the same button is blocked until 65 ms after the press began.
// That leaves 30 ms of release, so two notes on one button read as two presses.
constexpr int64_t kHoldNs = 35 * kMs;
constexpr int64_t kBlockNs = 65 * kMs;
// Song time that has not changed for this long counts as stopped.
constexpr int64_t kFreshNs = 150 * kMs;
constexpr uint16_t kFaceButtons[4] = {0x1000, 0x2000, 0x4000, 0x8000};  // A, B, X, Y
// Keeps the low twelve bits, that is, everything but the four face buttons.
constexpr uint16_t kNotFaceButtons = 0x0FFF;
constexpr const char* kGetReady = "Ingame\\GetReady";
// Log limits: the first holds per song, the second is not renewed by a new song.
constexpr int kPlannedLines = 4;
constexpr int kUnlockSkipLines = 3;

// The state record's fields.
constexpr uint32_t kPacketField = 0;
constexpr uint32_t kButtonsField = 4;
constexpr uint32_t kStateRecordBytes = 16;

struct PlannedPressRecord {
  // In seconds of song time.
  double due = 0;
  // An index into kFaceButtons; -1 until the rocket's note is read.
  int32_t button = -1;
  int32_t player = 0;
  bool pressed = false;
  // The rocket's scheduled rocket (its note), 0 when unknown: the rocket
  // pool moves a flying rocket to another record when it takes one out,
  // and the note tells the rocket at its new place.
  uint32_t note = 0;
};

// Times for one pad, one entry per face button, on the monotonic host clock and not in song time.
struct PadTimes {
  std::array<int64_t, 4> hold_until{};
  std::array<int64_t, 4> blocked_until{};
};

struct State {
  // Keyed by the guest address of the flying rocket's record.
  std::unordered_map<uint32_t, PlannedPressRecord> plan;
  std::array<PadTimes, kPads> pads{};
  int planned_lines = 0;
  uint32_t presses = 0;
  uint32_t judged = 0;
  uint32_t pad_reads = 0;
  std::array<uint32_t, kPads> reads{};
  bool first_ten_logged = false;
  double first_song_time = 0;
  double last_song_time = 0;
  // Host time at which last_song_time last took a new value.
  int64_t song_time_changed = 0;
};

std::mutex g_mutex;
State g_state;  // guarded by g_mutex

std::atomic<bool> g_used_in_song{false};
// Unlike g_used_in_song, a new song does not clear this: once set, it stays until
// ResetAutoplayState.
std::atomic<bool> g_no_save{false};
std::atomic<bool> g_two_player{false};
std::atomic<bool> g_in_song{false};
std::atomic<uint32_t> g_slot{0};
std::atomic<int> g_unlock_skips_logged{0};

std::mutex g_source_mutex;
std::function<bool(double&)> g_song_time_source;  // guarded by g_source_mutex; tests

bool CurrentSongTime(double& t) {
  {
    std::lock_guard lock(g_source_mutex);
    // Called with g_source_mutex held, so a source must not call SetAutoplaySongTimeSource.
    if (g_song_time_source) return g_song_time_source(t);
  }
  return SongTimeNow(&t);
}

// The controller that plays a record's rocket.
uint32_t ControllerOf(const PlannedPressRecord& r, bool two_player) {
  // With two players the player index is itself the controller slot; otherwise the chosen slot
  // plays every rocket.
  return two_player ? uint32_t(r.player) % kPads : g_slot.load() % kPads;
}

// Whether autoplay plays this controller.
bool Played(uint32_t index, bool two_player) { return two_player ? index <= 1 : index == g_slot.load(); }

std::string Command(std::string_view command, std::string_view first, std::string_view) {
  return AutoplayCommand(command, first);
}

// The constructor of the static object adds the command route before any command can arrive
// through it.
struct RouteRegistration {
  RouteRegistration() { SetCommandRoute(CommandModule::kAutoplay, {&Command, nullptr, nullptr}); }
} g_route;

}  // namespace

bool IsAutoplayOn() { return FLAG_autoplay.get(); }

bool AutoplayUsedInSong() { return g_used_in_song.load(); }

void AutoplayPadReadOverride(rex::PPCContext& ctx, uint8_t*) {
  // Both arguments are taken before the real read, because its result replaces the index in r3.
  const uint32_t index = uint32_t(ctx.r[3]);
  const uint32_t record = uint32_t(ctx.r[4]);
  CallReplaced(ctx, zt::console::addr::kSysInputGetState);
  const uint32_t result = uint32_t(ctx.r[3]);
  const rex::Memory& m = *ctx.memory;
  const bool read_ok = result == 0 && record >= kNoObject;
  const uint16_t real_buttons = read_ok ? m.Read<uint16_t>(record + kButtonsField) : 0;
  // Sees the real buttons, before any planned press is merged in, and does so with autoplay off
  // too.
  if (read_ok) NoteShoulderButtons(index, real_buttons);

  const bool two_player = g_two_player.load();
  // Returning here leaves the real pad's answer untouched.
  if (!IsAutoplayOn() || index >= kPads || record < kNoObject || !g_in_song.load() || !Played(index, two_player)) {
    return;
  }
  const int64_t now = int64_t(rex::MonotonicNanoseconds());
  double t = 0;
  const bool has_time = CurrentSongTime(t);
  uint16_t buttons = 0;
  bool fresh = false;
  {
    std::lock_guard lock(g_mutex);
    State& s = g_state;
    if (has_time) {
      // Comparing song time between reads shows whether the song is moving, so a pause is noticed
      // without being told.
      if (t != s.last_song_time) {
        s.last_song_time = t;
        s.song_time_changed = now;
      }
      fresh = now - s.song_time_changed < kFreshNs;
    }
    ++s.pad_reads;
    ++s.reads[index];
    if (has_time) {
      // Zero stands for not yet set.
      if (s.first_song_time == 0) s.first_song_time = t;
      if (!s.first_ten_logged && t - s.first_song_time > 10) {
        REX_CORE_INFO("[autoplay] first 10 s of play: {} pad reads (slots {} {} {} {}), {} presses, {} of them judged",
                      s.pad_reads, s.reads[0], s.reads[1], s.reads[2], s.reads[3], s.presses, s.judged);
        s.first_ten_logged = true;
      }
      PadTimes& pad = s.pads[index];
      for (auto it = s.plan.begin(); it != s.plan.end();) {
        PlannedPressRecord& r = it->second;
        // Drops a plan more than a second past its due time, pressed or not, which keeps the map
        // from growing through a song.
        if (t - r.due > 1) {
          it = s.plan.erase(it);
          continue;
        }
        // The window runs from 2 ms before the due time to just under 50 ms after it: a rocket due
        // at 10.000 is pressed by the first read from 9.998 up to 10.050. If its button is still
        // blocked, it is tried again on later reads inside that window.
        if (!r.pressed && r.button >= 0 && ControllerOf(r, two_player) == index && r.due - t <= 0.002 &&
            t - r.due < 0.05 && now >= pad.blocked_until[size_t(r.button)]) {
          pad.hold_until[size_t(r.button)] = now + kHoldNs;
          pad.blocked_until[size_t(r.button)] = now + kBlockNs;
          r.pressed = true;
          ++s.presses;
        }
        ++it;
      }
      // A press outlives the read that made it: each read within the hold time reports the button
      // as down.
      for (size_t b = 0; b < 4; ++b) {
        if (now < pad.hold_until[b]) buttons |= kFaceButtons[b];
      }
    }
  }
  // With nothing held and the song standing still, the player has the whole pad.
  if (buttons == 0 && !fresh) return;
  // The real read failed, as it does with no controller connected. A zeroed state with a success
  // code takes its place, so a song can be played without one.
  if (!read_ok) {
    m.Fill(record, 0, kStateRecordBytes);
    ctx.r[3] = 0;
    m.Write<uint32_t>(record + kPacketField, 1);
    m.Write<uint16_t>(record + kButtonsField, buttons);
    return;
  }
  // While the song moves, real face buttons are masked out so they cannot add presses of their
  // own; the other buttons still get through.
  const uint16_t kept = fresh ? uint16_t(real_buttons & kNotFaceButtons) : real_buttons;
  m.Write<uint16_t>(record + kButtonsField, uint16_t(buttons | kept));
  // A new packet number tells a reader that compares them that the state has changed.
  m.Write<uint32_t>(record + kPacketField, m.Read<uint32_t>(record + kPacketField) + 1);
}

void FireworkUnlockOverride(rex::PPCContext& ctx, uint8_t*) {
  // Only the call that returns to the judging code gets the fixed answer of 1, which reads as
  // already unlocked. Other callers get the real answer.
  if (uint32_t(ctx.lr) == image::Read(image::kJudgeUnlockReturn) && g_used_in_song.load()) {
    ctx.r[3] = 1;
    if (g_unlock_skips_logged.fetch_add(1) < kUnlockSkipLines) {
      REX_CORE_INFO("[autoplay] firework unlock skipped: Autoplay was used in this song");
    }
    return;
  }
  CallReplaced(ctx, image::Read(image::kIsFireworkUnlocked));
}

// Plans the press for one rocket, or refreshes the plan. Repeated calls for the same rocket and
// due time keep the pressed mark, so it is not pressed twice.
void AutoplayNoteArrow(uint8_t* base, uint32_t rocket, double due) {
  if (rocket < kNoObject || base == nullptr || !IsAutoplayOn()) return;
  const rex::Memory* m = TextMemory();
  if (m == nullptr || CheckedObjectAddress(*m, rocket, sizeof(FlyingRocket)) == 0) return;
  const uint8_t value = m->Read<uint8_t>(rocket + offsetof(FlyingRocket, noteValue));
  const uint8_t player = m->Read<uint8_t>(rocket + offsetof(FlyingRocket, playerIndex));
  const uint32_t note = ReadObjectAddress(*m, rocket + offsetof(FlyingRocket, scheduled), sizeof(ScheduledRocket));
  // Values go to buttons in pairs: 0 and 1 give A, 2 and 3 give B, 6 gives Y, and 8 wraps round to
  // A.
  const int32_t button = (value / 2) % 4;
  const bool two_player = g_two_player.load();
  std::lock_guard lock(g_mutex);
  State& s = g_state;
  auto [it, created] = s.plan.try_emplace(rocket, PlannedPressRecord{});
  PlannedPressRecord& r = it->second;
  // A due time that differs by more than 1 ms means the record now holds another rocket, so the
  // old plan and its pressed mark must not carry over.
  if (created || std::fabs(r.due - due) > 0.001) {
    r = PlannedPressRecord{};
    // The same note planned at another record: the pool has moved the
    // rocket here. Its plan comes along (a press made there stays this
    // rocket's), and the old record, which no rocket of this note holds
    // any more, is dropped so that it cannot take the note's press.
    auto moved = note == 0 ? s.plan.end() : std::find_if(s.plan.begin(), s.plan.end(), [&](const auto& e) {
      return e.first != rocket && e.second.note == note && std::fabs(e.second.due - due) <= 0.001;
    });
    if (moved != s.plan.end()) {
      // Copied before the erase. Erasing another entry of an unordered_map leaves the reference r
      // valid.
      r = moved->second;
      s.plan.erase(moved);
    } else if (s.planned_lines < kPlannedLines) {
      ++s.planned_lines;
      REX_CORE_INFO("[autoplay] rocket due {:.3f}: value {} -> button {}, player {} -> controller slot {}", due, value,
                    "ABXY"[button], player, two_player ? player % kPads : g_slot.load() % kPads);
    }
  }
  r.due = due;
  r.button = button;
  r.player = player;
  r.note = note;
}

// True once the press for this rocket has been made; false for a rocket with no plan, including
// one whose plan has already been dropped.
bool AutoplayPlannedPress(uint32_t rocket) {
  std::lock_guard lock(g_mutex);
  auto it = g_state.plan.find(rocket);
  return it != g_state.plan.end() && it->second.pressed;
}

void AutoplayNoteJudged(uint32_t rocket) {
  std::lock_guard lock(g_mutex);
  auto it = g_state.plan.find(rocket);
  // Feeds the count in the log line after ten seconds of play.
  if (it != g_state.plan.end() && it->second.pressed) ++g_state.judged;
}

void AutoplayNoteUiScript(const char* name) {
  // Only the start of the name has to match; what follows it, such as "_2p", tells a two-player
  // song.
  if (name == nullptr || std::strncmp(name, kGetReady, std::strlen(kGetReady)) != 0) return;
  // Replaces the last song's mark: a song that begins with autoplay on is marked at once,
  // otherwise it starts unmarked.
  g_used_in_song.exchange(IsAutoplayOn());
  g_two_player.store(std::strstr(name, "_2p") != nullptr);
  std::lock_guard lock(g_mutex);
  State& s = g_state;
  // The pads' hold and block times are left alone; they are host times and run out by themselves.
  s.plan.clear();
  s.planned_lines = 0;
  s.presses = 0;
  s.judged = 0;
  s.pad_reads = 0;
  s.reads = {};
  s.first_ten_logged = false;
  s.first_song_time = 0;
}

void AutoplayUpdate(uint8_t*, bool in_song) {
  g_in_song.exchange(in_song);
  // Turning autoplay on in mid-song marks the whole song, and turning it off again does not remove
  // the mark. The exchange makes the log line appear once.
  if (in_song && IsAutoplayOn() && !g_used_in_song.exchange(true)) {
    REX_CORE_INFO("[autoplay] on during this song: its score will not be saved");
  }
  if (g_used_in_song.load()) g_no_save.store(true);
}

std::string AutoplayCommand(std::string_view command, std::string_view first) {
  if (command == "ztvx.autoplay.pad") {
    int32_t v = -1;
    const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), v);
    // The whole text must be a number from 0 to 3: "2" is taken, while "2x", "4" and an empty text
    // leave the slot as it was. The reply is empty either way.
    if (error == std::errc() && end == first.data() + first.size() && v >= 0 && v <= 3 &&
        g_slot.exchange(uint32_t(v)) != uint32_t(v)) {
      REX_CORE_INFO("[autoplay] the song is played from controller slot {}", v);
    }
    return {};
  }
  if (command == "ztvx.autoplay.song") return g_used_in_song.load() ? "1" : "0";
  if (command == "ztvx.autoplay.nosave") return g_no_save.load() ? "1" : "0";
  return {};
}

namespace internal {
void SetAutoplayUsedInSong(bool used) { g_used_in_song.store(used); }

void SetAutoplaySongTimeSource(std::function<bool(double&)> source) {
  std::lock_guard lock(g_source_mutex);
  g_song_time_source = std::move(source);
}

// Puts everything back to its starting value except the song time source, which stays as set.
void ResetAutoplayState() {
  {
    std::lock_guard lock(g_mutex);
    g_state = State{};
  }
  g_used_in_song.store(false);
  g_no_save.store(false);
  g_two_player.store(false);
  g_in_song.store(false);
  g_slot.store(0);
  g_unlock_skips_logged.store(0);
}
}  // namespace internal

ZTR_GUEST_OVERRIDE(zt::console::addr::kSysInputGetState, AutoplayPadReadOverride);
// The address must be the one FireworkUnlockOverride hands to CallReplaced, or the real check
// would not be reached.
ZTR_GUEST_OVERRIDE(zt::guest::image::Read(zt::guest::image::kIsFireworkUnlocked), FireworkUnlockOverride);

}  // namespace ztr
