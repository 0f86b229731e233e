// The ultrawide interface layout: in every interface frame the quads the
// game has queued are grouped by the element that drew them, each group is
// placed left, right or centre from where it lies in the 16:9 layout, and
// the side groups move out to the window's edges. Each screen's placement
// is learned once it holds still and remembered in ui_layout.txt. The glow
// mask of the interface's small items is made in every frame.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/guest/image_data.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/ui/element_lists.h"
#include "game/guest/ui/ui_records.h"
#include "game/src/guest_overrides.h"
#include "game/src/modifiers.h"
#include "game/src/widescreen.h"
#include "game/src/widescreen_internal.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/graphics/graphics_controls.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"
// The replacement scripts' folder, where the port's layouts ship.
#if __has_include("game/src/ui_mod.h")
#include "game/src/ui_mod.h"
#define ZTR_HAVE_UI_SCRIPTS_FOLDER 1
#endif

namespace ztr {
namespace widescreen {
namespace {

namespace image = zt::guest::image;
using zt::guest::ui::kUiQuadCapacity;
using zt::guest::ui::UiQuad;
using zt::guest::ui::UiQuadList;

constexpr uint32_t kQuadSize = uint32_t(sizeof(UiQuad));
// Quads outside the marks get this plus their index as id, while marked groups use their place in
// the mark list, so the two kinds stay apart as long as there are no more than 65536 marks.
constexpr uint32_t kSingleQuadId = 65536;
// Past both sides of the 16:9 picture: a backdrop.
constexpr float kBackdropLeft = -100, kBackdropRight = 740;
// A wider group says nothing about its side by its position. It stays where it is unless a
// remembered layout names a side for it.
constexpr float kTooWide = 560;
constexpr float kJoinX = 16, kJoinY = 10;
constexpr int kStableFrames = 30;
// Until the first time has passed since the script was loaded, a remembered layout is used and
// none is learned; the second limits the log lines.
constexpr double kArrivalSeconds = 1.5, kReportSeconds = 2.5;
constexpr int kDebugInterval = 300;

// One queued quad's corners as the frame found them.
struct Quad {
  float x[4], y[4];
  uint8_t mode;  // low two bits of the style's first byte
  bool moved = false;
};

// Corners counted for the box and moved: all four, the first two, or none.
int CountedCorners(uint8_t mode) { return mode == 0 ? 4 : mode == 1 ? 2 : 0; }

// Covers quads first to end - 1. parent is an index into the groups, equal to the group's own
// index at a cluster's root.
struct QuadGroup {
  uint32_t first, end;
  float minX, maxX, minY, maxY;
  int32_t parent;
};
struct GroupState {
  uint32_t id = 0;
  // Not movable but not kept means too wide: such a group can still be moved by a remembered side.
  // A kept group stays put whatever the memory says.
  bool movable = true;
  bool kept = false;
  int32_t side = 0;
};

struct LayoutState {
  // The quad count at each element boundary, in drawing order; two neighbouring marks enclose one
  // element's quads.
  std::vector<uint32_t> marks;  // ElementQuadMarks
  LayoutMap known;              // KnownLayouts
  bool loaded = false;
  Signature previous;
  int32_t stable = 0;
  int32_t debug_counter = 0;
  bool write_failure_logged = false;
};
LayoutState g_layout;  // the game's main thread only

struct alignas(32) UiGlowMask {
  uint8_t cells[kGlowMaskHeight][kGlowMaskWidth];
};
UiGlowMask g_mask;

// The cap keeps a count larger than the list's capacity from reaching past the array.
uint32_t CappedQuadCount(const rex::Memory& memory) {
  const uint32_t list = image::Read(image::kUiQuadListGlobal);
  if (!memory.IsCommitted(list, uint32_t(sizeof(UiQuadList)))) return 0;
  return std::min(memory.Read<uint32_t>(list), kUiQuadCapacity);
}

// The frame's quads and groups while one pass runs.
class LayoutFrame {
 public:
  explicit LayoutFrame(std::vector<Quad> quads) : quads_(std::move(quads)) {}

