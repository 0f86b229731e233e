/*
 * Finds a desktop dialog program, builds the command line in that program's own dialect, runs it
 * and splits its output into paths. Both programs are asked for one path per line, so a single
 * parser serves them.
 */
#include "launcher/ui/desktop_dialog.h"

#include "runtime/rex/process.h"

namespace zt::launcher {
namespace fs = std::filesystem;

// A variable that is set but empty counts as no display.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const std::optional<std::string> value = rex::process::GetEnv(name);
    if (value && !value->empty()) return true;
  }
  return false;
}

fs::path FindDesktopDialog() {
  if (!HasDisplay()) return {};
  for (const char* name : {"zenity", "kdialog"}) {
    fs::path program = rex::process::FindProgramOnPath(name);
    if (!program.empty()) return program;
  }
  return {};
}

std::vector<std::string> DesktopDialogArguments(const fs::path& program, const FileDialogRequest& request,
                                                const fs::path& folder) {
  std::string start = folder.string();
  // The closing slash makes zenity open the folder itself instead of preselecting it in its
  // parent.
  if (!start.empty() && start.back() != '/') start += '/';
  std::vector<std::string> args;
  if (program.filename() == "kdialog") {
    args = {"--title", request.title, "--getopenfilename"};
    if (request.several) {
      args.push_back("--multiple");
      args.push_back("--separate-output");
    }
    // kdialog takes all filters as one argument, one "pattern|name" to a line.
    std::string filter;
    for (const FileType& type : request.types) {
      if (!filter.empty()) filter += '\n';
      filter += type.pattern + "|" + type.name;
    }
    // The start folder comes before the filter by position, so "." holds its place when no folder
    // is given.
    args.push_back(start.empty() ? "." : start);
    if (!filter.empty()) args.push_back(filter);
    return args;
  }
  args = {"--file-selection", "--title=" + request.title};
  if (request.several) {
    args.push_back("--multiple");
    args.push_back("--separator=\n");
  }
  if (!start.empty()) args.push_back("--filename=" + start);
  for (const FileType& type : request.types) args.push_back("--file-filter=" + type.name + " | " + type.pattern);
  return args;
}

std::optional<std::vector<fs::path>> RunDesktopDialog(const fs::path& program, const FileDialogRequest& request,
                                                      const fs::path& folder) {
  std::string output;
  int exit_code = -1;
  // A nonzero return means the program did not run; its own exit code is judged separately below.
  if (rex::process::RunForOutput(program, DesktopDialogArguments(program, request, folder), output, exit_code) != 0) {
    return std::nullopt;
  }
  std::vector<fs::path> paths;
  if (exit_code != 0) return paths;  // cancelled
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paths.emplace_back(line);
    start = end + 1;
  }
  // Holds a single-file request to one path even if the output has more lines.
  if (!request.several && paths.size() > 1) paths.resize(1);
  return paths;
}

}  // namespace zt::launcher
