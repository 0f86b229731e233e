// The unlock icon sheet of a pack: drawn from the pack's firework shapes,
// copied from another pack, or blank.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "game/src/dlc.h"

namespace ztr::dlc {
namespace {

constexpr int kCell = 64;
constexpr int kColumns = 8;
constexpr int kSamples = 4;  // per pixel, in each direction
constexpr int kMaskWidth = kSheetWidth * kSamples;
constexpr int kMaskHeight = kSheetHeight * kSamples;
constexpr const char* kDifficultyNames[] = {"Easy", "Medium", "Hard"};

struct IconUnlock {
  int cell = 0;
  int difficulty = 0;
  std::string track;  // the unlocking track's music file name, lower case
};

std::vector<uint8_t> SheetHeader() {
  std::vector<uint8_t> h(18, 0);
  h[2] = 2;  // uncompressed true colour
  h[12] = kSheetWidth & 0xFF;
  h[13] = kSheetWidth >> 8;
  h[14] = kSheetHeight & 0xFF;
  h[15] = kSheetHeight >> 8;
  h[16] = 32;
  h[17] = 0x08;  // 8 alpha bits, origin at the bottom left
  return h;
}

// The integer at the start of the text (after blanks, with a sign), 0 when
// there is none.
int LeadingInt(const std::string& text) {
  const long v = std::strtol(text.c_str(), nullptr, 10);
  return int(std::clamp<long>(v, -2147483647L - 1, 2147483647L));
}

// The first entry of the folder, in listing order, whose lower-cased name
// is `lower_name`.
fs::path FindEntry(const fs::path& folder, const std::string& lower_name) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::optional<std::string> name = NarrowFileName(it->path());
    if (name && Lower(*name) == lower_name) return it->path();
  }
  return {};
}

class Mask {
 public:
  Mask() : samples_(size_t(kMaskWidth) * kMaskHeight, 0) {}

  // Sets every sample within radius r of (x, y), in sample units. A centre
  // that is not a finite number (a shape file's "inf" or "nan") sets none;
  // the bounds are held to the mask before they become integers.
  void Disc(double x, double y, double r) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    auto bound = [](double v, int last) { return long(std::trunc(std::clamp(v, 0.0, double(last)))); };
    const long q0 = bound(x - r, kMaskWidth - 1);
    const long q1 = bound(x + r, kMaskWidth - 1);
    const long p0 = bound(y - r, kMaskHeight - 1);
    const long p1 = bound(y + r, kMaskHeight - 1);
    for (long p = p0; p <= p1; ++p) {
      for (long q = q0; q <= q1; ++q) {
        const double dx = double(q) - x;
        const double dy = double(p) - y;
        if (dx * dx + dy * dy <= r * r) samples_[size_t(p) * kMaskWidth + size_t(q)] = 1;
      }
    }
  }

  // The set samples of one sheet pixel (x from the left, y from the top).
  int Coverage(int x, int y) const {
    int count = 0;
    for (int p = y * kSamples; p < (y + 1) * kSamples; ++p) {
      for (int q = x * kSamples; q < (x + 1) * kSamples; ++q) count += samples_[size_t(p) * kMaskWidth + size_t(q)];
    }
    return count;
  }

 private:
  std::vector<uint8_t> samples_;
};

void DrawShape(Mask& mask, const std::vector<ShapePoint>& points, int cell) {
  const size_t n = points.size();
  if (n < 2) return;
  double min_x = points[0].x, max_x = points[0].x, min_y = points[0].y, max_y = points[0].y;
  for (const ShapePoint& p : points) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  const double w = max_x - min_x;
  const double h = max_y - min_y;
  const double cx = (min_x + max_x) / 2;
  const double cy = (min_y + max_y) / 2;
  const double s = 48.4 / std::max({w, h, 0.000001});
  const double column = cell % kColumns;
  const double row = cell / kColumns;

  std::vector<ShapePoint> mapped(n);
  for (size_t i = 0; i < n; ++i) {
    mapped[i].x = (points[i].x - cx) * s + kCell * column + kCell / 2;
    mapped[i].y = -(points[i].y - cy) * s + kCell * row + kCell / 2;
  }
  const double radius = kSamples * PenRadius(h * s);

  auto distance = [&](size_t a, size_t b) { return std::hypot(mapped[a].x - mapped[b].x, mapped[a].y - mapped[b].y); };
  std::vector<double> nearest = NearestPointDistances(mapped);
  std::sort(nearest.begin(), nearest.end());
  const double median = nearest[n / 2];

  for (size_t i = 0; i < n; ++i) {
    mask.Disc(kSamples * mapped[i].x, kSamples * mapped[i].y, radius);
    if (i + 1 == n) break;
    const double d = distance(i, i + 1);
    if (!(d <= 2.5 * median)) continue;  // also when d is not a number
    const long k = long(std::trunc(4 * d));
    for (long j = 1; j <= k; ++j) {
      const double t = double(j) / double(k + 1);
      const double x = mapped[i].x + t * (mapped[i + 1].x - mapped[i].x);
      const double y = mapped[i].y + t * (mapped[i + 1].y - mapped[i].y);
      mask.Disc(kSamples * x, kSamples * y, radius);
    }
  }
}

