#pragma once
// A file or folder of this process under the temporary folder
// (<name>_<pid>), removed with everything under it when the process ends.
// Held as a function's static, so that it goes at exit, however the fuzzer
// stops.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

class ProcessTempPath {
 public:
  explicit ProcessTempPath(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {}
  ~ProcessTempPath() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ProcessTempPath(const ProcessTempPath&) = delete;
  ProcessTempPath& operator=(const ProcessTempPath&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};
