#include "game/src/autoplay.h"

#include <atomic>

namespace ztr {
namespace {
std::atomic<bool> g_used_in_song{false};
}  // namespace

bool AutoplayUsedInSong() { return g_used_in_song.load(std::memory_order_relaxed); }

bool IsAutoplayOn() { return false; }

void AutoplayUpdate(uint8_t*, bool) {}

void AutoplayNoteArrow(uint8_t*, uint32_t, double) {}

bool AutoplayPlannedPress(uint32_t) { return false; }

void AutoplayNoteJudged(uint32_t) {}

void AutoplayNoteUiScript(const char*) {}

namespace internal {
void SetAutoplayUsedInSong(bool used) { g_used_in_song.store(used, std::memory_order_relaxed); }
}  // namespace internal

}  // namespace ztr
