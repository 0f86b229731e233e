// Scroll speed: every scheduled rocket is recorded as the game builds it
// and its flight divided by the speed, with its launch moved so that it
// still arrives on its beat; LB and RB step the speed during a song.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>

#include "game/guest/image_data.h"
#include "game/src/guest_memory.h"
#include "game/src/guest_overrides.h"
#include "game/src/host_flags.h"
#include "game/src/input_offset.h"
#include "game/src/modifiers.h"
#include "game/src/modifiers_internal.h"
#include "game/src/settings.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace ztr {
namespace modifiers {
namespace {

namespace image = zt::guest::image;

constexpr const char* kDefaultDraws =
    "0C8863F526958F13:0AA01D3D0F524EAA,BBFFC644A2E5B64B:9567C79307ACC6F5,C837C4CC9C032EC1:2B0852B5C96C9374,"
    "6773CFEB0ADA028C:88B6CCE2F49DB155,04F226D9D2055B0F:C9D2A3BDADE621D6,D1EDFDE33AE1C2FF:238C407DFDDF25EC,"
    "04F226D9D2055B0F:B36FF56DF18B9D4E,B90D917BD878F162:FB9F9B10B8537018";

// Registered in this order.
HostFlag<double> g_scroll_speed("scroll_speed", 1.0,
                                "Scroll speed multiplier: arrows travel this many times faster and are spaced further "
                                "apart; timing against the music is unchanged (0.25 to 8)");
HostFlag<bool> g_scroll_speed_buttons("scroll_speed_buttons", true,
                                      "LB / RB lower / raise the scroll speed during a song");
HostFlag<bool> g_rocket_acceleration("rocket_acceleration", false,
                                     "Rocket Acceleration: false = Default (the game's own movement), true = Static "
                                     "(arrows move at one even speed along their path)");
HostFlag<bool> g_horizontal_drift("horizontal_drift", true,
                                  "Arrows drift sideways towards where their firework goes off (the original). Off: "
                                  "they go straight up from where they start");
HostFlag<bool> g_ddr_mode(
    "ddr_mode", false,
    "DDR Mode: arrows climb straight up in four lanes by button, centred on the screen: Left (X), "
    "Down (A), Up (Y), Right (B)");
HostFlag<double> g_ddr_lane_spacing("ddr_lane_spacing", 0.08,
                                    "DDR Mode: distance between lane centres, as a fraction of half the screen width");
HostFlag<bool> g_no_background("no_background", false,
                               "Hide the city during a song: arrows and fireworks on black, for practice without "
                               "distractions");
HostFlag<std::string> g_no_background_draws(
    "no_background_draws", kDefaultDraws,
    "Draws No Background skips: comma-separated vertex:pixel shader hash pairs (hex, 0 = any)");

// Past this size the whole table is emptied before the next record goes in; rockets that lose
// their record keep the timing they have.
constexpr size_t kMaxRecords = 20000;
// Rockets beyond this many still get a record but are left out of the list, so a speed step does
// not retime them at once; the launch override still does.
constexpr size_t kMaxRecent = 8000;
// A pause longer than this between two creations starts the recent list afresh.
constexpr uint64_t kBurstGapNs = 1'000'000'000ull;
constexpr uint32_t kSpeedValueRecord = 119;
constexpr uint32_t kSpeedLabelRecord = 127;

uint64_t g_last_creation_ns = 0;
bool g_any_creation = false;

// Raised by a step that changed the speed and consumed by the launch override, which then retimes
// the recent rockets. A step can also come from the command, which does no retiming itself.
std::atomic<bool> g_speed_stepped{false};
std::atomic<bool> g_poll_pending{false};
// Main thread only.
double g_last_logged_speed = -1.0;

std::mutex g_step_source_mutex;
std::function<int32_t()> g_step_source;
// Lets the usual case, with no source set, go without the mutex.
std::atomic<bool> g_has_step_source{false};

int32_t ShoulderSteps() {
  if (!g_has_step_source.load(std::memory_order_acquire)) return TakeShoulderSteps();
  std::function<int32_t()> source;
  {
    // The source is copied out so that it runs without the mutex held. It may have been emptied
    // since the flag was read, hence the second test below.
    std::lock_guard lock(g_step_source_mutex);
    source = g_step_source;
  }
  return source ? source() : TakeShoulderSteps();
}

// Per thread: the rocket the enclosing creation constructs.
thread_local bool t_capturing = false;
thread_local uint32_t t_captured = 0;

float NewestSongTime(const rex::Memory& memory) {
  return memory.Read<float>(image::Read(image::kNewestSongTimeGlobal));
}

std::string SpeedText(const char* format, double speed) {
  char text[32];
  std::snprintf(text, sizeof(text), format, speed);
  return text;
}

// An answer that does not parse becomes 0, which the caller treats as a failure because its
// choices count from 1.
int AnswerNumber(std::string_view answer) {
  const std::optional<int32_t> n = rex::cvar::ParseInt32(answer);
  return n ? *n : 0;
}

// Flight and launch must add up to the recorded arrival within 0.003 s, or the next lookup takes
// the rocket for another one and erases its record.
void WriteFlight(const rex::Memory& memory, uint32_t rocket, double flight, double launch) {
  memory.Write<float>(rocket + kFlightOffset, float(flight));
  memory.Write<float>(rocket + kLaunchTimeOffset, float(launch));
}

// Applies pending shoulder-button steps; true when a step was taken.
bool TakeSteps() {
  // Steps are fetched before the flag is tested, so those fetched while the buttons are switched
  // off are dropped.
  const int steps = ShoulderSteps();
  if (steps == 0 || !g_scroll_speed_buttons.get()) return false;
  const int count = AnswerNumber(SettingsCommand("ztvx.choices", "scroll_speed", ""));
  const int index = AnswerNumber(SettingsCommand("ztvx.get", "scroll_speed", ""));
  if (count <= 0 || index <= 0) return false;
  // Several steps at once stop at the ends of the list: from choice 3 of 5, four steps up give 5.
  const int wanted = std::clamp(index + steps, 1, count);
  // At either end nothing is set or saved, but the press still counts as a step, so the caller
  // shows the speed again.
  if (wanted == index) return true;
  SettingsCommand("ztvx.set", "scroll_speed", std::to_string(wanted));
  g_speed_stepped.store(true);
  SettingsCommand("ztvx.save", "", "");
  REX_CORE_INFO("[modifiers] scroll speed set to {:.2f}x with {}", Speed(), steps > 0 ? "RB" : "LB");
  return true;
}

// Runs once the game has built the rocket. The record keeps the unscaled flight, from which later
// retimings start, and the rocket's own words are changed only if the new launch still lies ahead.
void Record(const rex::Memory& memory, uint32_t rocket, double flight, double arrival, double newest) {
  RocketRecord r;
  r.base_flight = flight;
  r.arrival = arrival;
  r.launch_kind = memory.Read<uint32_t>(rocket + kLaunchKindOffset);
  for (uint32_t i = 0; i < 3; ++i) {
    r.launch[i] = memory.Read<float>(rocket + kStartOffset + 4 * i);
    r.burst[i] = memory.Read<float>(rocket + kTargetOffset + 4 * i);
  }
  // Arrival minus flight is the launch time; when it falls on the newest song time, the note is
  // taken for a first one. Arrival 1.2, flight 0.8 and newest 0.4 give a difference of 0.
  r.first_note = std::abs(arrival - flight - newest) < 0.001 ? 1 : 0;
  const double speed = Speed();
  bool rescale = false;
  double new_flight = 0, new_launch = 0;
  // A first note is not divided here because its flight is the shortened one; the launch override
  // repairs the path before it retimes.
  if (r.first_note == 0 && !AtSpeedOne(speed)) {
    new_flight = flight / speed;
    new_launch = arrival - new_flight;
    // Flight 2 and arrival 10 at speed 4 give flight 0.5 and launch 9.5. At speed 0.5 the launch
    // would be 6, and with the newest time at 7 that has passed, so the rocket is left for the
    // launch override to fit into the time remaining.
    rescale = new_launch > newest + 0.001;
    r.rescaled = rescale ? 1 : 0;
  }
  {
    std::lock_guard lock(ModuleMutex());
    RocketTable& table = Table();
    if (table.size() > kMaxRecords) table.clear();
    table[rocket] = r;
    const uint64_t now = rex::MonotonicNanoseconds();
    std::vector<uint32_t>& recent = RecentRockets();
    if (g_any_creation && now - g_last_creation_ns > kBurstGapNs) recent.clear();
    if (recent.size() < kMaxRecent) recent.push_back(rocket);
    g_last_creation_ns = now;
    g_any_creation = true;
  }
  if (rescale) WriteFlight(memory, rocket, new_flight, new_launch);
}

}  // namespace

double ScrollSpeedFlag() { return g_scroll_speed.get(); }
bool ScrollSpeedButtons() { return g_scroll_speed_buttons.get(); }
bool RocketAcceleration() { return g_rocket_acceleration.get(); }
bool HorizontalDrift() { return g_horizontal_drift.get(); }
bool DdrMode() { return g_ddr_mode.get(); }
double DdrLaneSpacing() { return g_ddr_lane_spacing.get(); }
bool NoBackground() { return g_no_background.get(); }
std::string NoBackgroundDraws() { return g_no_background_draws.get(); }

double Speed() {
  const double s = g_scroll_speed.get();
  if (s > 8.0) return 8.0;
  if (s < 0.25) return 0.25;
  return s;
}

namespace {
// Slot counts must be powers of two, since probing wraps with a mask and the shift is taken from
// the count; doubling from 64 keeps that true.
constexpr size_t kFirstTableSlots = 64;

// Constant-initialised, so that they are in place before any code runs and
// their accessors need no first-use check.
constinit ModuleLock g_module_lock;
constinit RocketTable g_table;
}  // namespace

ModuleLock& ModuleMutex() { return g_module_lock; }

RocketRecord* RocketTable::find(uint32_t rocket) {
  // An empty table may have no slots at all, and then there is nothing to probe. Otherwise the
  // loop ends, because a half-full index has an empty slot in it.
  if (records_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t i = Home(rocket);; i = (i + 1) & mask) {
    const uint64_t slot = slots_[i];
    if (slot == 0) return nullptr;
    if (uint32_t(slot) == rocket) return &records_[(slot >> 32) - 1];
  }
}

// Only for an address known to have a record: the loop walks on past empty slots, so it would
// never end for a missing one. The test for 0 keeps an empty slot from matching address 0.
size_t RocketTable::SlotOf(uint32_t rocket) const {
  const size_t mask = slots_.size() - 1;
  size_t i = Home(rocket);
  while (slots_[i] == 0 || uint32_t(slots_[i]) != rocket) i = (i + 1) & mask;
  return i;
}

// Does not look for an existing entry, so the caller must know that the address has none and that
// a slot is free.
void RocketTable::Place(uint32_t rocket, size_t index) {
  const size_t mask = slots_.size() - 1;
  size_t i = Home(rocket);
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = (uint64_t(index + 1) << 32) | rocket;
}

RocketRecord& RocketTable::operator[](uint32_t rocket) {
  if (RocketRecord* r = find(rocket)) return *r;
  // Grows before the index would pass half full: 64 slots take 32 records, and for the 33rd, 66 >
  // 64 doubles them to 128.
  if (2 * (records_.size() + 1) > slots_.size()) {
    const size_t slots = std::max(kFirstTableSlots, 2 * slots_.size());
    slots_.assign(slots, 0);
    // Leaves as many top bits of the 32-bit product as the index needs: 64 slots give a shift of
    // 26 and six bits, 0 to 63.
    shift_ = 32 - uint32_t(std::countr_zero(slots));
    // The new shift changes the home slots, so the index is rebuilt from the address list; the
    // records stay where they are.
    for (size_t k = 0; k < records_.size(); ++k) Place(addresses_[k], k);
  }
  Place(rocket, records_.size());
  addresses_.push_back(rocket);
  return records_.emplace_back();
}

void RocketTable::erase(uint32_t rocket) {
  if (find(rocket) == nullptr) return;
  const size_t mask = slots_.size() - 1;
  size_t hole = SlotOf(rocket);
  const size_t index = size_t(slots_[hole] >> 32) - 1;
  // Each later slot of the run whose home is not between the hole and
  // itself moves into the hole.
  for (size_t j = (hole + 1) & mask; slots_[j] != 0; j = (j + 1) & mask) {
    const size_t home = Home(uint32_t(slots_[j]));
    // Distances are masked so that they hold across the end of the index. With the hole at 5 and
    // an entry at 7, a home of 4 gives 3 >= 2 and the entry moves; a home of 6 gives 1 < 2 and it
    // stays, since it would be unreachable in front of its home.
    if (((j - home) & mask) >= ((j - hole) & mask)) {
      slots_[hole] = slots_[j];
      hole = j;
    }
  }
  slots_[hole] = 0;
  const size_t last = records_.size() - 1;
  if (index != last) {
    records_[index] = records_[last];
    addresses_[index] = addresses_[last];
    // The moved record's slot still names its old position, so it is pointed at the new one. This
    // comes after the hole is closed, which may itself have moved that slot.
    slots_[SlotOf(addresses_[index])] = (uint64_t(index + 1) << 32) | addresses_[index];
  }
  records_.pop_back();
  addresses_.pop_back();
}

// With no slots left, the next insertion sees 2 > 0, builds a fresh index of 64 slots and sets the
// shift again.
void RocketTable::clear() {
  slots_ = {};
  addresses_ = {};
  records_ = {};
}

RocketTable& Table() { return g_table; }

std::vector<uint32_t>& RecentRockets() {
  static std::vector<uint32_t> recent;
  return recent;
}

namespace {
// The rocket's found record while it still belongs to the rocket, whose
// words up to the launch kind are readable; else erased, and null.
RocketRecord* StillValidLocked(const rex::Memory& memory, uint32_t rocket, RocketRecord* record) {
  RocketTable& table = Table();
  const double flight = memory.Read<float>(rocket + kFlightOffset);
  const double launch = memory.Read<float>(rocket + kLaunchTimeOffset);
  // Retiming shifts flight against launch but keeps their sum, so a different sum means a
  // different rocket; the tolerance covers float rounding and the 1 ms a late launch is set back.
  // The negated test also counts NaN as stale.
  if (!(std::abs(flight + launch - record->arrival) < 0.003)) {
    table.erase(rocket);  // the game reused the address for another rocket
    return nullptr;
  }
  return record;
}
}  // namespace

RocketRecord* LookupLocked(const rex::Memory& memory, uint32_t rocket) {
  RocketRecord* record = Table().find(rocket);
  // The check covers the 60 bytes up to the end of the flight word, the last one read below. On
  // uncommitted memory the record is kept but not handed out.
  if (record == nullptr || !memory.IsCommitted(rocket, kLaunchKindOffset)) return nullptr;
  return StillValidLocked(memory, rocket, record);
}

}  // namespace modifiers

