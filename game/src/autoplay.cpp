#include "game/src/autoplay.h"

#include <atomic>

namespace ztr {
namespace {
std::atomic<bool> g_used_in_song{false};
}  // namespace

bool AutoplayUsedInSong() { return g_used_in_song.load(std::memory_order_relaxed); }

namespace internal {
void SetAutoplayUsedInSong(bool used) { g_used_in_song.store(used, std::memory_order_relaxed); }
}  // namespace internal

}  // namespace ztr
