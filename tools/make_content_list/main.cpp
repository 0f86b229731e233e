// make_content_list <game folder> [<output file>]
// Writes the launcher's content list for a reference copy of the game
// folder (to the output file, or to standard output).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/content_list.h"

namespace {

const char kComment[] =
    "# The game release's files, which the launcher checks a copy against: one row\n"
    "# per line, \"path<TAB>size<TAB>sha256\", the path relative to the game folder\n"
    "# with \"/\" between folders, rows sorted by path without regard to case.\n"
    "# Produced by make_content_list from a reference copy of the game folder.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_content_list <game folder> [<output file>]\n");
    return 2;
  }
  std::vector<zt::tools::ContentListRow> rows;
  std::string error;
  if (!zt::tools::CollectContentList(argv[1], rows, &error)) {
    std::fprintf(stderr, "make_content_list: %s\n", error.c_str());
    return 1;
  }
  const std::string text = kComment + zt::tools::FormatContentList(rows);
  if (argc == 2) {
    std::cout << text;
    return std::cout ? 0 : 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_content_list: could not write %s\n", argv[2]);
    return 1;
  }
  std::fprintf(stderr, "make_content_list: %zu files\n", rows.size());
  return 0;
}