using namespace modifiers;

bool LookupRocketRecord(const rex::Memory& memory, uint32_t rocket, RocketRecord* out) {
  std::lock_guard lock(ModuleMutex());
  const RocketRecord* r = LookupLocked(memory, rocket);
  if (r == nullptr) return false;
  // Copied while the lock is held, because a record pointer may not survive the next change to the
  // table.
  if (out != nullptr) *out = *r;
  return true;
}

// Takes the module lock itself. The lock is not recursive, so a caller already holding it would
// spin forever.
void MarkRocketRescaled(uint32_t rocket) {
  std::lock_guard lock(ModuleMutex());
  if (RocketRecord* r = Table().find(rocket)) r->rescaled = 1;
}

void RescaleRecordedRockets(const rex::Memory& memory) {
  const double speed = Speed();
  const double earliest = double(NewestSongTime(memory)) + 0.001;
  std::lock_guard lock(ModuleMutex());
  // A lookup may erase a stale record but does not touch this list, so the loop stays valid.
  for (uint32_t rocket : RecentRockets()) {
    RocketRecord* r = LookupLocked(memory, rocket);
    // Rockets already launched keep their flight, and first notes wait for their path repair.
    if (r == nullptr || r->first_note != 0 || memory.Read<uint8_t>(rocket + kLaunchedOffset) != 0) continue;
    // Starts from the unscaled flight, so repeated steps do not build on each other. Arrival 10,
    // flight 2 and speed 0.5 ask for a launch at 6; with the newest time at 7 it becomes 7.001 and
    // the flight 2.999.
    const double launch = std::max(earliest, r->arrival - r->base_flight / speed);
    WriteFlight(memory, rocket, r->arrival - launch, launch);
    r->rescaled = 1;
  }
}

