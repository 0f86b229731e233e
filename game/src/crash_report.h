#pragma once
// The log folder and crash reports: old logs and dumps are pruned at start,
// two start lines name the build and the system, and a crash handler writes
// a dump of the process (a minidump on Windows, a text report with the
// signal, the place and a backtrace elsewhere) into the log folder. The
// flag crash_test makes the program crash on purpose after set-up.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ztr {

inline constexpr const char* kProgramVersion = "1.0.0";
inline constexpr size_t kLogsKept = 19;
inline constexpr size_t kDumpsKept = 5;

// <user folder>/zantorra/logs
std::filesystem::path LogFolder();

// Creates the log folder (errors ignored) and keeps the newest 19
// "zantorra_*.log" and the newest 5 "crash_*.dmp" files.
void PruneLogFolder();

// Removes the oldest regular files of `folder` whose names are longer than
// prefix + suffix, begin with `prefix` and end with `suffix` (exact case),
// until `keep` are left; by last-write time, then by path. Failures are
// passed over.
void PruneFiles(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix, size_t keep);

// Logs the program's version, build time stamp and path, and the system
// (version, processor, logical cores, memory).
void LogStartInfo();

// Remembers the log folder and installs the handler of unhandled crashes
// and of abort. Only the first crash of the process is handled.
void InstallCrashHandler();

// With the flag crash_test set: logs a warning and writes to address 0.
void CrashTest();

// "crash_YYYYMMDD_hhmmss.dmp" for the given local time.
std::string CrashDumpName(int year, int month, int day, int hour, int minute, int second);

// The place of a code address: "<module file name>+0x<offset>" inside a
// loaded module, "0x<address>" outside every module.
std::string CodePlace(uintptr_t address);

namespace crash_internal {
// What the crash lines of the log say; filled by the platform's handler.
struct CrashFacts {
  bool abort = false;
  std::string what;   // "exception 0xC0000005" / "signal 11 (SIGSEGV)"
  std::string place;  // CodePlace of the faulting code, "?" when unknown
  uint64_t thread_id = 0;
  bool has_access = false;
  std::string access;  // "read" / "write"
  uint64_t access_address = 0;
  std::string dump_path;  // empty: no dump was written
};
// Logs the crash lines at critical level (not from the crashing thread).
void LogCrash(const CrashFacts& facts);
// The dump text of the last crash line.
std::string DumpText(const std::string& dump_path);
}  // namespace crash_internal

}  // namespace ztr
