#pragma once
// Helpers shared by the test programs.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zt::testing {

// A fresh folder under the system's temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, std::string_view content);
std::string ReadFile(const std::filesystem::path& path);
// `text` with each "\n" as the system ends a line of the text files the
// programs write ("\r\n" on Windows).
std::string WithLineEnds(std::string_view text);
// Whether `folder` holds two names that differ only in case as two
// entries (a Windows folder takes them as one).
bool FolderTellsCaseApart(const std::filesystem::path& folder);

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const char* value);
  ~ScopedEnv();

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// Runs `program` with `args` (no shell), its standard output and error into
// `output_file`; the exit code, or -1 when it did not exit normally.
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& output_file);
// Starts it the same way without waiting, with `fd3`, when given, as its
// descriptor 3: the process id, or -1.
int SpawnProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::filesystem::path& output_file, int fd3 = -1);
// Waits for a process SpawnProgram started: as RunProgram's result.
int WaitProgram(int pid);

}  // namespace zt::testing