// The pack's own icons: cells for its fireworks, the tracks pointed at
// them, and the sheet drawn from their shapes.
void OwnIcons(std::vector<PackSection>& sections, const fs::path& pack_folder, std::vector<std::string>& notes) {
  std::vector<IconUnlock> unlocks;
  std::vector<fs::path> shapes;
  for (const PackSection& s : sections) {
    if (s.dropped || !s.name.starts_with("Model_")) continue;
    const std::string track = Lower(GetKey(s, "HiddenInTrack"));
    const std::string difficulty = GetKey(s, "Difficulty");
    const std::string filename = GetKey(s, "Filename");
    const fs::path shape = filename.empty() ? fs::path() : FindEntry(pack_folder, Lower(filename));
    if (track.empty() || difficulty.empty() || shape.empty() || shapes.size() >= size_t(kMaxIconCells)) continue;
    unlocks.push_back({int(shapes.size()), LeadingInt(difficulty), track});
    shapes.push_back(shape);
  }

  int pointed = 0;
  for (PackSection& s : sections) {
    if (s.dropped || !s.name.starts_with("Track_")) continue;
    const std::string music = Lower(GetKey(s, "Filename"));
    for (const IconUnlock& unlock : unlocks) {
      if (unlock.track != music || unlock.difficulty < 0 || unlock.difficulty > 2) continue;
      const std::array<std::string, 2> uv = CellCoordinates(unlock.cell);
      const std::string name = kDifficultyNames[unlock.difficulty];
      const std::string u_key = "UnlockFireworkUCoord_" + name;
      const std::string v_key = "UnlockFireworkVCoord_" + name;
      if (GetKey(s, u_key) == uv[0] && GetKey(s, v_key) == uv[1]) continue;
      SetKey(s, u_key, uv[0]);
      SetKey(s, v_key, uv[1]);
      ++pointed;
    }
  }
  if (pointed > 0) notes.push_back("pointed " + std::to_string(pointed) + " unlock(s) at the pack's own icons");

  std::vector<std::vector<ShapePoint>> points;
  for (const fs::path& shape : shapes) points.push_back(ReadShapePoints(shape));
  const std::vector<uint8_t> sheet = DrawIconSheet(points);
  const fs::path file = pack_folder / kIconSheetName;
  const std::string sheet_text(sheet.begin(), sheet.end());
  if (ReadWholeFile(file) != sheet_text) {
    ReplaceFile(file, sheet_text);
    notes.push_back(std::string("drew ") + kIconSheetName + " from the pack's " + std::to_string(shapes.size()) +
                    " shapes");
  }
}

// A copy of another pack's sheet, else a blank one, for a pack that has none.
void CopiedOrBlank(const fs::path& pack_folder, const fs::path& packs_folder, std::vector<std::string>& notes) {
  const fs::path file = pack_folder / kIconSheetName;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(file, ec))) return;
  fs::directory_iterator it(packs_folder, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() == pack_folder.filename()) continue;
    const fs::path other = it->path() / kIconSheetName;
    std::error_code other_error;
    if (!fs::is_regular_file(other, other_error) || !CopyOver(other, file)) continue;
    notes.push_back(std::string("copied ") + kIconSheetName + " from another pack");
    return;
  }
  const std::vector<uint8_t> blank = BlankIconSheet();
  ReplaceFile(file, std::string(blank.begin(), blank.end()));
  notes.push_back(std::string("created a blank ") + kIconSheetName);
}

}  // namespace

std::array<std::string, 2> CellCoordinates(int cell) {
  char u[32];
  char v[32];
  std::snprintf(u, sizeof(u), "%g", (cell % kColumns) * 0.125);
  std::snprintf(v, sizeof(v), "%g", (cell / kColumns) * 0.25);
  return {u, v};
}

double PenRadius(double drawn_height) { return std::clamp(0.075 * drawn_height, 1.7, 2.8); }

std::vector<ShapePoint> ReadShapePoints(const fs::path& path) {
  std::vector<ShapePoint> points;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    float x = 0;
    float y = 0;
    if (std::sscanf(line.c_str(), "%f %f", &x, &y) == 2) points.push_back({x, y});
  }
  return points;
}

