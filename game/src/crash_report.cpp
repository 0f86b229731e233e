// The log folder, its pruning, the start lines and the crash test. The
// crash handler itself is in crash_report_handler.cpp.
#include "game/src/crash_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <system_error>
#include <vector>

#include "runtime/rex/cvar.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/logging.h"

#ifdef _WIN32
#include <windows.h>

#include <cwchar>
#include <cwctype>
#else
#include <sys/utsname.h>
#include <unistd.h>
#endif

namespace ztr {
namespace fs = std::filesystem;
namespace {

// crash_test: true for exactly "1", "true" or "yes"; any other text reads
// false. Registered for the life of the program.
std::atomic<bool> g_crash_test{false};

// Registers the flag while the program's statics are built and removes it when they are destroyed.
// The lambdas capture nothing and work on g_crash_test, which is declared first and so outlives
// this object.
struct CrashTestFlag {
  CrashTestFlag() {
    rex::cvar::FlagEntry e;
    e.name = "crash_test";
    e.kind = rex::cvar::FlagKind::kBoolean;
    e.category = "ZTR";
    e.help = "Crash on purpose once the game is set up, to check that a crash dump is written";
    e.default_text = "false";
    e.get = [] { return std::string(g_crash_test.load() ? "true" : "false"); };
    e.set = [](std::string_view text) {
      g_crash_test = text == "1" || text == "true" || text == "yes";
      return true;
    };
    rex::cvar::RegisterFlag(std::move(e));
  }
  ~CrashTestFlag() { rex::cvar::UnregisterFlag("crash_test"); }
} g_crash_test_flag;

struct Candidate {
  fs::file_time_type time;
  fs::path path;
};

#ifndef _WIN32
std::string FormatStamp(std::time_t t) {
  std::tm local{};
  // tm counts years from 1900 and months from 0, hence the additions below: month 0 prints as 01.
  // A time that cannot be converted gives "?".
  if (localtime_r(&t, &local) == nullptr) return "?";
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min);
}
#endif

// The running program's path and its last-write time as local time.
void ProgramPathAndStamp(std::string* path, std::string* stamp) {
  *stamp = "?";
#ifdef _WIN32
  wchar_t buffer[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::u8string exe = fs::path(std::wstring(buffer, n)).u8string();
  *path = std::string(reinterpret_cast<const char*>(exe.data()), exe.size());
  WIN32_FILE_ATTRIBUTE_DATA data{};
  FILETIME local{};
  SYSTEMTIME st{};
  if (n != 0 && GetFileAttributesExW(buffer, GetFileExInfoStandard, &data) &&
      FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &st)) {
    *stamp = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
  }
#else
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  *path = ec ? std::string("?") : exe.string();
  if (ec) return;
  auto written = fs::last_write_time(exe, ec);
  if (ec) return;
  // file_clock may count from another epoch than system_clock, so the time is converted before it
  // becomes a time_t.
  auto sys = std::chrono::file_clock::to_sys(written);
  *stamp = FormatStamp(std::chrono::system_clock::to_time_t(sys));
#endif
}

#ifdef _WIN32
std::string ReadRegistryString(const wchar_t* subkey, const wchar_t* value) {
  wchar_t buffer[256] = {};  // 512 bytes
  DWORD size = sizeof(buffer);
  // Accepts a string value of at most 255 characters and the terminator; a missing, longer or
  // differently typed value gives "?".
  if (RegGetValueW(HKEY_LOCAL_MACHINE, subkey, value, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) {
    return "?";
  }
  std::wstring text(buffer, wcsnlen(buffer, 256));
  while (!text.empty() && iswspace(text.back())) text.pop_back();
  // The first call measures, the second fills. The length is passed explicitly, so no terminator
  // is counted, and an empty text gives n = 0 and an empty result.
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void LogSystemLine() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  // ntdll is loaded in every Windows process, so a handle without a reference is enough.
  // RtlGetVersion reports the real version whatever the program's manifest declares. On failure
  // the version is logged as 0.0 build 0.
  if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
    auto fn = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (fn == nullptr || fn(&version) != 0) version = OSVERSIONINFOW{};
  }
  std::string display = ReadRegistryString(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", L"DisplayVersion");
  std::string cpu = ReadRegistryString(L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", L"ProcessorNameString");
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof(memory);
  if (!GlobalMemoryStatusEx(&memory)) memory.ullTotalPhys = 0;
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  REX_CORE_INFO("[ztvx] Windows {}.{} build {} ({}); CPU {} ({} logical cores); {:.1f} GB memory",
                version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber, display, cpu,
                info.dwNumberOfProcessors, double(memory.ullTotalPhys) / double(1ull << 30));
}
#else
// Takes the first "model name" line with text after its colon, without the blanks around it. Where
// /proc/cpuinfo has no such line, as on many ARM systems, the result is "?".
std::string ProcessorName() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) != 0) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) break;
    size_t start = line.find_first_not_of(" \t", colon + 1);
    std::string name = start == std::string::npos ? std::string() : line.substr(start);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    if (!name.empty()) return name;
  }
  return "?";
}

