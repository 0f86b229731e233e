// No Background: the city's draws are left out while a song is played. A
// song runs while the interface shows its get-ready or heads-up screens, or
// while the game's play state says so. The frame step also carries the
// per-frame calls of autoplay, city lighting and the game volume.
#include "game/src/modifiers.h"

#include <atomic>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "game/guest/core/game_setup.h"
#include "game/guest/image_data.h"
#include "game/src/autoplay.h"
#include "game/src/city_lighting.h"
#include "game/src/guest_memory.h"
#include "game/src/modifiers_internal.h"
#include "game/src/settings.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/graphics/graphics_controls.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"

namespace ztr {
namespace modifiers {
namespace {

namespace image = zt::guest::image;

constexpr uint64_t kDumpAfterNs = 4'000'000'000ull;

std::atomic<bool> g_in_song{false};

// The frame step's own state (main thread).
struct FrameState {
  std::string parsed_text;
  bool parsed = false;
  uint64_t pair_count = 0;
  bool hidden = false;
  bool clock_started = false;
  uint64_t changed_ns = 0;
  bool dumped = false;
};
FrameState g_frame;

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool PlayStateRunsSong(const rex::Memory* memory) {
  if (memory == nullptr) return false;
  const uint32_t at = image::Read(image::kGameSetup) + offsetof(zt::guest::core::GameSetup, playState);
  if (!memory->IsCommitted(at, 4)) return false;
  const uint32_t state = memory->Read<uint32_t>(at);
  return state == 1 || state == 4;
}

}  // namespace

void ResetNoBackgroundState() {
  g_in_song.store(false);
  g_frame = FrameState{};
}

}  // namespace modifiers

using namespace modifiers;

HiddenDrawList ParseHiddenDraws(std::string_view text) {
  HiddenDrawList list;
  while (true) {
    const size_t cut = text.find(',');
    const std::string_view entry = text.substr(0, cut);
    const size_t colon = entry.find(':');
    if (colon != std::string_view::npos) {
      const std::string vertex(entry.substr(0, colon)), pixel(entry.substr(colon + 1));
      list.vertex.push_back(std::strtoull(vertex.c_str(), nullptr, 16));
      list.pixel.push_back(std::strtoull(pixel.c_str(), nullptr, 16));
    }
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  return list;
}

void ModifiersNoteUiScript(const char* name) {
  if (name == nullptr) return;
  const std::string_view n(name);
  if (StartsWith(n, "Ingame\\GetReady") || StartsWith(n, "Ingame\\Hud")) {
    g_in_song.exchange(true);
    return;
  }
  for (std::string_view after :
       {"Ingame\\LevelComplete", "Ingame\\LevelBreakdown", "Ingame\\GameOver", "Ingame\\RetryMenu", "Ingame\\HighScore",
        "Ingame\\FireworkUnlocked", "Ingame\\PostGame", "Main\\"}) {
    if (StartsWith(n, after)) {
      g_in_song.exchange(false);
      return;
    }
  }
}

bool InSong() { return g_in_song.load(); }

void UpdateNoBackground(uint8_t* base) {
  FrameState& s = g_frame;
  const std::string text = NoBackgroundDraws();
  if (!s.parsed || text != s.parsed_text) {
    s.parsed = true;
    s.parsed_text = text;
    const HiddenDrawList list = ParseHiddenDraws(text);
    rex::graphics::SetHiddenDraws(list.vertex.data(), list.pixel.data(), list.vertex.size());
    s.pair_count = list.vertex.size();
    REX_CORE_INFO("[modifiers] No Background: {} draw kinds to skip", s.pair_count);
  }
  const rex::Memory* memory = GuestMemoryAt(base);
  const bool song_running = g_in_song.load() || PlayStateRunsSong(memory);
  AutoplayUpdate(base, song_running);
  CityLightProbeUpdate(song_running);
  UpdateGameVolume();
  const bool hidden = song_running && NoBackground();
  const uint64_t now = rex::MonotonicNanoseconds();
  if (!s.clock_started) {
    s.clock_started = true;
    s.changed_ns = now;
  }
  if (hidden != s.hidden) {
    s.hidden = hidden;
    s.changed_ns = now;
    REX_CORE_INFO("[modifiers] No Background: city {}", hidden ? "hidden" : "shown");
  }
  if (hidden && !s.dumped && now - s.changed_ns > kDumpAfterNs) {
    s.dumped = true;
    rex::graphics::RequestDrawDump(2);
  }
  rex::graphics::SetHiddenDrawsActive(hidden && s.pair_count != 0);
}

}  // namespace ztr
