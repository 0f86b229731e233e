// make_game_copy [options] <folder> [title id in hex]: writes a synthetic
// game copy that the game program and the launcher can be started on. The
// title defaults to the game's title identifier of this build, the one the
// launcher accepts. Options:
//   --startup-script FILE   the start-up script's entry of the script archive
//   --script NAME=FILE      adds or replaces the archive's entry NAME
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/game_copy_writer.h"

namespace {

bool ReadText(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *out = text.str();
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: make_game_copy [--startup-script FILE] [--script NAME=FILE]... <folder> [title id in hex]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  zt::tools::GameCopySpec spec;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--startup-script" || arg == "--script") {
      if (i + 1 == argc) return Usage();
      std::string value = argv[++i];
      std::string name, path = value;
      if (arg == "--script") {
        size_t eq = value.find('=');
        if (eq == std::string::npos || eq == 0) {
          std::fprintf(stderr, "make_game_copy: '%s' is not NAME=FILE\n", value.c_str());
          return 2;
        }
        name = value.substr(0, eq);
        path = value.substr(eq + 1);
      }
      std::string text;
      if (!ReadText(path, &text)) {
        std::fprintf(stderr, "make_game_copy: cannot read %s\n", path.c_str());
        return 1;
      }
      if (arg == "--startup-script") {
        spec.startup_script = text;
      } else {
        spec.scripts.emplace_back(name, text);
      }
    } else if (arg.starts_with("--")) {
      return Usage();
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.empty() || positional.size() > 2) return Usage();
  if (positional.size() == 2) {
    char* end = nullptr;
    unsigned long id = std::strtoul(positional[1].c_str(), &end, 16);
    if (end == positional[1].c_str() || *end != '\0' || id > 0xFFFFFFFFul) {
      std::fprintf(stderr, "make_game_copy: '%s' is not a title id in hex\n", positional[1].c_str());
      return 2;
    }
    spec.title_id = static_cast<uint32_t>(id);
  }
  std::string error;
  if (!zt::tools::WriteSyntheticGameCopy(positional[0], spec, &error)) {
    std::fprintf(stderr, "make_game_copy: %s\n", error.c_str());
    return 1;
  }
  std::printf("make_game_copy: wrote a synthetic game copy (title %08X) to %s\n", spec.title_id,
              positional[0].c_str());
  return 0;
}
