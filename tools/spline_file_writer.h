#pragma once
// Writes the game's spline files (the song paths): one point a line, its
// x, y and z as decimal numbers one space apart, each line ended by LF.
#include <cstdint>
#include <span>
#include <vector>

namespace zt::tools {

struct SplinePoint {
  float x = 0, y = 0, z = 0;
};

std::vector<uint8_t> WriteSplineFile(std::span<const SplinePoint> points);

}  // namespace zt::tools
