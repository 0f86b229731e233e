#pragma once
// The smoothed song clock: stands in for the music stream's per-frame
// position update, lets the game read the position as usual, then rewrites
// it smoothed into an even clock and moved back by the audio lag (the host
// output queue plus audio_offset_ms). The real values are put back before
// the game reads the stream again.
#include <cstdint>

namespace rex {
struct PPCContext;
}

namespace ztr {

// In place of MusicStreamUpdatePosition (r3: the MusicStream).
void SongClockOverride(rex::PPCContext& ctx, uint8_t* base);

// Asks for the tempo estimate to start again from the nominal rate at the
// next restart of the clock; gives the request's previous value.
bool RequestSongClockReset();

namespace internal {
// Forgets every stream and the logged values; the reset request is set.
void ResetSongClockState();
}  // namespace internal

}  // namespace ztr