  void SetId(uint32_t id) { id_ = id; }
  // Makes a group of quads first .. end - 1 under the id in force; kept
  // only when its counted corners give a box.
  void AddQuadGroup(uint32_t first, uint32_t end) {
    // The box starts inverted, so a group without counted corners stays inverted and is dropped
    // below. The parent is the index the group will have if it is kept.
    QuadGroup g{first, end, 1e9f, -1e9f, 1e9f, -1e9f, int32_t(groups_.size())};
    for (uint32_t q = first; q < end; ++q) {
      const Quad& quad = quads_[q];
      for (int k = 0; k < CountedCorners(quad.mode); ++k) {
        g.minX = std::min(g.minX, quad.x[k]);
        g.maxX = std::max(g.maxX, quad.x[k]);
        g.minY = std::min(g.minY, quad.y[k]);
        g.maxY = std::max(g.maxY, quad.y[k]);
      }
    }
    if (!(g.maxX >= g.minX)) return;
    // Both vectors grow together; one index serves a group and its state.
    groups_.push_back(g);
    states_.push_back({id_});
  }

  std::vector<Quad>& quads() { return quads_; }
  std::vector<QuadGroup>& groups() { return groups_; }
  std::vector<GroupState>& states() { return states_; }

  // Follows parents to the cluster's root and shortens the chain on the way, which keeps later
  // lookups short.
  int32_t Root(int32_t i) {
    while (groups_[size_t(i)].parent != i) {
      int32_t& parent = groups_[size_t(i)].parent;
      parent = groups_[size_t(parent)].parent;  // halving the path
      i = parent;
    }
    return i;
  }

  // Adds dx to every counted corner of the group's quads.
  void Move(const QuadGroup& g, float dx) {
    for (uint32_t q = g.first; q < g.end; ++q) {
      Quad& quad = quads_[q];
      for (int k = 0; k < CountedCorners(quad.mode); ++k) quad.x[k] += dx;
      quad.moved = quad.moved || CountedCorners(quad.mode) > 0;
    }
  }

