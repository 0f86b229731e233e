// make_game_copy <folder> [title id in hex]: writes a synthetic game copy
// that the game program and the launcher can be started on.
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
  if (argc == 3) spec.title_id = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 16));
  std::string error;
  if (!zt::tools::WriteSyntheticGameCopy(argv[1], spec, &error)) {
    std::fprintf(stderr, "make_game_copy: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
