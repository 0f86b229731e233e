// The crash handler. The crashing thread does the least: it claims the one
// crash the process handles, fills a request in static storage, wakes a
// writer thread that was started at install time and waits for it, with a
// time limit, before the crash goes on and ends the process. The writer
// writes the dump without taking the heap's lock, then logs the crash
// lines; locks the crashed thread may hold can stall only the writer,
// never the crashing thread beyond its wait.
#include "game/src/crash_report.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "runtime/rex/logging.h"

#ifdef _WIN32
#include <windows.h>
#include <dbghelp.h>
#include <csignal>
#ifdef _MSC_VER
#pragma comment(lib, "dbghelp.lib")
#endif
#else
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace ztr {
namespace {

using crash_internal::CrashFacts;

constexpr int kDumpWaitMs = 60000;  // for the dump
constexpr int kLogWaitMs = 2000;    // then for the log lines
constexpr size_t kPathMax = 4096;

std::atomic<bool> g_crash_seen{false};
std::once_flag g_writer_once;

// Text built in fixed storage, without allocation (usable in a crash).
struct FixedText {
  char buf[kPathMax + 512];
  size_t n = 0;

  FixedText() { buf[0] = '\0'; }
  FixedText& Add(const char* s) {
    while (*s != '\0' && n + 1 < sizeof(buf)) buf[n++] = *s++;
    buf[n] = '\0';
    return *this;
  }
  FixedText& Dec(uint64_t v, int width = 0) {
    char digits[24];
    int k = 0;
    do {
      digits[k++] = char('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (k < width) digits[k++] = '0';
    while (k > 0 && n + 1 < sizeof(buf)) buf[n++] = digits[--k];
    buf[n] = '\0';
    return *this;
  }
  FixedText& Hex(uint64_t v) {
    char digits[20];
    int k = 0;
    do {
      digits[k++] = "0123456789ABCDEF"[v & 15];
      v >>= 4;
    } while (v != 0);
    Add("0x");
    while (k > 0 && n + 1 < sizeof(buf)) buf[n++] = digits[--k];
    buf[n] = '\0';
    return *this;
  }
};

const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  return base;
}

#ifdef _WIN32

std::string Utf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 1 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

struct CrashRequest {
  bool abort = false;
  EXCEPTION_POINTERS* exception = nullptr;
  DWORD thread_id = 0;
  wchar_t path[MAX_PATH * 4] = {};
  bool written = false;
};

CrashRequest g_request;
wchar_t g_folder[MAX_PATH * 4] = {};
HANDLE g_wake = nullptr;
HANDLE g_dumped = nullptr;
HANDLE g_logged = nullptr;
std::atomic<DWORD> g_writer_id{0};

void WriteCrashDump() {
  g_request.path[0] = L'\0';
  g_request.written = false;
  if (g_folder[0] == L'\0') return;
  SYSTEMTIME st{};
  GetLocalTime(&st);
  wchar_t name[64];
  swprintf(name, 64, L"crash_%04u%02u%02u_%02u%02u%02u.dmp", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
           st.wSecond);
  if (wcslen(g_folder) + 1 + wcslen(name) + 1 > MAX_PATH * 4) return;
  wcscpy(g_request.path, g_folder);
  wcscat(g_request.path, L"\\");
  wcscat(g_request.path, name);
  HANDLE file = CreateFileW(g_request.path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  MINIDUMP_EXCEPTION_INFORMATION info{};
  info.ThreadId = g_request.thread_id;
  info.ExceptionPointers = g_request.exception;
  info.ClientPointers = FALSE;
  const auto type = static_cast<MINIDUMP_TYPE>(MiniDumpWithThreadInfo | MiniDumpWithIndirectlyReferencedMemory |
                                               MiniDumpWithUnloadedModules);  // 0x1060
  g_request.written = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, type,
                                        g_request.exception != nullptr ? &info : nullptr, nullptr, nullptr) != FALSE;
  CloseHandle(file);
}

CrashFacts FactsOfRequest() {
  CrashFacts facts;
  facts.abort = g_request.abort;
  facts.thread_id = g_request.thread_id;
  facts.dump_path = g_request.written ? Utf8(g_request.path) : std::string();
  const EXCEPTION_RECORD* record = g_request.exception != nullptr ? g_request.exception->ExceptionRecord : nullptr;
  facts.what = fmt::format("exception 0x{:08X}", record != nullptr ? uint32_t(record->ExceptionCode) : 0u);
  facts.place = record != nullptr ? CodePlace(reinterpret_cast<uintptr_t>(record->ExceptionAddress)) : "?";
  if (record != nullptr && record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
    facts.has_access = true;
    facts.access = record->ExceptionInformation[0] == 1 ? "write" : "read";
    facts.access_address = record->ExceptionInformation[1];
  }
  return facts;
}

DWORD WINAPI CrashDumpThread(void*) {
  g_writer_id = GetCurrentThreadId();
  if (WaitForSingleObject(g_wake, INFINITE) != WAIT_OBJECT_0) return 0;
  WriteCrashDump();
  SetEvent(g_dumped);
  crash_internal::LogCrash(FactsOfRequest());
  SetEvent(g_logged);
  return 0;
}

void HandleCrash() {
  if (g_wake == nullptr) return;
  SetEvent(g_wake);
  if (WaitForSingleObject(g_dumped, kDumpWaitMs) == WAIT_OBJECT_0) WaitForSingleObject(g_logged, kLogWaitMs);
}

// True when this crash is the first; a crash of the writer itself lets the
// first crash go on without its dump, and any other later crash is held.
bool ClaimCrash() {
  if (!g_crash_seen.exchange(true)) return true;
  if (GetCurrentThreadId() == g_writer_id.load() && g_dumped != nullptr) {
    SetEvent(g_dumped);
    for (;;) Sleep(INFINITE);
  }
  // Another crash while the first is handled: hold this thread until the
  // first one has ended the process, so that its dump is not cut short.
  Sleep(kDumpWaitMs + kLogWaitMs + 1000);
  return false;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  if (!ClaimCrash()) return EXCEPTION_CONTINUE_SEARCH;
  g_request.abort = false;
  g_request.exception = exception;
  g_request.thread_id = GetCurrentThreadId();
  HandleCrash();
  return EXCEPTION_CONTINUE_SEARCH;
}

void OnAbort(int) {
  if (!ClaimCrash()) return;
  g_request.abort = true;
  g_request.exception = nullptr;
  g_request.thread_id = GetCurrentThreadId();
  HandleCrash();
}

void StartWriter() {
  g_wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_dumped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_logged = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_wake == nullptr || g_dumped == nullptr || g_logged == nullptr) {
    g_wake = nullptr;
    return;
  }
  HANDLE thread = CreateThread(nullptr, 0, CrashDumpThread, nullptr, 0, nullptr);
  if (thread == nullptr) {
    g_wake = nullptr;
    return;
  }
  CloseHandle(thread);
}

void InstallPlatformHandlers(const std::filesystem::path& folder) {
  std::wstring w = folder.wstring();
  if (w.size() < MAX_PATH * 4) wcscpy(g_folder, w.c_str());
  std::call_once(g_writer_once, StartWriter);
  SetUnhandledExceptionFilter(OnUnhandledException);
  std::signal(SIGABRT, OnAbort);
}

}  // namespace

std::string CodePlace(uintptr_t address) {
  HMODULE module = nullptr;
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(address), &module) &&
      module != nullptr) {
    wchar_t path[MAX_PATH * 4] = {};
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH * 4);
    std::string name = n != 0 ? Utf8(path) : std::string("?");
    return fmt::format("{}+0x{:X}", BaseName(name.c_str()), address - reinterpret_cast<uintptr_t>(module));
  }
  return fmt::format("0x{:X}", address);
}

