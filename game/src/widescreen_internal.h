#pragma once
// What the widescreen module's files share: its two locks, the screen
// record that the script notices keep and the ultrawide layout reads, and
// the remembered layouts.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rex {
class Memory;
}

namespace ztr::widescreen {

// Held around every computation of the ratio and the whole aspect step.
// Never taken while the layout lock is held, nor the other way round.
std::mutex& WidescreenLock();
// Guards the screen record (below).
std::mutex& LayoutLock();

// A screen area whose items the ultrawide layout leaves in place, in 2D
// interface units.
struct KeepRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const KeepRect&) const = default;
};
inline constexpr size_t kMaxKeepRects = 16;

// Which interface script was loaded last and when, the screen a pop-up
// shows over, the layout key shown last, and the current screen's keep list.
struct ScreenRecord {
  std::string last_script;
  int64_t load_time_ns = 0;
  std::string popup_base;
  std::string shown_key;
  std::vector<KeepRect> keep;
};
// The one record; the caller holds LayoutLock.
ScreenRecord& UiScreenTrack();

// One group's side in a screen's layout: -1 left, 0 centre, +1 right.
struct GroupSide {
  uint32_t id = 0;
  int32_t side = 0;
  bool operator==(const GroupSide&) const = default;
};
using Signature = std::vector<GroupSide>;
using LayoutMap = std::map<std::string, Signature, std::less<>>;
inline constexpr size_t kMaxKnownLayouts = 2000;

// The layouts file: one "key<TAB>id:side,id:side" line per screen.
void ParseLayoutText(std::string_view text, LayoutMap& layouts);
std::string FormatLayoutText(const LayoutMap& layouts);
// Adds the layouts of the file; nothing when it cannot be opened.
void ReadLayoutFileInto(const std::filesystem::path& path, LayoutMap& layouts);

// Stores the memory base for host code outside a guest call.
void StoreGuestMemoryBase(uint8_t* base);

// The interface frame's placement of the queued quads and its glow mask,
// after the game has run its interface for the frame.
void RunUltrawidePass(const rex::Memory& memory);
inline constexpr int kGlowMaskWidth = 256, kGlowMaskHeight = 144;
// The mask handed over last, row by row from the top.
std::span<const uint8_t> GlowMaskCells();

// The steady clock, in nanoseconds.
int64_t SteadyNanoseconds();

namespace internal {
void ResetAspectState();
// One scan of the game's data for the 16:9 camera constant; for the
// benchmark.
void ScanForAspectOnce(const rex::Memory& memory);
void ResetLayoutState();
// Forgets the quad counts the element hook left (the interface frame does).
void ClearQuadMarks();
void ResetScreenState();
}  // namespace internal

}  // namespace ztr::widescreen
