// Feeds arbitrary chart text to the reader of track lengths and tempos: it
// reads at most 12 bounded lines, and what it gives is a length of the form
// m:ss (or nothing) and a tempo that is finite and above 0 (or 0).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "game/src/song_length.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  const ztr::SongInfo info = ztr::ReadChartInfo(in);
  if (!(info.tempo == 0 || (std::isfinite(info.tempo) && info.tempo > 0))) std::abort();
  if (!info.length.empty()) {
    const size_t colon = info.length.find(':');
    if (colon == std::string::npos || colon == 0 || info.length.size() != colon + 3) std::abort();
    for (size_t i = 0; i < info.length.size(); ++i) {
      if (i != colon && (info.length[i] < '0' || info.length[i] > '9')) std::abort();
    }
  }
  return 0;
}