 private:
  std::vector<Quad> quads_;
  std::vector<QuadGroup> groups_;
  std::vector<GroupState> states_;
  uint32_t id_ = 0;
};

// The caller has checked that the whole array is committed. Corners lie 32 bytes apart, with x and
// y as the first two big-endian floats.
std::vector<Quad> ReadQuads(const rex::Memory& memory, uint32_t array, uint32_t count) {
  std::vector<Quad> quads(count);
  const uint8_t* bytes = memory.Translate(array, count * kQuadSize);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* q = bytes + size_t(i) * kQuadSize;
    for (int k = 0; k < 4; ++k) {
      quads[i].x[k] = rex::load_be<float>(q + 32 * k);
      quads[i].y[k] = rex::load_be<float>(q + 32 * k + 4);
    }
    quads[i].mode = q[offsetof(UiQuad, style)] & 3;
  }
  return quads;
}

// Writes back x alone, as the layout does not change y, and only for counted corners: a quad of
// mode 1 keeps its last two as the game left them.
void WriteMovedQuads(const rex::Memory& memory, uint32_t array, const std::vector<Quad>& quads) {
  uint8_t* bytes = memory.Translate(array, uint32_t(quads.size()) * kQuadSize);
  for (size_t i = 0; i < quads.size(); ++i) {
    if (!quads[i].moved) continue;
    for (int k = 0; k < CountedCorners(quads[i].mode); ++k) {
      rex::store_be<float>(bytes + i * kQuadSize + 32 * k, quads[i].x[k]);
    }
  }
}

const Signature* Known(const std::string& key) {
  auto it = g_layout.known.find(key);
  return it == g_layout.known.end() ? nullptr : &it->second;
}

std::unordered_map<uint32_t, int32_t> SidesById(const Signature& signature) {
  std::unordered_map<uint32_t, int32_t> sides;
  sides.reserve(signature.size());
  // If an id occurs twice, the later entry wins.
  for (const GroupSide& s : signature) sides.insert_or_assign(s.id, s.side);
  return sides;
}

void LoadKnownLayouts() {
  // Set before reading, so a missing file is not looked for again in every frame.
  g_layout.loaded = true;
#ifdef ZTR_HAVE_UI_SCRIPTS_FOLDER
  const std::filesystem::path scripts = UiScriptsFolder();
#else
  const std::filesystem::path scripts;
#endif
  if (!scripts.empty()) ReadLayoutFileInto(scripts / "ui_layout.txt", g_layout.known);
  // Taken between the two reads, so it counts the shipped layouts alone.
  const size_t shipped = g_layout.known.size();
  ReadLayoutFileInto(UiLayoutFilePath(), g_layout.known);
  REX_CORE_INFO("[ui] {} screen layouts known ({} shipped with the port)", g_layout.known.size(), shipped);
}

void WriteKnownLayouts() {
  const std::filesystem::path path = UiLayoutFilePath();
  std::error_code ec;
  // An error here is passed over because the write that follows would fail and be reported.
  std::filesystem::create_directories(path.parent_path(), ec);
  if (rex::filesystem::ReplaceFileContents(path, FormatLayoutText(g_layout.known))) return;
  if (!g_layout.write_failure_logged) {
    g_layout.write_failure_logged = true;
    REX_CORE_WARN("[ui] the screen layouts could not be written to {}; the old file is kept", path.string());
  }
}

// Learns, remembers and applies the screen's layout (edges mode).
void ApplyMemory(LayoutFrame& frame, const Signature& signature, int too_wide) {
  std::string key, base;
  double elapsed = 0;
  {
    std::lock_guard lock(LayoutLock());
    ScreenRecord& track = UiScreenTrack();
    elapsed = double(SteadyNanoseconds() - track.load_time_ns) / 1e9;
    key = track.last_script;
  }
  size_t valid_marks = 0;
  for (uint32_t m : g_layout.marks) valid_marks += m <= frame.quads().size() ? 1 : 0;
  // The key is the script's name and the number of usable marks, such as "menu|12". The same
  // script with another number of elements is thus remembered as a separate screen.
  key += '|' + std::to_string(valid_marks);

  // Done between the two locked blocks, so the files are not read with the layout lock held.
  if (!g_layout.loaded) LoadKnownLayouts();
  {
    std::lock_guard lock(LayoutLock());
    ScreenRecord& track = UiScreenTrack();
    // The signature holds ids and sides, not positions, so an item that drifts without changing
    // side still counts as still.
    if (key == track.shown_key && signature == g_layout.previous) {
      ++g_layout.stable;
    } else {
      g_layout.stable = 0;
      track.shown_key = key;
      g_layout.previous = signature;
    }
    base = track.popup_base;
  }

  const Signature* entry = Known(key);
  // A change sets the count to 0, so thirty further equal frames are needed, and the arrival time
  // must be over. A layout equal to the stored one causes no file write.
  if (g_layout.stable >= kStableFrames && elapsed >= kArrivalSeconds && (entry == nullptr || *entry != signature)) {
    // A full memory takes no new screen; a known one is still relearned.
    if (entry != nullptr || g_layout.known.size() < kMaxKnownLayouts) {
      REX_CORE_INFO("[ui] layout of {} {}", key, entry == nullptr ? "learned" : "has changed; learned again");
      g_layout.known.insert_or_assign(key, signature);
      WriteKnownLayouts();
      entry = Known(key);
    }
  }

  std::vector<GroupState>& states = frame.states();
  // Under a pop-up, groups whose ids the base screen's layout knows take that screen's sides,
  // during the arrival and after it.
  const Signature* under = base.empty() ? nullptr : Known(base);
  std::unordered_map<uint32_t, int32_t> base_sides;
  if (under != nullptr) {
    base_sides = SidesById(*under);
    for (GroupState& s : states) {
      if (s.kept) continue;
      if (auto it = base_sides.find(s.id); it != base_sides.end()) s.side = it->second;
    }
  }
  bool remembered = false;
  // While items may still be sliding in, their present position can give the wrong side, so the
  // remembered one is used. Sides taken from the base screen have precedence.
  if (elapsed < kArrivalSeconds && entry != nullptr) {
    remembered = true;
    const auto sides = SidesById(*entry);
    for (GroupState& s : states) {
      if (s.kept || base_sides.contains(s.id)) continue;
      if (auto it = sides.find(s.id); it != sides.end()) s.side = it->second;
    }
  }

  // A stable count of 0 means the key or signature has just changed, so steady frames add no
  // lines.
  if (elapsed < kReportSeconds && g_layout.stable == 0) {
    int left = 0, right = 0, centre = 0;
    for (const GroupSide& s : signature) (s.side < 0 ? left : s.side > 0 ? right : centre) += 1;
    REX_CORE_INFO("[ui] {:.2f} s after loading {}: {} left, {} right, {} centre, {} too wide to place; {}", elapsed,
                  key, left, right, centre, too_wide,
                  remembered                  ? "using the remembered layout"
                  : elapsed < kArrivalSeconds ? "nothing remembered"
                                              : "arrival over");
  }
}

// Puts every two movable groups whose boxes come within kJoinX and kJoinY
// of each other in one cluster, pair by pair in the order of the groups.
// Every pair is compared, so the boxes are laid side by side and each group
// is tested against all later ones in one run before their joins are made.
void JoinClusters(LayoutFrame& frame) {
  std::vector<QuadGroup>& groups = frame.groups();
  const std::vector<GroupState>& states = frame.states();
  std::vector<int32_t> index;
  // The low edges are kept less the join distances.
  std::vector<float> low_x, high_x, low_y, high_y;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (!states[i].movable) continue;
    index.push_back(int32_t(i));
    // Lowering the low edges turns the distance test into a plain overlap test. For boxes 100..150
    // and 160..200 the second low edge becomes 144, and 150 reaches it; a gap of exactly 16 still
    // joins, one of 17 does not.
    low_x.push_back(groups[i].minX - kJoinX);
    high_x.push_back(groups[i].maxX);
    low_y.push_back(groups[i].minY - kJoinY);
    high_y.push_back(groups[i].maxY);
  }
  const size_t n = index.size();
  // Padded to whole words for the scan.
  std::vector<uint8_t> near(n + 8, 0);
  for (size_t l = 0; l < n; ++l) {
    const float lx = low_x[l], hx = high_x[l], ly = low_y[l], hy = high_y[l];
    for (size_t m = l + 1; m < n; ++m) {
      // The single & evaluates the four tests without branching. Flags at or before l are left
      // from earlier rounds, but the scan starts after l.
      near[m] = uint8_t((high_x[m] >= lx) & (hx >= low_x[m]) & (high_y[m] >= ly) & (hy >= low_y[m]));
    }
    for (size_t m = l + 1; m < n;) {
      uint64_t word;
      std::memcpy(&word, &near[m], sizeof word);
      // Eight zero flags are passed in one step.
      if (word == 0) {
        m += sizeof word;
        continue;
      }
      if (near[m] != 0) {
        const int32_t rl = frame.Root(index[l]), rm = frame.Root(index[m]);
        // Joins chain: if A is near B and B near C, the three share a root even when A and C lie
        // far apart. The boxes themselves do not grow.
        if (rl != rm) groups[size_t(rl)].parent = rm;
      }
      ++m;
    }
  }
}

// Steps of the anchored frame: groups, backdrops, keep list, clusters,
// sides, memory and moves.
void AnchorFrame(LayoutFrame& frame, double a, float ef) {
  // The window's edges in interface units, 240 times the ratio from the centre at 320. At 32:9
  // they are -533.3 and 1173.3.
  const float left_edge = float(320 - 240 * a), right_edge = float(320 + 240 * a);
  const uint32_t count = uint32_t(frame.quads().size());
  const bool centre_mode = rex::cvar::GetFlagByName("ui_anchor") == "center";

  // With 14 quads and marks 3, 7, 7, 12, quads 0 to 2 stand alone, 3 to 6 form group 0, the empty
  // pair is skipped, 7 to 11 form group 2, and 12 and 13 stand alone. Marks beyond the quad count
  // are dropped, as they would index past the quads.
  std::vector<uint32_t> valid;
  for (uint32_t m : g_layout.marks) {
    if (m <= count) valid.push_back(m);
  }
  // Without marks both bounds equal the count, so the first loop makes every quad its own group
  // and the last loop does nothing.
  const uint32_t first = valid.empty() ? count : valid.front();
  const uint32_t last = valid.empty() ? count : valid.back();
  for (uint32_t q = 0; q < first; ++q) {
    frame.SetId(kSingleQuadId + q);
    frame.AddQuadGroup(q, q + 1);
  }
  for (size_t i = 0; i + 1 < valid.size(); ++i) {
    if (valid[i] >= valid[i + 1]) continue;
    // The id is the place among the usable marks, including skipped pairs, so an element that
    // draws nothing does not shift the ids after it.
    frame.SetId(uint32_t(i));
    frame.AddQuadGroup(valid[i], valid[i + 1]);
  }
  for (uint32_t q = last; q < count; ++q) {
    frame.SetId(kSingleQuadId + q);
    frame.AddQuadGroup(q, q + 1);
  }

  std::vector<QuadGroup>& groups = frame.groups();
  std::vector<GroupState>& states = frame.states();
  int too_wide = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    const QuadGroup& g = groups[i];
    if (g.minX <= kBackdropLeft && g.maxX >= kBackdropRight) {
      states[i].movable = false;
      states[i].kept = true;
      // Backdrops are stretched only when the window is wider than 16:9: corners past either limit
      // go to the window's edge, those between stay.
      if (ef > 0) {
        for (uint32_t q = g.first; q < g.end; ++q) {
          Quad& quad = frame.quads()[q];
          for (int k = 0; k < CountedCorners(quad.mode); ++k) {
            if (quad.x[k] <= kBackdropLeft)
              quad.x[k] = left_edge;
            else if (quad.x[k] >= kBackdropRight)
              quad.x[k] = right_edge;
            quad.moved = true;
          }
        }
      }
    } else if (g.maxX - g.minX > kTooWide) {
      states[i].movable = false;
      ++too_wide;
    }
  }
  // Centre mode ends here, after the backdrops have been stretched but before any group is given a
  // side.
  if (centre_mode) return;

