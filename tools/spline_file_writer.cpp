#include "tools/spline_file_writer.h"

#include <charconv>

namespace zt::tools {

std::vector<uint8_t> WriteSplineFile(std::span<const SplinePoint> points) {
  std::vector<uint8_t> out;
  auto put = [&out](float v, char end) {
    char text[32];
    // The shortest text that reads back as the same float.
    const auto [last, ec] = std::to_chars(text, text + sizeof(text), v);
    out.insert(out.end(), text, ec == std::errc() ? last : text);
    out.push_back(uint8_t(end));
  };
  for (const SplinePoint& p : points) {
    put(p.x, ' ');
    put(p.y, ' ');
    put(p.z, '\n');
  }
  return out;
}

}  // namespace zt::tools