namespace {

// A tree over the points with finite coordinates: each node splits its
// points at the median of its wider axis; leaves hold a few.
class PointTree {
 public:
  explicit PointTree(const std::vector<ShapePoint>& points) : points_(points) {
    for (size_t i = 0; i < points.size(); ++i) {
      if (std::isfinite(points[i].x) && std::isfinite(points[i].y)) order_.push_back(i);
    }
    if (!order_.empty()) Build(0, order_.size());
  }

  // The least distance from point i (one of the tree's) to another of the
  // tree's points; infinity without one. Exactly the least of all the
  // distances: a half is passed over only when the gap to its split alone
  // is no shorter than the best found, and each of its points is at least
  // that far.
  double Nearest(size_t i, uint64_t& steps) const {
    double best = INFINITY;
    if (!nodes_.empty()) Search(0, i, best, steps);
    return best;
  }

 private:
  static constexpr size_t kLeaf = 8;
  struct Node {
    size_t first, end;  // the node's points: order_[first, end)
    int axis = -1;      // -1: a leaf
    double split = 0;
    size_t low = 0, high = 0;  // children: split and below, split and above
  };
  double Coordinate(size_t point, int axis) const { return axis == 0 ? points_[point].x : points_[point].y; }

  size_t Build(size_t first, size_t end) {
    const size_t index = nodes_.size();
    nodes_.push_back({first, end});
    if (end - first <= kLeaf) return index;
    double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
    for (size_t k = first; k < end; ++k) {
      const ShapePoint& p = points_[order_[k]];
      min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
      min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
    }
    const int axis = max_x - min_x >= max_y - min_y ? 0 : 1;
    const size_t middle = first + (end - first) / 2;
    std::nth_element(order_.begin() + long(first), order_.begin() + long(middle), order_.begin() + long(end),
                     [&](size_t a, size_t b) { return Coordinate(a, axis) < Coordinate(b, axis); });
    const double split = Coordinate(order_[middle], axis);
    const size_t low = Build(first, middle);
    const size_t high = Build(middle, end);
    Node& node = nodes_[index];
    node.axis = axis, node.split = split, node.low = low, node.high = high;
    return index;
  }

  void Search(size_t index, size_t i, double& best, uint64_t& steps) const {
    const Node& node = nodes_[index];
    ++steps;
    if (node.axis < 0) {
      for (size_t k = node.first; k < node.end; ++k) {
        const size_t j = order_[k];
        if (j == i) continue;
        best = std::min(best, std::hypot(points_[i].x - points_[j].x, points_[i].y - points_[j].y));
        ++steps;
      }
      return;
    }
    const double gap = Coordinate(i, node.axis) - node.split;
    const size_t near = gap < 0 ? node.low : node.high, far = gap < 0 ? node.high : node.low;
    Search(near, i, best, steps);
    if (std::fabs(gap) < best) Search(far, i, best, steps);
  }

  const std::vector<ShapePoint>& points_;
  std::vector<size_t> order_;
  std::vector<Node> nodes_;
};

}  // namespace

std::vector<double> NearestPointDistances(const std::vector<ShapePoint>& points, uint64_t* steps) {
  uint64_t own_steps = 0;
  if (steps == nullptr) steps = &own_steps;
  *steps = 0;
  // A point with a coordinate that is not finite is at no finite distance
  // from any other, nor any other from it.
  const PointTree tree(points);
  std::vector<double> nearest(points.size(), INFINITY);
  for (size_t i = 0; i < points.size(); ++i) {
    if (std::isfinite(points[i].x) && std::isfinite(points[i].y)) nearest[i] = tree.Nearest(i, *steps);
  }
  return nearest;
}

std::vector<uint8_t> DrawIconSheet(const std::vector<std::vector<ShapePoint>>& shapes) {
  Mask mask;
  for (size_t cell = 0; cell < shapes.size() && cell < size_t(kMaxIconCells); ++cell) {
    DrawShape(mask, shapes[cell], int(cell));
  }
  std::vector<uint8_t> sheet = SheetHeader();
  sheet.reserve(kSheetBytes);
  for (int y = kSheetHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kSheetWidth; ++x) {
      const int coverage = mask.Coverage(x, y);
      sheet.insert(sheet.end(), {255, 255, 255, uint8_t((255 * coverage + 8) / 16)});
    }
  }
  return sheet;
}

std::vector<uint8_t> BlankIconSheet() {
  std::vector<uint8_t> sheet = SheetHeader();
  sheet.resize(kSheetBytes, 0);
  return sheet;
}

void RepairIconSheet(std::vector<PackSection>& sections, const fs::path& pack_folder, const fs::path& packs_folder,
                     std::string_view unrepaired_text, std::vector<std::string>& notes) {
  if (Lower(unrepaired_text).find("unlockfireworkucoord") != std::string::npos) {
    CopiedOrBlank(pack_folder, packs_folder, notes);
  } else {
    OwnIcons(sections, pack_folder, notes);
  }
}

}  // namespace ztr::dlc
