#pragma once
// Processes: starting programs, the own program's path and arguments,
// ending the own process, and the process environment. Programs are always
// started directly with an argument list, never through a shell.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rex::process {

// Starts `program` with `args` (UTF-8, not counting the program itself) in
// `working_folder` (empty: the current folder), with this process's
// environment and no inherited handles. Returns 0 when it started, else the
// system's error code (a Windows error, or errno). With `exit_code` it waits
// for the program to end and stores its exit code.
uint32_t StartProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& working_folder = {}, int* exit_code = nullptr);

// The running program's file.
std::filesystem::path OwnExecutablePath();
// The running program's arguments (UTF-8), without the program itself.
std::vector<std::string> OwnArguments();

// Ends this process at once with `code`: nothing is flushed and no
// destructor runs. Returns only when a test has replaced it.
void EndOwnProcess(int code);

// The process environment (narrow texts).
std::optional<std::string> GetEnv(std::string_view name);
bool SetEnv(std::string_view name, std::string_view value);

// The Windows command line that starts `program` with `args`: the program
// in quotes, then each argument quoted where needed so that the program's
// C runtime reads back exactly `args`.
std::string WindowsCommandLine(const std::filesystem::path& program, const std::vector<std::string>& args);

// Starts `program` with `args` like StartProcess, waits for it to end and
// gives back what it wrote to its standard output, and its exit code.
// Returns 0 when it ran, else the system's error code.
uint32_t RunForOutput(const std::filesystem::path& program, const std::vector<std::string>& args, std::string& output,
                      int& exit_code);

// The first folder of PATH that holds a program file named `name`; empty
// when there is none.
std::filesystem::path FindProgramOnPath(std::string_view name);

// Tests replace process start and end; an empty function restores the real
// ones.
using StartFunction = std::function<uint32_t(const std::filesystem::path& program, const std::vector<std::string>& args,
                                             const std::filesystem::path& working_folder)>;
void SetStartOverride(StartFunction start);
void SetEndOverride(std::function<void(int code)> end);

}  // namespace rex::process
