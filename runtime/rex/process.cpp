/*
 * Starts other programs, finds programs on PATH and this process's own path and arguments, ends
 * the process, and reads and sets environment variables, on Windows and on POSIX systems.
 * StartProcess and RunForOutput first look for a replacement set by SetStartOverride and otherwise
 * go to the platform's StartSystem, whose optional exit code and output pointers decide whether it
 * waits and whether it reads. EndOwnProcess looks for its own replacement in the same way. g_mutex
 * guards both replacements; they are copied under the lock and called after it is released, so a
 * replacement may call back into these functions.
 */
#include "runtime/rex/process.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves it to the program to declare environ; posix_spawn gets it below so that the new
// program sees this process's environment.
extern char** environ;
#endif

namespace rex::process {
namespace fs = std::filesystem;
namespace {

std::mutex g_mutex;
StartFunction g_start_override;
std::function<void(int)> g_end_override;

// One argument as the C runtime splits a Windows command line: quoted when
// it is empty or holds blanks or quotes; backslashes are doubled where they
// precede a quote.
std::string QuoteWindowsArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  // Length of the run of backslashes not yet written: how many to write depends on the character
  // that follows the run.
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Before a quote the run is doubled and one more backslash escapes the quote itself: one
    // backslash and a quote become three backslashes and a quote. Before other characters the run
    // is written unchanged.
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');
  out += '"';
  return out;
}

#ifdef _WIN32
std::wstring Wide(std::string_view s) {
  // The conversion call treats a length of 0 as an error, so empty text is answered here.
  if (s.empty()) return {};
  // The first call only measures. The length is passed explicitly, so n counts no terminator and
  // the string needs no trimming.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view s) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// With `output`, the program's standard output is read into it until the
// program closes it; only that pipe's handle is inherited.
uint32_t StartSystem(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder,
                     int* exit_code, std::string* output = nullptr) {
  // CreateProcessW may write into the command line it is given, so it gets this string's own
  // buffer and not a constant.
  std::wstring command = Wide(WindowsCommandLine(program, args));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (output) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return GetLastError();
    // The pipe is created with both ends inheritable; the reading end is taken back here, so the
    // new program receives just the end it writes to.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, output ? TRUE : FALSE, 0, nullptr,
                                      folder.empty() ? nullptr : folder.c_str(), &startup, &info);
  // Read at once, because the CloseHandle and ReadFile calls below can replace the thread's last
  // error.
  const DWORD start_error = started ? 0 : GetLastError();
  if (output) {
    // This process must give up its writing end before it reads: while the end is open here,
    // ReadFile would never report that the pipe was closed.
    CloseHandle(write_end);
    char buffer[4096];
    DWORD n = 0;
    while (started && ReadFile(read_end, buffer, sizeof(buffer), &n, nullptr) && n > 0) output->append(buffer, n);
    CloseHandle(read_end);
  }
  if (!started) return start_error;
  if (exit_code) {
    // The output has been read to its end by now. Waiting first could hang both sides, with the
    // program blocked on a full pipe.
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    *exit_code = static_cast<int>(code);
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return 0;
}
#else
// With `output`, the program's standard output is read into it until the
// program closes it.
uint32_t StartSystem(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder,
                     int* exit_code, std::string* output = nullptr) {
  std::string file = program.string();
  std::vector<char*> argv;
  argv.push_back(file.data());
  // posix_spawn wants pointers to writable characters, so the arguments are copied. The copies
  // must not change after this, as argv points into them.
  std::vector<std::string> copies(args);
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int rc = 0;
  int pipe_fds[2] = {-1, -1};
  if (output) {
    // With O_CLOEXEC neither end of the pipe survives into the new program under its own number;
    // the copy made as descriptor 1 does not carry the flag.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return static_cast<uint32_t>(errno);
    }
    // File actions run in the order they are added, so the writing end becomes standard output
    // before the descriptors from 3 upwards are closed.
    rc = posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Only standard input, output and error go to the new program.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  std::string dir = folder.string();
  if (rc == 0 && !dir.empty()) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
    rc = posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
#else
    // Without the chdir action the folder cannot be honoured, so the start fails with ENOSYS and
    // the program does not run in the wrong folder.
    rc = ENOSYS;
#endif
  }
  pid_t pid = 0;
  // posix_spawn returns its error code and does not report through errno. It takes the path as it
  // is, without a search of PATH.
  if (rc == 0) rc = posix_spawn(&pid, file.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output) {
    // As long as this process holds the writing end, read would never return 0. It is closed after
    // a failed start as well.
    close(pipe_fds[1]);
    if (rc == 0) {
      char buffer[4096];
      for (;;) {
        const ssize_t n = read(pipe_fds[0], buffer, sizeof(buffer));
        if (n > 0) {
          // A read may return any part of the output, so pieces are appended until 0 marks the
          // end; a read interrupted by a signal is tried again.
          output->append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          break;
        }
      }
    }
    close(pipe_fds[0]);
  }
  if (rc != 0) return static_cast<uint32_t>(rc);
  if (exit_code) {
    // A normal end gives the program's own exit code; an end by a signal gives 128 plus its
    // number, so signal 9 is reported as 137.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return 0;
}
#endif

}  // namespace

std::string WindowsCommandLine(const fs::path& program, const std::vector<std::string>& args) {
  // The program name is read up to the next quote, without escapes; a path
  // never holds a quote.
  std::u8string u8 = program.u8string();
  // The path is taken as UTF-8, which is what Wide expects. A program C:\a b\x.exe with the
  // arguments "in file" and -v gives "C:\a b\x.exe" "in file" -v.
  std::string out = "\"" + std::string(u8.begin(), u8.end()) + "\"";
  for (const std::string& a : args) out += " " + QuoteWindowsArgument(a);
  return out;
}

uint32_t StartProcess(const fs::path& program, const std::vector<std::string>& args, const fs::path& working_folder,
                      int* exit_code) {
  StartFunction fake;
  {
    std::lock_guard lock(g_mutex);
    fake = g_start_override;
  }
  // A replacement's result is passed on as the start's result, and the exit code reads as 0
  // whatever it returns.
  if (fake) {
    if (exit_code) *exit_code = 0;
    return fake(program, args, working_folder);
  }
  return StartSystem(program, args, working_folder, exit_code);
}

uint32_t RunForOutput(const fs::path& program, const std::vector<std::string>& args, std::string& output,
                      int& exit_code) {
  // Cleared before anything can fail, so after an error or with a replacement the caller finds no
  // text from an earlier call.
  output.clear();
  StartFunction fake;
  {
    std::lock_guard lock(g_mutex);
    fake = g_start_override;
  }
  if (fake) {
    exit_code = 0;
    return fake(program, args, {});
  }
  return StartSystem(program, args, {}, &exit_code, &output);
}

// Tries the folders of PATH in order. The name is used as given, without adding an extension such
// as .exe.
fs::path FindProgramOnPath(std::string_view name) {
  const std::optional<std::string> path = GetEnv("PATH");
  if (!path || name.empty()) return {};
#ifdef _WIN32
  const char separator = ';';
#else
  const char separator = ':';
#endif
  size_t start = 0;
  // For "/bin:/usr/bin", of 13 characters, the loop looks at 0 to 4 and 5 to 13, then start
  // becomes 14 and it ends. Empty entries, as between two separators, are skipped.
  while (start <= path->size()) {
    size_t end = path->find(separator, start);
    if (end == std::string::npos) end = path->size();
    if (end > start) {
      const fs::path candidate = fs::path(path->substr(start, end - start)) / std::string(name);
      std::error_code ec;
      // With an error code passed in, a folder that is missing or unreadable counts as no match
      // and throws nothing.
      if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

fs::path OwnExecutablePath() {
#ifdef _WIN32
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A path that did not fit returns the full buffer size, so a smaller n means that it is
    // complete; otherwise the buffer is doubled and the call repeated.
    if (n < buffer.size()) return fs::path(buffer.substr(0, n));
    buffer.resize(buffer.size() * 2);
  }
#else
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec);
#endif
}

std::vector<std::string> OwnArguments() {
  std::vector<std::string> out;
#ifdef _WIN32
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return out;
  for (int i = 1; i < count; ++i) out.push_back(Narrow(argv[i]));
  // The array and its texts are one block from CommandLineToArgvW, released with a single
  // LocalFree.
  LocalFree(argv);
#else
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  bool first = true;
  // Each argument in this file ends with a zero byte. An empty argument shows as two zero bytes in
  // a row and is kept as an empty text; the first entry, the program, is dropped.
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    if (!first) out.push_back(all.substr(start, end - start));
    first = false;
    start = end + 1;
  }
#endif
  return out;
}

void EndOwnProcess(int code) {
  std::function<void(int)> fake;
  {
    std::lock_guard lock(g_mutex);
    fake = g_end_override;
  }
  if (fake) {
    fake(code);
    return;
  }
#ifdef _WIN32
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
#endif
  // Skips exit handlers and static destructors, which could otherwise wait for threads that are
  // still running.
  _exit(code);
}

std::optional<std::string> GetEnv(std::string_view name) {
  std::string n(name);
#ifdef _WIN32
  // The size asked for here includes the terminator, while the second call returns the length
  // without it: "ab" gives 3, then 2. A variable that is set but empty gives 1 and so differs from
  // a missing one.
  DWORD size = GetEnvironmentVariableA(n.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::string value(size, '\0');
  DWORD got = GetEnvironmentVariableA(n.c_str(), value.data(), size);
  value.resize(got);
  return value;
#else
  const char* value = std::getenv(n.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
#endif
}

bool SetEnv(std::string_view name, std::string_view value) {
  std::string n(name), v(value);
#ifdef _WIN32
  return SetEnvironmentVariableA(n.c_str(), v.c_str()) != 0;
#else
  return setenv(n.c_str(), v.c_str(), 1) == 0;
#endif
}

void SetStartOverride(StartFunction start) {
  std::lock_guard lock(g_mutex);
  g_start_override = std::move(start);
}

void SetEndOverride(std::function<void(int)> end) {
  std::lock_guard lock(g_mutex);
  g_end_override = std::move(end);
}

}  // namespace rex::process
