/*
 * Keeps the restart request as one atomic flag, so repeated requests merge.
 */
#include "game/src/song_clock.h"

#include <atomic>

namespace ztr {
namespace {
std::atomic<bool> g_reset_requested{false};
}  // namespace

bool RequestSongClockReset() { return g_reset_requested.exchange(true); }

}  // namespace ztr
