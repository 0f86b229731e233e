// The notices of the interface scripts the game loads: every name goes to
// the modules that follow the screens, and the screen record keeps which
// script came last and when, the screen a pop-up shows over, and the areas
// the current screen wants left in place.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "game/src/autoplay.h"
#include "game/src/modifiers.h"
#include "game/src/song_clock.h"
#include "game/src/song_length.h"
#include "game/src/widescreen.h"
#include "game/src/widescreen_internal.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/logging.h"

namespace ztr {
namespace widescreen {
namespace {

ScreenRecord g_track;  // under the layout lock

}  // namespace

std::mutex& LayoutLock() {
  static std::mutex mutex;
  return mutex;
}

ScreenRecord& UiScreenTrack() { return g_track; }

int64_t SteadyNanoseconds() { return int64_t(rex::MonotonicNanoseconds()); }

namespace internal {
void ResetScreenState() {
  std::lock_guard lock(LayoutLock());
  g_track = ScreenRecord{};
}
}  // namespace internal

}  // namespace widescreen

void NoteUiScriptLoaded(const char* name) {
  if (name == nullptr) return;
  std::string_view script(name);
  if (script.starts_with("orig:")) script.remove_prefix(5);
  const std::string text(script);
  ModifiersNoteUiScript(text.c_str());
  AutoplayNoteUiScript(text.c_str());
  SongLengthNoteUiScript(text.c_str());
  if (script.starts_with("Ingame\\GetReady")) RequestSongClockReset();

  std::lock_guard lock(widescreen::LayoutLock());
  widescreen::ScreenRecord& track = widescreen::UiScreenTrack();
  const bool popup = script.starts_with("Popups\\") || script.starts_with("Popups/");
  if (!popup) {
    track.popup_base.clear();
  } else if (track.popup_base.empty() && !track.shown_key.empty() && !track.shown_key.starts_with("Popups")) {
    track.popup_base = track.shown_key;
    REX_CORE_INFO("[ui] popup {} over {}: that screen's items keep their places", text, track.popup_base);
  }
  track.last_script = text;
  track.load_time_ns = widescreen::SteadyNanoseconds();
  if (!popup) track.keep.clear();
}

void KeepUiRect(float x0, float y0, float x1, float y1) {
  std::lock_guard lock(widescreen::LayoutLock());
  std::vector<widescreen::KeepRect>& keep = widescreen::UiScreenTrack().keep;
  const widescreen::KeepRect rect{x0, y0, x1, y1};
  if (std::find(keep.begin(), keep.end(), rect) != keep.end()) return;
  if (keep.size() < widescreen::kMaxKeepRects) keep.push_back(rect);
}

}  // namespace ztr