void RocketScheduleOverride(rex::PPCContext& ctx, uint8_t* /*base*/) {
  // The arguments and the song time are read before the game's function runs, since it may change
  // the registers. The constructor override fills in the rocket's address during that call.
  const double flight = ctx.f[1];
  const double arrival = ctx.f[2];
  const double newest = ctx.memory != nullptr ? double(NewestSongTime(*ctx.memory)) : 0.0;
  t_capturing = true;
  t_captured = 0;
  // Ends the capture if the call leaves by an exception too; otherwise later constructions on this
  // thread would still be captured.
  struct EndCapture {
    ~EndCapture() { t_capturing = false; }
  } end_capture;
  CallReplaced(ctx, image::kCreateScheduledRocket.address);
  const uint32_t rocket = t_captured;
  t_capturing = false;
  // The negated comparison also rejects a NaN flight. With no constructor seen, the captured
  // address is still 0.
  if (!(flight > 0.001) || !std::isfinite(arrival) ||
      CheckedObjectAddress(*ctx.memory, rocket, kTargetOffset + 12) == 0) {
    return;
  }
  Record(*ctx.memory, rocket, flight, arrival, newest);
}

void RocketRecordCaptureOverride(rex::PPCContext& ctx, uint8_t* /*base*/) {
  // Read before the constructor runs, while r3 still holds the object's address. Outside a
  // scheduled creation the address is not kept.
  if (t_capturing) t_captured = uint32_t(ctx.r[3]);
  CallReplaced(ctx, image::kScheduledRocketConstruct.address);
}