#else  // POSIX

constexpr size_t kMaxFrames = 64;

struct CrashRequest {
  int signal = 0;
  int code = 0;
  bool has_address = false;
  uintptr_t address = 0;
  int access = 0;  // 0 unknown, 1 read, 2 write
  uintptr_t pc = 0;
  long thread_id = 0;
  void* frames[kMaxFrames] = {};
  int frame_count = 0;
  char path[kPathMax] = {};
  bool written = false;
};

CrashRequest g_request;
char g_folder[kPathMax] = {};
int g_wake[2] = {-1, -1};
int g_done[2] = {-1, -1};
std::atomic<long> g_writer_tid{0};
const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

long CurrentThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Waits at most `timeout_ms` for one byte on `fd`.
bool WaitByte(int fd, int timeout_ms, char* out) {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed >= timeout_ms) return false;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, int(timeout_ms - elapsed));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    ssize_t n = read(fd, out, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

void AppendPlace(FixedText& text, uintptr_t address) {
  Dl_info info{};
  if (address != 0 && dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_fname != nullptr) {
    text.Add(BaseName(info.dli_fname)).Add("+").Hex(address - reinterpret_cast<uintptr_t>(info.dli_fbase));
  } else {
    text.Hex(address);
  }
}

// The report, written without allocating: the heap may be what crashed.
void WriteCrashReport() {
  g_request.path[0] = '\0';
  g_request.written = false;
  if (g_folder[0] == '\0') return;
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  FixedText path;
  path.Add(g_folder).Add("/crash_").Dec(uint64_t(local.tm_year + 1900), 4).Dec(uint64_t(local.tm_mon + 1), 2);
  path.Dec(uint64_t(local.tm_mday), 2).Add("_").Dec(uint64_t(local.tm_hour), 2).Dec(uint64_t(local.tm_min), 2);
  path.Dec(uint64_t(local.tm_sec), 2).Add(".dmp");
  if (path.n + 1 >= sizeof(g_request.path)) return;
  std::memcpy(g_request.path, path.buf, path.n + 1);
  int fd = open(g_request.path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;

  FixedText head;
  head.Add("Zantorra Vornax ").Add(kProgramVersion).Add(" crash report\n");
  head.Add("signal: ").Dec(uint64_t(g_request.signal)).Add(" (").Add(SignalName(g_request.signal)).Add("), code ");
  head.Dec(uint64_t(uint32_t(g_request.code))).Add("\nthread: ").Dec(uint64_t(g_request.thread_id)).Add("\n");
  if (g_request.has_address) {
    head.Add("fault address: ").Hex(g_request.address);
    if (g_request.access != 0) head.Add(g_request.access == 2 ? " (write)" : " (read)");
    head.Add("\n");
  }
  head.Add("place: ");
  if (g_request.pc != 0) {
    AppendPlace(head, g_request.pc);
  } else {
    head.Add("?");
  }
  head.Add("\nbacktrace:\n");
  bool ok = WriteAll(fd, head.buf, head.n);
  for (int i = 0; i < g_request.frame_count; ++i) {
    FixedText line;
    uintptr_t address = reinterpret_cast<uintptr_t>(g_request.frames[i]);
    line.Add("  #").Dec(uint64_t(i)).Add(" ").Hex(address).Add(" ");
    AppendPlace(line, address);
    Dl_info info{};
    if (dladdr(g_request.frames[i], &info) != 0 && info.dli_sname != nullptr) {
      line.Add(" (").Add(info.dli_sname).Add("+").Hex(address - reinterpret_cast<uintptr_t>(info.dli_saddr)).Add(")");
    }
    line.Add("\n");
    ok = WriteAll(fd, line.buf, line.n) && ok;
  }
  g_request.written = close(fd) == 0 && ok;
}

CrashFacts FactsOfRequest() {
  CrashFacts facts;
  facts.abort = g_request.signal == SIGABRT;
  facts.thread_id = uint64_t(g_request.thread_id);
  facts.dump_path = g_request.written ? std::string(g_request.path) : std::string();
  facts.what = fmt::format("signal {} ({})", g_request.signal, SignalName(g_request.signal));
  facts.place = g_request.pc != 0 ? CodePlace(g_request.pc) : "?";
  if (g_request.has_address && g_request.access != 0) {
    facts.has_access = true;
    facts.access = g_request.access == 2 ? "write" : "read";
    facts.access_address = g_request.address;
  }
  return facts;
}

void CrashDumpThread() {
  g_writer_tid = CurrentThreadId();
  char c;
  for (;;) {
    ssize_t n = read(g_wake[0], &c, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return;
  }
  WriteCrashReport();
  (void)WriteAll(g_done[1], "d", 1);
  crash_internal::LogCrash(FactsOfRequest());
  (void)WriteAll(g_done[1], "l", 1);
}

void StartWriter() {
  if (pipe2(g_wake, O_CLOEXEC) != 0) return;
  if (pipe2(g_done, O_CLOEXEC) != 0) {
    close(g_wake[0]);
    close(g_wake[1]);
    g_wake[0] = g_wake[1] = -1;
    return;
  }
  // Load what the crash path uses now, not inside a crash.
  tzset();
  void* frame[1];
  (void)backtrace(frame, 1);
  std::thread(CrashDumpThread).detach();
}

void ResetAndRaise(int sig) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
  // Still blocked here: delivered, with the default action, on return.
  raise(sig);
}

void FillRequest(int sig, const siginfo_t* info, void* context) {
  g_request.signal = sig;
  g_request.code = info != nullptr ? info->si_code : 0;
  g_request.has_address = info != nullptr && sig != SIGABRT;
  g_request.address = g_request.has_address ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
  g_request.access = 0;
  g_request.pc = 0;
  g_request.thread_id = CurrentThreadId();
  const auto* uc = static_cast<const ucontext_t*>(context);
  if (uc != nullptr && sig != SIGABRT) {
#if defined(__x86_64__)
    g_request.pc = uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
    // The page-fault error code: bit 1 is set for a write.
    if (sig == SIGSEGV) g_request.access = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0 ? 2 : 1;
#elif defined(__aarch64__)
    g_request.pc = uintptr_t(uc->uc_mcontext.pc);
#endif
  }
  g_request.frame_count = backtrace(g_request.frames, int(kMaxFrames));
}

void OnCrashSignal(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  if (g_crash_seen.exchange(true)) {
    if (CurrentThreadId() == g_writer_tid.load() && g_done[1] >= 0) {
      // The writer itself crashed: the first crash goes on without a dump.
      (void)WriteAll(g_done[1], "f", 1);
      for (;;) pause();
    }
    // Another crash while the first is handled: hold this thread until the
    // first one has ended the process.
    poll(nullptr, 0, kDumpWaitMs + kLogWaitMs + 1000);
    ResetAndRaise(sig);
    return;
  }
  FillRequest(sig, info, context);
  char reply = 0;
  bool dumped = false, logged = false;
  if (g_wake[1] >= 0 && write(g_wake[1], "c", 1) == 1) {
    dumped = WaitByte(g_done[0], kDumpWaitMs, &reply) && reply == 'd';
    logged = dumped && WaitByte(g_done[0], kLogWaitMs, &reply) && reply == 'l';
  }
  if (!logged) {
    // The log could not take the lines: standard error gets the short form.
    FixedText line;
    line.Add("[crash] signal ").Dec(uint64_t(sig)).Add(" (").Add(SignalName(sig)).Add(") on thread ");
    line.Dec(uint64_t(g_request.thread_id)).Add("; ");
    if (dumped && g_request.written) {
      line.Add("crash dump: ").Add(g_request.path);
    } else {
      line.Add("no crash dump could be written");
    }
    line.Add("\n");
    (void)WriteAll(2, line.buf, line.n);
  }
  errno = saved_errno;
  ResetAndRaise(sig);
}

// A stack of its own for the handler, so that a stack overflow of the
// installing thread is still reported.
void InstallAltStack() {
  static char stack[64 * 1024];
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
  stack_t ss{};
  ss.ss_sp = stack;
  ss.ss_size = sizeof(stack);
  sigaltstack(&ss, nullptr);
}

void InstallPlatformHandlers(const std::filesystem::path& folder) {
  std::string text = folder.string();
  if (text.size() < sizeof(g_folder)) std::memcpy(g_folder, text.c_str(), text.size() + 1);
  std::call_once(g_writer_once, StartWriter);
  InstallAltStack();
  struct sigaction sa {};
  sa.sa_sigaction = OnCrashSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kCrashSignals) sigaction(sig, &sa, nullptr);
}

}  // namespace

std::string CodePlace(uintptr_t address) {
  FixedText text;
  AppendPlace(text, address);
  return std::string(text.buf, text.n);
}

#endif

void InstallCrashHandler() {
  std::filesystem::path folder = LogFolder();
  InstallPlatformHandlers(folder);
  std::u8string utf8 = folder.u8string();
  REX_CORE_INFO("[ztvx] logs and crash dumps: {}", std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

}  // namespace ztr