  {
    std::lock_guard lock(LayoutLock());
    for (const KeepRect& r : UiScreenTrack().keep) {
      for (size_t i = 0; i < groups.size(); ++i) {
        const QuadGroup& g = groups[i];
        // The group must lie wholly inside the rectangle; touching its border counts as inside.
        if (g.minX >= r.x0 && g.maxX <= r.x1 && g.minY >= r.y0 && g.maxY <= r.y1) {
          states[i].movable = false;
          states[i].kept = true;
        }
      }
    }
  }

  JoinClusters(frame);
  // One extent per cluster, gathered at its root, so that the parts of a joined item get the same
  // side and stay together.
  std::vector<std::pair<float, float>> extent(groups.size(), {1e9f, -1e9f});
  for (size_t i = 0; i < groups.size(); ++i) {
    if (!states[i].movable) continue;
    auto& e = extent[size_t(frame.Root(int32_t(i)))];
    e.first = std::min(e.first, groups[i].minX);
    e.second = std::max(e.second, groups[i].maxX);
  }

  bool debug = false;
  if (rex::cvar::GetFlagByName("ui_anchor_debug") == "true") debug = g_layout.debug_counter++ % kDebugInterval == 0;

  Signature signature;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (!states[i].movable) continue;
    const auto [lo, hi] = extent[size_t(frame.Root(int32_t(i)))];
    const float c = (lo + hi) * 0.5f;
    // A side needs the whole cluster in its half and the cluster's middle in the outer third of
    // 640. 40..200 has its middle at 120 and goes left; 150..310 has it at 230 and stays centred.
    states[i].side = hi <= 320 && c <= 213.3f ? -1 : lo >= 320 && c >= 426.7f ? 1 : 0;
    signature.push_back({states[i].id, states[i].side});
  }

  ApplyMemory(frame, signature, too_wide);

  for (size_t i = 0; i < groups.size(); ++i) {
    const GroupState& s = states[i];
    if (s.kept || (!s.movable && s.side == 0)) continue;
    // At 32:9 ef is 426.67, so a left item at 40 moves to -386.67. It keeps the distance of 146.67
    // it had from the left edge at 16:9. A ratio below 16:9 makes ef negative and draws the sides
    // inwards.
    const float dx = float(s.side) * ef;
    if (debug) {
      const QuadGroup& g = groups[i];
      REX_CORE_INFO("[ui] group {:3} quads {:3}-{:3} x {:7.1f}..{:7.1f} y {:6.1f}..{:6.1f} -> {}",
                    frame.Root(int32_t(i)), g.first, g.end, g.minX, g.maxX, g.minY, g.maxY,
                    dx < 0   ? "left"
                    : dx > 0 ? "right"
                             : "centre");
    }
    if (dx != 0) frame.Move(groups[i], dx);
  }
}