// Handles speed steps first, then this rocket's path and timing, and calls the game's update last
// so that it works on the new values. The module lock is held only around the record lookup and
// path repair, because the retiming helpers take it themselves.
void ScrollSpeedLaunchOverride(rex::PPCContext& ctx, uint8_t* /*base*/) {
  const rex::Memory& memory = *ctx.memory;
  // Run for every waiting rocket: the flag is read before it is taken.
  if (g_speed_stepped.load(std::memory_order_relaxed) && g_speed_stepped.exchange(false)) {
    RescaleRecordedRockets(memory);
  }
  if (TakeSteps()) {
    if (g_speed_stepped.exchange(false)) RescaleRecordedRockets(memory);
    WriteTextRecord(memory, kSpeedLabelRecord, SpeedText("Speed %.4gx", Speed()));
    g_poll_pending.store(true);
  }
  const uint32_t rocket = uint32_t(ctx.r[3]);
  const double song_time = ctx.f[1];
  const double speed = Speed();
  RocketRecord r;
  bool retime = false;
  if (CheckedObjectAddress(memory, rocket, kLaunchKindOffset + 4) != 0 &&
      memory.Read<uint8_t>(rocket + kLaunchedOffset) == 0) {
    std::lock_guard lock(ModuleMutex());
    RocketRecord* found = Table().find(rocket);
    if (found != nullptr) found = StillValidLocked(memory, rocket, found);
    // At speed 1.0 a rocket that was never changed keeps the game's own timing, while one rescaled
    // earlier must still be brought back to its full flight.
    if (found != nullptr && (found->rescaled != 0 || found->first_note != 0 || !AtSpeedOne(speed))) {
      if (found->first_note != 0) {
        // Cleared first so that the repair is tried just once. From then on the note can also
        // serve others as a donor and is retimed by speed steps.
        found->first_note = 0;
        RestoreFullPath(memory, rocket, *found);
        found = LookupLocked(memory, rocket);
      }
      if (found != nullptr) {
        // Copied so that the rest can run without the lock.
        r = *found;
        retime = true;
      }
    }
  }
  if (retime) {
    if (std::isnan(g_last_logged_speed) || speed != g_last_logged_speed) {
      g_last_logged_speed = speed;
      REX_CORE_INFO("[modifiers] scroll speed {:.2f}x: flight time {:.3f} s -> {:.3f} s", speed, r.base_flight,
                    r.base_flight / speed);
    }
    const double remaining = r.arrival - song_time;
    // In the last 20 ms before arrival the timing is left alone.
    if (remaining > 0.02) {
      const double wanted = r.base_flight / speed;
      bool wrote = false;
      // Too late for the full flight, so the rocket gets the time that is left. Flight 2 at speed
      // 0.5 wants 4 s; with arrival 10 and song time 9 it gets a flight of 1 and a launch at
      // 8.999, which still passes the record's validity check.
      if (wanted > remaining) {
        WriteFlight(memory, rocket, remaining, song_time - 0.001);
        wrote = true;
      } else if (std::abs(wanted - double(memory.Read<float>(rocket + kFlightOffset))) > 0.0001) {
        WriteFlight(memory, rocket, wanted, r.arrival - wanted);
        wrote = true;
      }
      if (wrote) MarkRocketRescaled(rocket);
    }
  }
  CallReplaced(ctx, image::kUpdateScheduledRocket.address);
}

