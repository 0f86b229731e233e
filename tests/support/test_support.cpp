/*
 * Supplies what tests need from the system: temporary folders, whole-file reads and writes, scoped
 * environment variables and child programs with captured output. Folders and variables are undone
 * by destructors, so they last as long as the object. Windows and POSIX have separate code for
 * variables and processes behind the same functions; on POSIX, running a program is a spawn
 * followed by a wait.
 */
#include "tests/support/test_support.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include "runtime/rex/process.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace zt::testing {
namespace fs = std::filesystem;

namespace {
#ifdef _WIN32
unsigned ProcessId() { return GetCurrentProcessId(); }
void SetVariable(const std::string& name, const char* value) {
  // An empty value removes the variable from the C runtime's copy as well.
  _putenv_s(name.c_str(), value ? value : "");
}
#else
unsigned ProcessId() { return static_cast<unsigned>(getpid()); }
void SetVariable(const std::string& name, const char* value) {
  if (value) {
    setenv(name.c_str(), value, 1);
  } else {
    unsetenv(name.c_str());
  }
}
#endif
}  // namespace

bool FolderTellsCaseApart(const fs::path& folder) {
  const fs::path probe = folder / ".case_probe";
  WriteFile(probe, "");
  std::error_code ec;
  // On a file system that ignores case, the upper-case name finds the probe just written.
  const bool apart = !fs::exists(folder / ".CASE_PROBE", ec);
  fs::remove(probe, ec);
  return apart;
}

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  // create_directory returns false for a folder that already exists, so an existing one is never
  // taken over; the next try gets a new counter value and random number.
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path p = fs::temp_directory_path() /
                 ("zt_test_" + std::to_string(ProcessId()) + "_" + std::to_string(counter++) + "_" + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error code form does not throw for file system errors, so a file still in use cannot end
  // the test run from a destructor.
  fs::remove_all(path_, ec);
}

void WriteFile(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  // Binary mode keeps line ends exactly as given, which tests that compare bytes rely on.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened yields an empty string, the same as an empty file.
  s << in.rdbuf();
  return s.str();
}

std::string WithLineEnds(std::string_view text) {
#ifdef _WIN32
  std::string out;
  for (char c : text) {
    // "a\nb" becomes "a\r\nb". The input should have bare line feeds, since an existing carriage
    // return would be doubled.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
#else
  return std::string(text);
#endif
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) {
    had_ = true;
    // Copied before the variable changes, because getenv's pointer may not survive that. The flag
    // tells a variable that was unset from one that was empty.
    old_ = old;
  }
  SetVariable(name_, value);
}

ScopedEnv::~ScopedEnv() { SetVariable(name_, had_ ? old_.c_str() : nullptr); }

#ifdef _WIN32
int RunProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& output_file) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE out = CreateFileW(output_file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return -1;
  const std::string utf8 = rex::process::WindowsCommandLine(program, args);
  // CreateProcessW may write to the command line, so it gets this string's own buffer.
  std::wstring line = fs::path(std::u8string(utf8.begin(), utf8.end())).wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION info{};
  BOOL started = CreateProcessW(program.wstring().c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &info);
  // The child has its own inherited handle by now, so this copy is closed whether or not the start
  // succeeded.
  CloseHandle(out);
  if (!started) return -1;
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return static_cast<int>(code);
}
#else
int SpawnProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& output_file,
                 int fd3) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Must follow the open: descriptor 2 then shares the file and its offset with descriptor 1, so
  // the two outputs do not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
  std::string name = program.string();
  // argv needs writable strings, so the arguments are copied. The pointers stay good because the
  // vector is not changed again before the spawn.
  std::vector<std::string> owned(args);
  std::vector<char*> argv{name.data()};
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, name.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int WaitProgram(int pid) {
  int status = 0;
  // The test for pid comes first because waitpid with -1 would wait for any child. A program ended
  // by a signal also gives -1, as it has no exit code.
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int RunProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& output_file) {
  // A failed spawn passes -1 on to the wait, which returns -1 in turn.
  return WaitProgram(SpawnProgram(program, args, output_file));
}
#endif

}  // namespace zt::testing