// The cells of the picture that the interface's small items cover.
void BuildGlowMask(const std::vector<Quad>& quads, double a) {
  std::memset(g_mask.cells, 0, sizeof g_mask.cells);
  for (const Quad& q : quads) {
    if (q.mode != 0) continue;
    const float min_x = std::min({q.x[0], q.x[1], q.x[2], q.x[3]}), max_x = std::max({q.x[0], q.x[1], q.x[2], q.x[3]});
    const float min_y = std::min({q.y[0], q.y[1], q.y[2], q.y[3]}), max_y = std::max({q.y[0], q.y[1], q.y[2], q.y[3]});
    if (!(max_x > min_x && max_y > min_y)) continue;
    // Fractions of the picture's width, 480 times the ratio in units: x = 320 gives 0.5 at any
    // ratio.
    const double fl = (min_x - 320) / (480 * a) + 0.5, fr = (max_x - 320) / (480 * a) + 0.5;
    const double ft = min_y / 480.0, fb = max_y / 480.0;
    const double area = (std::min(1.0, fr) - std::max(0.0, fl)) * (std::min(1.0, fb) - std::max(0.0, ft));
    // Judged by the part inside the picture: a quad over half the width and the full height covers
    // 0.5 and is left out, one over a quarter of the width and half the height covers 0.125 and is
    // marked.
    if (!(area > 0 && area <= 0.4)) continue;
    // Rounds outwards with one cell to spare. Of 256 columns, 0.5 to 0.75 gives start 127 and stop
    // 193, the latter exclusive. Limits are applied before the conversion to int, which a huge
    // value would overflow.
    auto start = [](double f, int cells) {
      const double s = std::floor(cells * f);
      return s >= cells + 1 ? cells - 1 : int(std::max(0.0, s - 1));
    };
    auto stop = [](double f, int cells) { return int(std::clamp(std::ceil(cells * f) + 1, 0.0, double(cells))); };
    const int row0 = start(ft, kGlowMaskHeight), row1 = stop(fb, kGlowMaskHeight);
    const int col0 = start(fl, kGlowMaskWidth), col1 = stop(fr, kGlowMaskWidth);
    for (int r = row0; r < row1; ++r) {
      if (col0 < col1) std::memset(&g_mask.cells[r][col0], 255, size_t(col1 - col0));
    }
  }
  // Handed over even when no quad was marked, so an emptied interface also clears the mask in use.
  rex::graphics::SetOutputGlowMask(&g_mask.cells[0][0], kGlowMaskWidth, kGlowMaskHeight);
}

}  // namespace

