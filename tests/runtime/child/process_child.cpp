// The program the process tests start: it writes the arguments it was given
// after the first two, one a line, to the file its first argument names, and
// ends with the exit code its second argument gives.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/rex/process.h"

int main() {
  const std::vector<std::string> args = rex::process::OwnArguments();
  if (args.size() < 2) return 100;
  std::ofstream out(std::filesystem::path(std::u8string(args[0].begin(), args[0].end())), std::ios::binary);
  for (size_t i = 2; i < args.size(); ++i) out << args[i] << '\n';
  out.close();
  return out ? std::atoi(args[1].c_str()) : 101;
}
