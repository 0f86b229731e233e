#pragma once
// The smoothed song clock: the music position made into an even clock and
// shifted by the host's audio lag.
namespace ztr {

// Asks the next clock update to restart the smoothing; gives the request
// that stood before.
bool RequestSongClockReset();

}  // namespace ztr