std::string SpeedCommand(std::string_view command) {
  // The exchange answers "1" once for the steps taken since the last poll.
  if (command == "ztvx.speed.poll") return g_poll_pending.exchange(false) ? "1" : "";
  if (command == "ztvx.speed.step") {
    const rex::Memory* memory = TextMemory();
    if (memory == nullptr) return {};
    TakeSteps();
    const std::string text = SpeedText("%.4gx", Speed());
    const uint32_t address = image::Read(image::kTextRecords) + kSpeedValueRecord * kTextRecordSize;
    // Compared with the text in guest memory, so "1" is answered only when the value shown has to
    // change.
    if (memory->ReadCString(address, kTextRecordSize) == text) return "0";
    WriteTextRecord(*memory, kSpeedValueRecord, text);
    return "1";
  }
  return {};
}

ZTR_GUEST_OVERRIDE(image::kCreateScheduledRocket.address, RocketScheduleOverride);
ZTR_GUEST_OVERRIDE(image::kScheduledRocketConstruct.address, RocketRecordCaptureOverride);
ZTR_GUEST_OVERRIDE(image::kUpdateScheduledRocket.address, ScrollSpeedLaunchOverride);

void InstallSpeedRoute() {
  SetCommandRoute(CommandModule::kSpeed,
                  {[](std::string_view command, std::string_view, std::string_view) { return SpeedCommand(command); },
                   nullptr, nullptr});
}

namespace internal {
// The installed step source is not reset. The logged speed goes back to -1, which no limited speed
// can equal, so the next retiming is logged.
void ResetModifiersState() {
  {
    std::lock_guard lock(ModuleMutex());
    Table().clear();
    RecentRockets().clear();
    g_any_creation = false;
    g_last_creation_ns = 0;
  }
  g_speed_stepped.store(false);
  g_poll_pending.store(false);
  g_last_logged_speed = -1.0;
  ResetArrowState();
  ResetNoBackgroundState();
}

size_t RocketRecordCount() {
  std::lock_guard lock(ModuleMutex());
  return Table().size();
}

void SetShoulderStepSource(std::function<int32_t()> source) {
  std::lock_guard lock(g_step_source_mutex);
  // The flag goes up before the source is stored, but a reader that sees it must then wait for
  // this mutex and so finds the source in place.
  g_has_step_source.store(bool(source), std::memory_order_release);
  g_step_source = std::move(source);
}

size_t RecentRocketCount() {
  std::lock_guard lock(ModuleMutex());
  return RecentRockets().size();
}
}  // namespace internal

}  // namespace ztr
