#pragma once
// What the modifiers module's files share: its flags, the rocket records
// and the module mutex, used by its scroll-speed, first-note, arrow and
// No Background files.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rex {
class Memory;
}

namespace ztr::modifiers {

// The flags, read directly.
double ScrollSpeedFlag();
bool ScrollSpeedButtons();
bool RocketAcceleration();
bool HorizontalDrift();
bool DdrMode();
double DdrLaneSpacing();
bool NoBackground();
std::string NoBackgroundDraws();

// scroll_speed limited to 0.25..8.
double Speed();
inline bool AtSpeedOne(double speed) { return speed - 1.0 <= 1e-6 && 1.0 - speed <= 1e-6; }

// What the module keeps of one scheduled rocket.
struct RocketRecord {
  double base_flight = 0;
  double arrival = 0;
  uint8_t rescaled = 0;
  uint8_t first_note = 0;
  uint32_t launch_kind = 0;
  float launch[3] = {};
  float burst[3] = {};
};

struct Fnv1a {
  size_t operator()(uint32_t key) const {
    uint32_t h = 2166136261u;
    for (int i = 0; i < 4; ++i) {
      h ^= (key >> (8 * i)) & 0xFF;
      h *= 16777619u;
    }
    return h;
  }
};
using RocketTable = std::unordered_map<uint32_t, RocketRecord, Fnv1a>;

// The module mutex guards the table and the recent-rocket list.
std::mutex& ModuleMutex();
RocketTable& Table();
std::vector<uint32_t>& RecentRockets();

// The record of the rocket at `rocket` while it still belongs to it (module
// mutex held); a stale record is erased. Null when there is none.
RocketRecord* LookupLocked(const rex::Memory& memory, uint32_t rocket);

// Scheduled-rocket fields.
inline constexpr uint32_t kLaunchedOffset = 4;
inline constexpr uint32_t kLaunchTimeOffset = 28;
inline constexpr uint32_t kStartOffset = 32;
inline constexpr uint32_t kTargetOffset = 44;
inline constexpr uint32_t kFlightOffset = 56;
inline constexpr uint32_t kLaunchKindOffset = 60;

// The first-note path repair (module mutex held).
void RestoreFullPath(const rex::Memory& memory, uint32_t rocket, RocketRecord& record);

// The learned order of the arrow view matrix: unknown, "p x M" (row
// vector) or "M x p" (column vector).
inline constexpr uint32_t kOrderUnknown = 0, kOrderRowVector = 1, kOrderColumnVector = 2;
uint32_t ArrowMatrixOrder();

// The arrow and No Background files' state back as at process start.
void ResetArrowState();
void ResetNoBackgroundState();

}  // namespace ztr::modifiers

namespace ztr {

// Copies the rocket's record when it is still valid for that rocket.
bool LookupRocketRecord(const rex::Memory& memory, uint32_t rocket, modifiers::RocketRecord* out);
// Sets the record's rescaled byte, if the record exists.
void MarkRocketRescaled(uint32_t rocket);
// Retimes every rocket of the recent-rocket list to the current speed.
void RescaleRecordedRockets(const rex::Memory& memory);
// The "ztvx.speed." commands.
std::string SpeedCommand(std::string_view command);

namespace internal {
// Empties the records and puts the module's state back as at process start
// (flags untouched).
void ResetModifiersState();
size_t RocketRecordCount();
size_t RecentRocketCount();
// Where the shoulder-button steps come from; empty: the input timing's.
void SetShoulderStepSource(std::function<int32_t()> source);
}  // namespace internal

}  // namespace ztr
