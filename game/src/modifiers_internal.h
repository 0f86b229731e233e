#pragma once
// What the modifiers module's files share: its flags, the rocket records
// and the module lock, used by its scroll-speed, first-note, arrow and
// No Background files.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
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

// The records by the scheduled rocket's address, looked up for every
// waiting rocket in every frame. The records lie side by side in the order
// they were added (a rocket list updated in its order reads them in turn),
// found through an open-addressed index with linear probing, kept at most
// half full. Erasing moves the last record into the erased one's place, so
// a record pointer lasts only until the next erase or insertion.
class RocketTable {
 public:
  constexpr RocketTable() = default;
  // Null when the rocket has no record.
  RocketRecord* find(uint32_t rocket);
  // The rocket's record, added empty when there is none.
  RocketRecord& operator[](uint32_t rocket);
  void erase(uint32_t rocket);
  void clear();
  size_t size() const { return records_.size(); }
  template <typename F>
  void ForEach(F&& visit) const {
    for (size_t i = 0; i < records_.size(); ++i) visit(addresses_[i], records_[i]);
  }

 private:
  size_t Home(uint32_t rocket) const { return size_t(uint32_t(rocket * 0x9E3779B1u) >> shift_); }
  // The index slot of a rocket that has a record.
  size_t SlotOf(uint32_t rocket) const;
  void Place(uint32_t rocket, size_t index);

  // An index slot holds the record's position + 1 in its high half and the
  // address in its low half; 0 is an empty slot.
  std::vector<uint64_t> slots_;
  std::vector<uint32_t> addresses_;
  std::vector<RocketRecord> records_;
  uint32_t shift_ = 0;
};

// The module lock guards the table and the recent-rocket list. It is taken
// for every waiting rocket in every frame and is almost never contended
// (the game's own thread takes nearly all of it), so it is one atomic flag:
// taken with one exchange, given back with one store, and a thread that
// finds it held spins briefly and then yields.
class ModuleLock {
 public:
  void lock() noexcept {
    while (held_.exchange(true, std::memory_order_acquire)) {
      for (int spins = 0; held_.load(std::memory_order_relaxed); ++spins) {
        if (spins >= 64) std::this_thread::yield();
      }
    }
  }
  void unlock() noexcept { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};
ModuleLock& ModuleMutex();
RocketTable& Table();
std::vector<uint32_t>& RecentRockets();

// The record of the rocket at `rocket` while it still belongs to it (module
// lock held); a stale record is erased. Null when there is none.
RocketRecord* LookupLocked(const rex::Memory& memory, uint32_t rocket);

// Scheduled-rocket fields.
inline constexpr uint32_t kLaunchedOffset = 4;
inline constexpr uint32_t kLaunchTimeOffset = 28;
inline constexpr uint32_t kStartOffset = 32;
inline constexpr uint32_t kTargetOffset = 44;
inline constexpr uint32_t kFlightOffset = 56;
inline constexpr uint32_t kLaunchKindOffset = 60;

// The first-note path repair (module lock held).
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
