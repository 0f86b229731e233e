// First-note path repair: a song's first note is built with its flight and
// path cut short to the time left; before it is rescaled it borrows the
// path of a later note flying the same way, or its path is extended back to
// the plane the song's other rockets are launched from.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/src/modifiers_internal.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"

namespace ztr::modifiers {
namespace {

struct Vec {
  double x = 0, y = 0, z = 0;
  double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};
// Points from the burst back to the launch, against the flight. Its length is the length of the
// path, and two paths can be compared by direction because both are taken in the same sense.
Vec Path(const RocketRecord& r) {
  return {double(r.launch[0]) - r.burst[0], double(r.launch[1]) - r.burst[1], double(r.launch[2]) - r.burst[2]};
}
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Writes the point to the record and to the rocket's own start field together, so the two stay in
// step.
void WriteLaunchPoint(const rex::Memory& memory, uint32_t rocket, RocketRecord& record, const float point[3]) {
  for (uint32_t i = 0; i < 3; ++i) {
    record.launch[i] = point[i];
    memory.Write<float>(rocket + kStartOffset + 4 * i, point[i]);
  }
}

// Takes a copy because nth_element reorders the values. The list must not be empty. For an even
// count it gives the upper of the two middle values: of eight, the fifth smallest.
double Median(std::vector<double> values) {
  auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// A later note on the same path: same burst point, same direction, a path
// at least as long and a longer flight; the shortest such flight wins.
const RocketRecord* SamePathNote(uint32_t rocket, const RocketRecord& own) {
  const Vec own_path = Path(own);
  const double own_length2 = Dot(own_path, own_path);
  // A path of no length has no direction, and the cosine below would divide by zero.
  if (own_length2 < 1e-12) return nullptr;
  const RocketRecord* best = nullptr;
  Table().ForEach([&](uint32_t address, const RocketRecord& r) {
    // Notes still marked as first are passed over because their own paths may be cut short too.
    // The negated comparison also turns away a NaN flight.
    if (address == rocket || r.first_note != 0 || !(r.base_flight > own.base_flight + 0.01)) return;
    bool same_burst = true;
    for (int i = 0; i < 3; ++i) same_burst = same_burst && std::abs(double(r.burst[i]) - own.burst[i]) <= 0.01;
    if (!same_burst) return;
    const Vec path = Path(r);
    const double length2 = Dot(path, path);
    if (length2 < 1e-9 || length2 < own_length2) return;
    // A cosine of 0.999 lets the directions differ by about 2.6 degrees.
    if (Dot(path, own_path) / std::sqrt(length2 * own_length2) < 0.999) return;
    if (best == nullptr || r.base_flight < best->base_flight) best = &r;
  });
  return best;
}

}  // namespace

// Tries the donor first and the launch plane second; if neither serves, the record and the rocket
// stay untouched. The rocket's flight and launch-time words are not written here: only base_flight
// changes, and the launch override turns it into a timing afterwards.
void RestoreFullPath(const rex::Memory& memory, uint32_t rocket, RocketRecord& record) {
  if (const RocketRecord* donor = SamePathNote(rocket, record)) {
    REX_CORE_INFO("[modifiers] first note at {:.3f} s: full path restored, flight {:.3f} s -> {:.3f} s", record.arrival,
                  record.base_flight, donor->base_flight);
    const float launch[3] = {donor->launch[0], donor->launch[1], donor->launch[2]};
    record.base_flight = donor->base_flight;
    WriteLaunchPoint(memory, rocket, record, launch);
    // Keeps the launch override retiming this rocket at speed 1.0 too, where an unmarked one would
    // be left alone.
    record.rescaled = 1;
    return;
  }

  std::vector<const RocketRecord*> others;
  for (uint32_t address : RecentRockets()) {
    if (address == rocket) continue;
    // The recent list can name rockets whose records have since been erased.
    const RocketRecord* r = Table().find(address);
    if (r == nullptr || r->first_note != 0 || !(r->base_flight > 0.05)) continue;
    others.push_back(r);
  }
  // Besides asking for enough notes to judge a plane by, this keeps the divisions and medians
  // below from running on an empty list.
  if (others.size() < 8) {
    REX_CORE_INFO(
        "[modifiers] first note at {:.3f} s (flight {:.3f} s, kind {:08X}): no full path found, left as "
        "built",
        record.arrival, record.base_flight, record.launch_kind);
    return;
  }

  std::vector<double> speeds;
  double mean_length = 0;
  for (const RocketRecord* r : others) {
    const Vec path = Path(*r);
    const double length = std::sqrt(Dot(path, path));
    mean_length += length;
    speeds.push_back(length / r->base_flight);
  }
  mean_length /= double(others.size());
  // Finds the coordinate in which the launches lie closest together, by mean distance from the
  // median; that median is taken as the position of the plane.
  int axis = 0;
  double deviation = INFINITY, plane = 0;
  for (int a = 0; a < 3; ++a) {
    std::vector<double> coords;
    for (const RocketRecord* r : others) coords.push_back(r->launch[a]);
    const double median = Median(coords);
    double spread = 0;
    for (double c : coords) spread += std::abs(c - median);
    spread /= double(coords.size());
    if (spread < deviation) {
      deviation = spread;
      axis = a;
      plane = median;
    }
  }
  const double typical_speed = Median(speeds);
  const double own_burst = record.burst[axis];
  const double denominator = double(record.launch[axis]) - own_burst;
  // t measures along the line from the burst (0) through the present launch (1). With burst 10,
  // launch 4 and plane -20 it is -30 / -6 = 5, five times the present path. A path parallel to the
  // plane gets 0, which the t > 1 test below rejects.
  const double t = std::abs(denominator) <= 1e-6 ? 0.0 : (plane - own_burst) / denominator;
  // The launches must agree to within 2% of the mean path length, and the plane must lie beyond
  // the present launch.
  if (deviation < 0.02 * mean_length && t > 1 && t < 50 && typical_speed > 1e-6) {
    float launch[3];
    double length2 = 0;
    for (int i = 0; i < 3; ++i) {
      launch[i] = float(double(record.burst[i]) + (double(record.launch[i]) - record.burst[i]) * t);
      const double d = double(launch[i]) - record.burst[i];
      length2 += d * d;
    }
    // The longer path is flown at the median speed of the other notes: 30 units at 15 per second
    // take 2 s.
    const double flight = std::sqrt(length2) / typical_speed;
    REX_CORE_INFO(
        "[modifiers] first note at {:.3f} s: full path rebuilt from the launch plane (axis {}), flight "
        "{:.3f} s -> {:.3f} s",
        record.arrival, axis, record.base_flight, flight);
    WriteLaunchPoint(memory, rocket, record, launch);
    record.base_flight = flight;
    record.rescaled = 1;
    return;
  }
  REX_CORE_INFO(
      "[modifiers] first note at {:.3f} s (flight {:.3f} s): no full path found (launch plane spread "
      "{:.3f} of path length {:.3f}, t {:.2f}), left as built",
      record.arrival, record.base_flight, deviation, mean_length, t);
}

}  // namespace ztr::modifiers
