#pragma once
// Helpers of the content pack tests: folder snapshots, the log lines of
// the module, and text forms of the files a pack holds.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/rex/logging.h"
#include "tests/support/test_support.h"

namespace ztr::dlc::testing {

// Every file under the folder (relative generic path) with its bytes.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(root)) return files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files[e.path().lexically_relative(root).generic_string()] = zt::testing::ReadFile(e.path());
  }
  return files;
}

// The messages logged, in order, that begin with "[dlc]".
inline std::vector<std::string> DlcMessages(const rex::LogCapture& capture) {
  std::vector<std::string> out;
  for (const rex::LoggedLine& line : capture.lines()) {
    if (line.message.starts_with("[dlc]")) out.push_back(line.message);
  }
  return out;
}

// LF line ends as CR LF.
inline std::string Crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// UTF-16LE with the byte-order mark, from text whose characters are all
// below 256.
inline std::string Utf16File(std::string_view text) {
  std::string out = "\xFF\xFE";
  for (char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

// Registers the core logger once, so that the module's lines are captured.
inline void UseCoreLogger() { rex::RegisterLogCategory("core"); }

}  // namespace ztr::dlc::testing
