// song_frame_check <hit.png> <missed.png> <width> <height>: the same frame
// of the song of two rounds on the synthetic game copy, one keyed with
// button A (its notes hit), one with X (none hit). Exit 0 when both are of
// that size, the city shows in the first, and the bursts of its hits light
// the night sky; otherwise says what is wrong and exits with 1 (2 when a
// file cannot be read as PNG or the usage is wrong).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/game/song_frame_checks.h"

namespace {

// The frame in `file`, of `width` x `height`; false after saying why not.
bool Read(const char* file, unsigned long width, unsigned long height, zt::testing::PngImage* image, int* code) {
  std::string error;
  if (!zt::testing::ReadPng(file, image, &error)) {
    std::fprintf(stderr, "song_frame_check: cannot read %s: %s\n", file, error.c_str());
    *code = 2;
    return false;
  }
  if (image->width != width || image->height != height) {
    std::fprintf(stderr, "song_frame_check: %s is %u x %u, not %lu x %lu\n", file, image->width, image->height,
                 width, height);
    *code = 1;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: song_frame_check <hit.png> <missed.png> <width> <height>\n");
    return 2;
  }
  const unsigned long width = std::strtoul(argv[3], nullptr, 10), height = std::strtoul(argv[4], nullptr, 10);
  zt::testing::PngImage hit, missed;
  int code = 0;
  if (!Read(argv[1], width, height, &hit, &code) || !Read(argv[2], width, height, &missed, &code)) return code;
  for (const std::string& fault : {zt::testing::CityFault(hit), zt::testing::BurstFault(hit, missed)}) {
    if (!fault.empty()) {
      std::fprintf(stderr, "song_frame_check: %s: %s\n", argv[1], fault.c_str());
      return 1;
    }
  }
  std::printf("song_frame_check: %s shows the city and the bursts of the hit notes\n", argv[1]);
  return 0;
}
