// make_game_copy <folder> [title id in hex]: writes a synthetic game copy
// that the game program and the launcher can be started on. The title
// defaults to the game's title identifier of this build, the one the
// launcher accepts.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/game_copy_writer.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_game_copy <folder> [title id in hex]\n");
    return 2;
  }
  zt::tools::GameCopySpec spec;
  if (argc == 3) {
    char* end = nullptr;
    unsigned long id = std::strtoul(argv[2], &end, 16);
    if (end == argv[2] || *end != '\0' || id > 0xFFFFFFFFul) {
      std::fprintf(stderr, "make_game_copy: '%s' is not a title id in hex\n", argv[2]);
      return 2;
    }
    spec.title_id = static_cast<uint32_t>(id);
  }
  std::string error;
  if (!zt::tools::WriteSyntheticGameCopy(argv[1], spec, &error)) {
    std::fprintf(stderr, "make_game_copy: %s\n", error.c_str());
    return 1;
  }
  std::printf("make_game_copy: wrote a synthetic game copy (title %08X) to %s\n", spec.title_id, argv[1]);
  return 0;
}