void RunUltrawidePass(const rex::Memory& memory) {
  const uint32_t list = image::Read(image::kUiQuadListGlobal);
  uint32_t count = 0, array = 0;
  if (memory.IsCommitted(list, uint32_t(sizeof(UiQuadList)))) {
    count = std::min(memory.Read<uint32_t>(list), kUiQuadCapacity);
    array = memory.Read<uint32_t>(list + uint32_t(offsetof(UiQuadList, quads)));
  }
  // An array the game's memory does not hold leaves the frame as it is.
  std::vector<Quad> quads;
  if (count != 0 && array != 0 && memory.IsCommitted(array, count * kQuadSize)) {
    quads = ReadQuads(memory, array, count);
  }
  if (!quads.empty() && IsWidescreenActive()) {
    double a = 0;
    {
      // Released before AnchorFrame takes the layout lock, as the two are not to be held together.
      std::lock_guard lock(WidescreenLock());
      a = ComputeAspect();
    }
    const double e = 240 * a - 426.6666666666667;
    const float ef = float(e);
    // At 16:9 the shift is practically zero, and below half a unit the quads are left untouched
    // and nothing is learned.
    if (std::fabs(ef) >= 0.5f) {
      LayoutFrame frame(std::move(quads));
      AnchorFrame(frame, a, ef);
      WriteMovedQuads(memory, array, frame.quads());
      // Taken back after the write, so the glow mask follows the moved positions rather than the
      // game's own.
      quads = std::move(frame.quads());
    }
  }
  BuildGlowMask(quads, AspectRatio());
}

