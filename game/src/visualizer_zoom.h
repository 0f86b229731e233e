#pragma once
// The visualizer's camera pull-back: holding A (or X, twice as far) moves
// the camera back from the point it looks at and up, eased by 8 % of the
// remaining way per frame; letting go brings it back.

namespace ztr {

namespace internal {
// Forgets the blend and the time of the last call (tests).
void ResetVisualizerZoom();
}  // namespace internal

}  // namespace ztr