void LogSystemLine() {
  utsname un{};
  std::string system = "?", release = "?", version = "?";
  if (uname(&un) == 0) {
    system = un.sysname;
    release = un.release;
    version = un.version;
  }
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 on failure, which counts as 0 here. 4194304 pages of 4096 bytes make 2^34
  // bytes, logged as 16.0 GB, a GB being 2^30; multiplying as double keeps the product from
  // overflowing a 32-bit long.
  double memory = pages > 0 && page_size > 0 ? double(pages) * double(page_size) : 0.0;
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  REX_CORE_INFO("[ztvx] {} {} ({}); CPU {} ({} logical cores); {:.1f} GB memory", system, release, version,
                ProcessorName(), cores > 0 ? cores : 0, memory / double(1ull << 30));
}
#endif

}  // namespace

fs::path LogFolder() { return rex::filesystem::GetUserFolder() / "zantorra" / "logs"; }

// Lists first and deletes afterwards, so the folder is not changed while it is being walked. If
// the folder cannot be opened nothing is done; if the listing breaks off, the files found so far
// are still pruned.
void PruneFiles(const fs::path& folder, std::string_view prefix, std::string_view suffix, size_t keep) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<Candidate> files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    std::error_code type_ec;
    if (!entry.is_regular_file(type_ec)) continue;
    // As UTF-8: the narrow form throws on Windows for a name outside the
    // code page.
    std::u8string u8 = entry.path().filename().u8string();
    std::string name(u8.begin(), u8.end());
    // The name must have something between prefix and suffix, so "crash_.dmp" is passed over; this
    // also keeps the two from matching the same characters.
    if (name.size() <= prefix.size() + suffix.size()) continue;
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    std::error_code time_ec;
    fs::file_time_type time = entry.last_write_time(time_ec);
    // A file whose time cannot be read counts as the oldest and is among the first to go.
    if (time_ec) time = fs::file_time_type::min();
    files.push_back({time, entry.path()});
  }
  if (files.size() <= keep) return;
  std::sort(files.begin(), files.end(), [](const Candidate& a, const Candidate& b) {
    return a.time != b.time ? a.time < b.time : a.path < b.path;
  });
  // Adding keep to i avoids an unsigned subtraction. With 7 files and keep 5, i = 0 and 1 are
  // removed; a failed removal is not made up for by deleting a newer file.
  for (size_t i = 0; i + keep < files.size(); ++i) {
    std::error_code remove_ec;
    fs::remove(files[i].path, remove_ec);
  }
}

void PruneLogFolder() {
  fs::path folder = LogFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  PruneFiles(folder, "zantorra_", ".log", kLogsKept);
  PruneFiles(folder, "crash_", ".dmp", kDumpsKept);
}

void LogStartInfo() {
  std::string path, stamp;
  ProgramPathAndStamp(&path, &stamp);
  REX_CORE_INFO("[ztvx] Zantorra Vornax {} (exe from {}), {}", kProgramVersion, stamp, path);
  LogSystemLine();
}

// The zero padding makes the names sort by time. The crash handler spells out the same pattern by
// itself, and PruneLogFolder looks for the same prefix and ending, so a change here must be made
// in those places too.
std::string CrashDumpName(int year, int month, int day, int hour, int minute, int second) {
  return fmt::format("crash_{:04}{:02}{:02}_{:02}{:02}{:02}.dmp", year, month, day, hour, minute, second);
}

namespace {
// A write to address 0 through a volatile pointer, so that the compiler
// emits the store; the undefined-behaviour checker is told to let it fault.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((no_sanitize("undefined")))
#endif
void WriteToAddressZero() {
  // The pointer variable is volatile as well as its target, so the compiler has to load it and
  // cannot assume that it is null.
  volatile int* volatile target = nullptr;
  *target = 0;
}
}  // namespace

void CrashTest() {
  if (!g_crash_test.load()) return;
  REX_CORE_WARN("[crash] --crash_test: crashing on purpose");
  // Flushed before the write, as lines still buffered could be lost with the process.
  rex::FlushLogs();
  WriteToAddressZero();
}

namespace crash_internal {

std::string DumpText(const std::string& dump_path) {
  return dump_path.empty() ? std::string("no crash dump could be written") : "crash dump: " + dump_path;
}

// An abort gets a single line that leaves out what and place. Other crashes get two, or three when
// the handler could tell the accessed address and its direction.
void LogCrash(const CrashFacts& facts) {
  if (facts.abort) {
    REX_CORE_CRITICAL("[crash] the game stopped itself (abort) on thread {}; {}", facts.thread_id,
                      DumpText(facts.dump_path));
  } else {
    REX_CORE_CRITICAL("[crash] {} at {} on thread {}", facts.what, facts.place, facts.thread_id);
    if (facts.has_access) REX_CORE_CRITICAL("[crash] {} of address 0x{:X}", facts.access, facts.access_address);
    REX_CORE_CRITICAL("[crash] {}", DumpText(facts.dump_path));
  }
  // The writer thread reports back only after this returns, and the crashing thread waits at most
  // 2 seconds for it before the process ends, so the lines must be flushed here.
  rex::FlushLogs();
}

}  // namespace crash_internal
}  // namespace ztr