std::span<const uint8_t> GlowMaskCells() { return {&g_mask.cells[0][0], sizeof g_mask.cells}; }

namespace internal {
void ResetLayoutState() {
  g_layout = LayoutState{};
  std::memset(g_mask.cells, 0, sizeof g_mask.cells);
}
void ClearQuadMarks() { g_layout.marks.clear(); }
}  // namespace internal

}  // namespace widescreen

namespace image = zt::guest::image;

void UiLayoutOverride(rex::PPCContext& ctx, uint8_t* base) {
  widescreen::StoreGuestMemoryBase(base);
  // Cleared before the game's frame so that the marks made during it count from this frame's quads
  // alone. The pass must follow the call, because the quads are queued inside it, and it must
  // precede the second clearing, because it reads the marks.
  widescreen::g_layout.marks.clear();
  CallReplaced(ctx, image::Read(image::kUiFrame));
  if (ctx.memory != nullptr) widescreen::RunUltrawidePass(*ctx.memory);
  UpdateNoBackground(base);
  widescreen::g_layout.marks.clear();
}

void UiSceneOverride(rex::PPCContext& ctx, uint8_t* base) {
  widescreen::StoreGuestMemoryBase(base);
  CallReplaced(ctx, image::Read(image::kDrawElementList));
  // Marks the end of the list's last element; without it that element's quads would be treated as
  // single ones.
  if (ctx.memory != nullptr) widescreen::g_layout.marks.push_back(widescreen::CappedQuadCount(*ctx.memory));
}

void ZtrElementCountHook(rex::PPCContext& ctx, uint8_t* /*base*/) {
  if (GuestMemoryBase() == nullptr || ctx.memory == nullptr) return;
  // Records the number of quads queued so far, which ends one element's run and begins the next.
  widescreen::g_layout.marks.push_back(widescreen::CappedQuadCount(*ctx.memory));
}

void ReadLayoutFile(const std::filesystem::path& path) {
  // Adds to the layouts in use without setting the loaded flag, so the regular files are still
  // read at the first anchored frame in edges mode.
  widescreen::ReadLayoutFileInto(path, widescreen::g_layout.known);
}

ZTR_GUEST_OVERRIDE(image::Read(image::kUiFrame), UiLayoutOverride);
ZTR_GUEST_OVERRIDE(image::Read(image::kDrawElementList), UiSceneOverride);
ZTR_GUEST_HOOK(zt::guest::ui::kElementCountHook, ZtrElementCountHook);

}  // namespace ztr
